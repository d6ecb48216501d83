//! Items and argument lists that `#[boxspring]` refuses, compiled by the real
//! compiler in one batch: each must give exactly its message, at the line
//! and column of the token it names (the attribute itself for the call
//! site).

mod common;

use common::{build_crate, generated_crate};

struct Case {
    args: &'static str,
    item: &'static str,
    message: &'static str,
    /// Text in the item (or, with `in_args`, in the arguments) whose first
    /// character the error points at; `None` for the attribute's place.
    at: Option<&'static str>,
    in_args: bool,
}

const fn item_err(item: &'static str, message: &'static str, at: Option<&'static str>) -> Case {
    Case {
        args: "",
        item,
        message,
        at,
        in_args: false,
    }
}

const fn args_err(args: &'static str, message: &'static str, at: Option<&'static str>) -> Case {
    Case {
        args,
        item: "async fn f() {}",
        message,
        at,
        in_args: at.is_some(),
    }
}

const CASES: &[Case] = &[
    item_err("fn not_async() {}", "expected an async function", None),
    item_err("struct S;", "expected `fn`", Some("struct")),
    item_err("#[derive(Debug)] pub struct T;", "expected `fn`", Some("struct")),
    item_err("pub enum E { A }", "expected `fn`", Some("enum")),
    item_err("mod m {}", "expected `fn`", Some("mod")),
    item_err("impl S {}", "expected `fn`", Some("impl")),
    item_err("use std::fmt;", "expected `fn`", Some("use")),
    item_err("static X: u8 = 0;", "expected `fn`", Some("static")),
    item_err("trait Tr { async fn m(&self); }", "expected `fn`", Some("trait")),
    args_err("Send", "failed to parse macro arguments: expected `Sync`", Some("Send")),
    args_err("sync", "failed to parse macro arguments: expected `Sync`", Some("sync")),
    args_err("?Sync", "failed to parse macro arguments: expected `Send`", Some("Sync")),
    args_err(
        "?",
        "unexpected end of input, failed to parse macro arguments: unexpected end of input, expected `Send`",
        None,
    ),
    args_err(",", "failed to parse macro arguments: expected `Sync`", Some(",")),
    args_err("Sync ?Send", "failed to parse macro arguments: expected `,`", Some("?")),
    args_err("(Sync)", "failed to parse macro arguments: expected `Sync`", Some("(")),
    args_err("Sync, Sync", "received duplicate argument: `Sync`", None),
    args_err("?Send, ?Send", "received duplicate argument: `?Send`", None),
    args_err("?Send, Sync, Sync", "received too many arguments", None),
    args_err("Sync, Sync, Send", "failed to parse macro arguments: expected `Sync`", Some("Send")),
    args_err("?Send, Sync, ?Send", "received too many arguments", None),
    args_err("Sync,,", "failed to parse macro arguments: expected `Sync`", Some(",")),
    args_err("Sync Sync", "failed to parse macro arguments: expected `,`", Some("Sync")),
];

// Items the compiler's own parser complains about too; it recovers and still
// hands them to the attribute, whose error must stand among the compiler's.
// (Some refusals never get this far: after `async fn () {}` the compiler
// stops, and an item cannot be empty or followed by another.)
const ALSO_REFUSED_BY_THE_COMPILER: &[Case] = &[
    item_err("unsafe async fn a() {}", "expected `fn`", Some("async")),
    item_err("async const fn b() {}", "expected `fn`", Some("const")),
    item_err(
        "extern \"C\" async fn c() {}",
        "expected `fn`",
        Some("async"),
    ),
    item_err("pub(foo) async fn d() {}", "expected `fn`", Some("(")),
    item_err(
        "async fn self() {}",
        "expected identifier, found keyword `self`",
        Some("self"),
    ),
    item_err(
        "async fn e(x: u8, &self) {}",
        "unexpected method receiver",
        Some("self"),
    ),
    item_err(
        "async fn f(self, &self) {}",
        "unexpected second method receiver",
        Some("self) {"),
    ),
    item_err("async fn g(&self: Box<Self>) {}", "expected `,`", Some(":")),
    item_err(
        "async fn h(x: u8, ..., y: u8) {}",
        "unexpected token, expected `)`",
        Some("y: u8)"),
    ),
    item_err("async fn i {}", "expected parentheses", Some("{")),
    item_err("async fn j(a: u8 b: u8) {}", "expected `,`", Some("b:")),
    item_err(
        "async fn k(x) {}",
        "unexpected end of input, expected `:`",
        Some(") {"),
    ),
];

const ATTRIBUTE: &str = "#[boxspring::boxspring(";

/// A crate with every case (the attribute on one line, the item on the
/// next) and the errors the cases must give.
fn batch(cases: &[Case]) -> (String, Vec<(&'static str, u64, u64)>) {
    let mut main_rs = String::from("#![allow(dead_code)]\n");
    let mut expected = Vec::new();
    for (i, case) in cases.iter().enumerate() {
        let attr_line = 2 + 2 * i as u64;
        main_rs += &format!("{ATTRIBUTE}{})]\n{}\n", case.args, case.item);
        let (line, column) = match case.at {
            None => (attr_line, 1),
            Some(text) if case.in_args => (
                attr_line,
                (ATTRIBUTE.len() + case.args.rfind(text).unwrap() + 1) as u64,
            ),
            Some(text) => (attr_line + 1, (case.item.find(text).unwrap() + 1) as u64),
        };
        expected.push((case.message, line, column));
    }
    main_rs += "fn main() {}\n";
    (main_rs, expected)
}

fn errors(name: &str, main_rs: &str) -> Vec<(String, u64, u64)> {
    let build = build_crate(&generated_crate(name, main_rs), &[]);
    assert!(!build.success);
    build
        .diagnostics
        .iter()
        .filter(|d| d.level == "error")
        .map(|d| (d.message.clone(), d.line, d.column))
        .collect()
}

#[test]
fn refusals_have_their_message_and_place() {
    let (mut main_rs, mut expected) = batch(CASES);
    // A trait method without a body has nothing to box.
    main_rs += "trait WithoutBody {\n    #[boxspring::boxspring]\n    async fn m(&self);\n}\n";
    let body_line = 5 + 2 * CASES.len() as u64;
    expected.push(("expected curly braces", body_line, 22));

    let mut got = errors("refusals", &main_rs);
    got.sort_by_key(|e| (e.1, e.2));
    let mut expected: Vec<_> = expected
        .into_iter()
        .map(|(m, l, c)| (m.to_string(), l, c))
        .collect();
    expected.sort_by_key(|e| (e.1, e.2));
    assert_eq!(got, expected, "\n{main_rs}");
}

#[test]
fn refusals_stand_beside_the_compilers_own_errors() {
    let (main_rs, expected) = batch(ALSO_REFUSED_BY_THE_COMPILER);
    let got = errors("refusals_with_compiler_errors", &main_rs);
    for (message, line, column) in expected {
        assert!(
            got.iter()
                .any(|e| e.0 == message && e.1 == line && e.2 == column),
            "missing {message:?} at {line}:{column} in {got:#?}\n{main_rs}"
        );
    }
}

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

/// The rows of one section of the table the C++ entry test reads too.
fn cases(section: &str) -> Vec<Case> {
    let table = include_str!("data/refusals.txt");
    let header = format!("[{section}]");
    let rows = table
        .lines()
        .skip_while(|line| *line != header)
        .skip(1)
        .take_while(|line| !line.starts_with('['));
    let mut cases = Vec::new();
    for line in rows {
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let fields: Vec<&'static str> = line.split(" | ").collect();
        let [args, item, message, at] = fields[..] else {
            panic!("a row has four fields: {line}");
        };
        let empty = |field: &'static str| if field == "-" { "" } else { field };
        let (at, in_args) = match at.split_once(' ') {
            None => (None, false),
            Some(("args", text)) => (Some(text), true),
            Some(("item", text)) => (Some(text), false),
            Some(_) => panic!("AT is `site`, `item TEXT` or `args TEXT`: {line}"),
        };
        cases.push(Case {
            args: empty(args),
            item: empty(item),
            message,
            at,
            in_args,
        });
    }
    assert!(
        !cases.is_empty(),
        "no section {header} in data/refusals.txt"
    );
    cases
}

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
    let cases = cases("refused");
    let (mut main_rs, mut expected) = batch(&cases);
    // A trait method without a body has nothing to box.
    main_rs += "trait WithoutBody {\n    #[boxspring::boxspring]\n    async fn m(&self);\n}\n";
    let body_line = 5 + 2 * cases.len() as u64;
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
    let (main_rs, expected) = batch(&cases("also refused by the compiler"));
    let got = errors("refusals_with_compiler_errors", &main_rs);
    for (message, line, column) in expected {
        assert!(
            got.iter()
                .any(|e| e.0 == message && e.1 == line && e.2 == column),
            "missing {message:?} at {line}:{column} in {got:#?}\n{main_rs}"
        );
    }
}

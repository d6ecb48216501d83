//! What users see from the compiler for code under `#[boxspring]`, built as
//! separate crates written from `tests/fixtures/` and from generated sources.

mod common;

use common::{build_crate, compile_fixture, generated_crate, Diagnostic};

fn diag(level: &str, message: &str, line: u64, column: u64) -> Diagnostic {
    Diagnostic {
        level: level.into(),
        message: message.into(),
        file: "src/main.rs".into(),
        line,
        column,
    }
}

#[test]
fn errors_point_at_the_tokens_in_the_item() {
    let mut got = compile_fixture("spans");
    got.sort_by_key(|d| (d.line, d.column));
    let expected = [
        diag("error", "mismatched types", 7, 21),
        diag("error", "raised in the body", 23, 5),
        diag("error", "cannot find type `Missing` in this scope", 19, 8),
        diag("warning", "unused variable: `unread`", 29, 35),
        diag("warning", "unreachable statement", 36, 5),
        diag("error", "no field `1e0` on type `(u8,)`", 44, 7),
    ];
    for want in &expected {
        assert!(got.contains(want), "missing {want:?} in {got:#?}");
    }
}

// A body that ends by diverging leaves the future's own tail unreachable;
// that must not warn, so such functions build under `-D warnings`.
#[test]
fn diverging_bodies_build_without_warnings() {
    let main_rs = r#"#![deny(warnings)]
use boxspring::boxspring;

#[boxspring]
async fn early(n: u32) -> u32 {
    return n + 1;
}

#[boxspring]
async fn forever(n: u32) -> u32 {
    loop {
        let _ = n;
    }
}

#[boxspring]
async fn fails() -> u32 {
    panic!("no value")
}

#[boxspring]
async fn either(n: u32) -> Result<u32, String> {
    if n == 0 {
        return Err("zero".into());
    }
    Ok(n)
}

fn main() {
    let _ = (forever(1), fails());
    let mut cx = std::task::Context::from_waker(std::task::Waker::noop());
    let early = early(1).as_mut().poll(&mut cx);
    let either = either(0).as_mut().poll(&mut cx);
    println!("{early:?} {either:?}");
}
"#;
    let build = build_crate(&generated_crate("diverging", main_rs), &[]);
    assert!(build.success, "{:#?}\n{}", build.diagnostics, build.stderr);
    assert_eq!(build.diagnostics, []);
    let run = std::process::Command::new(build.executable.unwrap())
        .output()
        .unwrap();
    assert_eq!(
        String::from_utf8_lossy(&run.stdout),
        "Ready(2) Ready(Err(\"zero\"))\n"
    );
}

#[test]
fn deeply_nested_input_expands() {
    const DEPTH: usize = 100_000;
    let nested = format!("{}{}", "[".repeat(DEPTH), "]".repeat(DEPTH));
    let main_rs = format!(
        "macro_rules! ignore {{ ($($t:tt)*) => {{}} }}\n\
         #[boxspring::boxspring]\n\
         async fn deep() -> u32 {{\n    ignore! {{ {nested} }}\n    7\n}}\n\
         fn main() {{ let _ = deep(); println!(\"built\"); }}\n"
    );
    // The compiler's own reading of the source recurses per level; the
    // default stack holds some thousands of levels.
    let build = build_crate(
        &generated_crate("deep", &main_rs),
        &[("RUST_MIN_STACK", "268435456")],
    );
    assert!(build.success, "{:#?}\n{}", build.diagnostics, build.stderr);
    let run = std::process::Command::new(build.executable.unwrap())
        .output()
        .unwrap();
    assert_eq!(String::from_utf8_lossy(&run.stdout), "built\n");
}

/// A macro that replaces the item's body by `{ 2 + }`, spanned as the old
/// one: a span that a macro set, whose source text is not the new body's.
const RESPAN_BODY: &str = r#"
use proc_macro::{Delimiter, Group, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn respan_body(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    let Some(TokenTree::Group(old)) = trees.pop() else {
        panic!("the item ends in its body");
    };
    let mut body = Group::new(Delimiter::Brace, "2 +".parse().unwrap());
    body.set_span(old.span());
    trees.push(TokenTree::Group(body));
    trees.into_iter().collect()
}
"#;

#[test]
fn a_body_a_macro_made_is_read_as_its_tokens() {
    let helper = generated_crate("respan_body", "");
    std::fs::remove_file(helper.join("src/main.rs")).unwrap();
    std::fs::write(helper.join("src/lib.rs"), RESPAN_BODY).unwrap();
    std::fs::write(
        helper.join("Cargo.toml"),
        "[package]\nname = \"respan_body\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\
         publish = false\n\n[lib]\nproc-macro = true\n\n[workspace]\n",
    )
    .unwrap();
    let user = generated_crate(
        "respanned",
        "#[respan_body::respan_body]\n\
         #[boxspring::boxspring]\n\
         async fn f() -> u32 { 1 }\n\
         fn main() {}\n",
    );
    let manifest = std::fs::read_to_string(user.join("Cargo.toml")).unwrap();
    let manifest = manifest.replace(
        "[dependencies]\n",
        &format!("[dependencies]\nrespan_body = {{ path = {helper:?} }}\n"),
    );
    std::fs::write(user.join("Cargo.toml"), manifest).unwrap();

    // The source text under the span, `{ 1 }`, is a valid body; the tokens
    // are not, and the attribute must say so, beside the compiler's own
    // complaint about the helper's output.
    let build = build_crate(&user, &[]);
    assert!(!build.success);
    let ours = build
        .diagnostics
        .iter()
        .any(|d| d.level == "error" && d.message == "unexpected end of input, expected expression");
    assert!(ours, "{:#?}", build.diagnostics);
}

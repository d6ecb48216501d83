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
        diag("warning", "unused variable: `unread`", 27, 17),
    ];
    for want in &expected {
        assert!(got.contains(want), "missing {want:?} in {got:#?}");
    }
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

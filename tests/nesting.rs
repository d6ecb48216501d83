//! Nesting as deep as rustc itself goes: for each kind of nesting, an
//! `async fn` at the depth where the compiler's own stack gives out must
//! still compile and run with the attribute. The expansion puts a body
//! with a return type one block and a `let` deeper (`let __ret: T = { .. }`
//! inside the future's block), which costs a level or two of rustc's depth
//! in blocks, parentheses and closures.

mod common;

use common::{build_crate, generated_crate};

#[test]
fn nesting_at_rustcs_own_limits_compiles() {
    let r = |s: &str, n: usize| s.repeat(n);
    let functions = [
        // Nested blocks in the body.
        format!(
            "async fn blocks() -> u8 {{ {}1{} }}",
            r("{ ", 778),
            r(" }", 778)
        ),
        // An `else if` chain: no limit of rustc's was found for it.
        format!(
            "async fn chain(n: u32) -> u32 {{ if n == 0 {{ 0 }} {}else {{ 1 }} }}",
            (1..10_000)
                .map(|i| format!("else if n == {i} {{ {i} }} "))
                .collect::<String>()
        ),
        format!(
            "async fn parens() -> u8 {{ {}1{} }}",
            r("(", 1181),
            r(")", 1181)
        ),
        format!(
            "async fn closures() -> u8 {{ let f = {}1; let _ = f; 1 }}",
            r("|| ", 1181)
        ),
        // The future holds `x`: proving a `Send` future would need
        // `&&..&u8: Sync` to this depth, far past the compiler's recursion
        // limit, as it would for the same `async fn` handed to a spawn.
        format!(
            "#[boxspring::boxspring(?Send)]\nasync fn refs(x: {}u8) -> u8 {{ let _ = x; 1 }}",
            r("&", 2937)
        ),
        format!(
            "async fn groups() -> u8 {{ ignore!{}{}; 1 }}",
            r("(", 10582),
            r(")", 10582)
        ),
    ];
    let mut main_rs = String::from("macro_rules! ignore { ($($t:tt)*) => {} }\n");
    for f in &functions {
        if !f.starts_with('#') {
            main_rs += "#[boxspring::boxspring]\n";
        }
        main_rs += f;
        main_rs += "\n";
    }
    main_rs +=
        "fn main() {\n    let _ = (blocks(), chain(3), parens(), closures(), groups());\n    \
                let _ = refs;\n    println!(\"built\");\n}\n";
    let build = build_crate(&generated_crate("nesting_limits", &main_rs), &[]);
    assert!(build.success, "{:#?}\n{}", build.diagnostics, build.stderr);
    let run = std::process::Command::new(build.executable.unwrap())
        .output()
        .unwrap();
    assert_eq!(String::from_utf8_lossy(&run.stdout), "built\n");
}

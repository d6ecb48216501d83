//! A body written for a nightly compiler, through the real (stable)
//! compiler: the attribute reads the syntax and hands it on unchanged, so
//! that what the user sees is the compiler's own feature-gate error at each
//! form, at its place, and nothing from the attribute.

mod common;

use common::{build_crate, generated_crate};

/// One statement of the body, the compiler's message for it, and the text
/// whose first character the message points at.
const FORMS: &[(&str, &str, &str)] = &[
    (
        "let a = x.match { _ => 1 };",
        "postfix match is experimental",
        "match",
    ),
    ("let b = x.use;", "ergonomic clones are experimental", "use"),
    (
        "let c = async use || x;",
        "ergonomic clones are experimental",
        "use",
    ),
    (
        "let d = builtin # offset_of(S, f);",
        "`builtin #` syntax is unstable",
        "offset_of",
    ),
    ("super let e = 1;", "`super let` is experimental", "super"),
    (
        "let mut ref g = 1;",
        "mutable by-reference bindings are experimental",
        "g = 1",
    ),
    (
        "let p = &pin mut y;",
        "pinned reference syntax is experimental",
        "pin",
    ),
    (
        "let t = try bikeshed Option<u8> { 1 };",
        "`try bikeshed` expression is experimental",
        "try",
    ),
];

#[test]
fn nightly_syntax_in_a_body_meets_the_compilers_feature_gates() {
    let mut main_rs = String::from(
        "#![allow(unused)]\nstruct S { f: u8 }\n#[boxspring::boxspring]\nasync fn body(x: u8) {\n    \
         let mut y = 1u8;\n",
    );
    let mut expected = Vec::new();
    for (i, (statement, message, at)) in FORMS.iter().enumerate() {
        main_rs += &format!("    {statement}\n");
        let column = 4 + statement.find(at).unwrap() + 1;
        expected.push((message.to_string(), 6 + i as u64, column as u64));
    }
    main_rs += "}\nfn main() {}\n";

    let build = build_crate(&generated_crate("unstable_syntax", &main_rs), &[]);
    assert!(!build.success, "{main_rs}");
    let mut got: Vec<_> = build
        .diagnostics
        .iter()
        .filter(|d| d.level == "error")
        .map(|d| (d.message.clone(), d.line, d.column))
        .collect();
    got.sort_by_key(|e| (e.1, e.2));
    assert_eq!(got, expected, "\n{main_rs}\n{}", build.stderr);
}

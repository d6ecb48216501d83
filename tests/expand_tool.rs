//! `boxspring-expand` as users run it: its options and exit codes, the
//! edition taken from Cargo.toml, whole crates from their root, and a note
//! for each place it cannot expand.
#![cfg(feature = "expand-tool")]

use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

#[derive(Debug, PartialEq)]
struct Ran {
    code: i32,
    stdout: String,
    stderr: String,
}

fn ran(code: i32, stdout: &str, stderr: &str) -> Ran {
    Ran {
        code,
        stdout: stdout.into(),
        stderr: stderr.into(),
    }
}

fn run_in(dir: &Path, args: &[&str], stdin: &str) -> Ran {
    let mut child = Command::new(env!("CARGO_BIN_EXE_boxspring-expand"))
        .args(args)
        .current_dir(dir)
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .unwrap();
    child
        .stdin
        .take()
        .unwrap()
        .write_all(stdin.as_bytes())
        .unwrap();
    let output = child.wait_with_output().unwrap();
    Ran {
        code: output.status.code().unwrap_or(-1),
        stdout: String::from_utf8_lossy(&output.stdout).into_owned(),
        stderr: String::from_utf8_lossy(&output.stderr).into_owned(),
    }
}

/// A scratch directory, removed when the test is done with it.
struct Scratch(PathBuf);

impl Drop for Scratch {
    fn drop(&mut self) {
        let _ = std::fs::remove_dir_all(&self.0);
    }
}

impl std::ops::Deref for Scratch {
    type Target = Path;
    fn deref(&self) -> &Path {
        &self.0
    }
}

/// A fresh directory holding `files`, outside every cargo package (the
/// edition tests need a place without a Cargo.toml above it).
fn tree(name: &str, files: &[(&str, &str)]) -> Scratch {
    let dir = std::env::temp_dir().join(format!("boxspring-expand-{}-{name}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    for (path, text) in files {
        let path = dir.join(path);
        std::fs::create_dir_all(path.parent().unwrap()).unwrap();
        std::fs::write(path, text).unwrap();
    }
    std::fs::create_dir_all(&dir).unwrap();
    assert!(
        !dir.ancestors()
            .skip(1)
            .any(|d| d.join("Cargo.toml").exists()),
        "{} lies inside a cargo package",
        dir.display()
    );
    Scratch(dir)
}

const USAGE: &str = "usage: boxspring-expand [--edition YEAR] [--crate | --no-crate] \
                     [--parse | --roundtrip] [--fmt] [FILE | -]\n       \
                     boxspring-expand --help | --version\n";

#[test]
fn help_version_and_usage_errors() {
    let dir = tree("usage", &[]);
    let help = run_in(&dir, &["--help"], "");
    assert_eq!((help.code, help.stderr.as_str()), (0, ""));
    assert!(help
        .stdout
        .starts_with("boxspring-expand: prints Rust source with every #[boxspring] function expanded\n\nusage: boxspring-expand [OPTIONS] [FILE | -]\n"));
    for option in [
        "\n  --edition YEAR  ",
        "\n  --crate         ",
        "\n  --no-crate      ",
        "\n  --parse         ",
        "\n  --roundtrip     ",
        "\n  --fmt           ",
        "\n  -h, --help      ",
        "\n  -V, --version   ",
        "\nexit status:\n  0  success\n  1  an error in the input",
        "\n  2  a usage error",
        "\nexamples:\n  boxspring-expand --fmt src/lib.rs ",
    ] {
        assert!(
            help.stdout.contains(option),
            "{option:?} in\n{}",
            help.stdout
        );
    }
    assert_eq!(run_in(&dir, &["-h"], ""), help);

    let version = format!("boxspring-expand {}\n", env!("CARGO_PKG_VERSION"));
    for flag in ["--version", "-V"] {
        assert_eq!(run_in(&dir, &[flag], ""), ran(0, &version, ""));
    }

    let errors: [(&[&str], &str); 6] = [
        (&["--bogus"], "unknown option `--bogus`"),
        (&["--edition"], "`--edition` needs a year"),
        (
            &["--edition", "2019", "x.rs"],
            "unknown edition `2019`: use 2015, 2018, 2021 or 2024",
        ),
        (
            &["--edition=2020"],
            "unknown edition `2020`: use 2015, 2018, 2021 or 2024",
        ),
        (&["a.rs", "b.rs"], "more than one file: `a.rs` and `b.rs`"),
        (
            &["--crate", "-"],
            "`--crate` needs a file: modules are found beside it",
        ),
    ];
    for (args, message) in errors {
        assert_eq!(
            run_in(&dir, args, ""),
            ran(2, "", &format!("error: {message}\n{USAGE}")),
            "{args:?}"
        );
    }
}

#[test]
fn standard_input_and_exit_codes() {
    let dir = tree("stdin", &[]);
    let source = "#[boxspring]\nasync fn f() -> u8 { 1 }\n";
    let expanded = "fn f() -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = u8> + \
                    ::core::marker::Send> > {\n    Box::pin(async move {\n        \
                    let __ret: u8 = {\n            1\n        };\n        {\n            \
                    #![allow(unreachable_code)]\n            __ret\n        }\n    })\n}\n";
    assert_eq!(run_in(&dir, &["-"], source), ran(0, expanded, ""));
    assert_eq!(run_in(&dir, &[], source), ran(0, expanded, ""));
    assert_eq!(run_in(&dir, &["--parse", "-"], source), ran(0, "", ""));
    assert_eq!(
        run_in(&dir, &["-"], "fn f( {}\n"),
        ran(
            1,
            "",
            "error: this file contains an unclosed delimiter\n --> <stdin>:1:5\n  |\n1 | fn f( {}\n  |     ^\n"
        )
    );
    assert_eq!(
        run_in(&dir, &["-"], "#[boxspring]\nfn f() {}\n"),
        ran(
            1,
            "",
            "error: expected an async function\n --> <stdin>:1:1\n  |\n1 | #[boxspring]\n  | ^^^^^^^^^^^^\n"
        )
    );
    assert_eq!(
        run_in(&dir, &["missing.rs"], ""),
        ran(
            1,
            "",
            "error: cannot read missing.rs: No such file or directory\n"
        )
    );
}

#[test]
fn the_edition_comes_from_the_nearest_manifest() {
    // `a"b"` is a reserved prefix from 2021 on, `##` a reserved token from 2024.
    let prefix = "m!(a\"b\");\n";
    let hashes = "m!(##);\n";
    let dir = tree(
        "editions",
        &[
            ("e2021/Cargo.toml", "[package]\nname = \"a\"\nedition = \"2021\"\n"),
            ("e2021/src/x.rs", hashes),
            ("e2021/src/y.rs", prefix),
            ("unset/Cargo.toml", "[package]\nname = \"b\"\n"),
            ("unset/src/x.rs", prefix),
            (
                "ws/Cargo.toml",
                "[workspace]\nmembers = [\"member\"]\n\n[workspace.package]\nedition = \"2018\" # shared\n",
            ),
            (
                "ws/member/Cargo.toml",
                "[package]\nname = \"m\"\nedition.workspace = true\n",
            ),
            ("ws/member/src/x.rs", prefix),
            ("none/x.rs", hashes),
        ],
    );
    let hashes_refused = "error: reserved multi-hash token is forbidden\n --> none/x.rs:1:4\n  |\n1 | m!(##);\n  |    ^\n";
    let cases: [(&[&str], i32); 7] = [
        (&["e2021/src/x.rs"], 0),
        (&["e2021/src/y.rs"], 1),
        (&["unset/src/x.rs"], 0),
        (&["ws/member/src/x.rs"], 0),
        (&["none/x.rs"], 1),
        (&["--edition", "2021", "none/x.rs"], 0),
        (&["--edition=2018", "e2021/src/y.rs"], 0),
    ];
    for (args, code) in cases {
        let got = run_in(&dir, args, "");
        assert_eq!(got.code, code, "{args:?}: {got:?}");
        if args == ["none/x.rs"] {
            assert_eq!(got.stderr, hashes_refused);
        }
    }
    // Standard input takes the edition of the current directory's package.
    assert_eq!(run_in(&dir.join("e2021"), &["-"], hashes).code, 0);
    assert_eq!(run_in(&dir.join("none"), &["-"], hashes).code, 1);
}

#[test]
fn a_crate_root_brings_its_modules_inline() {
    let dir = tree(
        "crate",
        &[
            (
                "Cargo.toml",
                "[package]\nname = \"c\"\nedition = \"2021\"\n",
            ),
            (
                "src/lib.rs",
                "mod a;\n#[path = \"renamed.rs\"]\nmod b;\nmod c {\n    mod d;\n}\n\
                 #[cfg(any())]\nmod gone;\n#[boxspring]\nasync fn top() {}\n",
            ),
            (
                "src/a.rs",
                "mod inner;\n#[boxspring]\nasync fn in_a(x: &u8) -> u8 { *x }\n",
            ),
            ("src/a/inner.rs", "pub fn deep() {}\n"),
            ("src/renamed.rs", "#![allow(dead_code)]\npub fn b() {}\n"),
            ("src/c/d.rs", "pub fn d() {}\n"),
            ("src/main.rs", "mod broken;\nfn main() {}\n"),
            ("src/broken.rs", "fn (\n"),
        ],
    );
    let gone = "note: no file for module `gone` (src/gone.rs): it is left as written\n \
                --> src/lib.rs:8:5\n  |\n8 | mod gone;\n  |     ^^^^\n";
    let boxed = |output: &str, bounds: &str| {
        format!(
            "::core::pin::Pin<Box<dyn ::core::future::Future<Output = {output}> + {bounds}\
             ::core::marker::Send> >"
        )
    };
    let expected = format!(
        "mod a {{\n    mod inner {{\n        pub fn deep() {{ }}\n    }}\n    \
         fn in_a<'life0, 'boxspring>(x: &'life0 u8) -> {} where 'life0: 'boxspring {{\n        \
         Box::pin(async move {{\n            let _ = &x;\n            let __ret: u8 = {{\n                \
         *x\n            }};\n            {{\n                #![allow(unreachable_code)]\n                \
         __ret\n            }}\n        }})\n    }}\n}}\n\
         #[path = \"renamed.rs\"]\nmod b {{\n    #![allow(dead_code)]\n    pub fn b() {{ }}\n}}\n\
         mod c {{\n    mod d {{\n        pub fn d() {{ }}\n    }}\n}}\n\
         #[cfg(any())]\nmod gone;\nfn top() -> {} {{\n    Box::pin(async move {{ }})\n}}\n",
        boxed("u8", "'boxspring + "),
        boxed("()", "")
    );
    assert_eq!(run_in(&dir, &["src/lib.rs"], ""), ran(0, &expected, gone));
    assert_eq!(
        run_in(&dir, &["--parse", "src/lib.rs"], ""),
        ran(0, "", gone)
    );

    // Any file can be a root; without one, `mod name;` stays as written.
    let alone = run_in(&dir, &["--no-crate", "src/lib.rs"], "");
    assert_eq!((alone.code, alone.stderr.as_str()), (0, ""));
    assert!(alone
        .stdout
        .starts_with("mod a;\n#[path = \"renamed.rs\"]\nmod b;\n"));
    let module = run_in(&dir, &["src/a.rs"], "");
    assert!(module.stdout.starts_with("mod inner;\n"), "{module:?}");

    // An error in a module's file names that file.
    assert_eq!(
        run_in(&dir, &["src/main.rs"], ""),
        ran(
            1,
            "",
            "error: this file contains an unclosed delimiter\n --> src/broken.rs:1:4\n  |\n1 | fn (\n  |    ^\n"
        )
    );
}

#[test]
fn each_place_it_cannot_expand_gets_a_note() {
    let dir = tree("notes", &[]);
    let source = "use boxspring::boxspring as recursive;
use boxspring as bs;
#[cfg_attr(feature = \"rec\", boxspring)]
async fn maybe() {}
macro_rules! make {
    ($name:ident) => {
        #[boxspring::boxspring]
        async fn $name() {}
    };
}
make!(made);
fn body() {
    wrap!(#[boxspring] async fn g() {});
}
#[recursive]
async fn renamed() {}
";
    let got = run_in(&dir, &["-"], source);
    assert_eq!(got.code, 0);
    assert!(
        got.stdout
            .ends_with("#[recursive]\nasync fn renamed() { }\n"),
        "{}",
        got.stdout
    );
    let note = |message: &str, line: usize, column: usize, width: usize| {
        let text = source.lines().nth(line - 1).unwrap();
        let pad = " ".repeat(line.to_string().len());
        format!(
            "note: {message}\n{pad}--> <stdin>:{line}:{column}\n{pad} |\n{line} | {text}\n{pad} | {}{}\n",
            " ".repeat(column - 1),
            "^".repeat(width)
        )
    };
    let expected = [
        note(
            "`boxspring` is imported as `recursive`: `#[recursive]` is left unexpanded",
            1,
            16,
            22,
        ),
        note(
            "the `boxspring` crate is imported as `bs`: `#[bs::boxspring]` is left unexpanded",
            2,
            5,
            15,
        ),
        note(
            "`boxspring` under `cfg_attr` is left unexpanded: the tool does not evaluate conditions",
            3,
            1,
            39,
        ),
        note(
            "the items that `make!` makes with `boxspring` are left unexpanded: the tool does \
             not expand macros",
            5,
            1,
            17,
        ),
        note(
            "`wrap!` is given `boxspring`: what it makes is left unexpanded, as the tool does \
             not expand macros",
            13,
            5,
            5,
        ),
    ]
    .concat();
    assert_eq!(got.stderr, expected);
}

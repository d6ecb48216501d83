//! Clippy, with every default and pedantic lint, finds nothing in what the
//! attribute adds: each lint it reports on the annotated functions, it also
//! reports on the same `async fn`s written without the attribute, but for
//! the two that any boxed-future signature draws, whoever writes it.

mod common;

use std::collections::BTreeSet;
use std::path::Path;
use std::process::Command;

use common::{generated_crate, Json};

const FUNCTIONS: &str = r#"#![allow(dead_code)]

pub struct Permit;
pub struct Buffer {
    data: Vec<u8>,
}

macro_rules! maybe_boxed {
    ($($item:item)*) => {
        $(
            #[cfg_attr(not(feature = "plain"), boxspring::boxspring)]
            $item
        )*
    };
}

maybe_boxed! {
    pub async fn unused_permit(_permit: Permit, n: u32) -> u32 { n + 1 }
    pub async fn unused_guard(_guard: Permit) {}
    pub async fn early(n: u32) -> u32 { if n == 0 { return 1; } n }
    pub async fn returns(n: u32) -> u32 { return n + 1; }
    pub async fn forever(n: u32) -> u32 { loop { let _ = n; } }
    pub async fn unfinished(n: u32) -> u32 { let _ = n; todo!() }
    pub async fn fails() -> u32 { panic!("no value") }
    pub async fn callback(t: &u32, keep: impl Fn(&u32) -> bool + Send + Sync) -> bool {
        let local = *t;
        keep(&local)
    }
    pub async fn deref_tail(s: Option<&String>) -> Option<&str> { Some(s?) }
    pub async fn unsized_tail() -> Box<dyn std::any::Any + Send> { Box::new(1u8) }
    pub async fn no_return(mut n: u32) { n += 1; let _ = n; }
    pub async fn in_const(buf: [u8; std::mem::size_of::<&u8>()]) -> usize { buf.len() }
    pub async fn question_mark(text: &str) -> Result<u32, String> {
        let n: u32 = text.parse().map_err(|_| String::new())?;
        Ok(n)
    }
}

impl Buffer {
    maybe_boxed! {
        pub async fn flush(&mut self) -> &[u8] { &self.data }
        pub async fn into_data(self, extra: u8) -> Vec<u8> {
            let mut data = self.data;
            data.push(extra);
            data
        }
        pub async fn consume(self) {}
    }
}

fn main() {}
"#;

/// Lints that come with the signature `fn f(..) -> Pin<Box<dyn Future<..>>>`
/// itself: a returned value that could be `#[must_use]`, and an `Output`
/// whose lifetime is elided where the parameters name theirs.
const OF_THE_SIGNATURE: &[&str] = &["clippy::must_use_candidate", "mismatched_lifetime_syntaxes"];

/// (lint, line) of every warning clippy gives on `src/main.rs`, or None
/// when clippy is not installed.
fn lints(dir: &Path, plain: bool) -> Option<BTreeSet<(String, u64)>> {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let manifest = dir.join("Cargo.toml");
    let mut command = Command::new(cargo);
    command
        .args(["clippy", "--offline", "--quiet", "--message-format=json"])
        .arg("--manifest-path")
        .arg(&manifest)
        .env(
            "CARGO_TARGET_DIR",
            Path::new(env!("CARGO_TARGET_TMPDIR")).join("clippy-target"),
        );
    if plain {
        command.args(["--features", "plain"]);
    }
    command.args(["--", "-W", "clippy::all", "-W", "clippy::pedantic"]);
    let output = command.output().expect("running cargo");
    let stderr = String::from_utf8_lossy(&output.stderr);
    if !output.status.success() && stderr.contains("no such command") {
        return None;
    }
    assert!(output.status.success(), "{stderr}");
    let mut found = BTreeSet::new();
    for line in String::from_utf8_lossy(&output.stdout).lines() {
        let Some(message) = Json::parse(line) else {
            continue;
        };
        let Some(message) = message.get("message") else {
            continue;
        };
        let Some(code) = message
            .get("code")
            .and_then(|c| c.get("code"))
            .and_then(Json::as_str)
        else {
            continue;
        };
        let primary = message
            .get("spans")
            .and_then(Json::as_array)
            .and_then(|spans| {
                spans
                    .iter()
                    .find(|s| s.get("is_primary") == Some(&Json::Bool(true)))
            });
        let Some(line) = primary
            .and_then(|s| s.get("line_start"))
            .and_then(Json::as_number)
        else {
            continue;
        };
        found.insert((code.to_owned(), line as u64));
    }
    Some(found)
}

#[test]
fn the_expansion_adds_no_lint() {
    let dir = generated_crate("clippy_lints", FUNCTIONS);
    let manifest = std::fs::read_to_string(dir.join("Cargo.toml")).unwrap();
    std::fs::write(
        dir.join("Cargo.toml"),
        manifest.replace("[workspace]", "[features]\nplain = []\n\n[workspace]"),
    )
    .unwrap();
    let Some(boxed) = lints(&dir, false) else {
        eprintln!("cargo clippy is not installed: nothing checked");
        return;
    };
    let plain = lints(&dir, true).unwrap();
    // By lint, not by line: the compiler may place a lint about a whole
    // function at its attribute.
    let count =
        |set: &BTreeSet<(String, u64)>, name: &str| set.iter().filter(|(l, _)| l == name).count();
    let added: Vec<_> = boxed
        .iter()
        .map(|(lint, _)| lint.as_str())
        .filter(|lint| !OF_THE_SIGNATURE.contains(lint))
        .filter(|lint| count(&boxed, lint) > count(&plain, lint))
        .collect();
    assert!(
        added.is_empty(),
        "{added:?}\nboxed: {boxed:?}\nplain: {plain:?}"
    );
    // The check sees the signature's own lints, so it does see lints in the
    // expansion.
    assert!(boxed
        .iter()
        .any(|(lint, _)| lint == "clippy::must_use_candidate"));
}

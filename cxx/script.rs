//! What every step of the build script uses: cargo's variables and
//! directives, paths as text, and the messages to the user.
//!
//! Like the rest of the script it keeps to plain loops over `String`s and
//! slices: every generic function or closure would be compiled anew for it.
//! (So a loop that looks one past the end runs over `0..len + 1`, not
//! `0..=len`, whose iterator is one more type to compile; and the standard
//! library's generic functions get the same argument types throughout.)

use std::env;
use std::fs;
use std::path::{Path, MAIN_SEPARATOR, MAIN_SEPARATOR_STR};
use std::process::Command;

use crate::flags::concat;

/// Every `.cc` under `src/`, sorted. Also asks cargo to rerun on any change
/// to the C++ files, and to the subdirectories so that added files count
/// (`src/` itself is not watched whole: that would rebuild the core on every
/// edit of `lib.rs`).
pub fn scan(src: &str) -> Vec<String> {
    let mut sources = Vec::new();
    let mut dirs = Vec::new();
    dirs.push(src.to_string());
    while let Some(dir) = dirs.pop() {
        if dir.as_str() != src {
            cargo("rerun-if-changed", &dir);
        }
        for entry in read_dir(&dir) {
            let path = join(&dir, &text(entry.unwrap().file_name()));
            if Path::new(&path).is_dir() {
                dirs.push(path);
                continue;
            }
            if path.ends_with(".rs") {
                continue;
            }
            cargo("rerun-if-changed", &path);
            if path.ends_with(".cc") {
                insert_sorted(&mut sources, path);
            }
        }
    }
    sources
}

/// Whether `item` is one of the comma-separated items of `list`.
pub fn has_item(list: &str, item: &str) -> bool {
    let bytes = list.as_bytes();
    let mut start = 0;
    for at in 0..bytes.len() + 1 {
        if at == bytes.len() || bytes[at] == b',' {
            if &bytes[start..at] == item.as_bytes() {
                return true;
            }
            start = at + 1;
        }
    }
    false
}

pub fn push_args(cmd: &mut Command, args: &[String]) {
    for arg in args {
        cmd.arg(arg);
    }
}

/// Appends the words of `text`, between ASCII white space (as a shell
/// splits them), to `list`.
pub fn push_words(list: &mut Vec<String>, text: &str) {
    let bytes = text.as_bytes();
    let mut start = bytes.len();
    for at in 0..bytes.len() + 1 {
        if at < bytes.len() && !bytes[at].is_ascii_whitespace() {
            if start == bytes.len() {
                start = at;
            }
        } else if start < at {
            list.push(text[start..at].to_string());
            start = bytes.len();
        }
    }
}

/// Puts the path `item` into the sorted `list`, after any equal ones.
pub fn insert_sorted(list: &mut Vec<String>, item: String) {
    let mut at = list.len();
    while at > 0 && path_before(&item, &list[at - 1]) {
        at -= 1;
    }
    list.insert(at, item);
}

/// Whether path `a` sorts before `b` as paths do, by component: a
/// separator sorts before any other character, so `a/b` comes before `a.b`.
fn path_before(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    let sep = MAIN_SEPARATOR as u8;
    for i in 0..a.len() {
        if i == b.len() {
            return false;
        }
        if a[i] != b[i] {
            return a[i] == sep || (b[i] != sep && a[i] < b[i]);
        }
    }
    a.len() < b.len()
}

/// The environment variable's value; empty if unset or not Unicode.
// A match, not the generic `unwrap_or_default`.
#[allow(clippy::manual_unwrap_or_default)]
pub fn var(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => String::new(),
    }
}

pub fn cargo_var(name: &str) -> String {
    match env::var(name) {
        Ok(value) if !value.is_empty() => value,
        Err(env::VarError::NotUnicode(_)) => fail(&concat(&[
            "boxspring: the C++ core is built in a path that is valid Unicode; ",
            name,
            " is not",
        ])),
        _ => panic!("{name} is set by cargo"),
    }
}

pub fn join(dir: &str, name: &str) -> String {
    let mut path = dir.to_string();
    path.push_str(MAIN_SEPARATOR_STR);
    path.push_str(name);
    path
}

/// The path of `source` under `src`, with `/` between directories whatever
/// the system.
pub fn relative(src: &str, source: &str) -> String {
    let relative = source[src.len() + 1..].to_string();
    #[cfg(windows)]
    let relative = relative.replace('\\', "/");
    relative
}

pub fn read_dir(dir: &str) -> fs::ReadDir {
    match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => panic!("reading {dir}: {e}"),
    }
}

pub fn text(name: std::ffi::OsString) -> String {
    name.to_string_lossy().into_owned()
}

pub fn lossy(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

/// Tells cargo `key=value`.
pub fn cargo(key: &str, value: &str) {
    println!("cargo:{key}={value}");
}

pub fn say(text: &str) {
    eprint!("{text}");
}

pub fn fail(message: &str) -> ! {
    say(&concat(&[message, "\n"]));
    std::process::exit(1)
}

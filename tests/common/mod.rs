//! Builds small crates that use `#[boxspring]` with a nested cargo and reads
//! the compiler's JSON messages, so tests can check what a user would see and
//! where it points.
//!
//! Every such crate is written at test time by [`generated_crate`], its
//! `src/main.rs` either given by the test or read from
//! `tests/fixtures/<name>.rs`. A fixture kept as a crate of its own would have
//! its own `Cargo.toml`, and cargo leaves such directories out of the
//! published package. All share one target directory, so this crate is built
//! once for them.

#![allow(dead_code)]

use std::path::{Path, PathBuf};
use std::process::Command;

/// One compiler message about the fixture's own code.
#[derive(Debug, Clone, PartialEq)]
pub struct Diagnostic {
    pub level: String,
    pub message: String,
    /// The primary span's file (relative to the fixture) and 1-based position.
    pub file: String,
    pub line: u64,
    pub column: u64,
}

pub struct Build {
    pub success: bool,
    pub diagnostics: Vec<Diagnostic>,
    /// The fixture's binary, when it built.
    pub executable: Option<PathBuf>,
    /// Cargo's own complaints, for failure messages.
    pub stderr: String,
}

/// Builds a crate whose `src/main.rs` is `tests/fixtures/<name>.rs` and
/// returns its top-level diagnostics (notes and help attached to them are
/// left out).
pub fn compile_fixture(name: &str) -> Vec<Diagnostic> {
    let source = Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("tests/fixtures")
        .join(name)
        .with_extension("rs");
    let main_rs = std::fs::read_to_string(&source)
        .unwrap_or_else(|e| panic!("reading {}: {e}", source.display()));
    build_crate(&generated_crate(name, &main_rs), &[]).diagnostics
}

/// Writes a binary crate named `name` with `main_rs` as its `src/main.rs`
/// under the test scratch directory and returns its directory.
pub fn generated_crate(name: &str, main_rs: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR"))
        .join("generated")
        .join(name);
    std::fs::create_dir_all(dir.join("src")).unwrap();
    let manifest = format!(
        "[package]\nname = \"{name}\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
         [dependencies]\nboxspring = {{ path = {:?} }}\n\n[workspace]\n",
        env!("CARGO_MANIFEST_DIR")
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).unwrap();
    std::fs::write(dir.join("src/main.rs"), main_rs).unwrap();
    dir
}

/// Runs `cargo build` on the crate in `dir` with extra environment `env`.
pub fn build_crate(dir: &Path, env: &[(&str, &str)]) -> Build {
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("fixtures-target");
    let manifest = dir.join("Cargo.toml");
    let output = Command::new(cargo)
        .args(["build", "--offline", "--quiet", "--message-format=json"])
        .arg("--manifest-path")
        .arg(&manifest)
        .env("CARGO_TARGET_DIR", target)
        .envs(env.iter().copied())
        .output()
        .expect("running cargo");
    let manifest = manifest.to_str().unwrap();
    let mut build = Build {
        success: output.status.success(),
        diagnostics: Vec::new(),
        executable: None,
        stderr: String::from_utf8_lossy(&output.stderr).into_owned(),
    };
    for line in String::from_utf8_lossy(&output.stdout).lines() {
        let Some(message) = Json::parse(line) else {
            continue;
        };
        if message.get("manifest_path").and_then(Json::as_str) != Some(manifest) {
            continue;
        }
        match message.get("reason").and_then(Json::as_str) {
            Some("compiler-message") => build
                .diagnostics
                .extend(message.get("message").and_then(diagnostic)),
            Some("compiler-artifact") => {
                if let Some(exe) = message.get("executable").and_then(Json::as_str) {
                    build.executable = Some(exe.into());
                }
            }
            _ => {}
        }
    }
    build
}

/// Messages without a primary span (such as "aborting due to ...") are left out.
fn diagnostic(message: &Json) -> Option<Diagnostic> {
    let spans = message.get("spans")?.as_array()?;
    let primary = spans
        .iter()
        .find(|s| s.get("is_primary") == Some(&Json::Bool(true)))?;
    Some(Diagnostic {
        level: message.get("level")?.as_str()?.to_string(),
        message: message.get("message")?.as_str()?.to_string(),
        file: primary.get("file_name")?.as_str()?.to_string(),
        line: primary.get("line_start")?.as_number()? as u64,
        column: primary.get("column_start")?.as_number()? as u64,
    })
}

/// Just enough JSON for cargo's messages.
#[derive(Debug, Clone, PartialEq)]
pub enum Json {
    Null,
    Bool(bool),
    Number(f64),
    String(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

impl Json {
    pub fn parse(text: &str) -> Option<Json> {
        let mut reader = Reader {
            bytes: text.as_bytes(),
            at: 0,
        };
        let value = reader.value()?;
        reader.space();
        (reader.at == reader.bytes.len()).then_some(value)
    }

    pub fn get(&self, key: &str) -> Option<&Json> {
        match self {
            Json::Object(fields) => fields.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }

    pub fn as_str(&self) -> Option<&str> {
        match self {
            Json::String(s) => Some(s),
            _ => None,
        }
    }

    pub fn as_number(&self) -> Option<f64> {
        match self {
            Json::Number(n) => Some(*n),
            _ => None,
        }
    }

    pub fn as_array(&self) -> Option<&[Json]> {
        match self {
            Json::Array(items) => Some(items),
            _ => None,
        }
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    at: usize,
}

impl Reader<'_> {
    fn space(&mut self) {
        while matches!(self.bytes.get(self.at), Some(b) if b.is_ascii_whitespace()) {
            self.at += 1;
        }
    }

    fn eat(&mut self, word: &str) -> bool {
        let found = self.bytes[self.at..].starts_with(word.as_bytes());
        if found {
            self.at += word.len();
        }
        found
    }

    fn value(&mut self) -> Option<Json> {
        self.space();
        match *self.bytes.get(self.at)? {
            b'n' => self.eat("null").then_some(Json::Null),
            b't' => self.eat("true").then_some(Json::Bool(true)),
            b'f' => self.eat("false").then_some(Json::Bool(false)),
            b'"' => self.string().map(Json::String),
            b'[' => {
                self.at += 1;
                let mut items = Vec::new();
                self.space();
                if self.eat("]") {
                    return Some(Json::Array(items));
                }
                loop {
                    items.push(self.value()?);
                    self.space();
                    if self.eat("]") {
                        return Some(Json::Array(items));
                    }
                    if !self.eat(",") {
                        return None;
                    }
                }
            }
            b'{' => {
                self.at += 1;
                let mut fields = Vec::new();
                self.space();
                if self.eat("}") {
                    return Some(Json::Object(fields));
                }
                loop {
                    self.space();
                    let key = self.string()?;
                    self.space();
                    if !self.eat(":") {
                        return None;
                    }
                    fields.push((key, self.value()?));
                    self.space();
                    if self.eat("}") {
                        return Some(Json::Object(fields));
                    }
                    if !self.eat(",") {
                        return None;
                    }
                }
            }
            _ => {
                let start = self.at;
                while matches!(self.bytes.get(self.at), Some(b) if b"+-.eE0123456789".contains(b)) {
                    self.at += 1;
                }
                std::str::from_utf8(&self.bytes[start..self.at])
                    .ok()?
                    .parse()
                    .ok()
                    .map(Json::Number)
            }
        }
    }

    fn string(&mut self) -> Option<String> {
        if !self.eat("\"") {
            return None;
        }
        let mut out = String::new();
        loop {
            let start = self.at;
            while !matches!(self.bytes.get(self.at), Some(b'"' | b'\\') | None) {
                self.at += 1;
            }
            out.push_str(std::str::from_utf8(&self.bytes[start..self.at]).ok()?);
            match *self.bytes.get(self.at)? {
                b'"' => {
                    self.at += 1;
                    return Some(out);
                }
                _ => {
                    let escape = *self.bytes.get(self.at + 1)?;
                    self.at += 2;
                    out.push(match escape {
                        b'n' => '\n',
                        b't' => '\t',
                        b'r' => '\r',
                        b'b' => '\u{8}',
                        b'f' => '\u{c}',
                        b'u' => {
                            let unit = self.hex4()?;
                            if (0xD800..0xDC00).contains(&unit) && self.eat("\\u") {
                                let low = self.hex4()?;
                                char::from_u32(
                                    0x10000
                                        + ((unit - 0xD800) << 10)
                                        + (low.checked_sub(0xDC00)?),
                                )?
                            } else {
                                char::from_u32(unit)?
                            }
                        }
                        other => other as char,
                    });
                }
            }
        }
    }

    fn hex4(&mut self) -> Option<u32> {
        let digits = std::str::from_utf8(self.bytes.get(self.at..self.at + 4)?).ok()?;
        self.at += 4;
        u32::from_str_radix(digits, 16).ok()
    }
}

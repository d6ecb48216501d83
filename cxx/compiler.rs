//! The C++ compiler the core is built with: which program, with which of
//! the user's words and flags, and the probe that tells a compiler lacking
//! C++20 apart from a fault in the core's sources.

use std::fs;
use std::process::{Command, Stdio};

use crate::flags::{self, concat, Opt, Style, Target};
use crate::script::{fail, join, lossy, push_args, push_words, var};
use crate::CORE_OPT_LEVELS;

/// Compiled only when a translation unit fails, to tell a compiler that lacks
/// what the core needs of C++20 apart from a fault in the core's own sources.
/// It asks for exactly what the core uses beyond C++17 (clang's
/// `-Wpre-c++20-compat-pedantic` over the sources lists it): a C++20 mode
/// (GCC 10 and Clang 10 report a draft's `__cplusplus`, below 202002),
/// `std::span`, `starts_with`, designated initializers, and defaulted `==`
/// and `<=>`.
const PROBE: &str = r#"#if __cplusplus <= 201703L
#error "C++20 mode is off (__cplusplus is that of C++17 or older)"
#endif
#include <version>
#if !defined(__cpp_lib_span)
#error "the C++ library has no std::span"
#endif
#if !defined(__cpp_lib_starts_ends_with)
#error "the C++ library has no string_view::starts_with"
#endif
#include <compare>
#include <span>
#include <string_view>
struct Id {
  unsigned index;
  friend bool operator==(Id, Id) = default;
  friend auto operator<=>(Id, Id) = default;
};
constexpr Id first{.index = 1}, second{.index = 2};
static_assert(first < second && first != second && std::string_view("ab").starts_with('a'));
int main() { return static_cast<int>(std::span<const int>().size()); }
"#;

/// The variables of the user's flags, in the order their flags go in.
const FLAG_VARS: &[&str] = &["CXXFLAGS", "HOST_CXXFLAGS"];

pub struct Compiler<'a> {
    pub program: String,
    /// The variable's words: the program, then any leading words before
    /// the compiler's flags (`ccache g++`).
    words: Vec<String>,
    /// The compiler itself: the program, or the last such word (`g++`).
    driver: String,
    /// `CXXFLAGS` and `HOST_CXXFLAGS`, in that order.
    pub user_flags: Vec<String>,
    pub style: Style,
    target: Target<'a>,
    include: String,
    /// The variable that picks another compiler.
    var: &'static str,
    /// The level the user asked cargo for, if any.
    pub requested_opt: Option<Opt>,
}

impl<'a> Compiler<'a> {
    // Indices into the words, as `Vec::remove` or a slice of them would be
    // one more generic function compiled into the script.
    #[allow(clippy::needless_range_loop)]
    pub fn from_env(src: &str, target: Target<'a>) -> Compiler<'a> {
        let (var, words) = env_words(&["HOST_CXX", "CXX"], "c++");
        // `ccache cl` is driven as `cl`.
        let mut driver = &words[0];
        for at in 1..words.len() {
            let word = &words[at];
            if !word.starts_with("-") && !word.starts_with("/") {
                driver = word;
            }
        }
        let driver = driver.clone();
        let program = words[0].clone();
        let style = flags::style_of(&driver);
        if let Err(message) = flags::check_pairing(style, &program, var, target) {
            fail(&message);
        }
        let mut user_flags = Vec::new();
        for name in FLAG_VARS {
            push_words(&mut user_flags, &self::var(name));
        }
        Compiler {
            program,
            words,
            driver,
            user_flags,
            style,
            target,
            include: src.to_string(),
            var,
            requested_opt: flags::requested_opt(&self::var("OPT_LEVEL")),
        }
    }

    /// Every flag of a compile at `opt`, in order.
    pub fn flags(&self, opt: Opt) -> Vec<String> {
        let mut all = Vec::new();
        for at in 1..self.words.len() {
            all.push(self.words[at].clone());
        }
        for flag in flags::command_line(
            self.style,
            &self.driver,
            self.target,
            &self.include,
            opt,
            &self.user_flags,
        ) {
            all.push(flag);
        }
        all
    }

    pub fn command(&self, opt: Opt) -> Command {
        let mut cmd = Command::new(&self.program);
        push_args(&mut cmd, &self.flags(opt));
        cmd.stdin(Stdio::null());
        cmd
    }

    /// Fails with the one message a user needs if the compiler cannot build
    /// what the core needs of C++20 with the flags in force.
    pub fn probe(&self, out: &str) {
        let file = join(out, "cxx20_probe.cc");
        fs::write(&file, PROBE).unwrap();
        let opt = flags::opt_for("", CORE_OPT_LEVELS, self.requested_opt);
        let mut cmd = self.command(opt);
        push_args(
            &mut cmd,
            &[flags::syntax_only(self.style).to_string(), file],
        );
        let output = match cmd.output() {
            Ok(output) => output,
            Err(e) => self.not_runnable(e),
        };
        if output.status.success() {
            return;
        }
        let mut detail = lossy(&output.stderr);
        detail += &lossy(&output.stdout);
        let mut why = concat(&[
            "`",
            &self.program,
            "` does not compile C++20 with the flags tried, `",
            &flags::shown(&self.flags(opt)),
            "`",
        ]);
        if !self.user_flags.is_empty() {
            why += " (of which `";
            why += &flags::spaced(&self.user_flags);
            why += "` came from CXXFLAGS or HOST_CXXFLAGS)";
        }
        why += ": ";
        why += first_error(&detail);
        self.unusable(&why)
    }

    pub fn not_runnable(&self, e: std::io::Error) -> ! {
        self.unusable(&format!("could not run `{}` ({e})", self.program.as_str()))
    }

    fn unusable(&self, why: &str) -> ! {
        let flags_hint = if self.user_flags.is_empty() {
            ""
        } else {
            ", or change CXXFLAGS"
        };
        fail(&concat(&[
            "boxspring needs a C++20 compiler: ",
            why,
            "; set ",
            self.var,
            " to pick one",
            flags_hint,
        ]))
    }
}

/// The first line of the compiler's output with "error" in it, without
/// the spaces around it; empty if there is none.
fn first_error(output: &str) -> &str {
    let bytes = output.as_bytes();
    let mut start = 0;
    let mut found = false;
    for at in 0..bytes.len() + 1 {
        if at == bytes.len() || bytes[at] == b'\n' {
            if found {
                let mut end = at;
                while start < end && bytes[start].is_ascii_whitespace() {
                    start += 1;
                }
                while end > start && bytes[end - 1].is_ascii_whitespace() {
                    end -= 1;
                }
                return &output[start..end];
            }
            start = at + 1;
        } else if bytes[at..].starts_with(b"error") {
            found = true;
        }
    }
    ""
}

/// The first of `vars` that is set and not blank, and its words; else the
/// last of them, the one to set, and `default`.
fn env_words(vars: &[&'static str], default: &str) -> (&'static str, Vec<String>) {
    let mut words = Vec::new();
    for &name in vars {
        push_words(&mut words, &var(name));
        if !words.is_empty() {
            return (name, words);
        }
    }
    words.push(default.to_string());
    (vars[vars.len() - 1], words)
}

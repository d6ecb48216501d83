//! Compiles the C++ core (every `.cc` under `src/`) and links its objects,
//! with the platform's C++ runtime, into the proc macro.
//!
//! Compiler: `HOST_CXX`, else `CXX`, else `c++`. A proc macro runs inside the
//! Rust compiler on the building machine, so when both are set the host one
//! wins (in a cross build `CXX` usually names the target's compiler). The
//! value may carry leading words, as in `CXX="ccache g++"`. A compiler named
//! `cl` or `clang-cl` is driven with MSVC's flags, any other with GCC's.
//! Flags: ours, then `CXXFLAGS`, then `HOST_CXXFLAGS`, so a later one wins,
//! then the few that no flag may undo (no link-time optimisation).
//!
//! The choices themselves live in `cxx/flags.rs`, which the tests include.
//!
//! This script is compiled, unoptimised, before any C++ of a clean build can
//! start, so, like `cxx/flags.rs`, it keeps to plain loops and few types: paths
//! are `String`s (the compiler is handed text anyway), and every generic
//! function or closure it used would be compiled anew for it.

#[path = "cxx/flags.rs"]
mod flags;

use std::env;
use std::fs::{self, File};
use std::path::{Path, MAIN_SEPARATOR, MAIN_SEPARATOR_STR};
use std::process::{Child, Command, Stdio};

use flags::{concat, Opt, Style, Target};

// ---------------------------------------------------------------------------
// C++ optimisation levels of the core: the one place to tune them.
//
// Used when the user asks cargo for no optimisation of proc macros (cargo's
// default); an explicit `[profile.*.build-override] opt-level` applies to
// every source instead. Keys are paths under `src/`, or prefixes of them
// (`"syntax/parse_"`); the longest match wins and `""` is the default.
// Sources of different levels are batched apart.
//
// -Og everywhere, from a clean build and expansions measured together
// (GCC 12, instructions; benches/README.md has the method). The whole core
// as one unit compiles in 6.7 G at -O0, 7.1 G at -Og and 10.6 G at -O1, and
// a unit apart costs about 0.4 G for its parse of the headers. An expansion
// at -O0 runs 2.4 times the C++ instructions of one at -Og (363k against
// 150k a call), so what -O0 saves to compile its expansions lose again
// within some 2,000 calls. The cold files (errors, views, the walker, the rewriting) at
// -O0 save 0.1 G but make a third unit, slower on 2 cores, and add 13k a
// call. -O1 costs 3.5 G more for 12% fewer instructions a call: it would
// pay back after some 190,000 expansions.
const CORE_OPT_LEVELS: &[(&str, Opt)] = &[("", Opt::Og)];
// ---------------------------------------------------------------------------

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

/// Directories of sources the macro never runs: it receives tokens from the
/// compiler, so only the command-line tool and the C++ tests turn text into
/// tokens.
const NOT_IN_THE_MACRO: &[&str] = &["lex"];

/// The variables that choose the compiler and its flags.
const TOOL_VARS: &[&str] = &["HOST_CXX", "CXX", "CXXFLAGS", "HOST_CXXFLAGS"];

/// The variables of the user's flags, in the order their flags go in.
const FLAG_VARS: &[&str] = &["CXXFLAGS", "HOST_CXXFLAGS"];

fn main() {
    for var in TOOL_VARS {
        cargo("rerun-if-env-changed", var);
    }
    let manifest = cargo_var("CARGO_MANIFEST_DIR");
    let src = join(&manifest, "src");
    let out = cargo_var("OUT_DIR");

    let mut sources = Vec::new();
    let mut tool_only = Vec::new();
    for path in scan(&src) {
        let relative = relative(&src, &path);
        let mut in_macro = true;
        for dir in NOT_IN_THE_MACRO {
            if relative.starts_with(dir) && relative[dir.len()..].starts_with("/") {
                in_macro = false;
            }
        }
        if in_macro {
            sources.push(path);
        } else {
            tool_only.push(path);
        }
    }
    let os = var("CARGO_CFG_TARGET_OS");
    let target_env = var("CARGO_CFG_TARGET_ENV");
    let target = Target {
        os: &os,
        env: &target_env,
        crt_static: has_item(&var("CARGO_CFG_TARGET_FEATURE"), "crt-static"),
    };
    let cxx = Compiler::from_env(&src, target);
    let objects = compile_core(&cxx, &src, &out, &sources);
    // The objects go to the linker as they are: an archive of them would
    // cost every clean build a run of the archiver, for a link that takes
    // all of them anyway. Cargo hands them to the links of the package's
    // tests and tools too, which drop what they do not use.
    for object in &objects {
        cargo("rustc-link-arg", object);
    }
    #[cfg(feature = "expand-tool")]
    build_expand_tool(&cxx, &join(&manifest, "tools"), &out, &tool_only);
    if let Some(runtime) = flags::runtime_library(cxx.style, target, &cxx.user_flags) {
        // After the objects: a linker takes a shared library only for what
        // the files before it left undefined.
        cargo("rustc-link-arg", &concat(&["-l", runtime]));
    }
    if os == "linux" {
        // A shared object may keep symbols undefined, and the compiler then
        // fails to load the macro with a vague "can't find crate": have the
        // linker name the missing C++ function instead.
        cargo("rustc-link-arg", "-Wl,-z,defs");
    }
}

/// `boxspring-expand`, the command-line tool, from the same core: only with
/// the `expand-tool` feature, since every user would pay for it otherwise
/// (and for compiling this function into the script: cargo compiles the
/// script with the package's features).
/// Its C++ (every `.cc` in `tools/`, and the lexer) is linked into the
/// binaries only, besides the core's objects, which every link gets.
#[cfg(feature = "expand-tool")]
fn build_expand_tool(cxx: &Compiler, tools: &str, out: &str, tool_only: &[String]) {
    if cxx.style == Style::Msvc {
        fail("boxspring: the boxspring-expand tool needs a POSIX system and a GCC-style compiler; build the crate without the `expand-tool` feature");
    }
    cargo("rerun-if-changed", tools);
    let mut sources = Vec::new();
    for entry in read_dir(tools) {
        let path = join(tools, &text(entry.unwrap().file_name()));
        if path.ends_with(".cc") || path.ends_with(".h") {
            cargo("rerun-if-changed", &path);
        }
        if path.ends_with(".cc") {
            insert_sorted(&mut sources, path);
        }
    }
    for source in tool_only {
        sources.push(source.clone());
    }
    let dir = join(out, "tool");
    fs::create_dir_all(&dir).unwrap();
    let opt = flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt);
    let mut units = Vec::new();
    for source in &sources {
        let name = &source[flags::file_name_start(source)..];
        units.push(Unit::new(cxx, source, &join(&dir, name), Vec::new(), opt));
    }
    let defines = [
        concat(&["-DBOXSPRING_VERSION=\"", &var("CARGO_PKG_VERSION"), "\""]),
        "-DBOXSPRING_EXPAND_NO_MAIN".to_string(),
    ];
    run_all(cxx, parallel_compiles(), &mut units, &defines);
    let mut failed = false;
    for unit in &units {
        if !unit.ok {
            say(&unit.printed());
            failed = true;
        }
    }
    if failed {
        fail("boxspring: the boxspring-expand tool failed to build (the compiler's messages are above)");
    }
    for unit in &units {
        cargo("rustc-link-arg-bins", &unit.object);
    }
}

/// How many compiles run at once, from cargo's `-j` and the machine.
fn parallel_compiles() -> usize {
    let cores = match std::thread::available_parallelism() {
        Ok(n) => Some(n.get()),
        Err(_) => None,
    };
    flags::parallel_compiles(number(&var("NUM_JOBS")), cores)
}

/// The decimal number `text` is, if it is one.
fn number(text: &str) -> Option<usize> {
    let mut value: usize = 0;
    for &digit in text.as_bytes() {
        if !digit.is_ascii_digit() {
            return None;
        }
        value = value
            .checked_mul(10)?
            .checked_add(usize::from(digit - b'0'))?;
    }
    if text.is_empty() {
        None
    } else {
        Some(value)
    }
}

/// Every `.cc` under `src/`, sorted. Also asks cargo to rerun on any change
/// to the C++ files, and to the subdirectories so that added files count
/// (`src/` itself is not watched whole: that would rebuild the core on every
/// edit of `lib.rs`).
fn scan(src: &str) -> Vec<String> {
    let mut sources = Vec::new();
    let mut dirs = Vec::new();
    dirs.push(src.to_string());
    while let Some(dir) = dirs.pop() {
        if dir != src {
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

struct Compiler<'a> {
    program: String,
    /// Leading words of the variable after the program (`ccache g++`).
    prefix: Vec<String>,
    /// The compiler itself: the program, or the last such word (`g++`).
    driver: String,
    /// `CXXFLAGS` and `HOST_CXXFLAGS`, in that order.
    user_flags: Vec<String>,
    style: Style,
    target: Target<'a>,
    include: String,
    /// The variable that picks another compiler.
    var: &'static str,
    /// The level the user asked cargo for, if any.
    requested_opt: Option<Opt>,
}

impl<'a> Compiler<'a> {
    fn from_env(src: &str, target: Target<'a>) -> Compiler<'a> {
        let (var, mut prefix) = env_words(&["HOST_CXX", "CXX"], "c++");
        let program = prefix.remove(0);
        // `ccache cl` is driven as `cl`.
        let mut driver = &program;
        for word in &prefix {
            if !word.starts_with("-") && !word.starts_with("/") {
                driver = word;
            }
        }
        let driver = driver.clone();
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
            prefix,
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
    fn flags(&self, opt: Opt) -> Vec<String> {
        let mut all = Vec::new();
        for word in &self.prefix {
            all.push(word.clone());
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

    fn command(&self, opt: Opt) -> Command {
        let mut cmd = Command::new(&self.program);
        push_args(&mut cmd, &self.flags(opt));
        cmd.stdin(Stdio::null());
        cmd
    }

    /// Fails with the one message a user needs if the compiler cannot build
    /// what the core needs of C++20 with the flags in force.
    fn probe(&self, out: &str) {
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
        let detail = lossy(&output.stderr) + &lossy(&output.stdout);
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

    fn not_runnable(&self, e: std::io::Error) -> ! {
        self.unusable(&format!("could not run `{}` ({e})", self.program))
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
    for at in 0..=bytes.len() {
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

/// Whether `item` is one of the comma-separated items of `list`.
fn has_item(list: &str, item: &str) -> bool {
    let bytes = list.as_bytes();
    let mut start = 0;
    for at in 0..=bytes.len() {
        if at == bytes.len() || bytes[at] == b',' {
            if &bytes[start..at] == item.as_bytes() {
                return true;
            }
            start = at + 1;
        }
    }
    false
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

/// One translation unit to compile and the sources it stands for.
struct Unit {
    /// The file the compiler reads: a source, or a unity file including
    /// several.
    file: String,
    object: String,
    /// Where the compiler's messages go.
    log: String,
    /// The sources a unity file includes; none for a source compiled alone.
    sources: Vec<String>,
    opt: Opt,
    /// Whether the compile succeeded, once run.
    ok: bool,
}

impl Unit {
    /// Compiles `file` into `object`, whose `.cc` (if any) gives way to the
    /// object's extension.
    fn new(cxx: &Compiler<'_>, file: &str, object: &str, sources: Vec<String>, opt: Opt) -> Unit {
        let stem = object.strip_suffix(".cc").unwrap_or(object);
        Unit {
            file: file.to_string(),
            object: concat(&[stem, ".", flags::object_extension(cxx.style)]),
            log: concat(&[stem, ".log"]),
            sources,
            opt,
            ok: false,
        }
    }

    /// One source in a unit of its own, its object under `obj/` as the
    /// source is under `src/`.
    fn single(cxx: &Compiler<'_>, src: &str, out: &str, source: &str, opt: Opt) -> Unit {
        let object = join(&join(out, "obj"), &source[src.len() + 1..]);
        fs::create_dir_all(&object[..flags::file_name_start(&object) - 1]).unwrap();
        Unit::new(cxx, source, &object, Vec::new(), opt)
    }

    /// What the compiler printed.
    fn printed(&self) -> String {
        lossy(&fs::read(&self.log).unwrap_or_default())
    }
}

/// Compiles the sources and returns the objects. Parsing the same standard
/// headers again for every source cost most of a clean build, so the sources
/// of one optimisation level are first compiled as a few units, each
/// including a share of them. Two sources that cannot share a unit (each
/// with its own helper of the same name, say) only cost time: a unit that
/// fails is compiled again one source at a time, and only those errors count.
fn compile_core(cxx: &Compiler, src: &str, out: &str, sources: &[String]) -> Vec<String> {
    let jobs = parallel_compiles();
    let unity = join(out, "unity");
    fs::create_dir_all(&unity).unwrap();
    // The level and size (outside comments) of each source, and the levels
    // in the order they are first met.
    let mut opts = Vec::new();
    let mut sizes = Vec::new();
    let mut levels = Vec::new();
    let mut total = 0;
    for source in sources {
        let opt = flags::opt_for(&relative(src, source), CORE_OPT_LEVELS, cxx.requested_opt);
        let size = match fs::read(source) {
            Ok(text) => flags::code_size(&text),
            Err(_) => 0,
        };
        if !levels.contains(&opt) {
            levels.push(opt);
        }
        opts.push(opt);
        sizes.push(size);
        total += size;
    }
    let units = flags::unity_units(jobs);
    let mut pending = Vec::new();
    for &opt in &levels {
        let mut group = Vec::new();
        let mut group_sizes = Vec::new();
        let mut size = 0;
        for i in 0..sources.len() {
            if opts[i] == opt {
                group.push(i);
                group_sizes.push(sizes[i]);
                size += sizes[i];
            }
        }
        // Each level gets its share of the units by the size of its sources.
        let share = (units * size + total / 2) / if total == 0 { 1 } else { total };
        let unit_of = flags::balance(&group_sizes, share);
        // The units are numbered from 0 without gaps.
        for unit in 0..group.len() {
            let mut members = Vec::new();
            for i in 0..group.len() {
                if unit_of[i] == unit {
                    members.push(sources[group[i]].clone());
                }
            }
            if members.is_empty() {
                break;
            }
            if members.len() == 1 {
                pending.push(Unit::single(cxx, src, out, &members[0], opt));
            } else {
                let file = join(
                    &unity,
                    &concat(&["core", &pending.len().to_string(), ".cc"]),
                );
                let mut text = String::new();
                for member in &members {
                    text += "#include \"";
                    text += member;
                    text += "\"\n";
                }
                fs::write(&file, text).unwrap();
                pending.push(Unit::new(cxx, &file, &file, members, opt));
            }
        }
    }
    // Seen with `cargo build -vv`.
    let opt = flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt);
    let at_once = if jobs < pending.len() {
        jobs
    } else {
        pending.len()
    };
    say(&concat(&[
        "boxspring: compiling the C++ core with `",
        &cxx.program,
        " ",
        &flags::shown(&cxx.flags(opt)),
        "`, ",
        &at_once.to_string(),
        " at once\n",
    ]));

    let mut objects = Vec::new();
    let mut errors = Vec::new();
    let mut probed = false;
    while !pending.is_empty() {
        run_all(cxx, jobs, &mut pending, &[]);
        let mut again = Vec::new();
        for unit in &pending {
            if unit.ok {
                // Warnings show with `cargo build -vv`.
                say(&unit.printed());
                objects.push(unit.object.clone());
            } else if !unit.sources.is_empty() {
                for source in &unit.sources {
                    again.push(Unit::single(cxx, src, out, source, unit.opt));
                }
            } else {
                errors.push(unit.printed());
            }
        }
        // A compiler that lacks C++20 fails every source: say so once,
        // before compiling them one by one.
        if !probed && (!again.is_empty() || !errors.is_empty()) {
            cxx.probe(out);
            probed = true;
        }
        pending = again;
    }
    if !errors.is_empty() {
        for messages in &errors {
            say(messages);
        }
        fail("boxspring: the C++ core failed to compile (the compiler's messages are above)");
    }
    objects
}

/// Runs the compiles of `units`, each with `extra` flags before its files,
/// at most `jobs` at once, and notes in each whether it succeeded. What a compile
/// prints goes to its log file, not to a pipe: a pipe that nobody reads while
/// the compiler runs fills up and stalls it. Each new compile waits for the
/// oldest one still running, which is all the scheduling the few units of a
/// build need.
fn run_all(cxx: &Compiler, jobs: usize, units: &mut [Unit], extra: &[String]) {
    let mut started: Vec<Child> = Vec::new();
    let mut finished = 0;
    for i in 0..units.len() {
        if started.len() - finished >= jobs {
            units[finished].ok = succeeds(&mut started[finished]);
            finished += 1;
        }
        let unit = &units[i];
        let mut cmd = cxx.command(unit.opt);
        push_args(&mut cmd, extra);
        push_args(
            &mut cmd,
            &flags::compile_args(cxx.style, &unit.file, &unit.object),
        );
        let log = File::create(&unit.log).unwrap();
        // `cl` writes its errors to standard output.
        cmd.stdout(log.try_clone().unwrap()).stderr(log);
        match cmd.spawn() {
            Ok(child) => started.push(child),
            Err(e) => cxx.not_runnable(e),
        }
    }
    while finished < started.len() {
        units[finished].ok = succeeds(&mut started[finished]);
        finished += 1;
    }
}

fn succeeds(child: &mut Child) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

fn push_args(cmd: &mut Command, args: &[String]) {
    for arg in args {
        cmd.arg(arg);
    }
}

/// Appends the words of `text`, between ASCII white space (as a shell
/// splits them), to `list`.
fn push_words(list: &mut Vec<String>, text: &str) {
    let bytes = text.as_bytes();
    let mut start = bytes.len();
    for at in 0..=bytes.len() {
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
fn insert_sorted(list: &mut Vec<String>, item: String) {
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
fn var(name: &str) -> String {
    env::var(name).unwrap_or_default()
}

fn cargo_var(name: &str) -> String {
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

fn join(dir: &str, name: &str) -> String {
    let mut path = dir.to_string();
    path.push_str(MAIN_SEPARATOR_STR);
    path.push_str(name);
    path
}

/// The path of `source` under `src`, with `/` between directories whatever
/// the system.
fn relative(src: &str, source: &str) -> String {
    let relative = source[src.len() + 1..].to_string();
    #[cfg(windows)]
    let relative = relative.replace('\\', "/");
    relative
}

fn read_dir(dir: &str) -> fs::ReadDir {
    match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => panic!("reading {dir}: {e}"),
    }
}

fn text(name: std::ffi::OsString) -> String {
    name.to_string_lossy().into_owned()
}

fn lossy(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

/// Tells cargo `key=value`.
fn cargo(key: &str, value: &str) {
    println!("cargo:{key}={value}");
}

fn say(text: &str) {
    eprint!("{text}");
}

fn fail(message: &str) -> ! {
    say(&concat(&[message, "\n"]));
    std::process::exit(1)
}

//! Compiles the C++ core (every `.cc` under `src/`) into a static archive and
//! links it, with the platform's C++ runtime, into the proc macro.
//!
//! Compiler: `HOST_CXX`, else `CXX`, else `c++`. A proc macro runs inside the
//! Rust compiler on the building machine, so when both are set the host one
//! wins (in a cross build `CXX` usually names the target's compiler). The
//! value may carry leading words, as in `CXX="ccache g++"`. A compiler named
//! `cl` or `clang-cl` is driven with MSVC's flags, any other with GCC's.
//! Flags: ours, then `CXXFLAGS`, then `HOST_CXXFLAGS`, so a later one wins,
//! then the few that no flag may undo (no link-time optimisation).
//! Archiver: `HOST_AR`, else `AR`, else `ar` (`lib` or `llvm-lib` for MSVC).
//!
//! The choices themselves live in `cxx/flags.rs`, which the tests include.

#[path = "cxx/flags.rs"]
mod flags;

use std::env;
use std::ffi::OsStr;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

use flags::{Opt, Style, Target};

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

fn main() {
    for var in [
        "HOST_CXX",
        "CXX",
        "CXXFLAGS",
        "HOST_CXXFLAGS",
        "HOST_AR",
        "AR",
    ] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    let src = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("set by cargo")).join("src");
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("set by cargo"));

    let mut sources = Vec::new();
    let mut tool_only = Vec::new();
    for path in scan(&src) {
        let relative = path.strip_prefix(&src).unwrap();
        if NOT_IN_THE_MACRO
            .iter()
            .any(|skip| relative.starts_with(skip))
        {
            tool_only.push(path);
        } else {
            sources.push(path);
        }
    }
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let target_env = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default();
    let features = env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
    let target = Target {
        os: &os,
        env: &target_env,
        crt_static: features.split(',').any(|f| f == "crt-static"),
    };
    let cxx = Compiler::from_env(&src, target);
    let objects = compile_core(&cxx, &src, &out, &sources);

    let objects: Vec<&Path> = objects.iter().map(PathBuf::as_path).collect();
    archive(
        &cxx,
        &out.join(flags::archive_name(cxx.style, "boxspring_core")),
        &objects,
    );

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=boxspring_core");
    let runtime = flags::runtime_library(cxx.style, target, &cxx.user_flags);
    if let Some(runtime) = runtime {
        println!("cargo:rustc-link-lib=dylib={runtime}");
    }
    if env::var_os("CARGO_FEATURE_EXPAND_TOOL").is_some() {
        build_expand_tool(&cxx, &src, &out, &objects, &tool_only, runtime);
    }
    if os == "linux" {
        // A shared object may keep symbols undefined, and the compiler then
        // fails to load the macro with a vague "can't find crate": have the
        // linker name the missing C++ function instead.
        println!("cargo:rustc-link-arg=-Wl,-z,defs");
    }
}

/// `boxspring-expand`, the command-line tool, from the same core: only with
/// the `expand-tool` feature, since every user would pay for it otherwise.
/// Its C++ (every `.cc` in `tools/`, and the lexer) goes with the core's
/// objects into one archive that the binary of that name links.
fn build_expand_tool(
    cxx: &Compiler,
    src: &Path,
    out: &Path,
    core: &[&Path],
    tool_only: &[PathBuf],
    runtime: Option<&str>,
) {
    if cxx.style == Style::Msvc {
        fail("boxspring: the boxspring-expand tool needs a POSIX system and a GCC-style compiler; build the crate without the `expand-tool` feature");
    }
    let tools = src.parent().unwrap().join("tools");
    println!("cargo:rerun-if-changed={}", tools.display());
    let mut sources = Vec::new();
    for entry in read_dir(&tools) {
        let path = entry.unwrap().path();
        let ext = path.extension().and_then(OsStr::to_str);
        if matches!(ext, Some("cc" | "h")) {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        if ext == Some("cc") {
            sources.push(path);
        }
    }
    sources.sort();
    sources.extend_from_slice(tool_only);
    let dir = out.join("tool");
    fs::create_dir_all(&dir).unwrap();
    let version = format!(
        "-DBOXSPRING_VERSION=\"{}\"",
        env::var("CARGO_PKG_VERSION").unwrap_or_default()
    );
    let opt = flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt);
    let mut objects = Vec::new();
    let mut compiles = Vec::new();
    for source in &sources {
        let object = dir
            .join(source.file_name().unwrap())
            .with_extension(flags::object_extension(cxx.style));
        let mut cmd = cxx.command(opt);
        cmd.arg(&version)
            .arg("-DBOXSPRING_EXPAND_NO_MAIN")
            .args(flags::compile_args(cxx.style, source, &object));
        compiles.push((cmd, object.with_extension("log")));
        objects.push(object);
    }
    let mut failed = false;
    for (ok, messages) in run_all(cxx, parallel_compiles(), compiles) {
        if !ok {
            eprint!("{messages}");
            failed = true;
        }
    }
    if failed {
        fail("boxspring: the boxspring-expand tool failed to build (the compiler's messages are above)");
    }
    let mut members: Vec<&Path> = objects.iter().map(PathBuf::as_path).collect();
    members.extend_from_slice(core);
    archive(
        cxx,
        &out.join(flags::archive_name(cxx.style, "boxspring_expand_tool")),
        &members,
    );
    if let Some(runtime) = runtime {
        println!("cargo:rustc-link-arg-bins=-l{runtime}");
    }
}

/// How many compiles run at once, from cargo's `-j` and the machine.
fn parallel_compiles() -> usize {
    flags::parallel_compiles(
        env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()),
        std::thread::available_parallelism().ok().map(usize::from),
    )
}

/// Makes the static archive `lib` of `objects`.
fn archive(cxx: &Compiler, lib: &Path, objects: &[&Path]) {
    // `ar` adds to an existing archive; start afresh so removed sources vanish.
    let _ = fs::remove_file(lib);
    let (ar_var, ar) = env_words(&["HOST_AR", "AR"]).unwrap_or_else(|| {
        let default = flags::default_archiver(cxx.style, &cxx.driver);
        ("AR", vec![default.to_string()])
    });
    let status = Command::new(&ar[0])
        .args(&ar[1..])
        .args(flags::archive_args(cxx.style, lib, objects))
        .status();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!(
            "boxspring: `{}` failed to archive the C++ core ({s}); set {ar_var} to pick another",
            ar[0]
        )),
        Err(e) => fail(&format!(
            "boxspring: could not run `{}` ({e}); set {ar_var} to pick an archiver",
            ar[0]
        )),
    }
}

fn read_dir(dir: &Path) -> fs::ReadDir {
    fs::read_dir(dir).unwrap_or_else(|e| panic!("reading {}: {e}", dir.display()))
}

/// Every `.cc` under `src/`, sorted. Also asks cargo to rerun on any change
/// to the C++ files, and to the subdirectories so that added files count
/// (`src/` itself is not watched whole: that would rebuild the core on every
/// edit of `lib.rs`).
fn scan(src: &Path) -> Vec<PathBuf> {
    let mut sources = Vec::new();
    let mut dirs = vec![src.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        if dir != src {
            println!("cargo:rerun-if-changed={}", dir.display());
        }
        for entry in read_dir(&dir) {
            let path = entry.unwrap().path();
            if path.is_dir() {
                dirs.push(path);
                continue;
            }
            if path.extension() == Some(OsStr::new("rs")) {
                continue;
            }
            println!("cargo:rerun-if-changed={}", path.display());
            if path.extension() == Some(OsStr::new("cc")) {
                sources.push(path);
            }
        }
    }
    sources.sort();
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
    include: PathBuf,
    /// The variable that picks another compiler.
    var: &'static str,
    /// The level the user asked cargo for, if any.
    requested_opt: Option<Opt>,
}

impl<'a> Compiler<'a> {
    fn from_env(src: &Path, target: Target<'a>) -> Compiler<'a> {
        let (var, mut words) =
            env_words(&["HOST_CXX", "CXX"]).unwrap_or(("CXX", vec!["c++".into()]));
        let program = words.remove(0);
        // `ccache cl` is driven as `cl`.
        let driver = words
            .iter()
            .rev()
            .find(|w| !w.starts_with('-') && !w.starts_with('/'))
            .unwrap_or(&program)
            .clone();
        let style = flags::style_of(&driver);
        if let Err(message) = flags::check_pairing(style, &program, var, target) {
            fail(&message);
        }
        let mut user_flags = Vec::new();
        for var in ["CXXFLAGS", "HOST_CXXFLAGS"] {
            if let Ok(flags) = env::var(var) {
                user_flags.extend(flags.split_whitespace().map(String::from));
            }
        }
        Compiler {
            program,
            prefix: words,
            driver,
            user_flags,
            style,
            target,
            include: src.to_path_buf(),
            var,
            requested_opt: flags::requested_opt(env::var("OPT_LEVEL").ok().as_deref()),
        }
    }

    /// Every flag of a compile at `opt`, in order.
    fn flags(&self, opt: Opt) -> Vec<String> {
        let mut all = self.prefix.clone();
        all.extend(flags::command_line(
            self.style,
            &self.driver,
            self.target,
            &self.include,
            opt,
            &self.user_flags,
        ));
        all
    }

    fn command(&self, opt: Opt) -> Command {
        let mut cmd = Command::new(&self.program);
        cmd.args(self.flags(opt)).stdin(Stdio::null());
        cmd
    }

    /// Fails with the one message a user needs if the compiler cannot build
    /// what the core needs of C++20 with the flags in force.
    fn probe(&self, out: &Path) {
        let file = out.join("cxx20_probe.cc");
        fs::write(&file, PROBE).unwrap();
        let opt = flags::opt_for("", CORE_OPT_LEVELS, self.requested_opt);
        let output = self
            .command(opt)
            .arg(flags::syntax_only(self.style))
            .arg(&file)
            .output();
        match output {
            Err(e) => self.unusable(&format!("could not run `{}` ({e})", self.program)),
            Ok(o) if !o.status.success() => {
                let detail = String::from_utf8_lossy(&o.stderr).into_owned()
                    + &String::from_utf8_lossy(&o.stdout);
                let first = detail
                    .lines()
                    .find(|l| l.as_bytes().windows(5).any(|w| w == b"error"))
                    .unwrap_or("")
                    .trim();
                let mut why = format!(
                    "`{}` does not compile C++20 with the flags tried, `{}`",
                    self.program,
                    flags::shown(&self.flags(opt))
                );
                if !self.user_flags.is_empty() {
                    why += &format!(
                        " (of which `{}` came from CXXFLAGS or HOST_CXXFLAGS)",
                        flags::spaced(&self.user_flags)
                    );
                }
                self.unusable(&format!("{why}: {first}"))
            }
            Ok(_) => {}
        }
    }

    fn unusable(&self, why: &str) -> ! {
        let flags_hint = if self.user_flags.is_empty() {
            ""
        } else {
            ", or change CXXFLAGS"
        };
        fail(&format!(
            "boxspring needs a C++20 compiler: {why}; set {} to pick one{flags_hint}",
            self.var
        ))
    }
}

/// The first of `vars` that is set and not blank, and its words.
fn env_words(vars: &[&'static str]) -> Option<(&'static str, Vec<String>)> {
    vars.iter().find_map(|&var| {
        let value = env::var(var).ok()?;
        let words: Vec<String> = value.split_whitespace().map(String::from).collect();
        (!words.is_empty()).then_some((var, words))
    })
}

/// One translation unit to compile and the sources it stands for.
struct Unit {
    file: PathBuf,
    object: PathBuf,
    sources: Vec<PathBuf>,
    opt: Opt,
}

impl Unit {
    fn single(cxx: &Compiler<'_>, src: &Path, out: &Path, source: &Path, opt: Opt) -> Unit {
        let object = out
            .join("obj")
            .join(source.strip_prefix(src).unwrap())
            .with_extension(flags::object_extension(cxx.style));
        fs::create_dir_all(object.parent().unwrap()).unwrap();
        Unit {
            file: source.to_path_buf(),
            object,
            sources: vec![source.to_path_buf()],
            opt,
        }
    }
}

/// Compiles the sources and returns the objects. Parsing the same standard
/// headers again for every source cost most of a clean build, so the sources
/// of one optimisation level are first compiled as a few units, each
/// including a share of them. Two sources that cannot share a unit (each
/// with its own helper of the same name, say) only cost time: a unit that
/// fails is compiled again one source at a time, and only those errors count.
fn compile_core(cxx: &Compiler, src: &Path, out: &Path, sources: &[PathBuf]) -> Vec<PathBuf> {
    let jobs = parallel_compiles();
    let unity = out.join("unity");
    fs::create_dir_all(&unity).unwrap();
    // The sources of each level with their sizes (outside comments), the
    // levels in the order they are first met.
    let mut levels: Vec<(Opt, Vec<PathBuf>, Vec<u64>)> = Vec::new();
    let mut total = 0;
    for source in sources {
        let relative = source.strip_prefix(src).unwrap().to_string_lossy();
        #[cfg(windows)]
        let relative = relative.replace('\\', "/");
        let opt = flags::opt_for(&relative, CORE_OPT_LEVELS, cxx.requested_opt);
        let size = fs::read(source).map_or(0, |text| flags::code_size(&text));
        total += size;
        let at = match levels.iter().position(|level| level.0 == opt) {
            Some(at) => at,
            None => {
                levels.push((opt, Vec::new(), Vec::new()));
                levels.len() - 1
            }
        };
        levels[at].1.push(source.clone());
        levels[at].2.push(size);
    }
    let units = flags::unity_units(jobs);
    let mut pending = Vec::new();
    for (opt, group, sizes) in &levels {
        // Each level gets its share of the units by the size of its sources.
        let size: u64 = sizes.iter().sum();
        let share = (units as u64 * size + total / 2) / total.max(1);
        for run in flags::balance(sizes, (share as usize).max(1)) {
            if run.len() == 1 {
                pending.push(Unit::single(cxx, src, out, &group[run[0]], *opt));
                continue;
            }
            let file = unity.join(format!("core{}.cc", pending.len()));
            let mut text = String::new();
            for &i in &run {
                text += &format!("#include \"{}\"\n", group[i].display());
            }
            fs::write(&file, text).unwrap();
            pending.push(Unit {
                object: file.with_extension(flags::object_extension(cxx.style)),
                file,
                sources: run.iter().map(|&i| group[i].clone()).collect(),
                opt: *opt,
            });
        }
    }
    // Seen with `cargo build -vv`.
    eprintln!(
        "boxspring: compiling the C++ core with `{} {}`, {} at once",
        cxx.program,
        flags::shown(&cxx.flags(flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt))),
        jobs.min(pending.len())
    );

    let mut objects = Vec::new();
    let mut errors = Vec::new();
    let mut probed = false;
    while !pending.is_empty() {
        let mut compiles = Vec::new();
        for unit in &pending {
            let mut cmd = cxx.command(unit.opt);
            cmd.args(flags::compile_args(cxx.style, &unit.file, &unit.object));
            compiles.push((cmd, unit.object.with_extension("log")));
        }
        let mut again = Vec::new();
        for (unit, (ok, messages)) in pending.iter().zip(run_all(cxx, jobs, compiles)) {
            if ok {
                // Warnings show with `cargo build -vv`.
                eprint!("{messages}");
                objects.push(unit.object.clone());
            } else if unit.sources.len() > 1 {
                again.extend(
                    unit.sources
                        .iter()
                        .map(|s| Unit::single(cxx, src, out, s, unit.opt)),
                );
            } else {
                errors.push(messages);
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
            eprint!("{messages}");
        }
        fail("boxspring: the C++ core failed to compile (the compiler's messages are above)");
    }
    objects
}

/// Runs the compiles, at most `jobs` at once, and returns whether each
/// succeeded and what it printed, in their order. What a compile prints goes
/// to its log file (given with it), not to a pipe: a pipe that nobody reads
/// while the compiler runs fills up and stalls it. Each new compile waits for
/// the oldest one still running, which is all the scheduling the few units
/// of a build need.
fn run_all(cxx: &Compiler, jobs: usize, compiles: Vec<(Command, PathBuf)>) -> Vec<(bool, String)> {
    let mut running: Vec<(Child, PathBuf)> = Vec::new();
    let mut results = Vec::new();
    for (mut cmd, log) in compiles {
        if running.len() >= jobs {
            results.push(finish(running.remove(0)));
        }
        let file = File::create(&log).unwrap();
        // `cl` writes its errors to standard output.
        cmd.stdout(file.try_clone().unwrap()).stderr(file);
        match cmd.spawn() {
            Ok(child) => running.push((child, log)),
            Err(e) => cxx.unusable(&format!("could not run `{}` ({e})", cxx.program)),
        }
    }
    for compile in running {
        results.push(finish(compile));
    }
    results
}

fn finish((mut child, log): (Child, PathBuf)) -> (bool, String) {
    let ok = child.wait().is_ok_and(|status| status.success());
    let printed = fs::read(&log).unwrap_or_default();
    (ok, String::from_utf8_lossy(&printed).into_owned())
}

fn fail(message: &str) -> ! {
    eprintln!("{message}");
    std::process::exit(1)
}

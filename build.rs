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

use std::collections::BTreeMap;
use std::env;
use std::ffi::OsStr;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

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
// -Og everywhere was chosen by measuring a clean build plus expansions
// (benches/README.md has the figures): against -O0 it makes the C++ part
// of the clean build about 16% dearer (some 0.3 s on two cores) and every
// expansion run close to three times fewer instructions, which pays off
// after a few hundred calls, one `cargo check` of a small crate. -O1 and
// -O2 cost 35% and 110% more to compile for 12% and 14% fewer instructions
// per call than -Og; one unit apart costs a parse of the standard headers
// more than it saves.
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

    let (sources, tool_only): (Vec<_>, Vec<_>) = scan(&src).into_iter().partition(|path| {
        let relative = path.strip_prefix(&src).unwrap();
        !NOT_IN_THE_MACRO
            .iter()
            .any(|skip| relative.starts_with(skip))
    });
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
    for entry in fs::read_dir(&tools).unwrap_or_else(|e| panic!("reading {}: {e}", tools.display()))
    {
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
    sources.extend(tool_only.iter().cloned());
    let dir = out.join("tool");
    fs::create_dir_all(&dir).unwrap();
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|s| {
            dir.join(s.file_name().unwrap())
                .with_extension(flags::object_extension(cxx.style))
        })
        .collect();
    let version = format!(
        "-DBOXSPRING_VERSION=\"{}\"",
        env::var("CARGO_PKG_VERSION").unwrap_or_default()
    );
    let opt = flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt);
    let jobs = parallel_compiles();
    let results = run_parallel(jobs, sources.len(), |i| {
        cxx.command(opt)
            .arg(&version)
            .arg("-DBOXSPRING_EXPAND_NO_MAIN")
            .args(flags::compile_args(cxx.style, &sources[i], &objects[i]))
            .output()
    });
    let mut failed = false;
    for result in results {
        let output = result
            .unwrap_or_else(|e| cxx.unusable(&format!("could not run `{}` ({e})", cxx.program)));
        if !output.status.success() {
            eprint!("{}", String::from_utf8_lossy(&output.stderr));
            failed = true;
        }
    }
    if failed {
        fail("boxspring: the boxspring-expand tool failed to build (the compiler's messages are above)");
    }
    let mut members: Vec<&Path> = objects.iter().map(PathBuf::as_path).collect();
    members.extend(core);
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
        thread::available_parallelism()
            .ok()
            .map(std::num::NonZeroUsize::get),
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
        for entry in fs::read_dir(&dir).unwrap_or_else(|e| panic!("reading {}: {e}", dir.display()))
        {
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
                    .find(|l| l.contains("error"))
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
                        self.user_flags.join(" ")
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
/// including a run of them. Two sources that cannot share a unit (each with
/// its own helper of the same name, say) only cost time: a unit that fails is
/// compiled again one source at a time, and only those errors count.
fn compile_core(cxx: &Compiler, src: &Path, out: &Path, sources: &[PathBuf]) -> Vec<PathBuf> {
    let jobs = parallel_compiles();
    let unity = out.join("unity");
    fs::create_dir_all(&unity).unwrap();
    let mut by_level: BTreeMap<Opt, Vec<PathBuf>> = BTreeMap::new();
    for source in sources {
        let relative = source.strip_prefix(src).unwrap().to_string_lossy();
        let opt = flags::opt_for(
            &relative.replace('\\', "/"),
            CORE_OPT_LEVELS,
            cxx.requested_opt,
        );
        by_level.entry(opt).or_default().push(source.clone());
    }
    let total = size_of(sources).max(1);
    let mut pending = Vec::new();
    for (opt, group) in &by_level {
        // Each level gets its share of the jobs by the size of its sources.
        let share = (jobs as u64 * size_of(group) + total / 2) / total;
        for run in batch(group, (share as usize).max(1)) {
            if run.len() == 1 {
                pending.push(Unit::single(cxx, src, out, &run[0], *opt));
                continue;
            }
            let file = unity.join(format!("core{}.cc", pending.len()));
            let text: String = run
                .iter()
                .map(|s| format!("#include \"{}\"\n", s.display()))
                .collect();
            fs::write(&file, text).unwrap();
            pending.push(Unit {
                object: file.with_extension(flags::object_extension(cxx.style)),
                file,
                sources: run,
                opt: *opt,
            });
        }
    }
    // Seen with `cargo build -vv`.
    eprintln!(
        "boxspring: compiling the C++ core with `{} {}`, {} at once",
        cxx.program,
        flags::shown(&cxx.flags(flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt))),
        jobs
    );

    let mut objects = Vec::new();
    let mut errors = Vec::new();
    while !pending.is_empty() {
        let results = run_parallel(jobs, pending.len(), |i| {
            let unit = &pending[i];
            cxx.command(unit.opt)
                .args(flags::compile_args(cxx.style, &unit.file, &unit.object))
                .output()
        });
        let mut again = Vec::new();
        for (unit, result) in pending.iter().zip(results) {
            let output = result.unwrap_or_else(|e| {
                cxx.unusable(&format!("could not run `{}` ({e})", cxx.program))
            });
            // `cl` writes its errors to standard output.
            let messages = String::from_utf8_lossy(&output.stderr).into_owned()
                + &String::from_utf8_lossy(&output.stdout);
            if output.status.success() {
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
        pending = again;
    }
    if !errors.is_empty() {
        cxx.probe(out);
        eprint!("{}", errors.concat());
        fail("boxspring: the C++ core failed to compile (the compiler's messages are above)");
    }
    objects
}

fn size_of(sources: &[PathBuf]) -> u64 {
    sources.iter().map(|s| file_size(s)).sum()
}

fn file_size(source: &Path) -> u64 {
    fs::metadata(source).map(|m| m.len()).unwrap_or(0).max(1)
}

/// Splits the sources, in path order, into at most `jobs` runs of about
/// equal size.
fn batch(sources: &[PathBuf], jobs: usize) -> Vec<Vec<PathBuf>> {
    let total = size_of(sources).max(1);
    let count = jobs.min(sources.len()).max(1) as u64;
    let mut batches: Vec<Vec<PathBuf>> = vec![Vec::new(); count as usize];
    let mut before = 0;
    for source in sources {
        let size = file_size(source);
        // The run that the middle of this file falls in.
        let k = ((before + size / 2) * count / total) as usize;
        batches[k].push(source.clone());
        before += size;
    }
    batches.retain(|b| !b.is_empty());
    batches
}

/// Runs `task(0..count)` on up to `jobs` threads; results in index order.
fn run_parallel<F>(jobs: usize, count: usize, task: F) -> Vec<io::Result<Output>>
where
    F: Fn(usize) -> io::Result<Output> + Sync,
{
    let next = AtomicUsize::new(0);
    let mut results: Vec<Option<io::Result<Output>>> = (0..count).map(|_| None).collect();
    thread::scope(|scope| {
        let workers: Vec<_> = (0..jobs.min(count))
            .map(|_| {
                scope.spawn(|| {
                    let mut done = Vec::new();
                    loop {
                        let i = next.fetch_add(1, Ordering::Relaxed);
                        if i >= count {
                            return done;
                        }
                        done.push((i, task(i)));
                    }
                })
            })
            .collect();
        for worker in workers {
            for (i, result) in worker.join().unwrap() {
                results[i] = Some(result);
            }
        }
    });
    results.into_iter().map(Option::unwrap).collect()
}

fn fail(message: &str) -> ! {
    eprintln!("{message}");
    std::process::exit(1)
}

//! Compiles the C++ core (every `.cc` under `src/`) into a static archive and
//! links it, with the platform's C++ runtime, into the proc macro.
//!
//! Compiler: `HOST_CXX`, else `CXX`, else `c++`. A proc macro runs inside the
//! Rust compiler on the building machine, so when both are set the host one
//! wins (in a cross build `CXX` usually names the target's compiler). The
//! value may carry leading words, as in `CXX="ccache g++"`.
//! Flags: ours, then `CXXFLAGS`, then `HOST_CXXFLAGS`, so a later one wins.
//! Archiver: `HOST_AR`, else `AR`, else `ar`.

use std::env;
use std::ffi::OsStr;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::thread;

/// Chosen by timing a clean build plus expansions. On two cores, -O1 made
/// the clean build about 2.3 s slower than -O0 and each expansion about
/// 0.5 ms faster: it pays off only past some 5,000 annotated functions in
/// one build, and -O2 later still.
const OPT_LEVEL: &str = "-O0";

/// Compiled only when a translation unit fails, to tell a compiler that lacks
/// C++20 apart from a fault in the core's own sources.
const PROBE: &str = r#"#include <concepts>
#include <span>
#include <string_view>
#if __cplusplus < 202002L
#error "C++20 is required"
#endif
template <std::integral T> constexpr T twice(T v) { return v + v; }
static_assert(twice(2) == 4);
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
    let cxx = Compiler::from_env(&src);
    let objects = compile_core(&cxx, &src, &out, &sources);

    let lib = out.join("libboxspring_core.a");
    // `ar` adds to an existing archive; start afresh so removed sources vanish.
    let _ = fs::remove_file(&lib);
    let (ar_var, ar) = env_words(&["HOST_AR", "AR"]).unwrap_or(("AR", vec!["ar".into()]));
    let status = Command::new(&ar[0])
        .args(&ar[1..])
        .arg("crs")
        .arg(&lib)
        .args(&objects)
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

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=boxspring_core");
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let runtime = match os.as_str() {
        "macos" | "ios" | "freebsd" | "openbsd" => "c++",
        _ => "stdc++",
    };
    println!("cargo:rustc-link-lib=dylib={runtime}");
    if env::var_os("CARGO_FEATURE_EXPAND_TOOL").is_some() {
        build_expand_tool(&cxx, &src, &out, &lib, &tool_only, runtime);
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
/// The example of that name runs it.
fn build_expand_tool(
    cxx: &Compiler,
    src: &Path,
    out: &Path,
    lib: &Path,
    tool_only: &[PathBuf],
    runtime: &str,
) {
    let tools = src.parent().unwrap().join("tools");
    let mut sources: Vec<PathBuf> = ["boxspring_expand.cc", "render.cc"]
        .map(|f| tools.join(f))
        .into();
    for file in sources.iter().chain([&tools.join("render.h")]) {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    sources.extend(tool_only.iter().cloned());
    let exe = out.join("boxspring-expand");
    let output = cxx
        .command()
        .args(&sources)
        .arg(lib)
        .arg(format!("-l{runtime}"))
        .arg("-o")
        .arg(&exe)
        .output()
        .unwrap_or_else(|e| cxx.unusable(&format!("could not run `{}` ({e})", cxx.program)));
    if !output.status.success() {
        eprint!("{}", String::from_utf8_lossy(&output.stderr));
        fail("boxspring: the boxspring-expand tool failed to build (the compiler's messages are above)");
    }
    println!("cargo:rustc-env=BOXSPRING_EXPAND_TOOL={}", exe.display());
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

struct Compiler {
    program: String,
    args: Vec<String>,
    /// The variable that picks another compiler.
    var: &'static str,
}

impl Compiler {
    fn from_env(src: &Path) -> Compiler {
        let (var, mut words) =
            env_words(&["HOST_CXX", "CXX"]).unwrap_or(("CXX", vec!["c++".into()]));
        let program = words.remove(0);
        let mut args = words;
        args.extend(["-std=c++20", "-fPIC", "-Wall", "-Wextra", OPT_LEVEL].map(String::from));
        args.push(format!("-I{}", src.display()));
        for var in ["CXXFLAGS", "HOST_CXXFLAGS"] {
            if let Ok(flags) = env::var(var) {
                args.extend(flags.split_whitespace().map(String::from));
            }
        }
        Compiler { program, args, var }
    }

    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.program);
        cmd.args(&self.args).stdin(Stdio::null());
        cmd
    }

    /// Fails with the one message a user needs if the compiler cannot build
    /// C++20 at all (with the flags in force).
    fn probe(&self, out: &Path) {
        let file = out.join("cxx20_probe.cc");
        fs::write(&file, PROBE).unwrap();
        match self.command().arg("-fsyntax-only").arg(&file).output() {
            Err(e) => self.unusable(&format!("could not run `{}` ({e})", self.program)),
            Ok(o) if !o.status.success() => {
                let detail = String::from_utf8_lossy(&o.stderr);
                let first = detail
                    .lines()
                    .find(|l| l.contains("error"))
                    .unwrap_or("")
                    .trim();
                self.unusable(&format!(
                    "`{}` does not compile C++20: {first}",
                    self.program
                ))
            }
            Ok(_) => {}
        }
    }

    fn unusable(&self, why: &str) -> ! {
        fail(&format!(
            "boxspring needs a C++20 compiler: {why}; set {} to pick one",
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
}

impl Unit {
    fn single(src: &Path, out: &Path, source: &Path) -> Unit {
        let object = out
            .join("obj")
            .join(source.strip_prefix(src).unwrap())
            .with_extension("o");
        fs::create_dir_all(object.parent().unwrap()).unwrap();
        Unit {
            file: source.to_path_buf(),
            object,
            sources: vec![source.to_path_buf()],
        }
    }
}

/// Compiles the sources and returns the objects. Parsing the same standard
/// headers again for every source cost most of a clean build, so the sources
/// are first compiled as one unit per build job, each including a run of
/// them. Two sources that cannot share a unit (each with its own helper of
/// the same name, say) only cost time: a unit that fails is compiled again
/// one source at a time, and only those errors count.
fn compile_core(cxx: &Compiler, src: &Path, out: &Path, sources: &[PathBuf]) -> Vec<PathBuf> {
    let jobs = jobs();
    let unity = out.join("unity");
    fs::create_dir_all(&unity).unwrap();
    let mut pending: Vec<Unit> = batch(sources, jobs)
        .into_iter()
        .enumerate()
        .map(|(k, run)| {
            if run.len() == 1 {
                return Unit::single(src, out, &run[0]);
            }
            let file = unity.join(format!("core{k}.cc"));
            let text: String = run
                .iter()
                .map(|s| format!("#include \"{}\"\n", s.display()))
                .collect();
            fs::write(&file, text).unwrap();
            Unit {
                object: file.with_extension("o"),
                file,
                sources: run,
            }
        })
        .collect();

    let mut objects = Vec::new();
    let mut errors = Vec::new();
    while !pending.is_empty() {
        let results = run_parallel(jobs, pending.len(), |i| {
            cxx.command()
                .arg("-c")
                .arg(&pending[i].file)
                .arg("-o")
                .arg(&pending[i].object)
                .output()
        });
        let mut again = Vec::new();
        for (unit, result) in pending.iter().zip(results) {
            let output = result.unwrap_or_else(|e| {
                cxx.unusable(&format!("could not run `{}` ({e})", cxx.program))
            });
            let messages = String::from_utf8_lossy(&output.stderr).into_owned();
            if output.status.success() {
                // Warnings show with `cargo build -vv`.
                eprint!("{messages}");
                objects.push(unit.object.clone());
            } else if unit.sources.len() > 1 {
                let names: Vec<_> = unit
                    .sources
                    .iter()
                    .map(|s| s.strip_prefix(src).unwrap().display().to_string())
                    .collect();
                eprintln!(
                    "boxspring: compiling apart what does not compile together: {}",
                    names.join(" ")
                );
                again.extend(unit.sources.iter().map(|s| Unit::single(src, out, s)));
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

/// Splits the sources, in path order, into at most `jobs` runs of about
/// equal size.
fn batch(sources: &[PathBuf], jobs: usize) -> Vec<Vec<PathBuf>> {
    let sizes: Vec<u64> = sources
        .iter()
        .map(|s| fs::metadata(s).map(|m| m.len()).unwrap_or(0).max(1))
        .collect();
    let total: u64 = sizes.iter().sum();
    let count = jobs.min(sources.len()).max(1) as u64;
    let mut batches: Vec<Vec<PathBuf>> = vec![Vec::new(); count as usize];
    let mut before = 0;
    for (source, size) in sources.iter().zip(&sizes) {
        // The run that the middle of this file falls in.
        let k = ((before + size / 2) * count / total) as usize;
        batches[k].push(source.clone());
        before += size;
    }
    batches.retain(|b| !b.is_empty());
    batches
}

fn jobs() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
        .max(1)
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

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
//! The steps live in `cxx/`: the choices of flags in `flags.rs` (which the
//! tests include), the compiler and its probe in `compiler.rs`, the split
//! of the sources into units in `units.rs`, the parallel compiles in
//! `run.rs` (with cargo's jobserver, `jobserver.rs`, which the tests include
//! too), the command-line tool's build in `tool.rs`, and what they all
//! use in `script.rs`.
//!
//! This script is compiled, unoptimised, before any C++ of a clean build can
//! start, so, like `cxx/flags.rs`, it keeps to plain loops and few types: paths
//! are `String`s (the compiler is handed text anyway), and every generic
//! function or closure it used would be compiled anew for it.

#[path = "cxx/compiler.rs"]
mod compiler;
#[path = "cxx/flags.rs"]
mod flags;
#[path = "cxx/jobserver.rs"]
mod jobserver;
#[path = "cxx/run.rs"]
mod run;
#[path = "cxx/script.rs"]
mod script;
#[cfg(feature = "expand-tool")]
#[path = "cxx/tool.rs"]
mod tool;
#[path = "cxx/units.rs"]
mod units;

use compiler::Compiler;
use flags::{concat, Opt, Target};
use script::{cargo, cargo_var, has_item, join, relative, scan, var};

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
pub const CORE_OPT_LEVELS: &[(&str, Opt)] = &[("", Opt::Og)];
// ---------------------------------------------------------------------------

/// Directories of sources the macro never runs: it receives tokens from the
/// compiler, so only the command-line tool and the C++ tests turn text into
/// tokens.
const NOT_IN_THE_MACRO: &[&str] = &["lex"];

/// The variables that choose the compiler and its flags.
const TOOL_VARS: &[&str] = &["HOST_CXX", "CXX", "CXXFLAGS", "HOST_CXXFLAGS"];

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
        for &dir in NOT_IN_THE_MACRO {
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
    let objects = units::compile_core(&cxx, &src, &out, &sources);
    // The objects go to the linker as they are: an archive of them would
    // cost every clean build a run of the archiver, for a link that takes
    // all of them anyway. Cargo hands them to the links of the package's
    // tests and tools too, which drop what they do not use.
    for object in &objects {
        cargo("rustc-link-arg", object);
    }
    #[cfg(feature = "expand-tool")]
    tool::build_expand_tool(&cxx, &join(&manifest, "tools"), &out, &tool_only);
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

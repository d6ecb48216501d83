//! The build of the command-line tool, which only the `expand-tool` feature
//! compiles into the script.

use std::fs;

use crate::compiler::Compiler;
use crate::flags::{self, concat, Style};
use crate::run::{parallel_compiles, run_all};
use crate::script::{cargo, fail, insert_sorted, join, read_dir, say, text, var};
use crate::units::Unit;
use crate::CORE_OPT_LEVELS;

/// `boxspring-expand`, the command-line tool, from the same core: only with
/// the `expand-tool` feature, since every user would pay for it otherwise
/// (and for compiling this function into the script: cargo compiles the
/// script with the package's features).
/// Its C++ (every `.cc` in `tools/`, and the lexer) is linked into the
/// binaries only, besides the core's objects, which every link gets.
pub fn build_expand_tool(cxx: &Compiler, tools: &str, out: &str, tool_only: &[String]) {
    if matches!(cxx.style, Style::Msvc) {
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
    fs::create_dir_all(dir.as_str()).unwrap();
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

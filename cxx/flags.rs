//! The C++ compiler's command lines for the core: which dialect of flags the
//! compiler speaks, what the build adds to the user's `CXXFLAGS`, the
//! optimisation level of each source, the C++ runtime to link, and how many
//! compiles run at once.
//!
//! Nothing here reads the environment or runs a program: `build.rs` gathers
//! the facts and runs the commands, and `tests/build_flags.rs` checks the
//! choices for compilers and targets this machine does not have.
//!
//! Every clean build of a user's crate compiles this file, unoptimised, before
//! the C++ can start, so it is written for a cheap compile: plain loops over
//! slices and `String`s rather than iterator chains and closures, each of
//! which the compiler would instantiate and generate code for anew.

/// The two families of compiler drivers in use.
#[derive(Clone, Copy, PartialEq, Eq)]
#[cfg_attr(test, derive(Debug))]
pub enum Style {
    /// `g++`, `clang++`, Apple's `c++`: `-std=c++20 -c FILE -o OBJ`.
    Gnu,
    /// `cl` and `clang-cl`: `/std:c++20 /c FILE /FoOBJ`.
    Msvc,
}

/// The facts of the platform the macro is built for (a proc macro is built
/// for the machine that runs the compiler), from cargo's `CARGO_CFG_*`.
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(Debug))]
pub struct Target<'a> {
    pub os: &'a str,
    pub env: &'a str,
    /// `-C target-feature=+crt-static`: the C runtime linked statically.
    pub crt_static: bool,
}

/// An optimisation level of the C++ compiler.
#[derive(Clone, Copy, PartialEq, Eq)]
#[cfg_attr(test, derive(Debug))]
pub enum Opt {
    O0,
    /// Optimisations that cost little to compile (GCC's `-Og`; Clang reads
    /// it as `-O1`).
    Og,
    O1,
    O2,
    O3,
    Os,
    Oz,
}

/// Tells the compiler's style from its program name: `cl`, `clang-cl` (or a
/// versioned `clang-cl-14`), with or without a directory and `.exe`, are
/// MSVC-style; everything else is taken to speak GCC's flags.
pub fn style_of(program: &str) -> Style {
    let name = file_name(program);
    let mut name = name.as_str();
    if name.ends_with(".exe") {
        name = &name[0..name.len() - 4];
    }
    if name == "cl" || name == "clang-cl" || name.starts_with("clang-cl-") {
        Style::Msvc
    } else {
        Style::Gnu
    }
}

/// Refuses a compiler whose objects the Rust linker of this target cannot
/// take, with the one message the user needs.
pub fn check_pairing(style: Style, program: &str, var: &str, target: Target) -> Result<(), String> {
    let msvc_target = target.env == "msvc";
    match (style, msvc_target) {
        (Style::Msvc, false) => Err(format!(
            "boxspring: `{program}` is an MSVC-style compiler, but this Rust toolchain \
             links with the GNU tools (target environment `{}`); set {var} to a GCC or \
             Clang compiler (g++, clang++)",
            target.env
        )),
        (Style::Gnu, true) => Err(format!(
            "boxspring: `{program}` takes GCC-style flags, but this Rust toolchain \
             links with MSVC; set {var} to `cl` (Visual Studio 2019 16.11 or newer) \
             or `clang-cl`, from a Developer Command Prompt"
        )),
        _ => Ok(()),
    }
}

/// The parts one after the other.
pub fn concat(parts: &[&str]) -> String {
    let mut text = String::new();
    for part in parts {
        text.push_str(part);
    }
    text
}

/// Appends each of `words` to `list`.
pub fn push_all(list: &mut Vec<String>, words: &[&str]) {
    for &word in words {
        list.push(word.to_string());
    }
}

/// Every flag of a compile, in order: the build's own (the language, what a
/// shared object needs, the include directory), the level, the user's (so
/// that theirs win), and those that nothing may undo. No warnings are asked
/// for: they would cost every user's build 2% and go to a log that no one
/// reads; the developers' CMake build has them.
pub fn command_line(
    style: Style,
    program: &str,
    target: Target,
    include: &str,
    opt: Opt,
    user_flags: &[String],
) -> Vec<String> {
    let mut flags = Vec::new();
    match style {
        Style::Gnu => {
            flags.push("-std=c++20".to_string());
            // Windows objects are position-independent already, and MinGW's
            // compilers warn about the flag.
            if target.os != "windows" {
                flags.push("-fPIC".to_string());
            }
            flags.push(concat(&["-I", include]));
        }
        Style::Msvc => {
            push_all(
                &mut flags,
                &[
                    "/nologo",
                    "/std:c++20",
                    "/EHsc",
                    // Without it `cl` reports `__cplusplus` as 199711L whatever
                    // the standard, and the probe would refuse every compiler.
                    "/Zc:__cplusplus",
                    "/utf-8",
                ],
            );
            // The C runtime must be the one the Rust side links: the DLL,
            // unless the crate is built with `+crt-static`.
            flags.push(if target.crt_static { "/MT" } else { "/MD" }.to_string());
            flags.push(concat(&["/I", include]));
        }
    }
    flags.push(opt_flag(style, opt).to_string());
    for flag in user_flags {
        flags.push(flag.clone());
    }
    // Link-time-optimisation objects (`-flto`, `/GL`) hold compiler IR that
    // the Rust linker cannot read, and the link then misses every C++
    // symbol. `clang-cl` takes Clang's `-flto` and ignores `/GL` with a
    // warning.
    // `matches!`, not `==`: the derived `eq` would be compiled into the
    // build script for it.
    if matches!(style, Style::Msvc) && !is_clang(program) {
        flags.push("/GL-".to_string());
    } else {
        flags.push("-fno-lto".to_string());
    }
    flags
}

pub fn opt_flag(style: Style, opt: Opt) -> &'static str {
    match (style, opt) {
        (Style::Gnu, Opt::O0) => "-O0",
        (Style::Gnu, Opt::Og) => "-Og",
        (Style::Gnu, Opt::O1) => "-O1",
        (Style::Gnu, Opt::O2) => "-O2",
        (Style::Gnu, Opt::O3) => "-O3",
        // `-Oz` is Clang's and GCC's from 12 on; `-Os` is understood by all.
        (Style::Gnu, Opt::Os | Opt::Oz) => "-Os",
        (Style::Msvc, Opt::O0) => "/Od",
        // MSVC has no level between none and full.
        (Style::Msvc, Opt::Og | Opt::O1 | Opt::O2 | Opt::O3) => "/O2",
        (Style::Msvc, Opt::Os | Opt::Oz) => "/O1",
    }
}

/// The level the user asked cargo for, as cargo passes it to the build
/// script in `OPT_LEVEL`. A proc macro used as a dependency is built with the
/// profile's `build-override` settings, opt-level 0 unless the user sets
/// one, so anything but `0` is an explicit request; `0` (or nothing) leaves
/// the choice to the build. (Built as the root package, for its own tests,
/// the crate follows the profile itself: `--release` asks for 3.)
pub fn requested_opt(opt_level: &str) -> Option<Opt> {
    match opt_level {
        "1" => Some(Opt::O1),
        "2" => Some(Opt::O2),
        "3" => Some(Opt::O3),
        "s" => Some(Opt::Os),
        "z" => Some(Opt::Oz),
        _ => None,
    }
}

/// The level for `source` (a path relative to `src/`, with `/`): the user's
/// explicit request, else the entry of `table` with the longest prefix of
/// the path (the table's `""` entry is the default).
pub fn opt_for(source: &str, table: &[(&str, Opt)], requested: Option<Opt>) -> Opt {
    if let Some(opt) = requested {
        return opt;
    }
    let mut best = Opt::O0;
    let mut best_len = None;
    for &(prefix, opt) in table {
        let longer = match best_len {
            Some(len) => prefix.len() > len,
            None => true,
        };
        if longer && source.starts_with(prefix) {
            best = opt;
            best_len = Some(prefix.len());
        }
    }
    best
}

/// The arguments that compile `source` into `object`.
pub fn compile_args(style: Style, source: &str, object: &str) -> Vec<String> {
    let mut args = Vec::new();
    match style {
        Style::Gnu => push_all(&mut args, &["-c", source, "-o", object]),
        Style::Msvc => {
            push_all(&mut args, &["/c", source]);
            args.push(concat(&["/Fo", object]));
        }
    }
    args
}

/// The flag that checks a source without writing anything.
pub fn syntax_only(style: Style) -> &'static str {
    match style {
        Style::Gnu => "-fsyntax-only",
        Style::Msvc => "/Zs",
    }
}

pub fn object_extension(style: Style) -> &'static str {
    match style {
        Style::Gnu => "o",
        Style::Msvc => "obj",
    }
}

fn is_clang(program: &str) -> bool {
    file_name(program).starts_with("clang")
}

/// The program's file name in lower case; either slash separates
/// directories, whichever system the build runs on.
fn file_name(program: &str) -> String {
    program[file_name_start(program)..].to_ascii_lowercase()
}

/// Where the last component of `path` starts, after either separator.
pub fn file_name_start(path: &str) -> usize {
    let bytes = path.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    start
}

/// The C++ runtime to link by name, if any. MSVC's objects name their
/// runtime themselves; Apple's and the BSDs' compilers use LLVM's libc++, as
/// does any compiler told `-stdlib=libc++` (the last such flag counts); the
/// rest use GCC's libstdc++.
pub fn runtime_library(style: Style, target: Target, flags: &[String]) -> Option<&'static str> {
    if matches!(style, Style::Msvc) {
        return None;
    }
    let mut i = flags.len();
    while i > 0 {
        i -= 1;
        let flag = &flags[i];
        match flag.as_str() {
            "-stdlib=libc++" => return Some("c++"),
            "-stdlib=libstdc++" => return Some("stdc++"),
            _ if flag.starts_with("-stdlib=") => break,
            _ => {}
        }
    }
    match target.os {
        "macos" | "ios" | "freebsd" | "openbsd" => Some("c++"),
        _ => Some("stdc++"),
    }
}

/// How many compiles to run at once: no more than cargo's `-j` (`NUM_JOBS`)
/// and no more than the machine's cores, whichever is known, and at least
/// one. Within the cap, cargo's jobserver (where the build can use it)
/// decides how many of them run while other crates build.
pub fn parallel_compiles(num_jobs: Option<usize>, cores: Option<usize>) -> usize {
    let n = match (num_jobs, cores) {
        (Some(j), Some(c)) if c < j => c,
        (Some(n), _) | (None, Some(n)) => n,
        (None, None) => 1,
    };
    if n == 0 {
        1
    } else {
        n
    }
}

/// How many unity units the core is split into for `jobs` parallel
/// compiles. Each unit parses the standard headers and instantiates the
/// shared templates again (about a fifth of the whole core's compile); past
/// four units that repeated work costs more processor time than the shorter
/// wait saves, and a workspace build shares the cores with other crates.
// Comparisons, not `clamp`: the generic `Ord::clamp` would be instantiated
// and compiled into the script for this one call.
#[allow(clippy::manual_clamp)]
pub fn unity_units(jobs: usize) -> usize {
    if jobs < 1 {
        1
    } else if jobs > 4 {
        4
    } else {
        jobs
    }
}

/// How much compiling a source costs, for splitting the sources between
/// units: its bytes outside line comments, whitespace left out. The
/// compiler's work follows the code, and the sources are commented and laid
/// out unevenly: with the whitespace counted, the two halves of the core
/// took 4.14 and 3.70 G instructions to compile at -Og; without it, 3.98 and
/// 3.84 G.
pub fn code_size(text: &[u8]) -> usize {
    let mut size = 0;
    let mut in_comment = false;
    for i in 0..text.len() {
        if text[i] == b'\n' {
            in_comment = false;
        } else if text[i] == b'/' && i + 1 < text.len() && text[i + 1] == b'/' {
            in_comment = true;
        }
        if !in_comment && !matches!(text[i], b' ' | b'\t' | b'\n' | b'\r') {
            size += 1;
        }
    }
    size
}

/// Splits sources of the given sizes (see `code_size`) into at most `units`
/// groups of about equal total size: the largest source first, each to the
/// group smallest so far. A split by position in path order can leave one
/// big file on the side that already has the most work, keeping the other
/// compile waiting. Returns the group of each source, the groups numbered
/// in the order of their first source.
pub fn balance(sizes: &[usize], units: usize) -> Vec<usize> {
    const UNPLACED: usize = usize::MAX;
    let mut count = if units < sizes.len() {
        units
    } else {
        sizes.len()
    };
    if count == 0 {
        count = 1;
    }
    let mut load = filled(0, count);
    let mut group = filled(UNPLACED, sizes.len());
    for _ in 0..sizes.len() {
        // The largest source not yet placed; of equal ones the first, so
        // that every build splits the same way.
        let mut next = UNPLACED;
        for i in 0..sizes.len() {
            if group[i] == UNPLACED && (next == UNPLACED || sizes[i] > sizes[next]) {
                next = i;
            }
        }
        let mut lightest = 0;
        for g in 1..count {
            if load[g] < load[lightest] {
                lightest = g;
            }
        }
        load[lightest] += sizes[next];
        group[next] = lightest;
    }
    // Renumber the groups by their first source.
    let mut number = filled(UNPLACED, count);
    let mut numbered = 0;
    for i in 0..group.len() {
        if number[group[i]] == UNPLACED {
            number[group[i]] = numbered;
            numbered += 1;
        }
        group[i] = number[group[i]];
    }
    group
}

/// `len` times `value`: `vec![value; len]` would compile the standard
/// library's specialised fill for the script.
fn filled(value: usize, len: usize) -> Vec<usize> {
    let mut list = Vec::with_capacity(len);
    for _ in 0..len {
        list.push(value);
    }
    list
}

/// The flags in a form to show the user: everything but the include
/// directory, which is the build's own.
pub fn shown(flags: &[String]) -> String {
    let mut line = String::new();
    for flag in flags {
        if !flag.starts_with("-I") && !flag.starts_with("/I") {
            push_spaced(&mut line, flag);
        }
    }
    line
}

/// The words with a space between each two.
pub fn spaced(words: &[String]) -> String {
    let mut line = String::new();
    for word in words {
        push_spaced(&mut line, word);
    }
    line
}

// `push_str`, not `push(' ')`: unoptimised, `push` compiles the UTF-8
// encoding of any `char` into the script, where `push_str` is the copy of
// bytes the script compiles anyway.
#[allow(clippy::single_char_add_str)]
fn push_spaced(line: &mut String, word: &str) {
    if !line.is_empty() {
        line.push_str(" ");
    }
    line.push_str(word);
}

//! The build script's choice of compiler flags, for compilers and platforms
//! this machine may not have: the same module `build.rs` uses, called with
//! the facts cargo would give it.

#[path = "../cxx/flags.rs"]
#[allow(dead_code)]
mod flags;

use flags::{Opt, Style, Target};

const fn target(os: &'static str, env: &'static str) -> Target<'static> {
    Target {
        os,
        env,
        crt_static: false,
    }
}

const LINUX: Target = target("linux", "gnu");
const MACOS: Target = target("macos", "");
const WINDOWS_MSVC: Target = target("windows", "msvc");
const WINDOWS_MSVC_STATIC: Target = Target {
    crt_static: true,
    ..WINDOWS_MSVC
};
const WINDOWS_GNU: Target = target("windows", "gnu");

fn words(s: &str) -> Vec<String> {
    s.split_whitespace().map(String::from).collect()
}

#[test]
fn the_compiler_name_picks_the_flag_dialect() {
    let cases = [
        ("cl", Style::Msvc),
        ("CL.EXE", Style::Msvc),
        ("C:\\Program Files\\VS\\bin\\cl.exe", Style::Msvc),
        ("clang-cl", Style::Msvc),
        ("/usr/bin/clang-cl-14", Style::Msvc),
        ("clang-cl.exe", Style::Msvc),
        ("c++", Style::Gnu),
        ("g++-12", Style::Gnu),
        ("/usr/bin/clang++", Style::Gnu),
        ("clang", Style::Gnu),
        ("x86_64-w64-mingw32-g++", Style::Gnu),
        ("cl-wrapper", Style::Gnu),
    ];
    for (program, style) in cases {
        assert_eq!(flags::style_of(program), style, "{program}");
    }
}

#[test]
fn whole_command_lines_per_platform() {
    let include = "/crate/src";
    let cases = [
        // A distribution's flags: theirs stay, link-time optimisation goes.
        (
            Style::Gnu,
            "c++",
            LINUX,
            Opt::O0,
            "-O2 -flto=auto",
            "-std=c++20 -fPIC -I/crate/src -O0 -O2 -flto=auto -fno-lto",
        ),
        // The level the core ships with.
        (
            Style::Gnu,
            "c++",
            LINUX,
            Opt::Og,
            "",
            "-std=c++20 -fPIC -I/crate/src -Og -fno-lto",
        ),
        (
            Style::Gnu,
            "c++",
            MACOS,
            Opt::O2,
            "",
            "-std=c++20 -fPIC -I/crate/src -O2 -fno-lto",
        ),
        (
            Style::Gnu,
            "g++",
            WINDOWS_GNU,
            Opt::Oz,
            "",
            "-std=c++20 -I/crate/src -Os -fno-lto",
        ),
        (
            Style::Msvc,
            "cl",
            WINDOWS_MSVC,
            Opt::O0,
            "/GL",
            "/nologo /std:c++20 /EHsc /Zc:__cplusplus /utf-8 /MD /I/crate/src /Od /GL /GL-",
        ),
        // Clang's driver for MSVC takes Clang's flag against link-time
        // optimisation.
        (
            Style::Msvc,
            "clang-cl",
            WINDOWS_MSVC,
            Opt::O1,
            "-flto",
            "/nologo /std:c++20 /EHsc /Zc:__cplusplus /utf-8 /MD /I/crate/src /O2 -flto -fno-lto",
        ),
        (
            Style::Msvc,
            "cl",
            WINDOWS_MSVC_STATIC,
            Opt::O3,
            "",
            "/nologo /std:c++20 /EHsc /Zc:__cplusplus /utf-8 /MT /I/crate/src /O2 /GL-",
        ),
    ];
    for (style, program, target, opt, user, expected) in cases {
        assert_eq!(
            flags::command_line(style, program, target, include, opt, &words(user)).join(" "),
            expected,
            "{style:?} on {target:?}"
        );
    }
}

#[test]
fn compiling_per_dialect() {
    let (src, obj) = ("u/core0.cc", "u/core0.o");
    assert_eq!(
        flags::compile_args(Style::Gnu, src, obj),
        words("-c u/core0.cc -o u/core0.o")
    );
    assert_eq!(
        flags::compile_args(Style::Msvc, src, obj),
        words("/c u/core0.cc /Fou/core0.o")
    );
    let names = [
        (Style::Gnu, "o", "-fsyntax-only"),
        (Style::Msvc, "obj", "/Zs"),
    ];
    for (style, object, check) in names {
        assert_eq!(flags::object_extension(style), object);
        assert_eq!(flags::syntax_only(style), check);
    }
}

#[test]
fn a_compiler_the_rust_linker_cannot_use_is_refused_by_name() {
    assert_eq!(
        flags::check_pairing(Style::Msvc, "clang-cl", "CXX", LINUX),
        Err(
            "boxspring: `clang-cl` is an MSVC-style compiler, but this Rust toolchain links \
             with the GNU tools (target environment `gnu`); set CXX to a GCC or Clang \
             compiler (g++, clang++)"
                .to_string()
        )
    );
    assert_eq!(
        flags::check_pairing(Style::Gnu, "g++", "HOST_CXX", WINDOWS_MSVC),
        Err(
            "boxspring: `g++` takes GCC-style flags, but this Rust toolchain links with \
             MSVC; set HOST_CXX to `cl` (Visual Studio 2019 16.11 or newer) or `clang-cl`, \
             from a Developer Command Prompt"
                .to_string()
        )
    );
    for (style, target) in [
        (Style::Msvc, WINDOWS_MSVC),
        (Style::Gnu, WINDOWS_GNU),
        (Style::Gnu, LINUX),
        (Style::Gnu, MACOS),
    ] {
        assert_eq!(flags::check_pairing(style, "x", "CXX", target), Ok(()));
    }
}

#[test]
fn the_cxx_runtime_follows_the_platform_and_stdlib_flag() {
    let freebsd = target("freebsd", "");
    let cases = [
        (Style::Gnu, LINUX, "", Some("stdc++")),
        (Style::Gnu, WINDOWS_GNU, "", Some("stdc++")),
        (Style::Gnu, MACOS, "", Some("c++")),
        (Style::Gnu, freebsd, "", Some("c++")),
        (Style::Gnu, LINUX, "-stdlib=libc++", Some("c++")),
        (
            Style::Gnu,
            MACOS,
            "-stdlib=libc++ -stdlib=libstdc++",
            Some("stdc++"),
        ),
        (Style::Msvc, WINDOWS_MSVC, "", None),
    ];
    for (style, target, user, runtime) in cases {
        assert_eq!(
            flags::runtime_library(style, target, &words(user)),
            runtime,
            "{style:?} {target:?} {user}"
        );
    }
}

#[test]
fn optimisation_levels_come_from_cargo_or_the_table() {
    // `OPT_LEVEL` unset reads as empty.
    for (level, opt) in [
        ("", None),
        ("0", None),
        ("1", Some(Opt::O1)),
        ("2", Some(Opt::O2)),
        ("3", Some(Opt::O3)),
        ("s", Some(Opt::Os)),
        ("z", Some(Opt::Oz)),
    ] {
        assert_eq!(flags::requested_opt(level), opt, "{level:?}");
    }
    let table = [
        ("", Opt::O0),
        ("syntax/", Opt::O1),
        ("syntax/parse_", Opt::O2),
    ];
    let cases = [
        ("lib.cc", None, Opt::O0),
        ("syntax/token.cc", None, Opt::O1),
        ("syntax/parse_expr.cc", None, Opt::O2),
        ("syntax/parse_expr.cc", Some(Opt::Os), Opt::Os),
        ("lib.cc", Some(Opt::O3), Opt::O3),
    ];
    for (source, requested, opt) in cases {
        assert_eq!(flags::opt_for(source, &table, requested), opt, "{source}");
    }
    assert_eq!(flags::opt_for("lib.cc", &[], None), Opt::O0);
}

#[test]
fn parallel_compiles_never_exceed_cargo_jobs_or_cores() {
    let cases = [
        (Some(4), Some(15), 4),
        (Some(32), Some(2), 2),
        (None, Some(8), 8),
        (Some(3), None, 3),
        (None, None, 1),
        (Some(0), Some(4), 1),
    ];
    for (jobs, cores, expected) in cases {
        assert_eq!(flags::parallel_compiles(jobs, cores), expected);
    }
}

#[test]
fn unity_units_balance_the_sources_by_size() {
    // Largest first, each to the lighter group (9 | 5+4), then back in path
    // order.
    // Sizes, units asked for, the groups.
    type Case = (&'static [usize], usize, &'static [&'static [usize]]);
    let cases: &[Case] = &[
        (&[5, 9, 4], 2, &[&[0, 2], &[1]]),
        (&[3, 3, 3, 3], 2, &[&[0, 2], &[1, 3]]),
        // Split by position, [1 1 10 | 1 1] would leave one compile with
        // almost all the work.
        (&[1, 1, 10, 1, 1], 2, &[&[0, 1, 3, 4], &[2]]),
        (&[2, 7], 5, &[&[0], &[1]]),
        (&[4, 4, 4], 1, &[&[0, 1, 2]]),
        (&[4, 4], 0, &[&[0, 1]]),
        (&[], 2, &[]),
    ];
    for &(sizes, units, expected) in cases {
        // The group of each source, as the groups' members.
        let group_of = flags::balance(sizes, units);
        let mut groups: Vec<Vec<usize>> = Vec::new();
        for (source, &group) in group_of.iter().enumerate() {
            if group == groups.len() {
                groups.push(Vec::new());
            }
            groups[group].push(source);
        }
        assert_eq!(groups, expected, "{sizes:?} in {units}");
    }
}

#[test]
fn a_source_weighs_its_code_without_line_comments_or_whitespace() {
    let cases: [(&str, usize); 6] = [
        ("", 0),
        ("int x;\n", 5),
        ("// why\nint x;\n", 5),
        ("int x;  // why\nint y;\n", 10),
        ("a / b;\n//\n", 4),
        ("\tf(a,\r\n  b);", 7),
    ];
    for (text, size) in cases {
        assert_eq!(flags::code_size(text.as_bytes()), size, "{text:?}");
    }
}

#[test]
fn unity_units_follow_the_jobs_up_to_four() {
    for (jobs, units) in [(0, 1), (1, 1), (2, 2), (4, 4), (15, 4)] {
        assert_eq!(flags::unity_units(jobs), units, "{jobs} jobs");
    }
}

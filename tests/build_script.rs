//! The build script as users meet it: the one message for a C++ compiler
//! that cannot build the core, and a quiet build under common `CXXFLAGS`.

use std::path::{Path, PathBuf};
use std::process::{Command, Output};

/// Builds this crate in its own target directory under `scratch` (a failed
/// build script must not disturb the crate that other tests build), with
/// `env` set and the compiler variables the test does not set removed.
fn build_with(scratch: &Path, env: &[(&str, &str)]) -> Output {
    let mut cmd = Command::new(std::env::var("CARGO").unwrap_or_else(|_| "cargo".into()));
    cmd.args(["build", "--offline", "--quiet", "--manifest-path"])
        .arg(Path::new(env!("CARGO_MANIFEST_DIR")).join("Cargo.toml"))
        .env("CARGO_TARGET_DIR", scratch.join("target"));
    for var in ["HOST_CXX", "CXX", "CXXFLAGS", "HOST_CXXFLAGS"] {
        cmd.env_remove(var);
    }
    cmd.envs(env.iter().copied()).output().unwrap()
}

fn scratch(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    std::fs::create_dir_all(&dir).unwrap();
    dir
}

#[cfg(unix)]
#[test]
fn an_unusable_compiler_fails_with_one_message_naming_cxx() {
    use std::os::unix::fs::PermissionsExt;

    let scratch = scratch("build-script");
    let old = scratch.join("old-c++");
    std::fs::write(
        &old,
        "#!/bin/sh\necho \"c++: error: unrecognized option '-std=c++20'\" >&2\nexit 1\n",
    )
    .unwrap();
    std::fs::set_permissions(&old, std::fs::Permissions::from_mode(0o755)).unwrap();
    let missing = scratch.join("no-such-c++");

    let cases = [
        (
            missing.display().to_string(),
            format!("could not run `{}`", missing.display()),
        ),
        (
            old.display().to_string(),
            format!("`{}` does not compile C++20", old.display()),
        ),
    ];
    for (cxx, why) in cases {
        let output = build_with(&scratch, &[("CXX", &cxx)]);
        let stderr = String::from_utf8_lossy(&output.stderr);
        assert!(!output.status.success(), "{cxx}: the build passed");
        assert_eq!(
            stderr.matches("boxspring needs a C++20 compiler").count(),
            1,
            "{stderr}"
        );
        assert!(stderr.contains(&why), "{stderr}");
        assert!(stderr.contains("set CXX to pick one"), "{stderr}");
        // The message quotes the compiler's complaint; its full output stays out.
        assert!(
            stderr.matches("unrecognized option").count() <= 1,
            "{stderr}"
        );
    }
}

#[cfg(unix)]
#[test]
fn cxxflags_that_break_cxx20_are_named_in_the_message() {
    let output = build_with(&scratch("build-script-std"), &[("CXXFLAGS", "-std=c++17")]);
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(!output.status.success(), "the build passed");
    let message = stderr
        .lines()
        .find(|l| l.contains("boxspring needs a C++20 compiler"))
        .unwrap_or_else(|| panic!("no message in {stderr}"));
    // The level between the build's flags and the user's is tuned elsewhere.
    let (before, after) = message
        .split_once(" -O")
        .unwrap_or_else(|| panic!("{message}"));
    let after = after.split_once(' ').unwrap().1;
    assert_eq!(
        before.trim_start(),
        "boxspring needs a C++20 compiler: `c++` does not compile C++20 with the flags \
         tried, `-std=c++20 -fPIC"
    );
    let (flags, rest) = after.split_once(": ").unwrap();
    assert_eq!(
        flags,
        "-std=c++17 -fno-lto` (of which `-std=c++17` came from CXXFLAGS or HOST_CXXFLAGS)"
    );
    assert!(
        rest.ends_with(
            "error: #error \"C++20 mode is off (__cplusplus is that of C++17 or older)\"; \
             set CXX to pick one, or change CXXFLAGS"
        ),
        "{message}"
    );
}

/// Distributions and CI often build with link-time optimisation, whose
/// objects the Rust linker cannot read; the core is built without it. A
/// normal build says nothing.
#[cfg(unix)]
#[test]
fn link_time_optimisation_flags_build_quietly() {
    let output = build_with(
        &scratch("build-script-lto"),
        &[("CXXFLAGS", "-O2 -flto=auto")],
    );
    assert!(
        output.status.success(),
        "{}",
        String::from_utf8_lossy(&output.stderr)
    );
    assert_eq!(String::from_utf8_lossy(&output.stderr), "");
}

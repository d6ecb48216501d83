//! The build script's word to a user whose C++ compiler cannot build the core.

use std::path::Path;
use std::process::Command;

#[cfg(unix)]
#[test]
fn an_unusable_compiler_fails_with_one_message_naming_cxx() {
    use std::os::unix::fs::PermissionsExt;

    let scratch = Path::new(env!("CARGO_TARGET_TMPDIR")).join("build-script");
    std::fs::create_dir_all(&scratch).unwrap();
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
        let output = Command::new(std::env::var("CARGO").unwrap_or_else(|_| "cargo".into()))
            .args(["build", "--offline", "--quiet", "--manifest-path"])
            .arg(Path::new(env!("CARGO_MANIFEST_DIR")).join("Cargo.toml"))
            // Its own target directory: a failed build script must not
            // disturb the crate that other tests build.
            .env("CARGO_TARGET_DIR", scratch.join("target"))
            .env("CXX", &cxx)
            .env_remove("HOST_CXX")
            .output()
            .unwrap();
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

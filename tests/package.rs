//! The published package must build and pass its own tests: it carries every
//! file the build and the tests read, and none of the developers' CI, CMake
//! or editor files.

use std::path::Path;
use std::process::Command;

/// Every file under `dir` (relative to the crate, with `/`).
fn files_under(root: &Path, dir: &str) -> Vec<String> {
    let mut found = Vec::new();
    let mut dirs = vec![root.join(dir)];
    while let Some(d) = dirs.pop() {
        let Ok(entries) = std::fs::read_dir(&d) else {
            continue;
        };
        for entry in entries {
            let path = entry.unwrap().path();
            if path.is_dir() {
                dirs.push(path);
            } else {
                let relative = path.strip_prefix(root).unwrap();
                found.push(relative.to_string_lossy().replace('\\', "/"));
            }
        }
    }
    found
}

#[test]
fn the_package_holds_what_building_and_testing_read() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let output = Command::new(std::env::var("CARGO").unwrap_or_else(|_| "cargo".into()))
        .args(["package", "--list", "--offline", "--allow-dirty"])
        .current_dir(root)
        .output()
        .unwrap();
    assert!(
        output.status.success(),
        "{}",
        String::from_utf8_lossy(&output.stderr)
    );
    let listed = String::from_utf8_lossy(&output.stdout);
    let listed: Vec<&str> = listed.lines().collect();

    // Everything the build, the Rust tests and the examples may read: all of
    // `tests/` but what only the C++ tests and benchmarks read.
    let mut needed: Vec<String> = ["src", "cxx", "examples", "tests"]
        .iter()
        .flat_map(|dir| files_under(root, dir))
        .filter(|f| !f.starts_with("tests/cpp/") && !f.starts_with("tests/corpus/"))
        .collect();
    needed.extend(
        files_under(root, "tools")
            .into_iter()
            .filter(|f| [".rs", ".cc", ".h"].iter().any(|ext| f.ends_with(ext))),
    );
    needed.extend(
        [
            "build.rs",
            "Cargo.toml",
            "README.md",
            "CHANGELOG.md",
            "LICENSE-MIT",
            "LICENSE-APACHE",
        ]
        .map(String::from),
    );
    let missing: Vec<&String> = needed
        .iter()
        .filter(|f| !listed.contains(&f.as_str()))
        .collect();
    assert!(missing.is_empty(), "left out of the package: {missing:?}");

    let unwanted: Vec<&&str> = listed
        .iter()
        .filter(|f| {
            [
                ".ci/",
                "build/",
                "target/",
                "tests/cpp/",
                "benches/",
                ".git",
            ]
            .iter()
            .any(|p| f.starts_with(p))
                || ["CMakeLists.txt", "CMakePresets.json", ".clang-format"].contains(f)
        })
        .collect();
    assert!(unwanted.is_empty(), "in the package: {unwanted:?}");
}

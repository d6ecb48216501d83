//! The build script as a client of cargo's jobserver: the module `build.rs`
//! uses, against jobservers made here, and a whole build of the crate under
//! a jobserver of the test's, its C++ compiles counted.

#[path = "../cxx/jobserver.rs"]
#[allow(dead_code)]
mod jobserver;

#[cfg(unix)]
use jobserver::Jobserver;

#[test]
fn the_jobserver_is_the_last_word_that_names_one() {
    // The flags, where they say the jobserver is, and the pipe's reading end
    // if they name one by its descriptors.
    let cases = [
        // What cargo hands a build script: both spellings, the same pipe.
        (
            "-j --jobserver-fds=6,7 --jobserver-auth=6,7",
            Some("6,7"),
            Some("6"),
        ),
        // An older make's only spelling.
        (" -j4 --jobserver-fds=13,14", Some("13,14"), Some("13")),
        (
            "-j8 --jobserver-auth=fifo:/tmp/GMfifo12",
            Some("fifo:/tmp/GMfifo12"),
            None,
        ),
        // A nested build: the nearest jobserver is the last.
        (
            "--jobserver-auth=3,4 -j2\t--jobserver-auth=fifo:/p",
            Some("fifo:/p"),
            None,
        ),
        (
            "--jobserver-auth=fifo:/p --jobserver-fds=5,6",
            Some("5,6"),
            Some("5"),
        ),
        ("", None, None),
        ("-j4 -k", None, None),
        (
            "--jobserver-authority=3,4 x--jobserver-auth=3,4",
            None,
            None,
        ),
        ("--jobserver-auth=", Some(""), None),
        ("--jobserver-auth=6", Some("6"), None),
        ("--jobserver-auth=6,", Some("6,"), None),
        ("--jobserver-auth=,7", Some(",7"), None),
        ("--jobserver-auth=-1,7", Some("-1,7"), None),
        ("--jobserver-auth=6.5,7", Some("6.5,7"), None),
        ("--jobserver-auth=9999999999,1", Some("9999999999,1"), None),
    ];
    for (makeflags, auth, read_end) in cases {
        let found = jobserver::auth(makeflags);
        assert_eq!(found, auth, "{makeflags:?}");
        assert_eq!(
            found.and_then(jobserver::read_end),
            read_end,
            "{makeflags:?}"
        );
    }
}

/// Takes tokens until none is free (a take must never wait), checks the
/// bytes, and gives them back.
#[cfg(unix)]
fn take_all_and_give_back(server: &Jobserver, tokens: &[u8]) {
    let mut taken = Vec::new();
    while let Some(token) = server.try_take() {
        taken.push(token);
        assert!(taken.len() <= tokens.len(), "more tokens than there are");
    }
    assert_eq!(taken, tokens);
    for &token in &taken {
        server.give(token);
    }
}

#[cfg(target_os = "linux")]
#[test]
fn a_pipe_handed_down_lends_its_tokens_and_stays_blocking_for_the_others() {
    use std::io::{Read, Write};
    use std::os::fd::AsRawFd;

    let (mut reader, mut writer) = std::io::pipe().unwrap();
    writer.write_all(b"+|").unwrap();
    let (r, w) = (reader.as_raw_fd(), writer.as_raw_fd());
    let server = Jobserver::from_makeflags(&format!(
        "-j --jobserver-fds={r},{w} --jobserver-auth={r},{w}"
    ))
    .expect("a pipe of this process");
    take_all_and_give_back(&server, b"+|");
    // The tokens are back in the pipe the parent shares, in order.
    let mut back = [0; 2];
    reader.read_exact(&mut back).unwrap();
    assert_eq!(&back, b"+|");
    // Its description is not made non-blocking for the parent and the
    // other jobs, which may wait in a read.
    let info = std::fs::read_to_string(format!("/proc/self/fdinfo/{r}")).unwrap();
    let flags = info.lines().find_map(|l| l.strip_prefix("flags:")).unwrap();
    let flags = u32::from_str_radix(flags.trim(), 8).unwrap();
    assert_eq!(flags & 0o4000, 0, "O_NONBLOCK set on the shared pipe");
    drop(server);
    // The test's ends still work once the client is gone.
    writer.write_all(b"+").unwrap();
    reader.read_exact(&mut back[..1]).unwrap();
}

#[cfg(unix)]
fn fifo(name: &str) -> String {
    let path = std::path::Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    let _ = std::fs::remove_file(&path);
    let made = std::process::Command::new("mkfifo")
        .arg(&path)
        .status()
        .unwrap();
    assert!(made.success(), "mkfifo {}", path.display());
    path.to_str().unwrap().to_string()
}

#[cfg(unix)]
#[test]
fn a_named_fifo_lends_its_tokens() {
    use std::io::{Read, Write};

    let path = fifo("jobserver-fifo");
    let makeflags = format!("-j3 --jobserver-auth=fifo:{path}");
    // Even with no other process holding it open.
    let server = Jobserver::from_makeflags(&makeflags).expect("a fifo");
    take_all_and_give_back(&server, b"");
    let mut other = std::fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&path)
        .unwrap();
    other.write_all(b"ab").unwrap();
    take_all_and_give_back(&server, b"ab");
    let mut back = [0; 2];
    other.read_exact(&mut back).unwrap();
    assert_eq!(&back, b"ab");
}

#[cfg(unix)]
#[test]
fn what_is_no_jobserver_is_refused() {
    use std::os::fd::AsRawFd;

    let scratch = std::path::Path::new(env!("CARGO_TARGET_TMPDIR"));
    let plain = scratch.join("jobserver-plain-file");
    std::fs::write(&plain, "++++").unwrap();
    let file = std::fs::File::open(&plain).unwrap();
    let fd = file.as_raw_fd();
    let cases = [
        // A descriptor this process does not have.
        "--jobserver-auth=1000000,1000001".to_string(),
        // One that is open, but on a plain file whose bytes are not tokens.
        format!("--jobserver-auth={fd},{fd}"),
        format!("--jobserver-auth=fifo:{}", plain.display()),
        format!(
            "--jobserver-auth=fifo:{}",
            scratch.join("no-such-fifo").display()
        ),
        "--jobserver-auth=fifo:".to_string(),
        "--jobserver-auth=six,seven".to_string(),
    ];
    for makeflags in cases {
        assert!(
            Jobserver::from_makeflags(&makeflags).is_none(),
            "{makeflags}"
        );
    }
    assert_eq!(std::fs::read(&plain).unwrap(), b"++++");
}

/// What a build under a jobserver did: whether it succeeded, how many C++
/// compiles ran and how many at most at once, and the tokens left in the
/// jobserver after it, sorted.
#[cfg(target_os = "linux")]
struct Build {
    ok: bool,
    compiles: usize,
    at_once: usize,
    left: Vec<u8>,
}

/// A clean build of this crate, `-j3`, run by a cargo that joins a
/// jobserver of the test's holding `free` tokens, with a compiler that runs
/// the shell command `compile` (a wrapper around it logs each compile's
/// start and end).
#[cfg(target_os = "linux")]
fn build_under_jobserver(name: &str, free: &[u8], compile: &str) -> Build {
    use std::io::Write;
    use std::os::unix::fs::PermissionsExt;
    use std::path::Path;
    use std::process::Command;

    let scratch = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    let _ = std::fs::remove_dir_all(&scratch);
    std::fs::create_dir_all(&scratch).unwrap();
    let log = scratch.join("compiles.log");
    let wrapper = scratch.join("logging-c++");
    std::fs::write(
        &wrapper,
        format!(
            "#!/bin/sh\necho start >> '{log}'\n{compile}\nstatus=$?\necho end >> '{log}'\nexit $status\n",
            log = log.display()
        ),
    )
    .unwrap();
    std::fs::set_permissions(&wrapper, std::fs::Permissions::from_mode(0o755)).unwrap();
    let path = fifo(&format!("{name}.fifo"));
    let mut fifo = std::fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&path)
        .unwrap();
    fifo.write_all(free).unwrap();

    let mut cmd = Command::new(std::env::var("CARGO").unwrap_or_else(|_| "cargo".into()));
    cmd.args(["build", "--offline", "--quiet", "-j3", "--manifest-path"])
        .arg(Path::new(env!("CARGO_MANIFEST_DIR")).join("Cargo.toml"))
        .env("CARGO_TARGET_DIR", scratch.join("target"))
        .env(
            "CARGO_MAKEFLAGS",
            format!("-j3 --jobserver-auth=fifo:{path}"),
        )
        .env("CXX", &wrapper);
    for var in [
        "MAKEFLAGS",
        "MFLAGS",
        "HOST_CXX",
        "CXXFLAGS",
        "HOST_CXXFLAGS",
    ] {
        cmd.env_remove(var);
    }
    let output = cmd.output().unwrap();

    let (mut running, mut at_once, mut compiles) = (0, 0, 0);
    for line in std::fs::read_to_string(&log).unwrap().lines() {
        if line == "start" {
            running += 1;
            compiles += 1;
            at_once = at_once.max(running);
        } else {
            running -= 1;
        }
    }
    let server = Jobserver::from_makeflags(&format!("--jobserver-auth=fifo:{path}")).unwrap();
    let mut left = Vec::new();
    while let Some(token) = server.try_take() {
        left.push(token);
    }
    left.sort();
    Build {
        ok: output.status.success(),
        compiles,
        at_once,
        left,
    }
}

#[cfg(target_os = "linux")]
#[test]
fn the_cxx_compiles_run_on_the_tokens_cargo_has_free_and_give_them_back() {
    // The core is split into as many units as compiles may run at once: three
    // for `-j3`, fewer on a machine with fewer cores.
    let cores = std::thread::available_parallelism().map_or(1, |n| n.get());
    let units = cores.min(3);
    const COMPILE: &str = "c++ \"$@\"";
    // With no token free the build script compiles its units one at a time;
    // with two free, all of them run together.
    let cases = [
        ("jobserver-none-free", &b""[..], 1),
        ("jobserver-two-free", b"ab", units),
    ];
    for (name, free, most) in cases {
        let build = build_under_jobserver(name, free, COMPILE);
        assert!(build.ok, "{name}: the build failed");
        assert_eq!(build.compiles, units, "{name}: the core's units");
        assert_eq!(build.at_once, most, "{name}: compiles at once");
        assert_eq!(build.left, free, "{name}: tokens after the build");
    }
    // Every token taken is given back when the compiles fail too, and the
    // script then stops with an error.
    let build = build_under_jobserver("jobserver-failing", b"ab", "sleep 1; false");
    assert!(!build.ok, "a build whose compiles all fail");
    assert_eq!(build.at_once, units, "failing compiles at once");
    assert_eq!(build.left, b"ab", "tokens after the failed build");
}

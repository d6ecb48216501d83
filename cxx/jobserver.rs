//! The build's share of the jobs cargo runs at once: a client of the
//! jobserver cargo hands to build scripts in `CARGO_MAKEFLAGS`.
//!
//! The jobserver is a pipe (or a named fifo) holding one byte, a token, for
//! every job that may start beyond those running. The script runs on a token
//! of its own, which covers its first compile; each further compile takes a
//! byte first and writes the same byte back when it ends. Without a
//! jobserver this client opens, the build keeps to its cap on compiles.
//!
//! Tokens are taken without waiting: a read that waited could not notice
//! one of the build's own compiles ending (and with `-j1` no token ever
//! comes). So the pipe is opened anew, non-blocking, as a file description
//! of this process's own: the flags of the one cargo shares with its other
//! jobs stay as they are. For a fifo that is opening its path; for a pipe it
//! takes Linux's `/proc/self/fd` (elsewhere the build keeps to its cap).
//!
//! Like the rest of the script it is written for a cheap compile: plain
//! matches where `?` or `map` on a type of its own would be instantiated
//! for it, and paths and descriptors kept as text. `tests/build_jobserver.rs`
//! includes this file too, and tests it against jobservers of both kinds
//! made in the test.

// The forms these lints ask for (`?`, `map`, `strip_prefix`) are generic
// functions instantiated for each new type or pattern: the plain forms cost
// the script's compile less.
#![allow(clippy::question_mark, clippy::manual_map, clippy::manual_strip)]

use std::fs::File;
use std::io::{Read, Write};

/// Where the jobserver is, as `CARGO_MAKEFLAGS` says it (in `make`'s words):
/// the value of the last `--jobserver-auth=` or `--jobserver-fds=` word (an
/// older `make` only knows the second; when a build nests, the last word is
/// the nearest jobserver).
pub fn auth(makeflags: &str) -> Option<&str> {
    let mut found = None;
    let bytes = makeflags.as_bytes();
    let mut start = 0;
    for at in 0..bytes.len() + 1 {
        if at == bytes.len() || bytes[at].is_ascii_whitespace() {
            let word = &makeflags[start..at];
            let name = if word.starts_with("--jobserver-auth=") {
                17
            } else if word.starts_with("--jobserver-fds=") {
                16
            } else {
                0
            };
            if name > 0 {
                found = Some(&makeflags[start + name..at]);
            }
            start = at + 1;
        }
    }
    found
}

/// The reading end of the pipe `auth` names as `R,W`: the decimal digits
/// of `R`, if that is what `auth` is. (The writing end is not needed: the
/// pipe opened anew is open for both.)
pub fn read_end(auth: &str) -> Option<&str> {
    let bytes = auth.as_bytes();
    let mut end = 0;
    while end < bytes.len() && bytes[end].is_ascii_digit() {
        end += 1;
    }
    // At most nine digits: a descriptor is a C `int`.
    if end == 0 || end > 9 || end + 1 >= bytes.len() || bytes[end] != b',' {
        return None;
    }
    Some(&auth[0..end])
}

/// A connection to the jobserver.
pub struct Jobserver {
    /// Opened for reading and writing, non-blocking.
    pipe: File,
}

impl Jobserver {
    /// The jobserver that `makeflags` names, if this process can use it.
    pub fn from_makeflags(makeflags: &str) -> Option<Jobserver> {
        let auth = match auth(makeflags) {
            Some(auth) => auth,
            None => return None,
        };
        let mut path = String::new();
        if auth.starts_with("fifo:") {
            path.push_str(&auth[5..auth.len()]);
        } else if cfg!(any(target_os = "linux", target_os = "android")) {
            // The pipe whose reading end this process inherited, opened
            // anew. The descriptor may be closed, or stand for some other
            // file, if the parent did not hand it down: the open then
            // fails, or finds no fifo.
            match read_end(auth) {
                Some(read) => {
                    path.push_str("/proc/self/fd/");
                    path.push_str(read);
                }
                None => return None,
            }
        } else {
            return None;
        }
        // The fifo (a pipe is one too), opened non-blocking for reading and
        // writing: one description both takes tokens and gives them back,
        // and while it is open for writing a read finds no end of file,
        // only no token. Windows' jobserver is a semaphore, which this
        // client does not use.
        #[cfg(unix)]
        if NONBLOCK != 0 {
            use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};

            let mut options = std::fs::OpenOptions::new();
            options.read(true).write(true).custom_flags(NONBLOCK);
            if let Ok(pipe) = options.open(std::path::Path::new(&path)) {
                if let Ok(facts) = pipe.metadata() {
                    if facts.file_type().is_fifo() {
                        return Some(Jobserver { pipe });
                    }
                }
            }
        }
        None
    }

    /// A token, if one is free now.
    pub fn try_take(&self) -> Option<u8> {
        let mut byte = [0];
        // A read that does not wait returns at once, interrupted by no
        // signal: nothing to try again.
        match (&self.pipe).read(&mut byte) {
            Ok(1) => Some(byte[0]),
            _ => None,
        }
    }

    /// Gives back a token taken with `try_take`. The pipe has room for
    /// every token there is, so the write does not wait either; if it fails
    /// nothing can be done.
    pub fn give(&self, token: u8) {
        let _ = (&self.pipe).write(&[token]);
    }
}

/// `O_NONBLOCK`, where its value is known here (the standard library has
/// no constant for it); 0 where it is not, and the build keeps to its cap.
#[cfg(unix)]
const NONBLOCK: i32 = if cfg!(any(
    target_os = "macos",
    target_os = "ios",
    target_os = "freebsd",
    target_os = "netbsd",
    target_os = "openbsd",
    target_os = "dragonfly"
)) {
    0x4
} else if cfg!(all(
    any(target_os = "linux", target_os = "android"),
    not(any(
        target_arch = "mips",
        target_arch = "mips32r6",
        target_arch = "mips64",
        target_arch = "mips64r6",
        target_arch = "sparc",
        target_arch = "sparc64"
    ))
)) {
    0o4000
} else {
    0
};

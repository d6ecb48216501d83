//! The compiles of a build, run as child processes, several at once, with
//! cargo's jobserver when there is one.

use std::fs::File;
use std::process::Child;

use crate::compiler::Compiler;
use crate::flags;
use crate::jobserver::Jobserver;
use crate::script::{push_args, var};
use crate::units::Unit;

/// How many compiles run at once, from cargo's `-j` and the machine.
pub fn parallel_compiles() -> usize {
    let cores = match std::thread::available_parallelism() {
        Ok(n) => Some(n.get()),
        Err(_) => None,
    };
    flags::parallel_compiles(number(&var("NUM_JOBS")), cores)
}

/// The decimal number `text` is, if it is one.
fn number(text: &str) -> Option<usize> {
    if text.is_empty() {
        return None;
    }
    let mut value: usize = 0;
    for &digit in text.as_bytes() {
        if !digit.is_ascii_digit() {
            return None;
        }
        let digit = (digit - b'0') as usize;
        // Compared, not `checked_mul` and `?`: those would be compiled
        // into the script for this one use.
        if value > (usize::MAX - digit) / 10 {
            return None;
        }
        value = value * 10 + digit;
    }
    Some(value)
}

/// Runs the compiles of `units`, each with `extra` flags before its files,
/// at most `jobs` at once, and notes in each whether it succeeded. What a compile
/// prints goes to its log file, not to a pipe: a pipe that nobody reads while
/// the compiler runs fills up and stalls it.
///
/// With cargo's jobserver, each compile but one takes a token from it, so
/// that the build shares the machine with the other jobs of a larger build
/// as cargo shares it out; then whichever compile ends first frees its
/// place. Without one, each new compile waits for the oldest one still
/// running, which is all the scheduling the few units of a build need.
// Indices, as the children, their tokens and the units go together.
#[allow(clippy::needless_range_loop)]
pub fn run_all(cxx: &Compiler, jobs: usize, units: &mut [Unit], extra: &[String]) {
    let mut running = Running {
        server: Jobserver::from_makeflags(&var("CARGO_MAKEFLAGS")),
        children: Vec::new(),
        tokens: Vec::new(),
        own_free: true,
        live: 0,
    };
    let mut next = 0;
    while next < units.len() || running.live > 0 {
        // The token for one more compile: the script's own if no compile
        // holds it (or there is no jobserver, when the cap alone counts),
        // else one taken from the jobserver if it has one free.
        let mut token = ENDED;
        if next < units.len() && running.live < jobs {
            token = OWN;
            if !running.own_free {
                if let Some(server) = &running.server {
                    if let Some(byte) = server.try_take() {
                        token = byte as usize;
                    } else {
                        token = ENDED;
                    }
                }
            }
        }
        if token != ENDED {
            // Held from now on by the compile about to start: given back
            // with the others should the start fail or panic.
            running.tokens.push(token);
            if token == OWN {
                running.own_free = false;
            }
            running.live += 1;
            let unit = &units[next];
            let mut cmd = cxx.command(unit.opt);
            push_args(&mut cmd, extra);
            push_args(
                &mut cmd,
                &flags::compile_args(cxx.style, &unit.file, &unit.object),
            );
            let log = File::create(&unit.log).unwrap();
            // `cl` writes its errors to standard output.
            cmd.stdout(log.try_clone().unwrap()).stderr(log);
            match cmd.spawn() {
                Ok(child) => running.children.push(child),
                Err(e) => {
                    // The compiles started end, and all give their
                    // tokens back, before the script does.
                    drop(running);
                    cxx.not_runnable(e)
                }
            }
            next += 1;
            continue;
        }
        // Nothing more can start now. Without a jobserver, each new compile
        // waits for the oldest one still running; with one, a token may come
        // meanwhile, and a compile that ends gives its token back at once,
        // so the build looks again now and then; only the last compile is
        // simply waited for.
        let wait = running.server.is_none() || (next == units.len() && running.live == 1);
        // Notes in their units the compiles found ended, or with `wait`
        // waits for the oldest one still running.
        let mut any = false;
        for at in 0..running.children.len() {
            if running.tokens[at] == ENDED {
                continue;
            }
            let ok = if wait {
                match running.children[at].wait() {
                    Ok(status) => status.success(),
                    Err(_) => false,
                }
            } else {
                match running.children[at].try_wait() {
                    Ok(None) => continue,
                    Ok(Some(status)) => status.success(),
                    Err(_) => false,
                }
            };
            units[at].ok = ok;
            running.ended(at);
            any = true;
            if wait {
                break;
            }
        }
        if !any {
            std::thread::sleep(POLL);
        }
    }
}

/// How often a build waiting for a token or for a compile to end looks
/// again: often enough that a free core stays idle for a hundredth of a
/// compile at most, seldom enough to cost nothing. (A constant: made when
/// the script is compiled, with no code of its own in the script.)
const POLL: std::time::Duration = std::time::Duration::from_millis(10);

// The tokens are kept as `usize`s, whose vector the script compiles anyway,
// rather than in one more generic type: a byte taken from the jobserver
// (below 256), or one of these two.

/// The script's own token.
const OWN: usize = usize::MAX;
/// Held by no compile: it has ended (and, before a start, no token).
const ENDED: usize = usize::MAX - 1;

/// Every compile started, in order, as the units are: the child and its
/// token at the unit's index (the token pushed just before the child).
/// Dropped with compiles still running (after a failed start or a panic),
/// it waits for them and gives their tokens back, so that a failed build
/// takes none from the rest.
struct Running {
    server: Option<Jobserver>,
    children: Vec<Child>,
    tokens: Vec<usize>,
    /// Whether no compile holds the script's own token.
    own_free: bool,
    /// How many have not ended.
    live: usize,
}

impl Running {
    /// Gives back the token of the compile at `at`, which has ended.
    fn ended(&mut self, at: usize) {
        let token = self.tokens[at];
        if token == OWN {
            self.own_free = true;
        } else if let Some(server) = &self.server {
            server.give(token as u8);
        }
        self.tokens[at] = ENDED;
        self.live -= 1;
    }
}

impl Drop for Running {
    /// Waits for the compiles still running and gives back their tokens,
    /// and that of a compile that was to start.
    fn drop(&mut self) {
        for at in 0..self.tokens.len() {
            if self.tokens[at] != ENDED {
                if at < self.children.len() {
                    let _ = self.children[at].wait();
                }
                self.ended(at);
            }
        }
    }
}

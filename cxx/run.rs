//! The compiles of a build, run as child processes, several at once.

use std::fs::File;
use std::process::Child;

use crate::compiler::Compiler;
use crate::flags;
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
    let mut value: usize = 0;
    for &digit in text.as_bytes() {
        if !digit.is_ascii_digit() {
            return None;
        }
        value = value
            .checked_mul(10)?
            .checked_add(usize::from(digit - b'0'))?;
    }
    if text.is_empty() {
        None
    } else {
        Some(value)
    }
}

/// Runs the compiles of `units`, each with `extra` flags before its files,
/// at most `jobs` at once, and notes in each whether it succeeded. What a compile
/// prints goes to its log file, not to a pipe: a pipe that nobody reads while
/// the compiler runs fills up and stalls it. Each new compile waits for the
/// oldest one still running, which is all the scheduling the few units of a
/// build need.
pub fn run_all(cxx: &Compiler, jobs: usize, units: &mut [Unit], extra: &[String]) {
    let mut started: Vec<Child> = Vec::new();
    let mut finished = 0;
    for i in 0..units.len() {
        if started.len() - finished >= jobs {
            units[finished].ok = succeeds(&mut started[finished]);
            finished += 1;
        }
        let unit = &units[i];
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
            Ok(child) => started.push(child),
            Err(e) => cxx.not_runnable(e),
        }
    }
    while finished < started.len() {
        units[finished].ok = succeeds(&mut started[finished]);
        finished += 1;
    }
}

fn succeeds(child: &mut Child) -> bool {
    match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

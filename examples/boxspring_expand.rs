//! Runs `boxspring-expand`, the command-line tool built from the same C++
//! sources as the macro, on a Rust file: it prints the file with every
//! `#[boxspring]` function expanded.
//!
//!     cargo run --features expand-tool --example boxspring-expand -- examples/fib.rs
//!
//! Every option of the tool passes through (`--fmt`, `--parse`, `--roundtrip`,
//! `--edition 2018`, ...).
use std::process::{exit, Command};

fn main() {
    let tool = env!("BOXSPRING_EXPAND_TOOL");
    let status = Command::new(tool)
        .args(std::env::args_os().skip(1))
        .status()
        .unwrap_or_else(|e| {
            eprintln!("error: could not run {tool}: {e}");
            exit(2)
        });
    exit(status.code().unwrap_or(2));
}

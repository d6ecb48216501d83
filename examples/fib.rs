//! Recursion in an `async fn`: `fib` awaits itself twice per call.
//!
//!     cargo run --example fib
use boxspring::boxspring;

#[path = "support/block_on.rs"]
mod block_on;
use block_on::block_on;

#[boxspring]
async fn fib(n: u32) -> u64 {
    if n < 2 {
        n as u64
    } else {
        fib(n - 1).await + fib(n - 2).await
    }
}

fn main() {
    for n in [0, 1, 10, 20] {
        println!("fib({n}) = {}", block_on(fib(n)));
    }
}

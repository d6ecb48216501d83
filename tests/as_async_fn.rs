//! Functions that compile and run as plain `async fn`s must compile and run
//! the same with `#[boxspring]`: callbacks that take borrows of locals,
//! lifetimes in constants, coercions at the tail, and parameters that live
//! as long as the future.

// The signature's `Output = &[u8]` elides where the rewritten parameters
// name their lifetimes, which the compiler's lint on mixed lifetime
// syntax notes; it is not what these tests look at.
#![allow(unknown_lints, mismatched_lifetime_syntaxes)]

use boxspring::boxspring;

#[path = "../examples/support/block_on.rs"]
mod block_on;
use block_on::block_on;

struct Node {
    value: u32,
    children: Vec<Node>,
}

fn sample() -> Node {
    let leaf = |value| Node {
        value,
        children: vec![],
    };
    Node {
        value: 1,
        children: vec![leaf(2), leaf(3)],
    }
}

// Each callback is called on a borrow of a local: the reference in its
// argument must stay higher-ranked, as the compiler makes it in an
// `async fn`.
#[boxspring]
async fn walk<T: Clone + Send + Sync>(
    t: &T,
    keep: impl Fn(&T) -> bool + Send + Sync,
    n: u32,
) -> bool {
    let local = t.clone();
    keep(&local) && (n == 0 || walk(t, keep, n - 1).await)
}

#[boxspring]
async fn visit_all(node: &Node, visit: &mut (dyn FnMut(&Node) + Send)) {
    visit(node);
    for child in &node.children {
        visit_all(child, visit).await;
    }
}

#[boxspring]
async fn visit_impl(node: &Node, mut visit: impl FnMut(&Node) + Send) -> u32 {
    let copy = Node {
        value: node.value * 10,
        children: vec![],
    };
    visit(&copy);
    copy.value
}

#[boxspring(?Send)]
async fn apply_all<T: ToString>(
    cb: Box<dyn Fn(&u8) -> u8>,
    f: fn(&T) -> usize,
    pick: for<'r> fn(&'r str, &str) -> &'r str,
    t: T,
) -> (u8, usize, String) {
    let byte = 7u8;
    let text = t.to_string();
    let other = String::from("other");
    (cb(&byte), f(&t), pick(&text, &other).to_owned())
}

#[boxspring]
async fn with_const_lifetime(buf: [u8; std::mem::size_of::<&u8>()]) -> usize {
    buf.len()
}

#[test]
fn callbacks_take_borrows_of_locals() {
    assert!(block_on(walk(&5u32, |v| *v == 5, 3)));
    assert!(!block_on(walk(&5u32, |v| *v == 4, 3)));

    let mut seen = Vec::new();
    block_on(visit_all(&sample(), &mut |n: &Node| seen.push(n.value)));
    assert_eq!(seen, [1, 2, 3]);

    let mut seen = Vec::new();
    assert_eq!(block_on(visit_impl(&sample(), |n| seen.push(n.value))), 10);
    assert_eq!(seen, [10]);

    let (byte, len, picked) = block_on(apply_all(
        Box::new(|b| b + 1),
        |t: &u32| t.to_string().len(),
        |a, _| a,
        1234u32,
    ));
    assert_eq!((byte, len, picked.as_str()), (8, 4, "1234"));
}

#[test]
fn a_constant_may_hold_a_reference_type() {
    let size = std::mem::size_of::<&u8>();
    assert_eq!(block_on(with_const_lifetime([0; 8])), size);
}

// The tail takes the written return type as its expected type, so it
// coerces as an `async fn`'s tail does: deref, unsizing, and the `?` of a
// body whose error type is a trait object.
struct Buffer {
    data: Vec<u8>,
}

impl Buffer {
    #[boxspring]
    async fn flush(&mut self) -> &[u8] {
        &self.data
    }
}

#[boxspring]
async fn deref_tail(s: Option<&String>) -> Option<&str> {
    Some(s?)
}

#[boxspring]
async fn unsized_tail() -> Box<dyn std::any::Any + Send> {
    Box::new(1u8)
}

trait Shape: Send {
    fn sides(&self) -> u32;
}

struct Square;

impl Shape for Square {
    fn sides(&self) -> u32 {
        4
    }
}

#[boxspring]
async fn boxed_in_result(n: u32) -> Result<Box<dyn Shape>, String> {
    if n == 0 {
        return Err("none".to_owned());
    }
    Ok(Box::new(Square))
}

#[boxspring]
async fn question_mark(text: &str) -> Result<Box<dyn std::error::Error + Send + Sync>, String> {
    let n: u32 = text.parse().map_err(|_| format!("not a number: {text}"))?;
    Ok(Box::new(std::fmt::Error).into_error_if(n))
}

trait IntoErrorIf {
    fn into_error_if(self, n: u32) -> Box<dyn std::error::Error + Send + Sync>;
}

impl IntoErrorIf for Box<std::fmt::Error> {
    fn into_error_if(self, n: u32) -> Box<dyn std::error::Error + Send + Sync> {
        if n == 0 {
            self
        } else {
            format!("{n}").into()
        }
    }
}

#[boxspring]
async fn dyn_error(fail: bool) -> Result<u8, Box<dyn std::error::Error>> {
    if fail {
        Err(std::fmt::Error)?;
    }
    Ok(Box::new(3u8).as_ref() + 1)
}

#[test]
fn the_tail_coerces_to_the_return_type() {
    let mut buffer = Buffer { data: vec![1, 2] };
    assert_eq!(block_on(buffer.flush()), [1, 2]);

    let text = String::from("text");
    assert_eq!(block_on(deref_tail(Some(&text))), Some("text"));
    assert_eq!(block_on(deref_tail(None)), None);

    let any = block_on(unsized_tail());
    assert_eq!(any.downcast_ref::<u8>(), Some(&1));

    assert_eq!(block_on(boxed_in_result(1)).map(|s| s.sides()), Ok(4));
    assert_eq!(block_on(boxed_in_result(0)).err().as_deref(), Some("none"));

    assert_eq!(block_on(question_mark("7")).unwrap().to_string(), "7");
    assert_eq!(block_on(question_mark("x")).unwrap_err(), "not a number: x");

    assert_eq!(block_on(dyn_error(false)).unwrap(), 4);
    assert!(block_on(dyn_error(true)).is_err());
}

// A permit that logs when it is dropped; the work logs when it runs.
struct Permit<'a> {
    log: &'a std::sync::Mutex<Vec<&'static str>>,
}

impl Drop for Permit<'_> {
    fn drop(&mut self) {
        self.log.lock().unwrap().push("released");
    }
}

type Log = std::sync::Mutex<Vec<&'static str>>;

fn logged(log: &Log) -> Vec<&'static str> {
    log.lock().unwrap().clone()
}

/// Yields once, so the work spans two polls.
async fn yield_now() {
    let mut yielded = false;
    std::future::poll_fn(|cx| {
        if yielded {
            std::task::Poll::Ready(())
        } else {
            yielded = true;
            cx.waker().wake_by_ref();
            std::task::Poll::Pending
        }
    })
    .await
}

// The body never names `_permit`: in an `async fn` the permit still lives
// until the future completes or is dropped, and so it must here.
#[boxspring]
async fn work(_permit: Permit<'_>, log: &Log, n: u32) -> u32 {
    yield_now().await;
    log.lock().unwrap().push("worked");
    n + 1
}

struct Worker;

impl Worker {
    #[boxspring]
    async fn run(self, _permit: Permit<'_>, log: &Log) {
        yield_now().await;
        log.lock().unwrap().push("worked");
        drop(self);
    }
}

trait Job {
    #[boxspring(?Send)]
    async fn run(&self, _permit: Permit<'_>, log: &Log) {
        yield_now().await;
        log.lock().unwrap().push("worked");
    }
}

impl Job for Worker {}

// Written by a macro: the names it gives the parameters are its own, and
// the held copies must resolve to them.
macro_rules! worker_fn {
    ($name:ident, $permit:ident, $log:ident) => {
        #[boxspring]
        async fn $name($permit: Permit<'_>, $log: &Log) {
            yield_now().await;
            $log.lock().unwrap().push("worked");
        }
    };
}
worker_fn!(macro_work, held, log);

macro_rules! hidden_names {
    ($name:ident) => {
        #[boxspring]
        async fn $name(_guard: Permit<'_>, log: &Log) {
            yield_now().await;
            log.lock().unwrap().push("worked");
        }
    };
}
hidden_names!(hygienic_work);

#[test]
fn parameters_drop_with_the_future() {
    let log = Log::default();
    let future = work(Permit { log: &log }, &log, 1);
    assert!(logged(&log).is_empty(), "dropped before the first poll");
    assert_eq!(block_on(future), 2);
    assert_eq!(logged(&log), ["worked", "released"]);

    let log = Log::default();
    drop(work(Permit { log: &log }, &log, 1));
    assert_eq!(logged(&log), ["released"]);

    let runs: [&dyn Fn(&Log) -> std::pin::Pin<Box<dyn std::future::Future<Output = ()> + '_>>; 4] = [
        &|log| Worker.run(Permit { log }, log),
        &|log| Job::run(&Worker, Permit { log }, log),
        &|log| macro_work(Permit { log }, log),
        &|log| hygienic_work(Permit { log }, log),
    ];
    for run in runs {
        let log = Log::default();
        let future = run(&log);
        assert!(logged(&log).is_empty(), "dropped before the first poll");
        block_on(future);
        assert_eq!(logged(&log), ["worked", "released"]);

        let log = Log::default();
        drop(run(&log));
        assert_eq!(logged(&log), ["released"]);
    }
}

mod common;

// A macro of the 2015 edition writes the body: there `async`, `await`,
// `dyn` and `try` are names, as the compiler read them, and the attribute,
// which cannot see a token's edition, must read them so too.
#[test]
fn a_body_from_an_older_edition_may_use_its_names() {
    let main_rs = r#"use boxspring::boxspring;

old::with_body!(#[boxspring] async fn from_2015);

fn main() {
    let mut cx = std::task::Context::from_waker(std::task::Waker::noop());
    println!("{:?}", from_2015(2).as_mut().poll(&mut cx));
}
"#;
    let dir = common::generated_crate("old_edition", main_rs);
    let manifest = std::fs::read_to_string(dir.join("Cargo.toml")).unwrap();
    let manifest = manifest.replace(
        "[dependencies]\n",
        "[dependencies]\nold = { path = \"old\" }\n",
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).unwrap();
    std::fs::create_dir_all(dir.join("old/src")).unwrap();
    std::fs::write(
        dir.join("old/Cargo.toml"),
        "[package]\nname = \"old\"\nversion = \"0.0.0\"\nedition = \"2015\"\npublish = false\n",
    )
    .unwrap();
    std::fs::write(
        dir.join("old/src/lib.rs"),
        r#"#[macro_export]
macro_rules! with_body {
    ($($head:tt)*) => {
        $($head)*(n: u32) -> u32 {
            let async = n;
            let mut dyn = async + 1;
            dyn += 1;
            let await = |x: u32| x * 10;
            let try = await(dyn);
            try
        }
    };
}
"#,
    )
    .unwrap();
    let build = common::build_crate(&dir, &[]);
    assert!(build.success, "{:#?}\n{}", build.diagnostics, build.stderr);
    let run = std::process::Command::new(build.executable.unwrap())
        .output()
        .unwrap();
    assert_eq!(String::from_utf8_lossy(&run.stdout), "Ready(40)\n");
}

// Helpers of the kind stream and IO code is made of, each compiled twice:
// as the plain `async fn` it is written as, and under `#[boxspring(?Send)]`.
macro_rules! plain_and_boxed {
    ($({ $($f:tt)* })*) => {
        mod plain {
            $($($f)*)*
        }
        mod boxed {
            use super::*;
            $(#[boxspring(?Send)] $($f)*)*
        }
    };
}

plain_and_boxed! {
    {
        pub async fn read_until(
            input: &mut std::io::Cursor<Vec<u8>>,
            mut stop: impl FnMut(&u8) -> bool,
            buf: &mut Vec<u8>,
        ) -> std::io::Result<usize> {
            use std::io::Read;
            let mut byte = [0u8];
            let mut n = 0;
            while input.read(&mut byte)? == 1 && !stop(&byte[0]) {
                buf.push(byte[0]);
                n += 1;
            }
            Ok(n)
        }
    }
    {
        pub async fn for_each_line(text: &str, f: &mut dyn FnMut(&str)) -> usize {
            let mut n = 0;
            for line in text.lines() {
                let trimmed = line.trim().to_owned();
                f(&trimmed);
                n += 1;
            }
            n
        }
    }
    {
        pub async fn try_fold<T, A>(
            items: Vec<T>,
            init: A,
            mut f: impl FnMut(A, &T) -> Result<A, String>,
        ) -> Result<A, String> {
            let mut acc = init;
            for item in &items {
                acc = f(acc, item)?;
            }
            Ok(acc)
        }
    }
    {
        pub async fn first_word(s: &str) -> &str {
            s.split(' ').next().unwrap_or("")
        }
    }
    {
        pub async fn parse_all(items: &[String]) -> Result<Vec<u32>, Box<dyn std::error::Error>> {
            let mut out = Vec::new();
            for item in items {
                out.push(item.parse()?);
            }
            Ok(out)
        }
    }
    {
        pub async fn with_lock(m: &std::sync::Mutex<u32>, f: impl FnOnce(&mut u32)) {
            let mut guard = m.lock().unwrap();
            f(&mut guard);
        }
    }
    {
        pub async fn map_name<'a>(o: Option<&'a String>, f: fn(&str) -> &str) -> Option<&'a str> {
            Some(f(o?))
        }
    }
    {
        pub async fn total(chunks: &[&[u8]], scratch: [u8; std::mem::size_of::<&[u8]>()]) -> usize {
            chunks.iter().map(|c| c.len()).sum::<usize>() + scratch.len()
        }
    }
}

#[test]
fn plain_async_fns_compile_boxed() {
    fn same<T: PartialEq + std::fmt::Debug>(plain: T, boxed: T) {
        assert_eq!(plain, boxed);
    }
    let read = |stop: u8| {
        let mut input = std::io::Cursor::new(b"abc;de".to_vec());
        let mut buf = Vec::new();
        let n = block_on(boxed::read_until(&mut input, |b| *b == stop, &mut buf)).unwrap();
        let mut input = std::io::Cursor::new(b"abc;de".to_vec());
        let mut plain_buf = Vec::new();
        let m = block_on(plain::read_until(
            &mut input,
            |b| *b == stop,
            &mut plain_buf,
        ))
        .unwrap();
        same((m, plain_buf), (n, buf));
    };
    read(b';');

    let (mut seen, mut plain_seen) = (Vec::new(), Vec::new());
    let n = block_on(boxed::for_each_line(" a \nb", &mut |l| {
        seen.push(l.to_owned())
    }));
    let m = block_on(plain::for_each_line(" a \nb", &mut |l| {
        plain_seen.push(l.to_owned())
    }));
    same((m, plain_seen), (n, seen));

    let add = |a: u32, t: &u32| {
        if *t == 0 {
            Err("zero".to_owned())
        } else {
            Ok(a + t)
        }
    };
    same(
        block_on(plain::try_fold(vec![1, 2], 0, add)),
        block_on(boxed::try_fold(vec![1, 2], 0, add)),
    );
    same(
        block_on(plain::try_fold(vec![0], 0, add)),
        block_on(boxed::try_fold(vec![0], 0, add)),
    );
    same(
        block_on(plain::first_word("ab cd")),
        block_on(boxed::first_word("ab cd")),
    );
    let items = ["1".to_owned(), "x".to_owned()];
    same(
        block_on(plain::parse_all(&items[..1])).unwrap(),
        block_on(boxed::parse_all(&items[..1])).unwrap(),
    );
    assert!(block_on(boxed::parse_all(&items)).is_err());
    let m = std::sync::Mutex::new(1);
    block_on(boxed::with_lock(&m, |v| *v += 1));
    block_on(plain::with_lock(&m, |v| *v += 1));
    assert_eq!(*m.lock().unwrap(), 3);
    let name = "x y".to_owned();
    let word: fn(&str) -> &str = |s| s.split(' ').next().unwrap();
    same(
        block_on(plain::map_name(Some(&name), word)),
        block_on(boxed::map_name(Some(&name), word)),
    );
    let chunks: [&[u8]; 2] = [b"ab", b"c"];
    let scratch = [0; std::mem::size_of::<&[u8]>()];
    same(
        block_on(plain::total(&chunks, scratch)),
        block_on(boxed::total(&chunks, scratch)),
    );
}

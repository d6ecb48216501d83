//! Recursive async functions written with `#[boxspring]`, compiled by the
//! real compiler and run.

use std::cell::Cell;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;

use boxspring::boxspring;

#[path = "../examples/support/block_on.rs"]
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

#[test]
fn fib_recurses() {
    assert_eq!(block_on(fib(20)), 6765);
}

struct Tree {
    value: u32,
    children: Vec<Tree>,
}

impl Tree {
    fn sample() -> Tree {
        let leaf = |value| Tree {
            value,
            children: vec![],
        };
        Tree {
            value: 1,
            children: vec![
                leaf(2),
                Tree {
                    value: 3,
                    children: vec![leaf(4)],
                },
            ],
        }
    }

    #[boxspring]
    async fn sum(&self) -> u32 {
        let mut total = self.value;
        for child in &self.children {
            total += child.sum().await;
        }
        total
    }

    #[boxspring]
    async fn scale(&mut self, factor: &u32) {
        self.value *= *factor;
        for child in &mut self.children {
            child.scale(factor).await;
        }
    }
}

#[test]
fn walks_a_tree_through_shared_and_unique_references() {
    let mut tree = Tree::sample();
    assert_eq!(block_on(tree.sum()), 10);
    block_on(tree.scale(&3));
    assert_eq!(block_on(tree.sum()), 30);
}

#[boxspring]
async fn total<T: Copy + Into<u64> + Send + Sync>(items: &[T]) -> u64 {
    match items {
        [] => 0,
        [first, rest @ ..] => (*first).into() + total(rest).await,
    }
}

#[test]
fn generic_recursion() {
    assert_eq!(block_on(total(&[1u8, 2, 3])), 6);
    assert_eq!(block_on(total(&[10u32, 20])), 30);
}

// The elided reference inside `Option<&str>` gets a name of its own.
#[boxspring]
async fn longest(words: &[&str], best: Option<&str>) -> Option<String> {
    match words.split_first() {
        None => best.map(str::to_string),
        Some((word, rest)) => {
            let best = match best {
                Some(b) if b.len() >= word.len() => Some(b),
                _ => Some(*word),
            };
            longest(rest, best).await
        }
    }
}

#[test]
fn nested_elided_reference_passed_on() {
    assert_eq!(
        block_on(longest(&["a", "abc", "ab"], None)).as_deref(),
        Some("abc")
    );
}

// An `Rc` lives across an `.await`: only possible without the `Send` bound.
#[boxspring(?Send)]
async fn count_down(counter: Rc<Cell<u32>>) {
    if counter.get() > 0 {
        counter.set(counter.get() - 1);
        let again = Rc::clone(&counter);
        count_down(again).await;
        assert!(Rc::strong_count(&counter) >= 1);
    }
}

#[test]
fn not_send_holds_an_rc_across_await() {
    let counter = Rc::new(Cell::new(5));
    block_on(count_down(Rc::clone(&counter)));
    assert_eq!(counter.get(), 0);
}

#[boxspring(Sync)]
async fn sync_depth(n: u8) -> u8 {
    if n == 0 {
        0
    } else {
        sync_depth(n - 1).await + 1
    }
}

#[boxspring(?Send, Sync)]
async fn only_sync(n: u8) -> u8 {
    n
}

fn assert_send_sync<T: Send + Sync>(_: &T) {}
fn assert_sync<T: Sync>(_: &T) {}

#[test]
fn sync_bound_is_proven_at_compile_time() {
    let future = sync_depth(3);
    assert_send_sync(&future);
    assert_eq!(block_on(future), 3);
    let future = only_sync(7);
    assert_sync(&future);
    assert_eq!(block_on(future), 7);
}

// `&'_ T` is elision spelled out, and `'r` belongs to the fn pointer's own
// binder: both must compile.
#[boxspring]
async fn anonymous(x: &'_ u32, y: &'_ mut u32, depth: u8) {
    if depth > 0 {
        *y += *x;
        anonymous(x, y, depth - 1).await;
    }
}

#[boxspring]
async fn apply(
    f: for<'r> fn(&'r u32) -> u32,
    g: Box<dyn for<'r> Fn(&'r u32) -> u32 + Send + Sync>,
    v: &u32,
) -> u32 {
    f(v) + g(v)
}

fn double(v: &u32) -> u32 {
    v * 2
}

#[test]
fn anonymous_and_binder_lifetimes_compile() {
    let mut y = 0;
    block_on(anonymous(&2, &mut y, 3));
    assert_eq!(y, 6);
    assert_eq!(block_on(apply(double, Box::new(|v| v + 1), &10)), 31);
}

// A `$t:ty` fragment reaches the attribute inside an invisible group.
macro_rules! summing_fn {
    ($name:ident, $t:ty) => {
        #[boxspring]
        async fn $name(values: $t, n: usize) -> usize {
            if n == 0 {
                0
            } else {
                *values + $name(values, n - 1).await
            }
        }
    };
}
summing_fn!(sum_ref, &usize);

#[test]
fn macro_fragment_types_work() {
    assert_eq!(block_on(sum_ref(&4, 3)), 12);
}

#[boxspring]
async fn with_inner_attribute() -> u32 {
    #![allow(unused_variables)]
    let unused = 1;
    2
}

#[test]
fn inner_attributes_stay_on_the_function() {
    assert_eq!(block_on(with_inner_attribute()), 2);
}

trait Shape: Sync {
    #[boxspring]
    async fn area(&self, depth: u32) -> f64 {
        let _ = depth;
        0.0
    }
}

struct Square(f64);
struct Nothing;

impl Shape for Square {
    #[boxspring]
    async fn area(&self, depth: u32) -> f64 {
        if depth == 0 {
            self.0 * self.0
        } else {
            self.area(depth - 1).await
        }
    }
}

impl Shape for Nothing {}

#[test]
fn trait_methods() {
    assert_eq!(block_on(Square(3.0).area(4)), 9.0);
    assert_eq!(block_on(Nothing.area(4)), 0.0);
}

#[boxspring]
async fn depth(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        depth(n - 1).await + 1
    }
}

#[test]
fn futures_live_on_the_heap() {
    // Whatever the depth, the returned future is one boxed pointer.
    let future = depth(10_000);
    assert_eq!(
        std::mem::size_of_val(&future),
        std::mem::size_of::<Pin<Box<dyn Future<Output = u32> + Send>>>()
    );
    // Polling 10,000 nested futures recurses on the stack: give it room.
    let result = std::thread::Builder::new()
        .stack_size(256 << 20)
        .spawn(move || block_on(future))
        .unwrap()
        .join()
        .unwrap();
    assert_eq!(result, 10_000);
}

// Every accepted way to write the arguments compiles, with the bounds each
// one promises.
#[boxspring()]
async fn empty_list() -> u8 {
    1
}
#[boxspring(?Send,)]
async fn not_send_trailing_comma(rc: Rc<u8>) -> u8 {
    let held = Rc::clone(&rc);
    empty_list().await;
    *held
}
#[boxspring(? Send)]
async fn not_send_spaced(rc: Rc<u8>) -> u8 {
    let held = Rc::clone(&rc);
    empty_list().await;
    *held
}
#[boxspring(Sync)]
async fn sync_trailing_comma() -> u8 {
    2
}
static LOCK: std::sync::Mutex<u8> = std::sync::Mutex::new(5);

// `Sync` alone: a mutex guard held across `.await` may be shared between
// threads but not sent to another.
#[boxspring(Sync, ?Send)]
#[allow(clippy::await_holding_lock)]
async fn sync_then_not_send() -> u8 {
    let guard = LOCK.lock().unwrap();
    sync_trailing_comma().await + *guard
}

fn assert_send<T: Send>(_: &T) {}

#[test]
fn every_argument_form() {
    assert_send(&empty_list());
    assert_eq!(block_on(not_send_trailing_comma(Rc::new(3))), 3);
    assert_eq!(block_on(not_send_spaced(Rc::new(4))), 4);
    let future = sync_trailing_comma();
    assert_send_sync(&future);
    assert_eq!(block_on(future), 2);
    let future = sync_then_not_send();
    assert_sync(&future);
    assert_eq!(block_on(future), 7);
}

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

// A `$t:ty` fragment reaches the attribute inside an invisible group, and
// so does a `$step:expr` in the body, which must keep its precedence there:
// `*values * 1 + 1` would sum 15, not 24.
macro_rules! summing_fn {
    ($name:ident, $t:ty, $step:expr) => {
        #[boxspring]
        async fn $name(values: $t, n: usize) -> usize {
            if n == 0 {
                0
            } else {
                *values * $step + $name(values, n - 1).await
            }
        }
    };
}
summing_fn!(sum_ref, &usize, 1 + 1);

#[test]
fn macro_fragments_work() {
    assert_eq!(block_on(sum_ref(&4, 3)), 24);
}

// Bodies of every sort the attribute may read from their source text, or
// must read as tokens: a doc comment on a statement, a name beyond ASCII,
// raw strings and comments, and a macro's body whose fragment sits inside a
// macro call (its text holds `$v`, its tokens the value).
#[boxspring]
#[allow(unused_doc_comments)]
async fn read_as_written(n: u32) -> u32 {
    /// A doc comment on a statement.
    let größe = r#"a "b""#.len() as u32; /* a /* nested */ comment */
    // `'a'` and 'b' in a comment
    let ch = b'\'' as u32 + '\u{41}' as u32 - 39 - 65;
    if n == 0 {
        größe + ch
    } else {
        read_as_written(n - 1).await + 1
    }
}

macro_rules! fragment_in_a_call {
    ($name:ident, $v:expr) => {
        #[boxspring]
        async fn $name(n: u32) -> u32 {
            let parts = vec![$v, n];
            parts.iter().sum()
        }
    };
}
fragment_in_a_call!(with_fragment, 40 + 1);

#[test]
fn bodies_read_from_source_or_as_tokens() {
    assert_eq!(block_on(read_as_written(2)), 7);
    assert_eq!(block_on(with_fragment(1)), 42);
}

// A body that a declarative macro wrote, whose source text (the macro's
// definition) still parses but is not its tokens: `$lint`, `$value` and
// `$($word)*` stand in an attribute's and in macro calls' arguments where the
// tokens hold what they stand for, and the transcriber, not the text, gave
// the tokens their spacing, which `stringify!` shows. The expansion must
// compile the compiler's own tokens: the plain twin the macro writes beside
// it says what they are.
macro_rules! written_by_a_macro {
    ($lint:ident, $value:expr, $($word:tt)*) => {
        #[boxspring]
        async fn written(n: u32) -> (u32, &'static str) {
            #[deny($lint)]
            let parts = vec![$value, n];
            let said = stringify!($($word)*+x);
            if n == 0 {
                (parts.iter().sum(), said)
            } else {
                let (sum, _) = written(n - 1).await;
                (sum + parts.iter().sum::<u32>(), said)
            }
        }

        fn written_plain() -> &'static str {
            stringify!($($word)*+x)
        }
    };
}
written_by_a_macro!(unused_mut, 40 + 1, a - -1 :: <b>);

#[test]
fn a_body_a_macro_wrote_compiles_as_its_tokens() {
    let (sum, said) = block_on(written(2));
    assert_eq!(sum, 3 * 41 + 2 + 1);
    assert_eq!(said, written_plain());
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

// ---- What the future holds beyond references: every value must outlive it ----

/// A view into bytes that the caller owns; its lifetime is only in a path.
#[derive(Clone, Copy)]
struct Cursor<'s> {
    rest: &'s [u8],
}

impl<'s> Cursor<'s> {
    fn next(self) -> Option<(u8, Cursor<'s>)> {
        let (&first, rest) = self.rest.split_first()?;
        Some((first, Cursor { rest }))
    }
}

// An `impl Trait` argument, kept across the awaits.
#[boxspring]
async fn sum_from(xs: impl AsRef<[u32]> + Send, from: usize) -> u32 {
    match xs.as_ref().get(from) {
        None => 0,
        Some(&head) => head + sum_from(xs, from + 1).await,
    }
}

#[boxspring]
async fn lengths(words: Vec<impl AsRef<str> + Send>, from: usize) -> usize {
    match words.get(from).map(|w| w.as_ref().len()) {
        None => 0,
        Some(len) => len + lengths(words, from + 1).await,
    }
}

#[boxspring]
async fn checksum(c: Cursor<'_>, acc: u32) -> u32 {
    match c.next() {
        None => acc,
        Some((byte, rest)) => checksum(rest, acc * 31 + byte as u32).await,
    }
}

#[boxspring]
async fn checksum_named<'a>(c: Cursor<'a>, seed: &u32) -> u32 {
    match c.next() {
        None => *seed,
        Some((byte, rest)) => checksum_named(rest, &(*seed * 31 + byte as u32)).await,
    }
}

#[boxspring]
async fn repeat(shown: Box<dyn std::fmt::Display + Send + '_>, times: u8) -> String {
    if times == 0 {
        String::new()
    } else {
        let once = shown.to_string();
        once + &repeat(shown, times - 1).await
    }
}

#[test]
fn borrowed_values_outside_references() {
    let numbers = vec![1, 2, 3, 4];
    assert_eq!(block_on(sum_from(&numbers[..], 0)), 10);
    assert_eq!(block_on(sum_from(numbers.clone(), 1)), 9);
    let owned = String::from("four");
    assert_eq!(block_on(lengths(vec![owned.as_str(), "to"], 0)), 6);
    let bytes = [1u8, 2, 3];
    let expected = ((31 + 1) * 31 + 2) * 31 + 3;
    assert_eq!(block_on(checksum(Cursor { rest: &bytes }, 1)), expected);
    assert_eq!(
        block_on(checksum_named(Cursor { rest: &bytes }, &1)),
        expected
    );
    let word = String::from("ab");
    assert_eq!(block_on(repeat(Box::new(&word), 3)), "ababab");
}

/// Words of a text that the caller owns, read by methods of an impl with a
/// lifetime.
struct Words<'src> {
    separator: u8,
    text: &'src [u8],
}

impl<'src> Words<'src> {
    #[boxspring]
    async fn count(&self, rest: Cursor<'src>, in_word: bool) -> usize {
        match rest.next() {
            None => 0,
            Some((byte, rest)) => {
                let starts = byte != self.separator && !in_word;
                usize::from(starts) + self.count(rest, byte != self.separator).await
            }
        }
    }

    #[boxspring]
    async fn total(self) -> usize {
        let all = Cursor { rest: self.text };
        self.count(all, false).await
    }

    #[boxspring]
    async fn skip_words(mut self, n: usize) -> usize {
        if n == 0 {
            return self.text.len();
        }
        let at = self.text.iter().position(|&b| b == self.separator);
        self.text = at.map_or(&[][..], |at| &self.text[at + 1..]);
        self.skip_words(n - 1).await
    }

    #[boxspring]
    async fn total_boxed(self: Box<Self>) -> usize {
        Words::total(*self).await
    }
}

#[test]
fn methods_of_an_impl_with_a_lifetime() {
    let text = b"one two  three".to_vec();
    let words = || Words {
        separator: b' ',
        text: &text,
    };
    assert_eq!(
        block_on(words().count(Cursor { rest: &text[4..] }, false)),
        2
    );
    assert_eq!(block_on(words().total()), 3);
    assert_eq!(block_on(words().skip_words(1)), "two  three".len());
    assert_eq!(block_on(Box::new(words()).total_boxed()), 3);
}

/// A generic tree walked through every kind of receiver that holds `Self`.
struct Node<T> {
    value: T,
    children: Vec<Node<T>>,
}

impl<T: Copy + Into<u64> + Send + Sync + Unpin> Node<T> {
    fn sample(values: [T; 3]) -> Self {
        let leaf = |value| Node {
            value,
            children: vec![],
        };
        Node {
            value: values[0],
            children: vec![leaf(values[1]), leaf(values[2])],
        }
    }

    #[boxspring]
    async fn sum(self) -> u64 {
        let mut sum = self.value.into();
        for child in self.children {
            sum += child.sum().await;
        }
        sum
    }

    #[boxspring]
    async fn drain_into(mut self, out: &mut Vec<u64>) {
        out.push(self.value.into());
        while let Some(child) = self.children.pop() {
            child.drain_into(out).await;
        }
    }

    #[boxspring]
    async fn sum_boxed(self: Box<Self>) -> u64 {
        let mut sum = self.value.into();
        for child in self.children {
            sum += Box::new(child).sum_boxed().await;
        }
        sum
    }

    #[boxspring]
    async fn sum_shared(self: std::sync::Arc<Self>, depth: &u32) -> u64 {
        let mut sum = self.value.into();
        if *depth == 0 {
            return sum;
        }
        let this = std::sync::Arc::clone(&self);
        for child in &this.children {
            let child = std::sync::Arc::new(Node {
                value: child.value,
                children: vec![],
            });
            sum += child.sum_shared(&(*depth - 1)).await;
        }
        sum
    }

    // Written as a typed receiver on purpose: its `&` must get a name.
    #[boxspring]
    #[allow(clippy::needless_arbitrary_self_type)]
    async fn sum_ref(self: &Self) -> u64 {
        let mut sum = self.value.into();
        for child in &self.children {
            sum += child.sum_ref().await;
        }
        sum
    }

    #[boxspring]
    async fn double(self: Pin<&mut Self>, by: &u64) -> u64 {
        let this = self.get_mut();
        let mut sum = this.value.into() * *by;
        for child in &mut this.children {
            sum += Pin::new(child).double(by).await;
        }
        sum
    }
}

#[test]
fn receivers_that_hold_self_in_a_generic_impl() {
    assert_eq!(block_on(Node::sample([1u8, 2, 3]).sum()), 6);
    let mut out = Vec::new();
    block_on(Node::sample([1u32, 2, 3]).drain_into(&mut out));
    assert_eq!(out, [1, 3, 2]);
    assert_eq!(
        block_on(Box::new(Node::sample([4u16, 5, 6])).sum_boxed()),
        15
    );
    let shared = std::sync::Arc::new(Node::sample([7u8, 8, 9]));
    assert_eq!(block_on(shared.sum_shared(&1)), 24);
    let node = Node::sample([1u64, 1, 1]);
    assert_eq!(block_on(node.sum_ref()), 3);
    let mut node = node;
    assert_eq!(block_on(Pin::new(&mut node).double(&2)), 6);
}

/// A trait whose provided method takes `self`, used by a type with a
/// lifetime that overrides it and by one that keeps it.
trait Countdown: Sized + Send {
    fn step(self) -> Option<Self>;

    #[boxspring]
    async fn run(self, steps: &mut u32) {
        if let Some(next) = self.step() {
            *steps += 1;
            next.run(steps).await;
        }
    }
}

impl Countdown for u32 {
    fn step(self) -> Option<Self> {
        self.checked_sub(1)
    }
}

impl<'s> Countdown for Cursor<'s> {
    fn step(self) -> Option<Self> {
        self.next().map(|(_, rest)| rest)
    }

    #[boxspring]
    async fn run(self, steps: &mut u32) {
        if let Some(next) = self.step() {
            *steps += 2;
            next.run(steps).await;
        }
    }
}

#[test]
fn trait_methods_by_value() {
    let mut steps = 0;
    block_on(3u32.run(&mut steps));
    assert_eq!(steps, 3);
    let bytes = [0u8; 4];
    let mut steps = 0;
    block_on(Cursor { rest: &bytes }.run(&mut steps));
    assert_eq!(steps, 8);
}

//! Functions that compile and run as plain `async fn`s must compile and run
//! the same with `#[boxspring]`: callbacks that take borrows of locals,
//! lifetimes in constants, coercions at the tail, and parameters that live
//! as long as the future.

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

//! A small file of common syntax that must print back token for token.
#![allow(dead_code, unused_variables)]

use std::collections::HashMap;
use std::fmt::{self, Display};
use std::future::Future;
use std::pin::Pin;

/// A tree of values.
#[derive(Debug, Clone, PartialEq)]
pub enum Tree<T> {
    Leaf(T),
    Node { left: Box<Tree<T>>, right: Box<Tree<T>> },
    Empty,
}

pub struct Counter<'a, K: Eq + std::hash::Hash, const N: usize = 4> {
    counts: HashMap<&'a K, [u32; N]>,
    pub(crate) total: u64,
}

pub trait Visit {
    type Out;
    const LIMIT: usize = 8;
    fn visit(&mut self, depth: usize) -> Self::Out;
    fn boxed<'s>(&'s self) -> Pin<Box<dyn Future<Output = ()> + Send + 's>>;
}

impl<T: Display> Display for Tree<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Tree::Leaf(v) => write!(f, "{}", v),
            Tree::Node { left, right } => write!(f, "({} {})", left, right),
            Tree::Empty => Ok(()),
        }
    }
}

impl<T> Tree<T>
where
    T: Clone + Send + 'static,
{
    pub fn depth(&self) -> usize {
        match self {
            Tree::Node { left, right } => 1 + left.depth().max(right.depth()),
            _ => 0,
        }
    }

    pub async fn sum(&self, f: impl Fn(&T) -> u64) -> u64 {
        let mut total = 0u64;
        let mut stack: Vec<&Tree<T>> = vec![self];
        while let Some(node) = stack.pop() {
            if let Tree::Leaf(v) = node {
                total += f(v);
            } else if let Tree::Node { left, right } = node {
                stack.push(left);
                stack.push(right);
            }
        }
        total
    }
}

pub(crate) fn ranges(xs: &[i64]) -> (i64, Option<&i64>) {
    let a = xs.iter().copied().filter(|x| *x > 0 && x % 2 == 0).sum::<i64>();
    let b = xs.get(1..3).and_then(|s| s.first());
    for (i, x) in xs.iter().enumerate().rev() {
        if i >= 2 || *x <= -1 {
            break;
        }
    }
    let shifted = (a << 2) >> 1;
    let _r = 0..=10;
    let _c = 'x';
    let _s = r#"raw "text""#;
    let closure = move |n: i64| -> i64 { n * shifted };
    (closure(a), b)
}

mod nested {
    pub mod deeper {
        pub static NAME: &str = "deep";
        pub const fn id<T: Copy>(x: T) -> T {
            x
        }
    }
}

macro_rules! square {
    ($x:expr) => {
        $x * $x
    };
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn squares() {
        assert_eq!(square!(3), 9);
    }
}

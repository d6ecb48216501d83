//! Items that go through `#[boxspring]` and the real compiler, then run: each
//! checks that some kind of token survives the trip to the core and back with
//! its meaning (and, where it shows at run time, its span).

use std::ffi::CStr;
use std::future::Future;
use std::pin::pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

use boxspring::boxspring;

/// Drives a future to completion on this thread.
fn block_on<F: Future>(future: F) -> F::Output {
    struct Unpark(Thread);
    impl Wake for Unpark {
        fn wake(self: Arc<Self>) {
            self.0.unpark();
        }
    }
    let waker = Waker::from(Arc::new(Unpark(thread::current())));
    let mut cx = Context::from_waker(&waker);
    let mut future = pin!(future);
    loop {
        if let Poll::Ready(value) = future.as_mut().poll(&mut cx) {
            return value;
        }
        thread::park();
    }
}

#[derive(Debug, PartialEq)]
struct Literals {
    text: &'static str,
    raw_text: &'static str,
    bytes: &'static [u8; 3],
    raw_bytes: &'static [u8],
    quote: char,
    emoji: char,
    byte: u8,
    signed: i64,
    grouped: usize,
    octal: u128,
    float: f32,
    exponent: f64,
    c_text: &'static CStr,
    raw_c_text: &'static CStr,
}

/// Every literal kind, with escapes and suffixes.
#[boxspring]
async fn literals() -> Literals {
    Literals {
        text: "q\"u\u{e9}\n\t\\ // /* */",
        raw_text: r##"raw "# "quoted""##,
        bytes: b"b\x00\n",
        raw_bytes: br"raw\bytes",
        quote: '\'',
        emoji: '\u{1F600}',
        byte: b'x',
        signed: -0x7fi64,
        grouped: 1_000usize,
        octal: 0o17u128,
        float: 2.5e1f32,
        exponent: 1e-3,
        c_text: c"c\x41\u{e9}",
        raw_c_text: cr"raw\c",
    }
}

#[test]
fn literals_keep_their_values_and_types() {
    let expected = Literals {
        text: "q\"u\u{e9}\n\t\\ // /* */",
        raw_text: "raw \"# \"quoted\"",
        bytes: &[b'b', 0, b'\n'],
        raw_bytes: b"raw\\bytes",
        quote: '\'',
        emoji: '\u{1F600}',
        byte: 120,
        signed: -127,
        grouped: 1000,
        octal: 15,
        float: 25.0,
        exponent: 0.001,
        c_text: c"cA\u{e9}",
        raw_c_text: c"raw\\c",
    };
    assert_eq!(block_on(literals()), expected);
}

struct Keywords {
    r#type: u32,
    r#match: u32,
}

/// Raw identifiers as the function's name, a parameter, locals and fields;
/// lifetimes as parameters and as a loop label. (The `'b: 'boxspring` the
/// attribute adds keeps the written `'b`'s span, so clippy counts it as a
/// second place that bounds `'b`.)
#[boxspring]
#[allow(clippy::multiple_bound_locations)]
async fn r#loop<'a, 'b: 'a>(r#in: &'a Keywords, r#ref: &'b u32) -> u32 {
    let mut r#fn = r#in.r#type;
    'outer: for i in 0.. {
        let mut j = 0;
        while j < 3 {
            if i == *r#ref {
                break 'outer;
            }
            if j == 1 {
                continue 'outer;
            }
            r#fn += r#in.r#match;
            j += 1;
        }
    }
    r#fn
}

#[test]
fn raw_identifiers_and_lifetimes() {
    let keywords = Keywords {
        r#type: 3,
        r#match: 4,
    };
    assert_eq!(block_on(r#loop(&keywords, &2)), 3 + 2 * 4);
}

/// Punctuation of two and three characters, where losing the joint spacing
/// would break the parse or change the meaning.
#[boxspring]
async fn operators(mut x: u64) -> (u64, bool, Vec<u8>, Option<u64>) {
    x <<= 4;
    x >>= 1;
    x |= 1;
    x ^= 2;
    x &= !4;
    x %= 1000;
    x *= 3;
    x /= 2;
    x -= 1;
    let y = x / 7;
    let same = x == 27 && y != 0 || y <= 1 && x >= 60;
    let list: Vec<u8> = (1..=3)
        .chain(7..9)
        .map(|v| -> u8 { v * 2 })
        .collect::<Vec<_>>();
    let checked = (|| -> Option<u64> { Some(x.checked_sub(1)? * 2) })();
    let picked = match checked {
        Some(0..=9) => None,
        Some(v) if v > 20 => Some(v),
        _ => Some(0),
    };
    (x, same, list, picked)
}

#[test]
fn multi_character_punctuation() {
    // 5 <<4 = 80, >>1 = 40, |1 = 41, ^2 = 43, &!4 = 43, %1000, *3 = 129, /2 = 64, -1 = 63
    assert_eq!(
        block_on(operators(5)),
        (63, false, vec![2, 4, 6, 14, 16], Some(124))
    );
}

/// Fragments pass as invisible groups: `x * $e` must keep `$e` whole.
macro_rules! scaled {
    ($name:ident, $num:ty, $list:ty, $e:expr) => {
        #[boxspring]
        async fn $name(x: $num, list: $list) -> $num {
            x * $e + list.iter().flatten().count() as $num
        }
    };
}
scaled!(times_sum, u32, Vec<Option<Vec<u8>>>, 2 + 3);

#[test]
fn macro_fragments_keep_their_grouping() {
    assert_eq!(
        block_on(times_sum(4, vec![Some(vec![1]), None, Some(vec![])])),
        4 * 5 + 2
    );
}

/// Doc comments, like this one, reach the core as `#[doc = "..."]`.
#[boxspring]
#[inline]
async fn spans() -> (u32, u32, u32) {
    let first = line!();
    let second = line!();
    let column = column!();
    (first, second, column)
}

#[test]
fn body_tokens_keep_their_spans() {
    let (first, second, column) = block_on(spans());
    assert_eq!(second, first + 1);
    assert_eq!(column, 18);
}

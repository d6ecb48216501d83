//! Functions that a `macro_rules!` writes from its fragments. The compiler
//! hands most fragments (`$e:expr`, `$t:ty`, ...) to an attribute inside an
//! invisible group, which the attribute must read through and give back
//! whole, wherever the fragment stands: alone or joined by other tokens, in
//! a body with inner attributes (whose statements are printed one by one)
//! or without.
//!
//! Each table below is written twice by the same macro, once as plain
//! `async fn`s and once under `#[boxspring]`, in bodies with and without an
//! inner attribute; every function must build and give what its plain twin
//! gives.

#![allow(clippy::all)]

use boxspring::boxspring;

#[path = "../examples/support/block_on.rs"]
mod block_on;
use block_on::block_on;

/// One function: `$attrs` on it, `$inner` before its statements, so that
/// a fragment as the first statement is the case that must keep its group.
macro_rules! f {
    ([$($attr:tt)*] [$($inner:tt)*] $name:ident($x:ident) { $($body:tt)* }) => {
        $($attr)*
        #[allow(unused_variables, unused_must_use, path_statements, unreachable_code)]
        #[allow(unused_labels, irrefutable_let_patterns, redundant_semicolons, clippy::all)]
        pub async fn $name($x: u8) -> u8 {
            $($inner)*
            $($body)*
        }
    };
}

/// Expressions (`$e` one token, `$r` one typed literal, `$f` a path of one
/// token, `$g` a path of several, `$m` several tokens), statements, patterns, types, paths,
/// blocks, items, literals, meta items, visibilities and lifetimes, each
/// where a body can hold it.
macro_rules! body_fragments {
    (
        $attrs:tt $inner:tt;
        $e:expr, $r:expr, $f:expr, $g:expr, $m:expr,
        $s:stmt, $s_use:expr,
        $p:pat, $pair:pat, $pair_use:expr,
        $t:ty, $opt:ty, $path:path, $b:block, $item:item, $item_use:expr,
        $lit:literal, $neg:literal, $meta:meta, $vis:vis, $label:lifetime
    ) => {
        pub mod fns {
            use super::*;

            f!($attrs $inner expr_stmt(x) { $e; x });
            f!($attrs $inner expr_stmt_later(x) { let _y = 0; $e; x });
            f!($attrs $inner expr_tail(x) { let _ = x; $e });
            f!($attrs $inner expr_only(x) { $e });
            f!($attrs $inner expr_call(x) { $f(x) });
            f!($attrs $inner expr_call_stmt(x) { $f(x); x });
            f!($attrs $inner expr_path_call(x) { $g(x) });
            f!($attrs $inner expr_binary(x) { $e + x });
            f!($attrs $inner expr_binary_stmt(x) { $e + x; x });
            f!($attrs $inner expr_receiver(x) { $r.wrapping_add(x) });
            f!($attrs $inner expr_argument(x) { u8::max($e, x) });
            f!($attrs $inner expr_several(x) { $m * x });
            f!($attrs $inner expr_several_stmt(x) { $m * x; x });
            f!($attrs $inner expr_let(x) { let y = $e; y + x });
            f!($attrs $inner expr_several_let(x) { let y = $m; y * x });
            f!($attrs $inner expr_several_unary(x) { let v: i8 = -$m; (v + 10) as u8 + x });
            f!($attrs $inner expr_in_macro(x) { assert!($e > 0); x });
            f!($attrs $inner expr_if(x) { if $e > 0 { x } else { 0 } });
            f!($attrs $inner expr_match(x) { match $e { 1 => x, _ => 0 } });
            f!($attrs $inner expr_closure(x) { let c = |v: u8| $e + v; c(x) });
            f!($attrs $inner stmt(x) { $s; $s_use + x });
            f!($attrs $inner stmt_later(x) { let _z = 1; $s; $s_use * x });
            f!($attrs $inner pat_let(x) { let $p = x; 2 * x });
            f!($attrs $inner pat_pair(x) { let $pair = (x, 1); $pair_use });
            f!($attrs $inner pat_match(x) { match (x, 2) { $pair => $pair_use } });
            f!($attrs $inner pat_if_let(x) { if let $pair = (x, 3) { $pair_use } else { 0 } });
            f!($attrs $inner pat_closure(x) { let c = |$pair: (u8, u8)| $pair_use; c((x, 4)) });
            f!($attrs $inner ty_let(x) { let y: $t = x; y });
            f!($attrs $inner ty_several(x) { let y: $opt = Some(x); y.unwrap() });
            f!($attrs $inner ty_cast(x) { (x as $t) + 1 });
            f!($attrs $inner ty_turbofish(x) { let mut v = Vec::<$t>::new(); v.push(x); v[0] });
            f!($attrs $inner ty_qualified(x) { <$t>::min(x, 9) });
            f!($attrs $inner path_type(x) { let y: $path = x; y + 2 });
            f!($attrs $inner block_let(x) { let y = $b; y + x });
            f!($attrs $inner block_stmt(x) { $b; x });
            f!($attrs $inner block_tail(x) { let _ = x; $b });
            f!($attrs $inner item(x) { $item x + $item_use });
            f!($attrs $inner item_later(x) { let y = x; $item y * $item_use });
            f!($attrs $inner literal_tail(x) { let _ = x; $lit });
            f!($attrs $inner literal_binary(x) { x + $lit });
            f!($attrs $inner literal_negative(x) { (x as i32 + $neg) as u8 });
            f!($attrs $inner meta_statement(x) { #[$meta] let y = x; y });
            f!($attrs $inner meta_expression(x) { #[$meta] { x } });
            f!($attrs $inner meta_argument(x) { #[cfg_attr(all(), $meta)] let y = x; y });
            f!($attrs $inner vis_item(x) { $vis fn inner() -> u8 { 5 } inner() + x });
            f!($attrs $inner label(x) { $label: loop { break $label x; } });
            f!($attrs $inner label_block(x) { $label: { break $label x + 1; } });
        }

        pub fn results(x: u8) -> Vec<(&'static str, u8)> {
            vec![
                ("expr_stmt", block_on(fns::expr_stmt(x))),
                ("expr_stmt_later", block_on(fns::expr_stmt_later(x))),
                ("expr_tail", block_on(fns::expr_tail(x))),
                ("expr_only", block_on(fns::expr_only(x))),
                ("expr_call", block_on(fns::expr_call(x))),
                ("expr_call_stmt", block_on(fns::expr_call_stmt(x))),
                ("expr_path_call", block_on(fns::expr_path_call(x))),
                ("expr_binary", block_on(fns::expr_binary(x))),
                ("expr_binary_stmt", block_on(fns::expr_binary_stmt(x))),
                ("expr_receiver", block_on(fns::expr_receiver(x))),
                ("expr_argument", block_on(fns::expr_argument(x))),
                ("expr_several", block_on(fns::expr_several(x))),
                ("expr_several_stmt", block_on(fns::expr_several_stmt(x))),
                ("expr_let", block_on(fns::expr_let(x))),
                ("expr_several_let", block_on(fns::expr_several_let(x))),
                ("expr_several_unary", block_on(fns::expr_several_unary(x))),
                ("expr_in_macro", block_on(fns::expr_in_macro(x))),
                ("expr_if", block_on(fns::expr_if(x))),
                ("expr_match", block_on(fns::expr_match(x))),
                ("expr_closure", block_on(fns::expr_closure(x))),
                ("stmt", block_on(fns::stmt(x))),
                ("stmt_later", block_on(fns::stmt_later(x))),
                ("pat_let", block_on(fns::pat_let(x))),
                ("pat_pair", block_on(fns::pat_pair(x))),
                ("pat_match", block_on(fns::pat_match(x))),
                ("pat_if_let", block_on(fns::pat_if_let(x))),
                ("pat_closure", block_on(fns::pat_closure(x))),
                ("ty_let", block_on(fns::ty_let(x))),
                ("ty_several", block_on(fns::ty_several(x))),
                ("ty_cast", block_on(fns::ty_cast(x))),
                ("ty_turbofish", block_on(fns::ty_turbofish(x))),
                ("ty_qualified", block_on(fns::ty_qualified(x))),
                ("path_type", block_on(fns::path_type(x))),
                ("block_let", block_on(fns::block_let(x))),
                ("block_stmt", block_on(fns::block_stmt(x))),
                ("block_tail", block_on(fns::block_tail(x))),
                ("item", block_on(fns::item(x))),
                ("item_later", block_on(fns::item_later(x))),
                ("literal_tail", block_on(fns::literal_tail(x))),
                ("literal_binary", block_on(fns::literal_binary(x))),
                ("literal_negative", block_on(fns::literal_negative(x))),
                ("meta_statement", block_on(fns::meta_statement(x))),
                ("meta_expression", block_on(fns::meta_expression(x))),
                ("meta_argument", block_on(fns::meta_argument(x))),
                ("vis_item", block_on(fns::vis_item(x))),
                ("label", block_on(fns::label(x))),
                ("label_block", block_on(fns::label_block(x))),
            ]
        }
    };
}

fn double(v: u8) -> u8 {
    2 * v
}

/// The same fragments in every table.
macro_rules! with_fragments {
    ($attrs:tt $inner:tt) => {
        body_fragments!(
            $attrs $inner;
            1, 3u8, double, ::core::convert::identity, 2 + 1,
            let y = 3, y,
            y, (a, b), a + b,
            u8, Option<u8>, ::core::primitive::u8, { 4 }, fn helper() -> u8 { 6 }, helper(),
            7, -1, allow(unused), pub(crate), 'outer
        );
    };
}

mod plain {
    use super::*;
    with_fragments!([] []);
}
mod plain_inner {
    use super::*;
    with_fragments!([] [#![allow(unused)]]);
}
mod boxed {
    use super::*;
    with_fragments!([#[boxspring]] []);
}
mod boxed_inner {
    use super::*;
    with_fragments!([#[boxspring]] [#![allow(unused)]]);
}
mod boxed_inner_fragment {
    // The inner attribute itself a fragment.
    use super::*;
    macro_rules! inner_meta {
        ($m:meta) => {
            with_fragments!([#[boxspring]] [#![$m]]);
        };
    }
    inner_meta!(allow(unused));
}

#[test]
fn fragments_in_bodies_behave_as_in_the_plain_function() {
    let expected = plain::results(3);
    assert_eq!(plain_inner::results(3), expected);
    assert_eq!(boxed::results(3), expected);
    assert_eq!(boxed_inner::results(3), expected);
    assert_eq!(boxed_inner_fragment::results(3), expected);
}

/// Fragments in the signature: parameter patterns and types, the return
/// type, generic bounds and where predicates.
macro_rules! signature_fragments {
    ($(#[$attr:meta])*; $p:pat, $p_use:expr, $t:ty, $ret:ty, $bound:path, $pred:ty) => {
        $(#[$attr])*
        pub async fn pattern($p: u8) -> u8 { $p_use + 1 }
        $(#[$attr])*
        pub async fn param_type(x: $t) -> u8 { x + 2 }
        $(#[$attr])*
        pub async fn return_type(x: u8) -> $ret { x + 3 }
        $(#[$attr])*
        pub async fn bound<T: $bound + Send + Into<u8>>(x: T) -> u8 { x.into() + 4 }
        $(#[$attr])*
        pub async fn predicate<T>(x: T) -> u8 where $pred: Copy + Into<u8>, T: Send + Into<u8> {
            #![allow(unused)]
            x.into() + 5
        }

        pub fn results(x: u8) -> Vec<u8> {
            vec![
                block_on(pattern(x)),
                block_on(param_type(x)),
                block_on(return_type(x)),
                block_on(bound(x)),
                block_on(predicate(x)),
            ]
        }
    };
}

mod plain_signature {
    use super::*;
    signature_fragments!(; y, y, u8, u8, Copy, T);
}
mod boxed_signature {
    use super::*;
    signature_fragments!(#[boxspring]; y, y, u8, u8, Copy, T);
}

#[test]
fn fragments_in_signatures_behave_as_in_the_plain_function() {
    assert_eq!(boxed_signature::results(3), plain_signature::results(3));
}

/// Fragments of several tokens that the signature's rewriting must keep
/// together: a trait object behind a reference that gets a lifetime, and a
/// length behind an operator in an array whose element type changes.
macro_rules! signature_operands {
    ($(#[$attr:meta])*; $t:ty, $n:expr) => {
        $(#[$attr])*
        pub async fn call(f: &$t, x: u8) -> u8 { f(x) }
        $(#[$attr])*
        pub async fn length(a: [&u8; $n * 2]) -> usize { a.len() }
    };
}

mod plain_operands {
    signature_operands!(; dyn Fn(u8) -> u8 + Sync, 1 + 1);
}
mod boxed_operands {
    signature_operands!(#[boxspring::boxspring(?Send)]; dyn Fn(u8) -> u8 + Sync, 1 + 1);
}

#[test]
fn operand_fragments_in_signatures_hold_together() {
    let double = |v: u8| 2 * v;
    assert_eq!(
        block_on(boxed_operands::call(&double, 4)),
        block_on(plain_operands::call(&double, 4))
    );
    let n = 7u8;
    assert_eq!(
        block_on(boxed_operands::length([&n; 4])),
        block_on(plain_operands::length([&n; 4]))
    );
}

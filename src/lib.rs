// The compiler's side of boxspring: flattens the tokens the compiler hands
// over into the form of `src/bridge.h`, calls the C++ core once, and builds
// the answer back into tokens. It reads no syntax itself. The function's body
// goes over as its source text where the compiler has that, which is far
// cheaper to get than its tokens; should the core need the tokens after all
// (an error to point at, a text beyond its lexer), it is called once more
// with them.
//
// Token trees are walked with explicit stacks, never by recursion: an input
// may nest groups a hundred thousand deep.

// The README is the users' page on the registry and here alike, and its
// examples run as doctests.
#![doc = include_str!("../README.md")]

extern crate proc_macro;

use std::fmt;
use std::os::raw::{c_char, c_void};
use std::slice;
use std::str::FromStr;

use proc_macro::{
    token_stream, Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree,
};

/// Turns an `async fn` into a plain `fn` that returns a pinned, boxed future,
/// so that the function can call itself.
///
/// A directly recursive `async fn` does not compile: its future would have to
/// contain itself. Under `#[boxspring]` the function returns
/// `Pin<Box<dyn Future<Output = T> + Send>>` instead, and its body runs in an
/// `async move` block, so each recursive call is one heap allocation.
///
/// ```
/// use boxspring::boxspring;
///
/// #[boxspring]
/// async fn fib(n: u32) -> u64 {
///     if n < 2 { n as u64 } else { fib(n - 1).await + fib(n - 2).await }
/// }
/// # fn block_on<F: std::future::Future>(f: F) -> F::Output {
/// #     let waker = std::task::Waker::noop();
/// #     let mut cx = std::task::Context::from_waker(&waker);
/// #     let mut f = std::pin::pin!(f);
/// #     loop {
/// #         if let std::task::Poll::Ready(v) = f.as_mut().poll(&mut cx) { return v; }
/// #     }
/// # }
///
/// assert_eq!(block_on(fib(10)), 55);
/// ```
///
/// # Borrowed parameters and generics
///
/// The future holds every parameter, so it may live only as long as all of
/// them allow. The attribute declares one more lifetime, `'boxspring`, for
/// the future and requires every parameter to outlive it:
///
/// - a lifetime left out or written `'_`, on a reference or in a path
///   (`&str`, `Cursor<'_>`, `Box<dyn Display + '_>`), gets a name (`'life0`,
///   `'life1`, ..., and `'life_self` for `&self` or `&mut self`);
/// - every lifetime so named or written in a parameter's type (`&'a T`,
///   `Cursor<'a>`, `dyn Tr + 'a`) and every type parameter gets a
///   `: 'boxspring` bound in the where clause;
/// - a receiver that holds `Self` (`self`, `mut self`, `self: Box<Self>`,
///   `self: &Self`, ...) adds `Self: 'boxspring`;
/// - an `impl Trait` parameter, which has no name to bound, becomes
///   `impl Trait + 'boxspring`.
///
/// A lifetime that a type's path does not spell out cannot be seen by the
/// attribute: write `f: Formatter<'_>`, not `f: Formatter`. Lifetimes that a
/// `for<'r>` binder declares stay with the binder, and the return type is
/// left as written. So does every lifetime inside a function pointer type
/// (`fn(&T) -> usize`), inside parenthesised arguments
/// (`impl Fn(&T) -> bool`, `&mut dyn FnMut(&Node)`) and inside a constant
/// (`[u8; size_of::<&u8>()]`): the compiler makes those elided lifetimes
/// higher-ranked, so a callback still takes borrows of the body's locals.
///
/// ```
/// #[boxspring::boxspring]
/// async fn count<T: Clone + Send + Sync>(items: &[T], keep: impl Fn(&T) -> bool + Send + Sync) -> usize {
///     let mut n = 0;
///     for item in items {
///         let local = item.clone();
///         n += usize::from(keep(&local));
///     }
///     n
/// }
/// ```
///
/// # What the future holds
///
/// The body becomes
/// `Box::pin(async move { let _ = &x; .. let __ret: T = { body }; { __ret } })`,
/// or `Box::pin(async move { let _ = &x; .. { body } })` without a return
/// type:
///
/// - each parameter bound to a name (`x`, `mut x`, `_guard`), and `self`
///   taken by value or with a type, is moved into the future, so it is
///   dropped when the future completes or is dropped, as in the `async fn`,
///   even if the body never names it. A parameter with another pattern
///   (`_`, `(a, b)`, `ref x`) is moved only as far as the body uses it.
/// - with a return type `-> T` that is not `()` and holds no `impl`, the
///   body's value is given `T` as its expected type, so the last expression
///   coerces as in the `async fn` (`Some(s?)` to `Option<&str>`,
///   `Ok(Box::new(x))` to `Result<Box<dyn Tr>, E>`). A `return v;` inside
///   the body is not coerced.
///
/// Since the future holds every named parameter, an unused one whose type is
/// not known to be `Send` (a bare `T`, `&T` without `T: Sync`,
/// `impl Fn(..)`, `Box<dyn Tr>`) makes the default `Send` future fail to
/// compile, as the same `async fn`'s future is not `Send` either. Add the
/// bound or use `?Send`:
///
/// ```compile_fail
/// #[boxspring::boxspring] // error: future cannot be sent between threads safely
/// async fn unused<T>(_value: &T) {}
/// ```
///
/// ```
/// #[boxspring::boxspring]
/// async fn unused<T: Sync>(_value: &T) {}
/// ```
///
/// ```
/// use std::fmt;
///
/// #[boxspring::boxspring(?Send)]
/// async fn repeat(args: fmt::Arguments<'_>, times: usize) -> String {
///     if times == 0 { String::new() } else { args.to_string() + &repeat(args, times - 1).await }
/// }
/// ```
///
/// ```compile_fail,E0621
/// use std::fmt;
///
/// #[boxspring::boxspring(?Send)] // error: explicit lifetime required in the type of `args`
/// async fn repeat(args: fmt::Arguments, times: usize) -> String {
///     if times == 0 { String::new() } else { args.to_string() + &repeat(args, times - 1).await }
/// }
/// ```
///
/// ```
/// use boxspring::boxspring;
///
/// struct Dir { name: String, children: Vec<Dir> }
///
/// impl Dir {
///     #[boxspring]
///     async fn count(&self, prefix: &str) -> usize {
///         let mut n = usize::from(self.name.starts_with(prefix));
///         for child in &self.children {
///             n += child.count(prefix).await;
///         }
///         n
///     }
/// }
/// # fn block_on<F: std::future::Future>(f: F) -> F::Output {
/// #     let waker = std::task::Waker::noop();
/// #     let mut cx = std::task::Context::from_waker(&waker);
/// #     let mut f = std::pin::pin!(f);
/// #     loop {
/// #         if let std::task::Poll::Ready(v) = f.as_mut().poll(&mut cx) { return v; }
/// #     }
/// # }
///
/// let tree = Dir { name: "src".into(), children: vec![Dir { name: "syntax".into(), children: vec![] }] };
/// assert_eq!(block_on(tree.count("s")), 2);
/// ```
///
/// # Arguments
///
/// The future is `Send` unless told otherwise:
///
/// - `#[boxspring(?Send)]`: no `Send` bound, for a body that holds an `Rc`
///   or another `!Send` value across an `.await`;
/// - `#[boxspring(Sync)]`: `Send + Sync`;
/// - `#[boxspring(?Send, Sync)]` (either order): `Sync` alone.
///
/// ```
/// use std::rc::Rc;
/// use boxspring::boxspring;
///
/// #[boxspring(?Send)]
/// async fn depth(node: Rc<Vec<u8>>, n: usize) -> usize {
///     if n == 0 { node.len() } else { depth(Rc::clone(&node), n - 1).await }
/// }
/// ```
///
/// Anything else is a compile error at the offending token:
///
/// ```compile_fail
/// #[boxspring::boxspring(Send)] // error: failed to parse macro arguments: expected `Sync`
/// async fn f() {}
/// ```
///
/// The attribute only takes an `async fn` with a body:
///
/// ```compile_fail
/// #[boxspring::boxspring] // error: expected an async function
/// fn f() {}
/// ```
#[proc_macro_attribute]
pub fn boxspring(args: TokenStream, item: TokenStream) -> TokenStream {
    // Kept for a second pass in case the core asks for the body's tokens
    // after reading its source. Cloning a stream clones a handle.
    let again = (item.clone(), args.clone());
    let input = Input::new(item, args, Body::AsSource);
    let output = Expanded::new(&input);
    if output.raw.status == BS_NEEDS_TOKENS {
        drop(output);
        let (item, args) = again;
        let input = Input::new(item, args, Body::AsTokens);
        return Expanded::new(&input).answer(&input);
    }
    // Released with the call, as the input's trees are (see Input's drop).
    std::mem::forget(again);
    output.answer(&input)
}

// Mirrors of src/bridge.h.
const BS_IDENT: u8 = 0;
const BS_PUNCT: u8 = 1;
const BS_LITERAL: u8 = 2;
const BS_GROUP_OPEN: u8 = 3;
const BS_GROUP_CLOSE: u8 = 4;
const BS_STRING: u8 = 5;
const BS_INPUT_TREE: u8 = 6;
const BS_GROUP_SOURCE: u8 = 7;
const BS_PARENTHESIS: u8 = 0;
const BS_BRACE: u8 = 1;
const BS_BRACKET: u8 = 2;
const BS_NONE: u8 = 3;
const BS_ALONE: u8 = 0;
const BS_JOINT: u8 = 1;
const BS_DONE: i32 = 0;
const BS_FAULT: i32 = 1;
const BS_NEEDS_TOKENS: i32 = 2;

#[repr(C)]
struct BsToken {
    text_offset: u32,
    text_len: u32,
    span: u32,
    group_span: u32,
    kind: u8,
    delim: u8,
    spacing: u8,
    raw: u8,
    ch: u32,
}

impl BsToken {
    /// Every field zero: what a token leaves out.
    const EMPTY: BsToken = BsToken {
        text_offset: 0,
        text_len: 0,
        span: 0,
        group_span: 0,
        kind: 0,
        delim: 0,
        spacing: 0,
        raw: 0,
        ch: 0,
    };
}

#[repr(C)]
struct BsOutput {
    tokens: *const BsToken,
    len: usize,
    text: *const c_char,
    text_len: usize,
    status: i32,
    owner: *mut c_void,
}

/// One input token as the core reads it, and the token tree the answer gets
/// back when it refers to that token (a group open holds its whole group, a
/// group close nothing). The core reads the `BsToken` at the head of each
/// entry, `size_of::<Entry>()` bytes apart: one vector, one push per token.
#[repr(C)]
struct Entry {
    token: BsToken,
    tree: Option<TokenTree>,
}

// The layout the C++ side asserts too (src/lib.cc): a change on one side
// alone fails to build instead of misreading memory.
const _: () = {
    use std::mem::{offset_of, size_of};
    assert!(size_of::<BsToken>() == 24);
    assert!(offset_of!(BsToken, text_offset) == 0);
    assert!(offset_of!(BsToken, text_len) == 4);
    assert!(offset_of!(BsToken, span) == 8);
    assert!(offset_of!(BsToken, group_span) == 12);
    assert!(offset_of!(BsToken, kind) == 16);
    assert!(offset_of!(BsToken, delim) == 17);
    assert!(offset_of!(BsToken, spacing) == 18);
    assert!(offset_of!(BsToken, raw) == 19);
    assert!(offset_of!(BsToken, ch) == 20);
    assert!(offset_of!(Entry, token) == 0);
    assert!(offset_of!(BsOutput, tokens) == 0);
    assert!(offset_of!(BsOutput, len) == size_of::<usize>());
    assert!(offset_of!(BsOutput, text) == 2 * size_of::<usize>());
    assert!(offset_of!(BsOutput, text_len) == 3 * size_of::<usize>());
    assert!(offset_of!(BsOutput, status) == 4 * size_of::<usize>());
    assert!(offset_of!(BsOutput, owner) == 5 * size_of::<usize>());
    assert!(size_of::<BsOutput>() == 6 * size_of::<usize>());
};

extern "C" {
    fn boxspring_expand(
        tokens: *const BsToken,
        stride: usize,
        item_len: usize,
        args_len: usize,
        text: *const c_char,
        text_len: usize,
        out: *mut BsOutput,
    );
    fn boxspring_free(out: *mut BsOutput);
}

// Span handles. The core only carries them along; each names one span of one
// input token: the entry's index shifted left by two, and in the low bits
// which of its spans. Handle 0 is the call site. No table of spans is kept:
// the entry's tree has them.
const SPAN_OWN: u32 = 1; // a single token's span; a group's opening delimiter
const SPAN_GROUP: u32 = 2; // a group's whole span
const SPAN_CLOSE: u32 = 3; // a group's closing delimiter

// So no handle but the call site's is a multiple of 4, which leaves those to
// the core for the tokens it lexes itself (BS_LEXED_SPAN in src/bridge.h).

#[inline(always)] // honoured unoptimised too: one call less per token
fn span_handle(index: u32, which: u32) -> u32 {
    index << 2 | which
}

/// The flattened input, and what lets the answer point back into it.
struct Input {
    entries: Vec<Entry>,
    text: Text,
    /// The item's entries come first, this many.
    item_len: usize,
}

/// How the item's body goes to the core.
#[derive(Clone, Copy, PartialEq)]
enum Body {
    /// As its source text when the compiler has it, which costs the
    /// compiler one call where its tokens cost one per group and a
    /// conversion per token.
    AsSource,
    AsTokens,
}

impl Input {
    /// The item's tokens, then the arguments'.
    fn new(item: TokenStream, args: TokenStream, body: Body) -> Input {
        // Room for most items, so that the buffers seldom move while they
        // fill: a small function has about a hundred tokens, one with a
        // large body several hundred.
        let mut input = Input {
            entries: Vec::with_capacity(1024),
            text: Text(Vec::with_capacity(4096)),
            item_len: 0,
        };
        input.flatten(item, body);
        input.item_len = input.entries.len();
        input.flatten(args, Body::AsTokens);
        input.check_size();
        input
    }

    // Everything here runs unoptimised, as cargo builds proc macros: each
    // call of a generic standard function is a real call, so a token costs
    // one push and, for text, one formatting call, and nothing else.
    fn flatten(&mut self, stream: TokenStream, body: Body) {
        // Each open group waits here with the rest of the stream around it
        // and its own entry's index and delimiter.
        let mut outer: Vec<(token_stream::IntoIter, u32, u8)> = Vec::new();
        let mut rest = stream.into_iter();
        // The next entry's index. Truncation is harmless: check_size refuses
        // the input before the core sees an index that did not fit.
        let mut index = self.entries.len() as u32;
        loop {
            let Some(tree) = rest.next() else {
                let Some((around, open, delim)) = outer.pop() else {
                    return;
                };
                rest = around;
                let token = BsToken {
                    kind: BS_GROUP_CLOSE,
                    delim,
                    span: span_handle(open, SPAN_CLOSE),
                    ..BsToken::EMPTY
                };
                self.entries.push(Entry { token, tree: None });
                index += 1;
                continue;
            };
            let span = span_handle(index, SPAN_OWN);
            let token = match &tree {
                TokenTree::Ident(ident) => {
                    let (start, len) = self.text.write(ident);
                    // `#` is in no identifier's text but a raw one's `r#`;
                    // the core takes the name alone, and the prefix stays
                    // in the buffer unread.
                    let raw = len > 2 && self.text.0.as_slice()[start + 1] == b'#';
                    let prefix = if raw { 2 } else { 0 };
                    BsToken {
                        text_offset: (start + prefix) as u32,
                        text_len: (len - prefix) as u32,
                        span,
                        kind: BS_IDENT,
                        raw: raw as u8,
                        ..BsToken::EMPTY
                    }
                }
                TokenTree::Punct(punct) => BsToken {
                    span,
                    kind: BS_PUNCT,
                    spacing: match punct.spacing() {
                        Spacing::Joint => BS_JOINT,
                        _ => BS_ALONE,
                    },
                    ch: punct.as_char() as u32,
                    ..BsToken::EMPTY
                },
                TokenTree::Literal(literal) => {
                    let (start, len) = self.text.write(literal);
                    BsToken {
                        text_offset: start as u32,
                        text_len: len as u32,
                        span,
                        kind: BS_LITERAL,
                        ..BsToken::EMPTY
                    }
                }
                TokenTree::Group(group) => {
                    let delim = match group.delimiter() {
                        Delimiter::Parenthesis => BS_PARENTHESIS,
                        Delimiter::Brace => BS_BRACE,
                        Delimiter::Bracket => BS_BRACKET,
                        Delimiter::None => BS_NONE,
                    };
                    let mut token = BsToken {
                        span,
                        group_span: span_handle(index, SPAN_GROUP),
                        kind: BS_GROUP_OPEN,
                        delim,
                        ..BsToken::EMPTY
                    };
                    // The body is the item's last tree.
                    if body == Body::AsSource
                        && delim == BS_BRACE
                        && outer.is_empty()
                        && matches!(rest.size_hint().1, Some(0))
                    {
                        if let Some((start, len)) = self.text.write_source(group) {
                            token.kind = BS_GROUP_SOURCE;
                            token.text_offset = start as u32;
                            token.text_len = len as u32;
                        }
                    }
                    if token.kind == BS_GROUP_OPEN {
                        outer.push((rest, index, delim));
                        rest = group.stream().into_iter();
                    }
                    token
                }
            };
            let sourced = token.kind == BS_GROUP_SOURCE;
            self.entries.push(Entry {
                token,
                tree: Some(tree),
            });
            if sourced {
                let token = BsToken {
                    kind: BS_GROUP_CLOSE,
                    delim: BS_BRACE,
                    span: span_handle(index, SPAN_CLOSE),
                    ..BsToken::EMPTY
                };
                self.entries.push(Entry { token, tree: None });
                index += 1;
            }
            index += 1;
        }
    }

    /// The core takes 32-bit counts and offsets, and a span handle keeps two
    /// of its bits for the kind of span.
    fn check_size(&self) {
        if self.entries.len() > 1 << 30 || self.text.0.len() > u32::MAX as usize {
            panic!("boxspring: the item is too large");
        }
    }

    /// The span that a handle other than the call site's names.
    fn span(&self, handle: u32) -> Span {
        let tree = match self.entries.get((handle >> 2) as usize) {
            Some(entry) => entry.tree.as_ref(),
            None => None,
        };
        match (tree, handle & 3) {
            (Some(TokenTree::Group(group)), SPAN_OWN) => group.span_open(),
            (Some(TokenTree::Group(group)), SPAN_GROUP) => group.span(),
            (Some(TokenTree::Group(group)), SPAN_CLOSE) => group.span_close(),
            (Some(tree), SPAN_OWN) => tree.span(),
            _ => internal_error("bad span handle"),
        }
    }
}

impl Drop for Input {
    fn drop(&mut self) {
        // The trees hold nothing but handles into the compiler's tables for
        // this call, which the compiler drops as a whole when the call
        // returns; releasing each group's on its own would cost one round
        // trip to the compiler per group.
        // SAFETY: the entries are left, not freed: leaking is sound, and a
        // shorter length never exposes anything uninitialised.
        unsafe { self.entries.set_len(0) }
    }
}

/// The one text buffer of the input. Each token's `Display` writes straight
/// into it: no string of its own per token.
struct Text(Vec<u8>);

impl Text {
    /// Writes a token's text; returns its offset and length. Generic, so
    /// that the token's own `Display` is called directly.
    fn write<T: fmt::Display>(&mut self, token: &T) -> (usize, usize) {
        let start = self.0.len();
        // Cannot fail: `write_str` never does, nor do the compiler's tokens.
        let _ = fmt::write(self, format_args!("{token}"));
        (start, self.0.len() - start)
    }
}

impl Text {
    /// Writes the source text between a brace group's braces, if the
    /// compiler has the group's text; returns its offset and length.
    fn write_source(&mut self, group: &Group) -> Option<(usize, usize)> {
        // A group that the compiler read from a file (or from a macro's
        // definition) has a span of its own for its `{`. A group that a
        // macro made has one span for the whole of it, and the text under a
        // span set by a macro need not be the group's.
        if group.span_open().source_text()? != "{" {
            return None;
        }
        let text = group.span().source_text()?;
        // The braces by byte: a pattern would be one more generic type for
        // every clean build to compile.
        let bytes = text.as_bytes();
        if bytes.len() < 2 || bytes[0] != b'{' || bytes[bytes.len() - 1] != b'}' {
            return None;
        }
        let inner = text.get(1..bytes.len() - 1)?;
        let start = self.0.len();
        let _ = fmt::Write::write_str(self, inner);
        Some((start, inner.len()))
    }
}

impl fmt::Write for Text {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        let (len, n) = (self.0.len(), s.len());
        self.0.reserve(n);
        // SAFETY: `reserve` made room for `n` more bytes after the first
        // `len`, and `s` is another object. The C library's copy, because
        // the standard library's checks its arguments on every call when
        // built with debug assertions, as proc macros are: that check alone
        // cost more than the rest of this function.
        if n != 0 {
            unsafe {
                memcpy(self.0.as_mut_ptr().add(len).cast(), s.as_ptr().cast(), n);
                self.0.set_len(len + n);
            }
        }
        Ok(())
    }
}

extern "C" {
    fn memcpy(dest: *mut c_void, src: *const c_void, n: usize) -> *mut c_void;
}

#[cold]
fn internal_error(what: &str) -> ! {
    panic!("boxspring: internal error: {what}")
}

/// The core's answer, released when dropped (also when rebuilding panics).
struct Expanded {
    raw: BsOutput,
}

impl Expanded {
    fn new(input: &Input) -> Expanded {
        let mut raw = BsOutput {
            tokens: std::ptr::null(),
            len: 0,
            text: std::ptr::null(),
            text_len: 0,
            status: 0,
            owner: std::ptr::null_mut(),
        };
        // SAFETY: the pointers and lengths describe live buffers of `input`,
        // each entry beginning with its `BsToken` (`repr(C)`); the core
        // reads only those and writes only `raw`.
        unsafe {
            boxspring_expand(
                input.entries.as_ptr().cast(),
                std::mem::size_of::<Entry>(),
                input.item_len,
                input.entries.len() - input.item_len,
                input.text.0.as_ptr().cast(),
                input.text.0.len(),
                &mut raw,
            )
        };
        Expanded { raw }
    }

    fn tokens(&self) -> &[BsToken] {
        if self.raw.len == 0 {
            return &[];
        }
        // SAFETY: the core hands out `len` tokens that live until freed.
        unsafe { slice::from_raw_parts(self.raw.tokens, self.raw.len) }
    }

    fn text(&self) -> &[u8] {
        if self.raw.text_len == 0 {
            return &[];
        }
        // SAFETY: as for `tokens`.
        unsafe { slice::from_raw_parts(self.raw.text.cast(), self.raw.text_len) }
    }

    /// The expansion, or the panic of an internal fault.
    fn answer(self, input: &Input) -> TokenStream {
        match self.raw.status {
            BS_DONE => self.rebuild(input),
            BS_FAULT => {
                // The message is formatted as the panic starts, before
                // unwinding releases the answer that holds it.
                match std::str::from_utf8(self.text()) {
                    Ok(text) => panic!("{}", text),
                    Err(_) => panic!("boxspring: internal fault"),
                }
            }
            BS_NEEDS_TOKENS => internal_error("the core asked for tokens it had"),
            _ => internal_error("unknown status"),
        }
    }

    fn rebuild(&self, input: &Input) -> TokenStream {
        let Ok(text) = std::str::from_utf8(self.text()) else {
            internal_error("output text is not UTF-8");
        };
        let text_of = |t: &BsToken| {
            let start = t.text_offset as usize;
            match text.get(start..start + t.text_len as usize) {
                Some(s) => s,
                None => internal_error("bad text range"),
            }
        };
        let call_site = Span::call_site();
        let span = |handle: u32| {
            if handle == 0 {
                call_site
            } else {
                input.span(handle)
            }
        };
        let tokens = self.tokens();
        // The trees made so far, of every group still open; each open group
        // remembers where its contents begin and its open token.
        let mut trees: Vec<TokenTree> = Vec::with_capacity(tokens.len());
        let mut open: Vec<(usize, &BsToken)> = Vec::new();
        // Indexing a slice is a check in line; its iterator's `next` would
        // be a call per token.
        let mut i = 0;
        while i < tokens.len() {
            let t = &tokens[i];
            i += 1;
            let tree = match t.kind {
                BS_INPUT_TREE => match input.entries.get(t.span as usize) {
                    Some(Entry {
                        tree: Some(tree), ..
                    }) => tree.clone(),
                    _ => internal_error("bad input tree"),
                },
                BS_IDENT if t.raw != 0 => {
                    TokenTree::Ident(Ident::new_raw(text_of(t), span(t.span)))
                }
                BS_IDENT => TokenTree::Ident(Ident::new(text_of(t), span(t.span))),
                BS_PUNCT => {
                    // Punctuation is ASCII; `Punct::new` refuses the rest.
                    if t.ch > 0x7f {
                        internal_error("bad punctuation");
                    }
                    let ch = t.ch as u8 as char;
                    let spacing = if t.spacing == BS_JOINT {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(span(t.span));
                    TokenTree::Punct(punct)
                }
                BS_STRING => {
                    let mut literal = Literal::string(text_of(t));
                    literal.set_span(span(t.span));
                    TokenTree::Literal(literal)
                }
                BS_LITERAL => {
                    let Ok(mut literal) = Literal::from_str(text_of(t)) else {
                        internal_error("bad literal");
                    };
                    literal.set_span(span(t.span));
                    TokenTree::Literal(literal)
                }
                BS_GROUP_OPEN => {
                    open.push((trees.len(), t));
                    continue;
                }
                BS_GROUP_CLOSE => {
                    let Some((start, o)) = open.pop() else {
                        internal_error("unbalanced groups");
                    };
                    let delim = match o.delim {
                        BS_PARENTHESIS => Delimiter::Parenthesis,
                        BS_BRACE => Delimiter::Brace,
                        BS_BRACKET => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    // Not `drain`: the vector's `IntoIter` is compiled for
                    // the collect at the end anyway, and every other
                    // generic type costs each clean build its compile.
                    let mut group = Group::new(delim, trees.split_off(start).into_iter().collect());
                    group.set_span(span(o.group_span));
                    TokenTree::Group(group)
                }
                _ => internal_error("unknown token kind"),
            };
            trees.push(tree);
        }
        if !open.is_empty() {
            internal_error("unbalanced groups");
        }
        trees.into_iter().collect()
    }
}

impl Drop for Expanded {
    fn drop(&mut self) {
        // SAFETY: `raw` was filled by boxspring_expand and is freed once.
        unsafe { boxspring_free(&mut self.raw) }
    }
}

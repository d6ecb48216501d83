// The compiler's side of boxspring: flattens the tokens the compiler hands
// over into the form of `src/bridge.h`, calls the C++ core once, and builds
// the answer back into tokens. It reads no syntax itself.
//
// Token trees are walked with explicit stacks, never by recursion: an input
// may nest groups a hundred thousand deep.

// The README is the users' page on the registry and here alike, and its
// examples run as doctests.
#![doc = include_str!("../README.md")]

extern crate proc_macro;

use std::os::raw::{c_char, c_void};
use std::slice;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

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
/// left as written.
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
    let mut input = Input::new();
    input.flatten(item);
    let item_len = input.tokens.len();
    input.flatten(args);
    let args_len = input.tokens.len() - item_len;

    let output = Expanded::new(&input, item_len, args_len);
    if output.raw.status != 0 {
        let message = String::from_utf8_lossy(output.text()).into_owned();
        drop(output);
        panic!("{}", message);
    }
    output.rebuild(&input)
}

// Mirrors of src/bridge.h.
const BS_IDENT: u8 = 0;
const BS_PUNCT: u8 = 1;
const BS_LITERAL: u8 = 2;
const BS_GROUP_OPEN: u8 = 3;
const BS_GROUP_CLOSE: u8 = 4;
const BS_STRING: u8 = 5;
const BS_INPUT_TREE: u8 = 6;
const BS_PARENTHESIS: u8 = 0;
const BS_BRACE: u8 = 1;
const BS_BRACKET: u8 = 2;
const BS_NONE: u8 = 3;
const BS_ALONE: u8 = 0;
const BS_JOINT: u8 = 1;

#[repr(C)]
#[derive(Clone, Copy, Default)]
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

#[repr(C)]
struct BsOutput {
    tokens: *const BsToken,
    len: usize,
    text: *const c_char,
    text_len: usize,
    status: i32,
    owner: *mut c_void,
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
        item_len: usize,
        args_len: usize,
        text: *const c_char,
        text_len: usize,
        out: *mut BsOutput,
    );
    fn boxspring_free(out: *mut BsOutput);
}

/// The flattened input, and what lets the answer point back into it.
struct Input {
    tokens: Vec<BsToken>,
    text: String,
    /// Per token: the input tree it is (a group open holds its whole group;
    /// a group close holds nothing).
    trees: Vec<Option<TokenTree>>,
    /// Span handles; 0 is the call site.
    spans: Vec<Span>,
}

impl Input {
    fn new() -> Input {
        Input {
            tokens: Vec::new(),
            text: String::new(),
            trees: Vec::new(),
            spans: vec![Span::call_site()],
        }
    }

    fn flatten(&mut self, stream: TokenStream) {
        // Each open group waits here with the rest of its contents and the
        // entry that will close it.
        let mut stack = vec![(stream.into_iter(), None)];
        while let Some((rest, close)) = stack.last_mut() {
            let Some(tree) = rest.next() else {
                if let Some(close) = close.take() {
                    self.push(close, None);
                }
                stack.pop();
                continue;
            };
            let mut token = BsToken::default();
            match &tree {
                TokenTree::Ident(ident) => {
                    token.kind = BS_IDENT;
                    let start = self.text.len();
                    self.write_text(ident);
                    if self.text[start..].starts_with("r#") {
                        self.text.replace_range(start..start + 2, "");
                        token.raw = 1;
                    }
                    (token.text_offset, token.text_len) = self.text_since(start);
                    token.span = self.span(ident.span());
                }
                TokenTree::Punct(punct) => {
                    token.kind = BS_PUNCT;
                    token.ch = punct.as_char() as u32;
                    token.spacing = match punct.spacing() {
                        Spacing::Joint => BS_JOINT,
                        _ => BS_ALONE,
                    };
                    token.span = self.span(punct.span());
                }
                TokenTree::Literal(literal) => {
                    token.kind = BS_LITERAL;
                    let start = self.text.len();
                    self.write_text(literal);
                    (token.text_offset, token.text_len) = self.text_since(start);
                    token.span = self.span(literal.span());
                }
                TokenTree::Group(group) => {
                    token.kind = BS_GROUP_OPEN;
                    token.delim = match group.delimiter() {
                        Delimiter::Parenthesis => BS_PARENTHESIS,
                        Delimiter::Brace => BS_BRACE,
                        Delimiter::Bracket => BS_BRACKET,
                        Delimiter::None => BS_NONE,
                    };
                    token.span = self.span(group.span_open());
                    token.group_span = self.span(group.span());
                    let close = BsToken {
                        kind: BS_GROUP_CLOSE,
                        delim: token.delim,
                        span: self.span(group.span_close()),
                        ..BsToken::default()
                    };
                    stack.push((group.stream().into_iter(), Some(close)));
                }
            }
            self.push(token, Some(tree));
        }
    }

    fn push(&mut self, token: BsToken, tree: Option<TokenTree>) {
        self.tokens.push(token);
        self.trees.push(tree);
    }

    /// Writes a token's text straight into the one text buffer: no string
    /// of its own per token.
    fn write_text(&mut self, token: impl std::fmt::Display) {
        use std::fmt::Write;
        write!(self.text, "{token}").expect("writing to a String cannot fail");
    }

    /// Offset and length of the text written since `start`.
    fn text_since(&self, start: usize) -> (u32, u32) {
        (to_u32(start), to_u32(self.text.len() - start))
    }

    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        to_u32(self.spans.len() - 1)
    }
}

fn to_u32(n: usize) -> u32 {
    u32::try_from(n).expect("boxspring: the item is too large")
}

/// The core's answer, released when dropped (also when rebuilding panics).
struct Expanded {
    raw: BsOutput,
}

impl Expanded {
    fn new(input: &Input, item_len: usize, args_len: usize) -> Expanded {
        let mut raw = BsOutput {
            tokens: std::ptr::null(),
            len: 0,
            text: std::ptr::null(),
            text_len: 0,
            status: 0,
            owner: std::ptr::null_mut(),
        };
        // SAFETY: the pointers and lengths describe live buffers of `input`;
        // the core writes only `raw`.
        unsafe {
            boxspring_expand(
                input.tokens.as_ptr(),
                item_len,
                args_len,
                input.text.as_ptr().cast(),
                input.text.len(),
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

    fn rebuild(&self, input: &Input) -> TokenStream {
        let text = std::str::from_utf8(self.text())
            .expect("boxspring: internal error: output text is not UTF-8");
        let span = |handle: u32| {
            *input
                .spans
                .get(handle as usize)
                .expect("boxspring: internal error: bad span handle")
        };
        // Groups being filled, innermost last: (delimiter, span handle, contents).
        let mut stack: Vec<(Delimiter, u32, Vec<TokenTree>)> =
            vec![(Delimiter::None, 0, Vec::new())];
        for t in self.tokens() {
            let s = || {
                let start = t.text_offset as usize;
                text.get(start..start + t.text_len as usize)
                    .expect("boxspring: internal error: bad text range")
            };
            let tree = match t.kind {
                BS_IDENT if t.raw != 0 => Ident::new_raw(s(), span(t.span)).into(),
                BS_IDENT => Ident::new(s(), span(t.span)).into(),
                BS_PUNCT => {
                    let ch =
                        char::from_u32(t.ch).expect("boxspring: internal error: bad punctuation");
                    let spacing = if t.spacing == BS_JOINT {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(span(t.span));
                    punct.into()
                }
                BS_STRING => {
                    let mut literal = Literal::string(s());
                    literal.set_span(span(t.span));
                    literal.into()
                }
                BS_LITERAL => {
                    let mut literal: Literal =
                        s().parse().expect("boxspring: internal error: bad literal");
                    literal.set_span(span(t.span));
                    literal.into()
                }
                BS_GROUP_OPEN => {
                    let delim = match t.delim {
                        BS_PARENTHESIS => Delimiter::Parenthesis,
                        BS_BRACE => Delimiter::Brace,
                        BS_BRACKET => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    stack.push((delim, t.group_span, Vec::new()));
                    continue;
                }
                BS_GROUP_CLOSE => {
                    let (delim, group_span, contents) = stack
                        .pop()
                        .filter(|_| !stack.is_empty())
                        .expect("boxspring: internal error: unbalanced groups");
                    let mut group = Group::new(delim, contents.into_iter().collect());
                    group.set_span(span(group_span));
                    group.into()
                }
                BS_INPUT_TREE => input
                    .trees
                    .get(t.span as usize)
                    .and_then(Clone::clone)
                    .expect("boxspring: internal error: bad input tree"),
                _ => panic!("boxspring: internal error: unknown token kind {}", t.kind),
            };
            stack.last_mut().unwrap().2.push(tree);
        }
        let (_, _, top) = stack.pop().unwrap();
        assert!(
            stack.is_empty(),
            "boxspring: internal error: unbalanced groups"
        );
        top.into_iter().collect()
    }
}

impl Drop for Expanded {
    fn drop(&mut self) {
        // SAFETY: `raw` was filled by boxspring_expand and is freed once.
        unsafe { boxspring_free(&mut self.raw) }
    }
}

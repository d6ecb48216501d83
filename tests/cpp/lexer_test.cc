// Source text to tokens. Expected token lists are written compactly: tokens
// separated by one space, a joint punctuation character followed by `~`,
// a raw identifier as `r#name`, groups by their delimiters. The expected
// lists of the first table were checked against what the compiler hands a
// function-like macro for the same text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lex/lexer.h"
#include "syntax/plain_lex.h"
#include "test_util.h"

namespace boxspring {
namespace {

std::string compact(const TokenStore& store, TokenRange range) {
  std::string out;
  for (TokenId id = range.begin; id < range.end; ++id) {
    const Token& t = store[id];
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out.append(store.text(t));
        break;
      case TokenKind::Literal: out.append(store.text(t)); break;
      case TokenKind::Punct:
        out += t.ch;
        if (t.spacing == Spacing::Joint) out += '~';
        break;
      case TokenKind::GroupOpen:
        out += t.delim == Delimiter::Parenthesis ? '(' : t.delim == Delimiter::Brace ? '{' : '[';
        break;
      case TokenKind::GroupClose:
        out += t.delim == Delimiter::Parenthesis ? ')' : t.delim == Delimiter::Brace ? '}' : ']';
        break;
    }
  }
  return out;
}

// Every token is its own origin and group entries point at each other.
void expect_well_formed(const TokenStore& store, TokenRange range, std::string_view input) {
  for (TokenId id = range.begin; id < range.end; ++id) {
    const Token& t = store[id];
    ASSERT_EQ(t.origin, id) << input;
    if (t.kind == TokenKind::GroupOpen) {
      ASSERT_LT(t.link, range.end) << input;
      ASSERT_EQ(store[t.link].kind, TokenKind::GroupClose) << input;
      ASSERT_EQ(store[t.link].link, id) << input;
    }
  }
}

// The compact tokens, or "error: MESSAGE @LINE:COL".
std::string lex_text(std::string_view input, uint16_t edition = 2021, bool file = false) {
  TokenStore store;
  SourceMap map;
  Result<TokenRange> r = lex(input, store, map, LexOptions{edition, file});
  if (!r.ok())
    return "error: " + std::string(r.error().message) + " " + testing::where(map, r.error().span);
  expect_well_formed(store, *r, input);
  return compact(store, *r);
}

struct Row {
  std::string_view input;
  std::string_view expected;
};

// The full mode's tokens; the fast mode is held to them too (below).
const Row kTokenRows[] = {
    // Identifiers.
    {"a _ _x r#match r#type x1 é ñandú π a·b ℕ", "a _ _x r#match r#type x1 é ñandú π a·b ℕ"},
    // Lifetimes against character literals.
    {"'a 'static '_ 'r#a", "'~ a '~ static '~ _ '~ r#a"},
    {"'a' '\\n' '\\'' '\"' '\\u{1F600}' 'é' 'a'b", "'a' '\\n' '\\'' '\"' '\\u{1F600}' 'é' 'a'b"},
    {"&'a T", "& '~ a T"},  // a lifetime is no punctuation: the `&` stands alone
    {"'a: 'b, <'c>", "'~ a : '~ b , < '~ c >"},
    // Punctuation: joint exactly when a punctuation character follows.
    {"a+=b -> => :: ..= ... <<= >>=", "a +~ = b -~ > =~ > :~ : .~ .~ = .~ .~ . <~ <~ = >~ >~ ="},
    {"Vec<Vec<u8>> f::<T>()", "Vec < Vec < u8 >~ > f :~ :~ < T > ( )"},
    {"x/**/+ +/2 a ! = b", "x + +~ / 2 a ! = b"},
    {"$crate #[a] @ ~ ? % ^ | ;", "$ crate # [ a ] @ ~ ? % ^ | ;"},
    {"+(-)", "+ ( - )"},
    // Numbers, ranges and method calls.
    {"1 1u8 1_000i64 0x_FF_u32 0o17 0b1010 1e10 1E-5 2.5e+3f32 1.0f64",
     "1 1u8 1_000i64 0x_FF_u32 0o17 0b1010 1e10 1E-5 2.5e+3f32 1.0f64"},
    {"1. 1..2 1..=2 1.foo() 1.e5 1._x 0.0.0 x.0.1",
     "1. 1 .~ . 2 1 .~ .~ = 2 1 . foo ( ) 1 . e5 "
     "1 . _x 0.0 . 0 x . 0.1"},
    {"0xe+1 0_u8 1e_5 1u 0", "0xe + 1 0_u8 1e_5 1u 0"},
    // Strings.
    {"\"\" \"a\\\"b\\\\\" \"tab\there\" \"a\\\n   b\" \"a\"suffix",
     "\"\" \"a\\\"b\\\\\" \"tab\there\" \"a\\\n   b\" \"a\"suffix"},
    {"r\"a\\n\" r#\"q\"\"# r##\"x\"#y\"## r#\"\"# r#\"a\"## b",
     "r\"a\\n\" r#\"q\"\"# r##\"x\"#y\"## r#\"\"# r#\"a\"# # b"},
    {"b'a' b'\\xff' b\"x\\x00\" br#\"y\"# c\"z\" cr#\"w\"# c\"\\u{e9}\"",
     "b'a' b'\\xff' b\"x\\x00\" br#\"y\"# c\"z\" cr#\"w\"# c\"\\u{e9}\""},
    // Doc comments become attributes; plain comments vanish. As from the
    // compiler, the `#` and `!` of an inner doc comment both stand alone.
    {"/// outer\n//! inner\nx", "# [ doc = \" outer\" ] # ! [ doc = \" inner\" ] x"},
    {"/** block */ /*! inner */ x", "# [ doc = \" block \" ] # ! [ doc = \" inner \" ] x"},
    {"/**\n * a\n */", "# [ doc = \"\\n * a\\n \" ]"},
    {"//// four\n/*** three */ /**/ /***/ // plain\n/* a /* nested */ b */ x", "x"},
    {"///! d\n/**! e */", "# [ doc = \"! d\" ] # [ doc = \"! e \" ]"},
    {"/// \"q\" \\ 'x'\tt\x01", "# [ doc = \" \\\"q\\\" \\\\ \\'x\\'\\tt\\u{1}\" ]"},
    {";///d", "; # [ doc = \"d\" ]"},
    // The start of a file.
    {"#!/usr/bin/env run\nfn x", "fn x"},
    {"#![allow(x)]", "#~ ! [ allow ( x ) ]"},
    {"#! /* c */ [a]", "#~ ! [ a ]"},
    {"\xEF\xBB\xBF#!shebang\nx", "x"},
    // Groups, and whitespace beyond ASCII.
    {"( [ { } ] ) {}", "( [ { } ] ) { }"},
    {"x\u0085y\u2028z\fw", "x y z w"},
    // CRLF line ends read as LF inside literals and doc comments.
    {"\"a\r\nb\"\r\n/// d\r\nx", "\"a\nb\" # [ doc = \" d\" ] x"},
};

TEST(Lexer, Tokens) {
  for (const Row& row : kTokenRows) EXPECT_EQ(lex_text(row.input), row.expected) << row.input;
}

TEST(Lexer, Editions) {
  struct EditionRow {
    uint16_t edition;
    std::string_view input;
    std::string_view expected;
  };
  const EditionRow rows[] = {
      // Before 2021 an unknown prefix is an identifier, and so are `c`, `cr`.
      {2018, "c\"x\" cr#\"y\"# x'a k#x", "c \"x\" cr # \"y\" # x '~ a k # x"},
      {2015, "'r#a 'a#", "'~ r # a '~ a #"},
      {2021, "c\"x\" cr#\"y\"# 'r#a ##", "c\"x\" cr#\"y\"# '~ r#a #~ #"},
      {2021, "x'a", "error: prefix `x` is unknown @1:1"},
      {2021, "k#x", "error: prefix `k` is unknown @1:1"},
      {2021, "f\"x\"", "error: prefix `f` is unknown @1:1"},
      {2021, "'a#", "error: prefix `'a` is unknown @1:1"},
      {2024, "# #x", "# # x"},
      {2024, "a ##", "error: reserved multi-hash token is forbidden @1:3"},
      {2024, "#\"x\"#", "error: invalid string literal @1:1"},
  };
  for (const EditionRow& row : rows) {
    EXPECT_EQ(lex_text(row.input, row.edition), row.expected) << row.edition << " " << row.input;
  }
}

TEST(Lexer, Errors) {
  const Row rows[] = {
      // Delimiters.
      {"a\n )", "error: unexpected closing delimiter: `)` @2:2"},
      {"( [ ) ]", "error: mismatched closing delimiter: `)` @1:5"},
      {"fn f() {\n  (\n}", "error: mismatched closing delimiter: `}` @3:1"},
      {"{ x\n  [ y", "error: this file contains an unclosed delimiter @2:3"},
      // Unterminated.
      {"x \"abc", "error: unterminated double quote string @1:3"},
      {"b\"abc", "error: unterminated double quote byte string @1:1"},
      {"r#\"abc\"", "error: unterminated raw string @1:1"},
      {"a /* b /* c */", "error: unterminated block comment @1:3"},
      {"/** b", "error: unterminated block doc comment @1:1"},
      {"'", "error: unterminated character literal @1:1"},
      {"b'a", "error: unterminated byte literal @1:1"},
      // Character literals.
      {"'''", "error: character constant must be escaped: `'` @1:2"},
      {"'\t'", "error: character constant must be escaped: `\\t` @1:2"},
      {"''", "error: empty character literal @1:2"},
      {"'ab'", "error: character literal may only contain one codepoint @1:1"},
      {"b'é'", "error: non-ASCII character in byte literal @1:3"},
      {"'a'_", "error: underscore literal suffix is not allowed @1:4"},
      {"'0", "error: lifetimes cannot start with a number @1:1"},
      // Escapes.
      {"\"\\q\"", "error: unknown character escape: `q` @1:3"},
      {"\"\\x80\"", "error: out of range hex escape @1:2"},
      {"'\\x4'", "error: numeric character escape is too short @1:2"},
      {"\"\\xg0\"", "error: invalid character in numeric character escape: `g` @1:4"},
      {"'\\u1234'", "error: incorrect unicode escape sequence @1:2"},
      {"'\\u{}'", "error: empty unicode escape @1:2"},
      {"'\\u{1234567}'", "error: overlong unicode escape @1:2"},
      {"'\\u{D800}'", "error: invalid unicode character escape @1:2"},
      {"'\\u{12'", "error: unterminated unicode escape @1:2"},
      {"'\\u{_1}'", "error: invalid start of unicode escape: `_` @1:5"},
      {"b\"\\u{41}\"", "error: unicode escape in byte string literal @1:3"},
      {"c\"a\\0\"", "error: null characters in C string literals are not supported @1:4"},
      {"\"a\rb\"", "error: bare CR not allowed in string literal @1:3"},
      // Raw strings and identifiers.
      {"r##x",
       "error: found invalid character; only `#` is allowed in raw string "
       "delimitation: x @1:4"},
      {"r#_", "error: `_` cannot be a raw identifier @1:1"},
      {"r#crate", "error: `crate` cannot be a raw identifier @1:1"},
      {"r#self", "error: `self` cannot be a raw identifier @1:1"},
      {"r#super", "error: `super` cannot be a raw identifier @1:1"},
      {"r#Self", "error: `Self` cannot be a raw identifier @1:1"},
      {"'r#_", "error: `_` cannot be a raw lifetime @1:1"},
      // Numbers.
      {"0x", "error: no valid digits found for number @1:1"},
      {"0b_", "error: no valid digits found for number @1:1"},
      {"1e", "error: expected at least one digit in exponent @1:1"},
      {"1.0e+", "error: expected at least one digit in exponent @1:1"},
      {"0b102", "error: invalid digit for a base 2 literal @1:5"},
      {"0o8", "error: invalid digit for a base 8 literal @1:3"},
      {"0x1.5", "error: hexadecimal float literal is not supported @1:1"},
      {"0b1e3", "error: binary float literal is not supported @1:1"},
      // Characters that start no token; columns count characters.
      {"é `", "error: unknown start of token: ` @1:3"},
      {"x\u00A0y", "error: unknown start of token: \\u{a0} @1:2"},
      {"\\", "error: unknown start of token: \\ @1:1"},
      {"a\x01", "error: unknown start of token: \\u{1} @1:2"},
      {"ab🦀", "error: invalid character in identifier @1:3"},
      {"x\n  \xFF", "error: stream did not contain valid UTF-8 @2:3"},
  };
  for (const Row& row : rows) EXPECT_EQ(lex_text(row.input), row.expected) << row.input;
}

// A frontmatter at the top of a file is no tokens, like a comment; at the top
// of a snippet, it is tokens.
TEST(Lexer, Frontmatter) {
  const Row rows[] = {
      {"---\n[package]\nedition = \"2024\"\n---\nfn main() {}", "fn main ( ) { }"},
      {"#!/usr/bin/env cargo\n---cargo\n---\nx", "x"},
      {"\n\n--- cargo.toml \r\n--\n- x\n-----\n--- \r\ny", "y"},
      {"----\n---\n----", ""},
      {"x\n---\n---", "x -~ -~ - -~ -~ -"},
      {" ---\n---", "-~ -~ - -~ -~ -"},
      {"-- x", "-~ - x"},
      {"---\nx", "error: unclosed frontmatter @1:1"},
      {"----\n---\n", "error: unclosed frontmatter @1:1"},
      {"--- a b\n---", "error: invalid infostring for frontmatter @1:7"},
      {"---[x]\n---", "error: invalid infostring for frontmatter @1:4"},
  };
  for (const Row& row : rows) EXPECT_EQ(lex_text(row.input, 2021, true), row.expected) << row.input;
  EXPECT_EQ(lex_text("---\n---"), "-~ -~ - -~ -~ -");
}

// Each token's location as LINE:COL+LENGTH; a group open shows the whole
// group's location after `=`.
TEST(Lexer, Spans) {
  const Row rows[] = {
      {"ab 'x 1.5", "1:1+2 1:4+1 1:5+1 1:7+3"},
      {"é\n  r#x \"a\nb\"", "1:1+2 2:3+3 2:7+5"},
      {"f(a, [b])", "1:1+1 1:2+1=1:2+8 1:3+1 1:4+1 1:6+1=1:6+3 1:7+1 1:8+1 1:9+1"},
      {"{\n}", "1:1+1=1:1+3 2:1+1"},
      // All tokens of a doc comment carry the comment's location.
      {"x /// d\n", "1:1+1 1:3+5 1:3+5=1:3+5 1:3+5 1:3+5 1:3+5 1:3+5"},
  };
  for (const Row& row : rows) {
    TokenStore store;
    SourceMap map;
    Result<TokenRange> r = lex(row.input, store, map);
    ASSERT_TRUE(r.ok()) << row.input;
    auto show = [&](SpanId id) {
      const SourceLocation& l = map.locations[id];
      return std::to_string(l.line) + ":" + std::to_string(l.column) + "+" +
             std::to_string(l.length);
    };
    std::string got;
    for (TokenId id = r->begin; id < r->end; ++id) {
      if (!got.empty()) got += ' ';
      got += show(store[id].span);
      if (store[id].kind == TokenKind::GroupOpen) got += "=" + show(store[id].group_span);
    }
    EXPECT_EQ(got, row.expected) << row.input;
  }
}

TEST(Lexer, AppendsAfterExistingTokensAndNestsWithoutRecursion) {
  constexpr int kDeep = 100000;
  TokenStore store;
  SourceMap map;
  ASSERT_TRUE(lex("x", store, map).ok());
  std::string deep = std::string(kDeep, '(') + "a" + std::string(kDeep, ')');
  Result<TokenRange> r = lex(deep, store, map);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->begin.index, 1u);
  EXPECT_EQ(r->end.index, 1u + 2 * kDeep + 1);
  EXPECT_EQ(r->end_span, kCallSite);
  expect_well_formed(store, *r, "deep");
  EXPECT_EQ(store[r->begin].link, r->end - 1);
  EXPECT_EQ(map.locations[store[r->begin].group_span].length, deep.size());

  TokenStore unclosed_store;
  SourceMap unclosed_map;
  Result<TokenRange> unclosed = lex(std::string(kDeep, '['), unclosed_store, unclosed_map);
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(testing::where(unclosed_map, unclosed.error().span), "@1:100000");
}

// The fast mode's compact tokens, or "declined".
std::string lex_plain_text(std::string_view input) {
  TokenStore store;
  store.add_text("unrelated text first");
  uint32_t base = store.add_text(Str(input.data(), input.size()));
  TokenId begin = store.end();
  if (!lex_plain(Str(input.data(), input.size()), base, 7, store)) return "declined";
  TokenRange range{begin, store.end()};
  expect_well_formed(store, range, input);
  for (TokenId id = begin; id < range.end; ++id) EXPECT_EQ(store[id].span, 7u) << input;
  return compact(store, range);
}

// The two modes of the one scanner over the same inputs: the fast one (the
// macro's, for a body's source text) either takes a text and gives the full
// lexer's tokens, or declines it. `kTokenRows` are the full lexer's own
// table; these rows say besides which texts the fast mode takes.
struct ModeRow {
  std::string_view input;
  bool fast_takes;
};

const ModeRow kModeRows[] = {
    {"let v: Vec<Vec<u8>> = x::<u8>(|a| -> u8 { a }); v && w >>= 1", true},
    {"match *x { 0..=9 => 'a', b'\\n' | _ => '\\u{1F600}' } // end", true},
    {"fn g<'a, 'b: 'a>(x: &'a str) -> &'b [u8; 2] where 'a: 'b { &x[..] }", true},
    {"r#type(r#\"q\"#, br#\"b\"#, b\"e\", \"f\\\"\\\\\"suf) as i64 /* a /* b */ c */", true},
    {"1 1u8 1_000i64 0x_FF_u32 0o17 0b1010 1e10 1E-5 2.5e+3f32 1.0f64 1. x.0.1 1..2 1.foo() 1.e5",
     true},
    {"\"é ü\" 'é' #[cfg(x)] $ @ ~ ? % ^ | ; #! [a] x/**/+ +/2 a ! = b", true},
    {"\n\t  \r\n  let s = \"a\nb\"; // comment with é\n  /* é */ s", true},
    {"0xAe5 0b1_0 0o7_u8 1_f32 1e_5 0x1f32 'a'b \"\"_x r#\"\"#f", true},
    {"'\\'' '\\\\' b'\\x7f' '\"'", true},
    // Doc comments (they become attributes), an unclosed comment.
    {"/// doc\nx", false},
    {"//! inner", false},
    {"/** doc */ x", false},
    {"/*! inner */", false},
    {"x /* unclosed", false},
    {"/* a /* b */", false},
    // Beyond ASCII outside literals and comments.
    {"let é = 1;", false},
    {"a\u00A0b", false},
    {"'é", false},
    {"1.é", false},
    {"1é", false},
    // Lexed by the edition: C strings, raw lifetimes, reserved prefixes.
    {"c\"d\"", false},
    {"cr\"c\"", false},
    {"cr#\"c\"#", false},
    {"'r#a", false},
    {"k#x", false},
    {"f\"x\"", false},
    {"x\"y\"", false},
    {"'a#", false},
    // Not tokens at all, or not as the compiler would take them.
    {"r#self", false},
    {"\"a\rb\"", false},
    {"r\"a\rb\"", false},
    {"'ab'", false},
    {"''", false},
    {"'\t'", false},
    {"'a\\'b'", false},
    {"'0", false},
    {"'", false},
    {"a \\ b", false},
    {"`x`", false},
    {"0b12", false},
    {"0o8", false},
    {"0x", false},
    {"0x1.5", false},
    {"0b1e", false},
    {"0b2e3", false},
    {"0o1.", false},
    {"1e", false},
    {"1.5e+", false},
    {"\"a\"_", false},
    {"r#\"a\"", false},
    {"(]", false},
    {"(", false},
    {")", false},
    {"{ [ }", false},
};

TEST(ScanModes, TheFastModeTakesTheFullModesTokensOrDeclines) {
  for (const ModeRow& row : kModeRows) {
    std::string full = lex_text(row.input);
    std::string fast = lex_plain_text(row.input);
    if (row.fast_takes) {
      EXPECT_FALSE(full.starts_with("error:")) << row.input << ": " << full;
      EXPECT_EQ(fast, full) << row.input;
    } else {
      EXPECT_EQ(fast, "declined") << row.input;
    }
  }
  for (const Row& row : kTokenRows) {
    if (row.input.starts_with("#!/")) continue;  // a file's first line, never in a group
    std::string fast = lex_plain_text(row.input);
    if (fast != "declined") EXPECT_EQ(fast, row.expected) << row.input;
  }
}

}  // namespace
}  // namespace boxspring

// Rust's lexical grammar as where each token ends: comments, identifiers,
// lifetimes against character literals, quoted and raw literals, numbers and
// literal suffixes. Two lexers stand on it. The macro's fast one
// (plain_lex.cc) reads a body's source text, which the compiler has lexed
// already, and declines whatever it does not cover; the full one (src/lex)
// takes every form, checks the contents of literals and reports each error
// at its place. Neither has a rule of its own for where a token ends.
//
// The rules are templates over how names are read (`Names`): bytes, where
// anything beyond ASCII counts as a name character for the caller to decline,
// or the full lexer's Unicode characters. A `Names` has
//   static size_t width(Text t, size_t off);   // bytes of the character at `off`
//   static bool starts(Text t, size_t off);    // can it start an identifier?
//   static size_t end(Text t, size_t off);     // past the name characters from `off`
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/str.h"

namespace boxspring::scan {

// The text being scanned. A byte past the end reads as 0: a NUL byte never
// starts or ends a token, so the two never need telling apart.
struct Text {
  const char* s;
  size_t n;
  BS_ALWAYS_INLINE unsigned char operator[](size_t i) const {
    return i < n ? static_cast<unsigned char>(s[i]) : 0;
  }
};

// No end: the token is not closed, or is not the form asked about.
inline constexpr size_t kNoEnd = ~size_t{0};

BS_ALWAYS_INLINE inline bool is_ascii_ident_start(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '_';
}
BS_ALWAYS_INLINE inline bool is_digit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
BS_ALWAYS_INLINE inline bool is_ascii_ident_continue(unsigned char c) {
  return is_ascii_ident_start(c) || is_digit(c);
}
// Space, tab, and the line breaks \n \v \f \r.
BS_ALWAYS_INLINE inline bool is_ascii_space(unsigned char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}
// The byte length of the UTF-8 character that `lead` starts.
BS_ALWAYS_INLINE inline size_t utf8_width(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// Names read byte by byte: ASCII letters, digits and `_`; a byte beyond
// ASCII can start a name, and ends one, so that the fast lexer sees it and
// declines.
struct AsciiNames {
  BS_ALWAYS_INLINE static size_t width(Text t, size_t off) { return utf8_width(t[off]); }
  BS_ALWAYS_INLINE static bool starts(Text t, size_t off) {
    return is_ascii_ident_start(t[off]) || t[off] >= 0x80;
  }
  BS_ALWAYS_INLINE static size_t end(Text t, size_t off) {
    while (off < t.n && is_ascii_ident_continue(static_cast<unsigned char>(t.s[off]))) ++off;
    return off;
  }
};

// ---------------------------------------------------------------------------
// Comments

enum class Comment : uint8_t { Plain, OuterDoc, InnerDoc };

// The comment whose `//` or `/*` is at `off`: `///` and `/**` are outer doc
// comments, but not `////`, `/***` or `/**/`; `//!` and `/*!` are inner ones.
inline Comment comment_kind(Text t, size_t off) {
  unsigned char third = t[off + 2], fourth = t[off + 3];
  if (third == '!') return Comment::InnerDoc;
  if (t[off + 1] == '/') return third == '/' && fourth != '/' ? Comment::OuterDoc : Comment::Plain;
  return third == '*' && fourth != '*' && fourth != '/' ? Comment::OuterDoc : Comment::Plain;
}

// The end of the line comment at `off`: its `\n`, or the end of the text.
inline size_t line_comment_end(Text t, size_t off) {
  while (off < t.n && t.s[off] != '\n') ++off;
  return off;
}

// Past the `*/` that closes the block comment at `off` (they nest), or
// kNoEnd.
inline size_t block_comment_end(Text t, size_t off) {
  size_t depth = 1;
  for (size_t p = off + 2; p + 1 < t.n;) {
    if (t.s[p] == '/' && t.s[p + 1] == '*') {
      ++depth;
      p += 2;
    } else if (t.s[p] == '*' && t.s[p + 1] == '/') {
      p += 2;
      if (--depth == 0) return p;
    } else {
      ++p;
    }
  }
  return kNoEnd;
}

// ---------------------------------------------------------------------------
// Letters that may open a literal or a raw identifier

struct Prefixed {
  enum Kind : uint8_t { Name, RawName, ByteChar, Str, RawStr } kind;
  size_t at = 0;  // the name after `r#`, the opening quote, or a raw string's `#`s or quote
};

// What the `r`, `b` or `c` at `off` opens: `r#name`, `r"`/`r#"`, `b'`, `b"`,
// `br"`, and where `c_strings` says the edition has them, `c"` and `cr"`; or
// else an identifier (which may be a reserved prefix).
template <typename Names>
Prefixed prefixed(Text t, size_t off, bool c_strings) {
  unsigned char b = t[off], n1 = t[off + 1];
  if (b == 'r') {
    if (n1 == '#' && Names::starts(t, off + 2)) return {Prefixed::RawName, off + 2};
    if (n1 == '#' || n1 == '"') return {Prefixed::RawStr, off + 1};
  } else if (b == 'b' || (b == 'c' && c_strings)) {
    if (b == 'b' && n1 == '\'') return {Prefixed::ByteChar, off + 1};
    if (n1 == '"') return {Prefixed::Str, off + 1};
    if (n1 == 'r' && (t[off + 2] == '"' || t[off + 2] == '#')) return {Prefixed::RawStr, off + 2};
  }
  return {Prefixed::Name};
}

// ---------------------------------------------------------------------------
// `'`: a lifetime or a character literal

struct Quote {
  enum Kind : uint8_t { Char, Lifetime, RawLifetime } kind;
  size_t name = 0;  // a lifetime's name is [name, end)
  size_t end = 0;
};

// The `'` at `off` starts a character literal when the character after the
// next one is `'`, or when the next one can start neither an identifier nor
// a number; else the name characters are read, and a `'` right after them
// makes it a character literal after all (one with too many characters).
// `'r#name` is a raw lifetime where `raw` says the edition has them. A
// lifetime may still start with a digit, which is an error.
template <typename Names>
Quote quote(Text t, size_t off, bool raw) {
  size_t w1 = Names::width(t, off + 1);
  if (t[off + 1 + w1] == '\'' || !(Names::starts(t, off + 1) || is_digit(t[off + 1])))
    return {Quote::Char};
  if (raw && t[off + 1] == 'r' && t[off + 2] == '#' && Names::starts(t, off + 3))
    return {Quote::RawLifetime, off + 3, Names::end(t, off + 3)};
  size_t end = Names::end(t, off + 1 + w1);
  if (t[end] == '\'') return {Quote::Char};
  return {Quote::Lifetime, off + 1, end};
}

// ---------------------------------------------------------------------------
// Quoted literals

// Past the `'` that closes the character or byte literal whose opening `'`
// is at `quote`, or kNoEnd. As the compiler finds it: one character and a
// `'`, or else up to the next `'`, escapes skipped, stopping at a `/` or at
// a line break that no `'` follows, so that a stray `'` does not swallow the
// rest of the line.
template <typename Names>
size_t single_quoted_end(Text t, size_t quote) {
  size_t p = quote + 1;
  if (p < t.n && t[p] != '\\' && t[p + Names::width(t, p)] == '\'')
    return p + Names::width(t, p) + 1;
  while (p < t.n) {
    unsigned char b = t[p];
    if (b == '\'') return p + 1;
    if (b == '/' || (b == '\n' && t[p + 1] != '\'')) return kNoEnd;
    if (b == '\\') {
      ++p;
      if (p < t.n) p += Names::width(t, p);
    } else {
      p += Names::width(t, p);
    }
  }
  return kNoEnd;
}

// Past the `"` that closes the string whose opening `"` is at `quote`, or
// kNoEnd. Only `\\` and `\"` matter to where it ends. A carriage return
// met on the way sets `*cr`.
inline size_t double_quoted_end(Text t, size_t quote, bool* cr) {
  for (size_t p = quote + 1; p < t.n; ++p) {
    char b = t.s[p];
    if (b == '"') return p + 1;
    if (b == '\r') *cr = true;
    if (b == '\\' && (t[p + 1] == '\\' || t[p + 1] == '"')) ++p;
  }
  return kNoEnd;
}

struct RawString {
  enum Problem : uint8_t { None, Unterminated, BadDelimiter, TooManyHashes } problem;
  size_t at = 0;       // BadDelimiter: the character that is not `#` or `"`
  size_t content = 0;  // the contents are [content, close)
  size_t close = 0;
  size_t end = 0;  // past the closing `#`s
  size_t hashes = 0;
};

// The raw string whose `#`s or opening `"` start at `hashes` (after its `r`,
// `br` or `cr`): `"` and as many `#` as opened it close it, at most 255.
inline RawString raw_string(Text t, size_t hashes) {
  size_t p = hashes;
  while (t[p] == '#') ++p;
  size_t count = p - hashes;
  if (t[p] != '"')
    return p >= t.n ? RawString{RawString::Unterminated} : RawString{RawString::BadDelimiter, p};
  for (size_t close = p + 1; close < t.n; ++close) {
    if (t.s[close] != '"') continue;
    size_t k = 0;
    while (k < count && t[close + 1 + k] == '#') ++k;
    if (k != count) continue;
    RawString::Problem problem = count > 255 ? RawString::TooManyHashes : RawString::None;
    return {problem, 0, p + 1, close, close + 1 + count, count};
  }
  return {RawString::Unterminated};
}

// ---------------------------------------------------------------------------
// Numbers and suffixes

struct Number {
  enum Problem : uint8_t {
    None,
    NoDigits,          // `0x` with no digit after it
    NoExponentDigits,  // `1e`, `1.5e+`
    FloatInBase,       // `0x1.5`, `0b1e3`: a float in base 2, 8 or 16
    DigitOutOfBase,    // `0b12`, `0o8`
  } problem;
  unsigned base = 10;
  size_t at = 0;   // DigitOutOfBase: the first digit out of range
  size_t end = 0;  // where a suffix may start
};

// The number at `off`, without its suffix, as the compiler splits it: a
// `.` belongs to it unless another `.` or an identifier follows (`1..2`,
// `1.foo()`), so `1.` is a float; an exponent follows the digits or the
// fraction, and not in base 16, where `e` is a digit.
template <typename Names>
Number number(Text t, size_t off) {
  Number r{Number::None};
  size_t p = off + 1;
  unsigned char n1 = t[p];
  bool any = true, out_of_base = false;
  if (t[off] == '0' && (n1 == 'b' || n1 == 'o' || n1 == 'x')) {
    r.base = n1 == 'b' ? 2 : n1 == 'o' ? 8 : 16;
    any = false;
    for (p += 1;; ++p) {
      unsigned char c = t[p];
      if (c == '_') continue;
      bool hex = static_cast<unsigned char>((c | 0x20) - 'a') < 6;
      if (!is_digit(c) && !(r.base == 16 && hex)) break;
      if (!out_of_base && is_digit(c) && unsigned{c} - '0' >= r.base) {
        out_of_base = true;
        r.at = p;
      }
      any = true;
    }
  } else {
    while (is_digit(t[p]) || t[p] == '_') ++p;
    // Most numbers are decimal integers, done here.
    if (t[p] != '.' && (t[p] | 0x20) != 'e') {
      r.end = p;
      return r;
    }
  }
  bool is_float = false, exponent = false, exponent_digits = true;
  if (t[p] == '.' && t[p + 1] != '.' && !Names::starts(t, p + 1)) {
    is_float = true;
    ++p;
    if (is_digit(t[p])) {
      while (is_digit(t[p]) || t[p] == '_') ++p;
      exponent = t[p] == 'e' || t[p] == 'E';
    }
  } else if (r.base != 16 && (t[p] == 'e' || t[p] == 'E')) {
    exponent = true;
  }
  if (exponent) {
    is_float = true;
    ++p;
    if (t[p] == '+' || t[p] == '-') ++p;
    exponent_digits = false;
    for (; is_digit(t[p]) || t[p] == '_'; ++p) exponent_digits |= t[p] != '_';
  }
  // The first of these that holds is the one the compiler reports.
  r.problem = !any                       ? Number::NoDigits
              : !exponent_digits         ? Number::NoExponentDigits
              : is_float && r.base != 10 ? Number::FloatInBase
              : out_of_base              ? Number::DigitOutOfBase
                                         : Number::None;
  r.end = p;
  return r;
}

// Past the suffix of the literal whose quoted or numeric part ends at
// `after` (`after` itself when there is none). `_` alone is no suffix: the
// caller refuses it.
template <typename Names>
inline size_t suffix_end(Text t, size_t after) {
  return Names::starts(t, after) ? Names::end(t, after) : after;
}
inline bool is_lone_underscore(Text t, size_t after, size_t end) {
  return end == after + 1 && t[after] == '_';
}

}  // namespace boxspring::scan

#include "syntax/plain_lex.h"

#include "syntax/keywords.h"
#include "syntax/scan.h"

namespace boxspring {
namespace {

using scan::AsciiNames;
using scan::is_ascii_ident_start;
using scan::is_digit;
using scan::kNoEnd;

class PlainLexer {
 public:
  PlainLexer(Str source, uint32_t base, SpanId span, TokenStore& store)
      : s_(source.data()), n_(source.size()), t_{s_, n_}, base_(base), span_(span), store_(store) {}

  bool run();

 private:
  // The byte at `i`, or 0 past the end (as scan::Text reads it).
  BS_ALWAYS_INLINE unsigned char at(size_t i) const {
    return i < n_ ? static_cast<unsigned char>(s_[i]) : 0;
  }

  // One copy of the store's push, which is large inlined.
  TokenId add(TokenKind kind, size_t off, size_t len, bool raw = false) {
    Token t;
    t.kind = kind;
    t.text = base_ + static_cast<uint32_t>(off);
    t.len = static_cast<uint32_t>(len);
    t.span = span_;
    t.group_span = span_;
    t.origin = store_.end();
    t.raw = raw;
    last_punct_ = kNoToken;
    return store_.push(t);
  }
  void punct(size_t off) {
    bool joins = last_punct_ != kNoToken && last_punct_end_ == off;
    if (joins) store_[last_punct_].spacing = Spacing::Joint;
    TokenId id = add(TokenKind::Punct, off, 0);
    store_[id].ch = s_[off];
    last_punct_ = id;
    last_punct_end_ = off + 1;
    pos_ = off + 1;
  }
  // The identifier whose name is [name, end) and which ends the token.
  void ident(size_t name, size_t end, bool raw) {
    add(TokenKind::Ident, name, end - name, raw);
    pos_ = end;
  }

  bool comment();
  bool open(Delimiter d);
  bool close(Delimiter d);
  bool word();
  BS_ALWAYS_INLINE bool plain_word(size_t off);
  bool quote();
  bool single_quoted(size_t off, size_t quote);
  bool double_quoted(size_t off, size_t quote);
  bool raw_string(size_t off, size_t hashes);
  bool number();
  bool literal(size_t off, size_t after);

  const char* s_;
  size_t n_;
  scan::Text t_;
  size_t pos_ = 0;
  uint32_t base_;
  SpanId span_;
  TokenStore& store_;
  Vec<TokenId> opens_;
  // The last token when it is a punctuation character, and where it ends.
  TokenId last_punct_ = kNoToken;
  size_t last_punct_end_ = 0;
};

bool PlainLexer::run() {
  while (pos_ < n_) {
    unsigned char b = at(pos_);
    if (scan::is_ascii_space(b)) {
      // Indentation is most of a body's text.
      do ++pos_;
      while (pos_ < n_ && scan::is_ascii_space(static_cast<unsigned char>(s_[pos_])));
      continue;
    }
    bool ok;
    switch (b) {
      case '(': ok = open(Delimiter::Parenthesis); break;
      case '[': ok = open(Delimiter::Bracket); break;
      case '{': ok = open(Delimiter::Brace); break;
      case ')': ok = close(Delimiter::Parenthesis); break;
      case ']': ok = close(Delimiter::Bracket); break;
      case '}': ok = close(Delimiter::Brace); break;
      case '\'': ok = quote(); break;
      case '"': ok = double_quoted(pos_, pos_); break;
      case '/':
        if (at(pos_ + 1) == '/' || at(pos_ + 1) == '*') {
          ok = comment();
        } else {
          punct(pos_);
          ok = true;
        }
        break;
      default:
        if (is_ascii_ident_start(b)) {
          ok = word();
        } else if (is_digit(b)) {
          ok = number();
        } else if (is_punct_char(b)) {
          punct(pos_);
          ok = true;
        } else {
          ok = false;  // non-ASCII, or no token at all
        }
    }
    if (!ok) return false;
  }
  return opens_.empty();
}

// A comment, which is no token; a doc comment is declined.
bool PlainLexer::comment() {
  if (scan::comment_kind(t_, pos_) != scan::Comment::Plain) return false;
  if (at(pos_ + 1) == '/') {
    pos_ = scan::line_comment_end(t_, pos_);
    return true;
  }
  size_t end = scan::block_comment_end(t_, pos_);
  if (end == kNoEnd) return false;
  pos_ = end;
  return true;
}

bool PlainLexer::open(Delimiter d) {
  TokenId id = add(TokenKind::GroupOpen, pos_, 0);
  store_[id].delim = d;
  opens_.push_back(id);
  ++pos_;
  return true;
}

bool PlainLexer::close(Delimiter d) {
  if (opens_.empty() || store_[opens_.back()].delim != d) return false;
  TokenId id = add(TokenKind::GroupClose, pos_, 0);
  store_[id].delim = d;
  store_[id].link = opens_.back();
  store_[opens_.back()].link = id;
  opens_.pop_back();
  ++pos_;
  return true;
}

// An identifier, a raw identifier, or a literal with a letter prefix.
bool PlainLexer::word() {
  size_t off = pos_;
  unsigned char b = at(off);
  // No `c"..."`: before the 2021 edition that is a name and a string, and
  // the text does not say which edition it is in. The names it could be
  // are declined as reserved prefixes.
  if (b != 'r' && b != 'b') return plain_word(off);
  scan::Prefixed p = scan::prefixed<AsciiNames>(t_, off, false);
  switch (p.kind) {
    case scan::Prefixed::Name: return plain_word(off);
    case scan::Prefixed::RawName: {
      size_t end = AsciiNames::end(t_, p.at);
      if (at(end) >= 0x80 || keyword::has(Str(s_ + p.at, end - p.at), keyword::NoRaw)) return false;
      ident(p.at, end, true);
      return true;
    }
    case scan::Prefixed::ByteChar: return single_quoted(off, p.at);
    case scan::Prefixed::Str: return double_quoted(off, p.at);
    case scan::Prefixed::RawStr: return raw_string(off, p.at);
  }
  return false;
}

inline bool PlainLexer::plain_word(size_t off) {
  size_t end = AsciiNames::end(t_, off);
  unsigned char next = at(end);
  // A reserved prefix (`k#x`, `f"..."`), or a non-ASCII identifier.
  if (next == '#' || next == '"' || next == '\'' || next >= 0x80) return false;
  ident(off, end, false);
  return true;
}

// A lifetime or a character literal (scan::quote); a lifetime beyond ASCII,
// starting with a digit, raw (its reading depends on the edition) or
// reserved (`'a#`) is declined.
bool PlainLexer::quote() {
  size_t off = pos_;
  scan::Quote q = scan::quote<AsciiNames>(t_, off, true);
  if (q.kind == scan::Quote::Char) return single_quoted(off, off);
  unsigned char next = at(q.end);
  if (q.kind == scan::Quote::RawLifetime || !is_ascii_ident_start(at(off + 1)) || next == '#' ||
      next >= 0x80)
    return false;
  TokenId tick = add(TokenKind::Punct, off, 0);
  store_[tick].ch = '\'';
  store_[tick].spacing = Spacing::Joint;
  ident(off + 1, q.end, false);
  return true;
}

// A character or byte literal: one character that needs no escape, or an
// escape, on one line.
bool PlainLexer::single_quoted(size_t off, size_t quote) {
  size_t end = scan::single_quoted_end<AsciiNames>(t_, quote);
  if (end == kNoEnd) return false;
  unsigned char c = at(quote + 1);
  // These four must be written as escapes.
  if (c == '\'' || c == '\n' || c == '\r' || c == '\t') return false;
  if (c == '\\') {
    for (size_t p = quote + 1; p < end; ++p)
      if (s_[p] == '\n' || s_[p] == '\r') return false;
  } else if (end != quote + 2 + scan::utf8_width(c)) {
    return false;  // more than one character
  }
  return literal(off, end);
}

// The compiler reads sources with CRLF made LF; a CR left is an error.
bool PlainLexer::double_quoted(size_t off, size_t quote) {
  bool cr = false;
  size_t end = scan::double_quoted_end(t_, quote, &cr);
  if (end == kNoEnd || cr) return false;
  return literal(off, end);
}

bool PlainLexer::raw_string(size_t off, size_t hashes) {
  scan::RawString r = scan::raw_string(t_, hashes);
  if (r.problem != scan::RawString::None) return false;
  for (size_t p = r.content; p < r.close; ++p)
    if (s_[p] == '\r') return false;
  return literal(off, r.end);
}

// A number (scan::number); one the compiler would refuse is declined.
bool PlainLexer::number() {
  scan::Number r = scan::number<AsciiNames>(t_, pos_);
  if (r.problem != scan::Number::None) return false;
  return literal(pos_, r.end);
}

// The literal from `off`, whose quoted or numeric part ends at `after`, with
// its suffix.
bool PlainLexer::literal(size_t off, size_t after) {
  size_t end = scan::suffix_end<AsciiNames>(t_, after);
  if (scan::is_lone_underscore(t_, after, end) || at(end) >= 0x80) return false;
  add(TokenKind::Literal, off, end - off);
  pos_ = end;
  return true;
}

}  // namespace

bool lex_plain(Str source, uint32_t base, SpanId span, TokenStore& store) {
  return PlainLexer(source, base, span, store).run();
}

}  // namespace boxspring

#include "syntax/plain_lex.h"

#include "syntax/keywords.h"

namespace boxspring {
namespace {

BS_ALWAYS_INLINE inline bool is_ident_start(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '_';
}
BS_ALWAYS_INLINE inline bool is_digit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
// Space, tab, and the line breaks \n \v \f \r.
BS_ALWAYS_INLINE inline bool is_space(unsigned char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}
BS_ALWAYS_INLINE inline bool is_ident_continue(unsigned char c) {
  return is_ident_start(c) || is_digit(c);
}

// The byte length of the UTF-8 character that `lead` starts.
size_t width(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
}

class PlainLexer {
 public:
  PlainLexer(Str source, uint32_t base, SpanId span, TokenStore& store)
      : s_(source.data()), n_(source.size()), base_(base), span_(span), store_(store) {}

  bool run();

 private:
  // The byte at `i`, or 0 past the end (a NUL byte is never a token's start
  // or end here, so the two never need telling apart).
  BS_ALWAYS_INLINE unsigned char at(size_t i) const {
    return i < n_ ? static_cast<unsigned char>(s_[i]) : 0;
  }
  BS_ALWAYS_INLINE size_t ident_end(size_t i) const {
    while (i < n_ && is_ident_continue(static_cast<unsigned char>(s_[i]))) ++i;
    return i;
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
    if (is_space(b)) {
      // Indentation is most of a body's text.
      do ++pos_;
      while (pos_ < n_ && is_space(static_cast<unsigned char>(s_[pos_])));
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
        if (is_ident_start(b)) {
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
  unsigned char third = at(pos_ + 2);
  if (at(pos_ + 1) == '/') {
    if (third == '!' || (third == '/' && at(pos_ + 3) != '/')) return false;
    while (pos_ < n_ && s_[pos_] != '\n') ++pos_;
    return true;
  }
  if (third == '!' || (third == '*' && at(pos_ + 3) != '*' && at(pos_ + 3) != '/')) return false;
  size_t depth = 0;
  size_t p = pos_;
  while (p + 1 < n_) {
    if (s_[p] == '/' && s_[p + 1] == '*') {
      ++depth;
      p += 2;
    } else if (s_[p] == '*' && s_[p + 1] == '/') {
      p += 2;
      if (--depth == 0) {
        pos_ = p;
        return true;
      }
    } else {
      ++p;
    }
  }
  return false;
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
  unsigned char n1 = at(off + 1), n2 = at(off + 2);
  if (b == 'r' && n1 == '#') {
    if (!is_ident_start(n2)) return raw_string(off, off + 1);
    size_t end = ident_end(off + 2);
    if (at(end) >= 0x80 || keyword::has(Str(s_ + off + 2, end - off - 2), keyword::NoRaw))
      return false;
    ident(off + 2, end, true);
    return true;
  }
  if (b == 'r' && n1 == '"') return raw_string(off, off + 1);
  if (b == 'b' && n1 == '\'') return single_quoted(off, off + 1);
  if (b == 'b' && n1 == '"') return double_quoted(off, off + 1);
  if (b == 'b' && n1 == 'r' && (n2 == '"' || n2 == '#')) return raw_string(off, off + 2);
  return plain_word(off);
}

inline bool PlainLexer::plain_word(size_t off) {
  size_t end = ident_end(off);
  unsigned char next = at(end);
  // A reserved prefix (`k#x`, `f"..."`), or a non-ASCII identifier.
  if (next == '#' || next == '"' || next == '\'' || next >= 0x80) return false;
  ident(off, end, false);
  return true;
}

// `'` starts a lifetime or a character literal, told apart as the compiler
// does: a character literal when the character after the next one is `'`,
// or when the next one cannot start an identifier.
bool PlainLexer::quote() {
  size_t off = pos_;
  unsigned char c1 = at(off + 1);
  size_t w1 = width(c1);
  unsigned char c2 = at(off + 1 + w1);
  if (c2 == '\'' || c1 >= 0x80 || !(is_ident_start(c1) || is_digit(c1)))
    return c1 < 0x80 || c2 == '\'' ? single_quoted(off, off) : false;
  if (is_digit(c1)) return false;
  size_t end = ident_end(off + 1);
  unsigned char next = at(end);
  // `'ab'`, a raw lifetime `'r#a`, or a non-ASCII name.
  if (next == '\'' || next == '#' || next >= 0x80) return false;
  TokenId tick = add(TokenKind::Punct, off, 0);
  store_[tick].ch = '\'';
  store_[tick].spacing = Spacing::Joint;
  ident(off + 1, end, false);
  return true;
}

bool PlainLexer::single_quoted(size_t off, size_t quote) {
  size_t p = quote + 1;
  unsigned char c = at(p);
  if (p < n_ && c != '\\' && at(p + width(c)) == '\'') {
    // These four must be written as escapes.
    if (c == '\'' || c == '\n' || c == '\r' || c == '\t') return false;
    return literal(off, p + width(c) + 1);
  }
  for (; p < n_; ++p) {
    unsigned char b = at(p);
    if (b == '\'') return literal(off, p + 1);
    if (b == '/' || b == '\n' || b == '\r') return false;
    if (b == '\\') ++p;
  }
  return false;
}

bool PlainLexer::double_quoted(size_t off, size_t quote) {
  for (size_t p = quote + 1; p < n_; ++p) {
    unsigned char b = at(p);
    if (b == '"') return literal(off, p + 1);
    // The compiler reads sources with CRLF made LF; a CR left is an error.
    if (b == '\r') return false;
    if (b == '\\' && (at(p + 1) == '\\' || at(p + 1) == '"')) ++p;
  }
  return false;
}

bool PlainLexer::raw_string(size_t off, size_t hashes) {
  size_t p = hashes;
  while (at(p) == '#') ++p;
  size_t count = p - hashes;
  if (at(p) != '"' || count > 255) return false;
  for (++p; p < n_; ++p) {
    if (s_[p] == '\r') return false;
    if (s_[p] != '"') continue;
    size_t k = 0;
    while (k < count && at(p + 1 + k) == '#') ++k;
    if (k == count) return literal(off, p + 1 + count);
  }
  return false;
}

// A number, with the compiler's rules for where a float's `.` and exponent
// belong to it.
bool PlainLexer::number() {
  size_t off = pos_;
  size_t p = off + 1;
  unsigned char n1 = at(p);
  if (s_[off] == '0' && (n1 == 'b' || n1 == 'o' || n1 == 'x')) {
    unsigned base = n1 == 'b' ? 2 : n1 == 'o' ? 8 : 16;
    bool any = false;
    for (p += 1;; ++p) {
      unsigned char c = at(p);
      if (c == '_') continue;
      unsigned letter = static_cast<unsigned>((c | 0x20) - 'a');
      unsigned digit = is_digit(c) ? c - '0' : letter < 6 ? letter + 10 : 99;
      if (digit >= base) break;
      any = true;
    }
    // No digits, a digit out of range, or a float in another base.
    unsigned char b = at(p);
    if (!any || is_digit(b) || (b == '.' && at(p + 1) != '.' && !is_ident_start(at(p + 1))) ||
        (base != 16 && (b == 'e' || b == 'E')))
      return false;
    return literal(off, p);
  }
  while (is_digit(at(p)) || at(p) == '_') ++p;
  unsigned char b = at(p);
  bool exponent = b == 'e' || b == 'E';
  if (b == '.' && at(p + 1) != '.' && !is_ident_start(at(p + 1))) {
    if (at(p + 1) >= 0x80) return false;
    ++p;
    if (is_digit(at(p))) {
      while (is_digit(at(p)) || at(p) == '_') ++p;
      exponent = at(p) == 'e' || at(p) == 'E';
    }
  }
  if (exponent) {
    ++p;
    if (at(p) == '+' || at(p) == '-') ++p;
    bool any = false;
    for (; is_digit(at(p)) || at(p) == '_'; ++p) any |= at(p) != '_';
    if (!any) return false;
  }
  return literal(off, p);
}

// The literal from `off`, whose quoted or numeric part ends at `after`, with
// its suffix.
bool PlainLexer::literal(size_t off, size_t after) {
  size_t end = is_ident_start(at(after)) ? ident_end(after) : after;
  if ((end == after + 1 && s_[after] == '_') || at(end) >= 0x80) return false;
  add(TokenKind::Literal, off, end - off);
  pos_ = end;
  return true;
}

}  // namespace

bool lex_plain(Str source, uint32_t base, SpanId span, TokenStore& store) {
  return PlainLexer(source, base, span, store).run();
}

}  // namespace boxspring

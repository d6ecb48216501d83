// Token model shared by every layer: one flat array of tokens per call, groups
// stored as an open entry and a close entry that point at each other.
#pragma once

#include <cstdint>

#include "syntax/always_inline.h"
#include "syntax/keywords.h"
#include "syntax/str.h"
#include "syntax/vec.h"

namespace boxspring {

// Index into the span table that the caller (the bridge or the command-line
// tool) owns. The core never looks inside a span; it only carries it along.
using SpanId = uint32_t;
inline constexpr SpanId kCallSite = 0;

// A token's place in its TokenStore. Token ids are also read positions, so
// they step by whole numbers and measure distances; they never mix with node
// ids (tree.h) or plain integers without saying so.
struct TokenId {
  uint32_t index = UINT32_MAX;

  // Written out rather than defaulted through `<=>`, which costs a call of
  // its own when unoptimised.
  BS_ALWAYS_INLINE friend constexpr bool operator==(TokenId a, TokenId b) {
    return a.index == b.index;
  }
  BS_ALWAYS_INLINE friend constexpr bool operator!=(TokenId a, TokenId b) {
    return a.index != b.index;
  }
  BS_ALWAYS_INLINE friend constexpr bool operator<(TokenId a, TokenId b) {
    return a.index < b.index;
  }
  BS_ALWAYS_INLINE friend constexpr bool operator<=(TokenId a, TokenId b) {
    return a.index <= b.index;
  }
  BS_ALWAYS_INLINE friend constexpr bool operator>(TokenId a, TokenId b) {
    return a.index > b.index;
  }
  BS_ALWAYS_INLINE friend constexpr bool operator>=(TokenId a, TokenId b) {
    return a.index >= b.index;
  }
  BS_ALWAYS_INLINE friend constexpr TokenId operator+(TokenId t, uint32_t n) {
    return {t.index + n};
  }
  BS_ALWAYS_INLINE friend constexpr TokenId operator-(TokenId t, uint32_t n) {
    return {t.index - n};
  }
  // The number of tokens from `b` up to `a`.
  BS_ALWAYS_INLINE friend constexpr uint32_t operator-(TokenId a, TokenId b) {
    return a.index - b.index;
  }
  BS_ALWAYS_INLINE constexpr TokenId& operator+=(uint32_t n) {
    index += n;
    return *this;
  }
  BS_ALWAYS_INLINE constexpr TokenId& operator++() {
    ++index;
    return *this;
  }
  BS_ALWAYS_INLINE constexpr TokenId operator++(int) { return {index++}; }
};
inline constexpr TokenId kNoToken{UINT32_MAX};

enum class TokenKind : uint8_t { Ident, Punct, Literal, GroupOpen, GroupClose };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// Punctuation of one to three characters (`;`, `::`, `..=`), as the parser
// asks for it; written as a literal and split when the program is compiled.
struct Punct {
  char ch[3];
  uint8_t size;

  consteval Punct(const char* op) : ch{}, size(0) {
    while (op[size] != '\0') {
      if (size == 3) throw "punctuation of more than three characters";
      ch[size] = op[size];
      ++size;
    }
    if (size == 0) throw "empty punctuation";
  }
  Str spelling() const { return {ch, size}; }
  friend bool operator==(const Punct&, const Punct&) = default;
};

// The characters of the compiler's punctuation tokens.
BS_ALWAYS_INLINE inline bool is_punct_char(uint32_t c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?': return true;
    default: return false;
  }
}

struct Token {
  uint32_t text = 0;              // offset into TokenStore's text table (ident, literal)
  uint32_t len = 0;               // text length
  SpanId span = kCallSite;        // group open: span of the opening delimiter;
                                  // group close: span of the closing delimiter
  SpanId group_span = kCallSite;  // group open only: span of the whole group
  TokenId link = kNoToken;        // group open <-> group close
  TokenId origin = kNoToken;      // input token this one is (or was copied from)
  TokenKind kind = TokenKind::Ident;
  Delimiter delim = Delimiter::None;
  Spacing spacing = Spacing::Alone;
  bool raw = false;  // `r#ident`; the text holds the name without `r#`
  char ch = 0;       // punctuation character
  // Identifiers: keyword::index of the text, set when the token is stored;
  // 0 for an ordinary name and for every raw identifier.
  uint8_t word = 0;
};
static_assert(sizeof(Token) == 32, "Token is the hot struct of every call");

// All tokens of one call: the input first, then whatever the rewriting
// creates. Token text lives in one table; views stay valid only until the
// next token is added.
class TokenStore {
 public:
  BS_ALWAYS_INLINE uint32_t size() const { return static_cast<uint32_t>(tokens_.size()); }
  // The id the next added token gets (one past the last).
  TokenId end() const { return {size()}; }
  BS_ALWAYS_INLINE const Token& operator[](TokenId id) const { return tokens_[id.index]; }
  BS_ALWAYS_INLINE Token& operator[](TokenId id) { return tokens_[id.index]; }

  BS_ALWAYS_INLINE Str text(const Token& t) const { return {text_.data() + t.text, t.len}; }
  BS_ALWAYS_INLINE Str text(TokenId id) const { return text((*this)[id]); }

  // Is `id` an identifier (not raw) spelled `word`? A word of the keyword
  // list is known by its number (a raw identifier has none), any other by
  // its text.
  BS_ALWAYS_INLINE bool is_keyword(TokenId id, keyword::Word word) const {
    const Token& t = (*this)[id];
    if (word.number != 0) return t.word == word.number && t.kind == TokenKind::Ident;
    return is_spelled(id, word);
  }
  // An identifier (not raw) spelled `word`, by its text.
  bool is_spelled(TokenId id, keyword::Word word) const;
  BS_ALWAYS_INLINE bool is_punct(TokenId id, char c) const {
    const Token& t = (*this)[id];
    return t.kind == TokenKind::Punct && t.ch == c;
  }

  TokenId add_ident(Str name, SpanId span, bool raw = false);
  TokenId add_punct(char c, Spacing spacing, SpanId span);
  TokenId add_literal(Str source_text, SpanId span);
  // A created string literal. Its text is the string's value, not its
  // source form; is_created_string() tells such tokens apart.
  TokenId add_string(Str value, SpanId span);
  bool is_created_string(TokenId id) const {
    return tokens_[id.index].kind == TokenKind::Literal && tokens_[id.index].ch == '"';
  }
  // Adds an open entry; close it with close_group.
  TokenId open_group(Delimiter d, SpanId open_span, SpanId close_span, SpanId group_span);
  TokenId close_group(TokenId open);
  // Appends a copy of `id` that keeps its origin. Copies of group entries
  // must come in matching open/close order; the copy links them anew.
  TokenId add_copy(TokenId id, Spacing spacing);

  uint32_t add_text(Str s);
  void reserve(size_t tokens, size_t text_bytes) {
    tokens_.reserve(tokens);
    text_.reserve(text_bytes);
  }
  // Appends a new token, classifying an identifier's word.
  BS_ALWAYS_INLINE TokenId push(Token t) {
    if (t.kind == TokenKind::Ident) t.word = t.raw ? 0 : keyword::index(text(t));
    return append(t);
  }

 private:
  // Appends a token whose word is already set (a copy).
  BS_ALWAYS_INLINE TokenId append(const Token& t) {
    tokens_.push_back(t);
    return {size() - 1};
  }

  Vec<Token> tokens_;
  Vec<char> text_;
  Vec<SpanId> pending_close_spans_;
  Vec<TokenId> pending_opens_;
};

// A half-open run of tokens [begin, end) read as one stream, with the span
// that "end of input" is reported at.
struct TokenRange {
  TokenId begin{0};
  TokenId end{0};
  SpanId end_span = kCallSite;
};

}  // namespace boxspring

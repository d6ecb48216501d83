// The words of Rust that are not plain identifiers, and what each one is
// (keywords.def is the one list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/always_inline.h"
#include "syntax/str.h"

namespace boxspring::keyword {

enum Flag : uint8_t {
  Reserved = 1 << 0,
  From2018 = 1 << 1,
  From2024 = 1 << 2,
  StartsExpr = 1 << 3,
  NoRaw = 1 << 4,
  Leads = 1 << 5,
  Generics = 1 << 6,
  Item = 1 << 7,
};

// A word's number: its place in the list counted from 1, or 0 for a word
// that is not in it. Identifier tokens carry it (Token::word), so the parser
// classifies a word once when the token is stored, not on every look.
uint8_t index(Str word);

namespace detail {
inline constexpr Str kSpelling[] = {
    "",
#define KEYWORD(word, flags) word,
#include "syntax/keywords.def"
#undef KEYWORD
};
inline constexpr uint8_t kFlags[] = {
    0,
#define KEYWORD(word, flags) static_cast<uint8_t>(flags),
#include "syntax/keywords.def"
#undef KEYWORD
};
inline constexpr size_t kCount = sizeof(kSpelling) / sizeof(kSpelling[0]);
static_assert(kCount <= 256, "a word's number fits a byte");
}  // namespace detail

// The spelling and the flags of word number `i` ("" and 0 for 0).
BS_ALWAYS_INLINE inline Str spelling(uint8_t i) { return detail::kSpelling[i]; }
BS_ALWAYS_INLINE inline uint8_t flags_at(uint8_t i) { return detail::kFlags[i]; }

// The flags of `word`, or 0 if it is not in the list.
inline uint8_t flags(Str word) { return flags_at(index(word)); }

inline bool has(Str word, Flag flag) { return (flags(word) & flag) != 0; }

// The number of `word` when the program is compiled, or 0.
consteval uint8_t number(Str word) {
  for (size_t i = 1; i < detail::kCount; ++i)
    if (detail::kSpelling[i] == word) return static_cast<uint8_t>(i);
  return 0;
}

// A word the parser looks for, written as a literal (`peek_keyword("fn")`)
// and resolved when the program is compiled: a word of the list is then
// recognised by its number alone, any other (`Send`) by its text.
struct Word {
  const char* text;
  uint8_t size;
  uint8_t number;

  consteval Word(Str w)
      : text(w.data()), size(static_cast<uint8_t>(w.size())), number(keyword::number(w)) {}
  consteval Word(const char* w) : Word(Str(w)) {}
  Str spelling() const { return {text, size}; }
};

}  // namespace boxspring::keyword

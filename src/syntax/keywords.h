// The words of Rust that are not plain identifiers, and what each one is
// (keywords.def is the one list).
#pragma once

#include <cstdint>
#include <string_view>

namespace boxspring::keyword {

enum Flag : uint8_t {
  Reserved = 1 << 0,
  From2018 = 1 << 1,
  From2024 = 1 << 2,
  StartsExpr = 1 << 3,
  NoRaw = 1 << 4,
  Leads = 1 << 5,
  Generics = 1 << 6,
};

// The flags of `word`, or 0 if it is not in the list.
uint8_t flags(std::string_view word);

inline bool has(std::string_view word, Flag flag) { return (flags(word) & flag) != 0; }

}  // namespace boxspring::keyword

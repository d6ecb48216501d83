#include "syntax/keywords.h"

#include <cstddef>

namespace boxspring::keyword {

namespace {

struct Entry {
  std::string_view word;
  uint8_t index = 0;
};

struct All {
  Entry entries[detail::kCount - 1];
  constexpr const Entry* begin() const { return entries; }
  constexpr const Entry* end() const { return entries + (detail::kCount - 1); }
};

constexpr All kAll = [] {
  All all{};
  for (size_t i = 0; i + 1 < detail::kCount; ++i)
    all.entries[i] = {detail::kSpelling[i + 1], static_cast<uint8_t>(i + 1)};
  return all;
}();

constexpr size_t kLongest = [] {
  size_t n = 0;
  for (const Entry& e : kAll) n = e.word.size() > n ? e.word.size() : n;
  return n;
}();
constexpr size_t kRow = 16;

// The list by length, so that an ordinary name costs a comparison or two.
// A row that overflows stops the build (a write out of bounds in a constant).
struct ByLength {
  Entry rows[kLongest + 1][kRow]{};
  size_t count[kLongest + 1]{};
};

constexpr ByLength kByLength = [] {
  ByLength t;
  for (const Entry& e : kAll) t.rows[e.word.size()][t.count[e.word.size()]++] = e;
  return t;
}();

}  // namespace

uint8_t index(std::string_view word) {
  if (word.size() > kLongest) return 0;
  const Entry* row = kByLength.rows[word.size()];
  // The first letter rules out nearly every other word of the same length
  // without a call to compare the rest.
  for (size_t i = 0; i < kByLength.count[word.size()]; ++i)
    if (row[i].word[0] == word[0] && row[i].word == word) return row[i].index;
  return 0;
}

}  // namespace boxspring::keyword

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
  size_t size = word.size();
  if (size == 0 || size > kLongest) return 0;
  const char* w = word.data();
  const Entry* row = kByLength.rows[size];
  // Every identifier of the input comes here once, so the bytes are
  // compared by hand: the first letter rules out nearly every other word of
  // the same length, the last one most of the rest.
  for (size_t i = 0, n = kByLength.count[size]; i < n; ++i) {
    const char* k = row[i].word.data();
    if (k[0] != w[0] || k[size - 1] != w[size - 1]) continue;
    size_t j = 1;
    while (j + 1 < size && k[j] == w[j]) ++j;
    if (j + 1 >= size) return row[i].index;
  }
  return 0;
}

}  // namespace boxspring::keyword

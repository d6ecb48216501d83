#include "syntax/keywords.h"

#include <cstddef>

namespace boxspring::keyword {

namespace {

constexpr size_t kLongest = [] {
  size_t n = 0;
  for (size_t i = 1; i < detail::kCount; ++i)
    if (detail::kSpelling[i].size() > n) n = detail::kSpelling[i].size();
  return n;
}();

// Open addressing over the list, four slots a word, so that an ordinary
// name usually finds an empty slot at once. The hash reads what an
// identifier's text gives without a loop: its length and its first and last
// letters.
constexpr size_t kSlots = 256;
static_assert(4 * detail::kCount <= kSlots);

constexpr size_t slot_of(const char* text, size_t size) {
  return (size * 13 + static_cast<unsigned char>(text[0]) * 7 +
          static_cast<unsigned char>(text[size - 1])) %
         kSlots;
}

struct Slot {
  const char* text = nullptr;
  uint8_t size = 0;
  uint8_t number = 0;  // 0: empty
};

struct Table {
  Slot slots[kSlots];
};

constexpr Table kTable = [] {
  Table t;
  for (size_t i = 1; i < detail::kCount; ++i) {
    Str w = detail::kSpelling[i];
    size_t s = slot_of(w.data(), w.size());
    while (t.slots[s].number != 0) s = (s + 1) % kSlots;
    t.slots[s] = {w.data(), static_cast<uint8_t>(w.size()), static_cast<uint8_t>(i)};
  }
  return t;
}();

}  // namespace

uint8_t index(Str word) {
  // Every identifier of the input comes here once, so the bytes are
  // compared by hand rather than through calls.
  const char* w = word.data();
  size_t size = word.size();
  if (size == 0 || size > kLongest) return 0;
  for (size_t s = slot_of(w, size);; s = (s + 1) % kSlots) {
    const Slot& slot = kTable.slots[s];
    if (slot.number == 0) return 0;
    if (slot.size != size) continue;
    size_t i = 0;
    while (i < size && slot.text[i] == w[i]) ++i;
    if (i == size) return slot.number;
  }
}

}  // namespace boxspring::keyword

// Bytes -> a structurally valid token array, as the bridge sends one (groups
// of every delimiter, invisible ones included, raw identifiers, joint and
// alone punctuation, literals, lifetimes) -> the C entry. The answer must be
// an item that parses or one compile error, and never a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace boxspring;
  fuzz::expand_and_check(fuzz::decode_tokens(std::span<const uint8_t>(data, size)));
  return 0;
}

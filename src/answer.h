// The expansion's printed tokens in the bridge's form (see bridge.h): what
// the C entry hands back to the compiler. Its own header so that the tests
// can hand it answers that no printer makes.
#pragma once

#include <cstdint>

#include "bridge.h"
#include "syntax/printer.h"
#include "syntax/token.h"
#include "syntax/vec.h"

namespace boxspring {

// What the C entry hands out and boxspring_free releases.
struct Owner {
  Vec<BsToken> tokens;
  Vec<char> text;
};

// Where the bridge's tokens went in the store. Each is its own origin, and
// keeps its index but for those after a group given as source, which come
// after that group's lexed tokens.
struct Loaded {
  TokenId item_end{0};
  TokenId args_end{0};
  // The lexed tokens, if any: none of them is one of the bridge's.
  TokenId lexed = kNoToken;
  uint32_t lexed_count = 0;

  bool is_lexed(TokenId id) const { return lexed <= id && id - lexed < lexed_count; }
  // The bridge's index of a token that is not lexed.
  uint32_t index(TokenId id) const { return id < lexed ? id.index : id.index - lexed_count; }
};

enum class Converted : uint8_t {
  Done,
  // The answer would need a lexed token's real tokens or span.
  NeedsTokens,
  // Not whole trees, or a token that is not in the store or not from the
  // input where it claims to be: a fault of the core, never handed on.
  Malformed,
};

// Converts `printed` into `out`. A group printed exactly as it came in
// collapses into one reference to the input tree.
Converted convert_answer(const TokenStore& store, const Loaded& loaded, const Printed& printed,
                         Owner& out);

}  // namespace boxspring

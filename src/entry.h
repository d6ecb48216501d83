// The attribute's expansion over tokens already in a TokenStore, shared by
// the compiler bridge (src/lib.cc) and the command-line tool.
#pragma once

#include <string>

#include "syntax/printer.h"
#include "syntax/token.h"

namespace boxspring {

struct Expansion {
  // An internal fault (a read-back of a created fragment failed): the macro
  // must panic with `fault`, and `tokens` is empty.
  bool internal_fault = false;
  std::string fault;
  // The tokens that replace the item: the rewritten item, or one
  // `::core::compile_error! { "..." }`.
  Printed tokens;
};

// `item` and `args` are ranges of `store`; both end at the call site.
Expansion expand_attribute(TokenStore& store, TokenRange item, TokenRange args);

}  // namespace boxspring

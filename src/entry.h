// The attribute's expansion over tokens already in a TokenStore, shared by
// the compiler bridge (src/lib.cc) and the command-line tool.
#pragma once

#include "syntax/error.h"
#include "syntax/maybe.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace boxspring {

// Exactly one of the three holds. The error and the fault stay values until
// the caller renders them: the C entry as `::core::compile_error!` tokens or
// a panic, the command-line tool as a diagnostic.
struct Expansion {
  Printed tokens;             // the rewritten item
  Maybe<CompileError> error;  // the item or its arguments refused
  Maybe<Fault> fault;         // the core's own fault
};

// `item` and `args` are ranges of `store`; both end at the call site.
// `trees` says how the printed item gives the input's groups that go out
// unchanged.
Expansion expand_attribute(TokenStore& store, TokenRange item, TokenRange args,
                           InputTrees trees = InputTrees::Expand);

}  // namespace boxspring

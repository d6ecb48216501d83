// The attribute's expansion over tokens already in a TokenStore, shared by
// the compiler bridge (src/lib.cc) and the command-line tool.
#pragma once

#include "syntax/error.h"
#include "syntax/maybe.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace boxspring {

// One of the two holds. The error stays a value until the caller renders it:
// the C entry as `::core::compile_error!` tokens, the command-line tool as a
// diagnostic. The core's own faults (exhausted memory above all) are thrown,
// and each caller turns them into its fault status where it catches them.
struct Expansion {
  Printed tokens;             // the rewritten item
  Maybe<CompileError> error;  // the item or its arguments refused
};

// `item` and `args` are ranges of `store`; both end at the call site.
// `trees` says how the printed item gives the input's groups that go out
// unchanged.
Expansion expand_attribute(TokenStore& store, TokenRange item, TokenRange args,
                           InputTrees trees = InputTrees::Expand);

}  // namespace boxspring

// The rewriting of an accepted `async fn` into a function that returns a
// pinned, boxed future.
#pragma once

#include <optional>

#include "parse/args.h"
#include "parse/item.h"
#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring {

// Both rewrite the item in place. They report no compile errors: they fail
// only if a fragment they made does not read back, an internal fault.
[[nodiscard]] Status transform_sig(TokenStore& store, Tree& tree, NodeId fn,
                                   const RecursionArgs& args);
[[nodiscard]] Status transform_block(TokenStore& store, Tree& tree, NodeId block);

// The signature first, then the body. The rewriting refuses nothing, so
// its only failure is a fault.
[[nodiscard]] std::optional<Fault> expand(TokenStore& store, Tree& tree, AsyncItem& item,
                                          const RecursionArgs& args);

}  // namespace boxspring

// The rewriting of an accepted `async fn` into a function that returns a
// pinned, boxed future.
#pragma once

#include "parse/args.h"
#include "parse/item.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring {

// All three rewrite the item in place. The rewriting refuses nothing and
// cannot fail: every node it adds is built directly, of fixed tokens and of
// parts already read.
void transform_sig(TokenStore& store, Tree& tree, NodeId fn, const RecursionArgs& args);
void transform_block(TokenStore& store, Tree& tree, NodeId block);

// The signature first, then the body.
void expand(TokenStore& store, Tree& tree, AsyncItem& item, const RecursionArgs& args);

}  // namespace boxspring

// The item the attribute accepts: one function item with `async`.
#pragma once

#include "syntax/error.h"
#include "syntax/parser.h"
#include "syntax/tree.h"
#include "syntax/vec.h"

namespace boxspring {

// The parsed function item, kept as an ItemFn node of the tree:
//   Attribute* Visibility? `const`? `async`? `unsafe`? Abi? `fn` name
//   GenericParams? ParamList ReturnType? WhereClause? Block
// The body's inner attributes stay at the head of the Block, which is where
// they print; attributes() lists them after the outer ones.
struct AsyncItem {
  NodeId fn = kNoNode;

  // Outer attributes in written order, then the body's inner attributes.
  Vec<NodeId> attributes(Tree& tree, const TokenStore& store) const;
};

// Reads the whole item stream of `p`: the function, then the `async` check,
// then the left-over checks.
Result<AsyncItem> parse_async_item(Parser& p);

}  // namespace boxspring

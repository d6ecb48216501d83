// The rewriting of an accepted `async fn` into a function that returns a
// pinned, boxed future.
#pragma once

#include "parse/args.h"
#include "parse/item.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/vec.h"

namespace boxspring {

// What the body's rewriting takes from the signature as written.
struct BodyPlan {
  // The names the future holds by value: `self` of a receiver that is not
  // a reference, then each parameter that binds `x` or `mut x`. Tokens of
  // the signature.
  Vec<TokenId> held;
  // The written return type when the body's value is given it as its
  // expected type (not `()`, no `impl`), else kNoNode.
  NodeId tail_type = kNoNode;
};
BodyPlan plan_body(const TokenStore& store, Tree& tree, NodeId fn);

// All three rewrite the item in place. The rewriting refuses nothing and
// cannot fail: every node it adds is built directly, of fixed tokens and of
// parts already read.
void transform_sig(TokenStore& store, Tree& tree, NodeId fn, const RecursionArgs& args);
void transform_block(TokenStore& store, Tree& tree, NodeId block, const BodyPlan& plan);

// The signature first, then the body.
void expand(TokenStore& store, Tree& tree, AsyncItem& item, const RecursionArgs& args);

}  // namespace boxspring

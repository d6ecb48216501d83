#include "expand/expand.h"

#include <vector>

#include "syntax/fragment.h"

namespace boxspring {

namespace {

// The first node of `kind` in the subtree of `node`, depth first.
NodeId find(const Tree& tree, NodeId node, NodeKind kind) {
  if (tree.kind(node) == kind) return node;
  for (NodeId child : tree.children(node)) {
    NodeId found = find(tree, child, kind);
    if (found != kNoNode) return found;
  }
  return kNoNode;
}

}  // namespace

// `{ #![inner] stmts }` becomes `{ #![inner] Box::pin(async move { stmts }) }`:
// the inner attributes stay with the function, and the statements move into
// the future whole, braces and spans included.
Status transform_block(TokenStore& store, Tree& tree, NodeId block) {
  Fragment f(store);
  f.open(Delimiter::Brace).ident("Box").punct("::").ident("pin").open(Delimiter::Parenthesis);
  f.ident("async").ident("move").open(Delimiter::Brace).close();
  f.close().close();
  Result<NodeId> wrapper = read_back(store, tree, f.finish(), &Parser::parse_block);
  if (!wrapper.ok()) return wrapper.take_error();

  // Split the old block's pieces: its braces, its inner attributes, the rest.
  auto old = tree.pieces(block);
  Piece open = old.front(), close = old.back();
  std::vector<Piece> attrs, body;
  for (size_t i = 1; i + 1 < old.size(); ++i) {
    bool is_attr = old[i].is_node() && tree.kind(old[i].node()) == NodeKind::Attribute;
    (is_attr && body.empty() ? attrs : body).push_back(old[i]);
  }

  // The old statements, in their own braces, become the async block's body.
  NodeId async_block = find(tree, *wrapper, NodeKind::ExprAsync);
  NodeId placeholder = async_block == kNoNode ? kNoNode : tree.child(async_block, NodeKind::Block);
  if (placeholder == kNoNode) return CompileError{"rewritten body lost its async block", kCallSite};
  std::vector<Piece> inner{open};
  inner.insert(inner.end(), body.begin(), body.end());
  inner.push_back(close);
  tree.set_pieces(placeholder, inner);

  // The outer block keeps the written braces and the inner attributes.
  auto made = tree.pieces(*wrapper);
  std::vector<Piece> outer{open};
  outer.insert(outer.end(), attrs.begin(), attrs.end());
  outer.insert(outer.end(), made.begin() + 1, made.end() - 1);
  outer.push_back(close);
  tree.set_pieces(block, outer);
  return {};
}

std::optional<Fault> expand(TokenStore& store, Tree& tree, AsyncItem& item,
                            const RecursionArgs& args) {
  Status done = transform_sig(store, tree, item.fn, args);
  if (done.ok()) done = transform_block(store, tree, tree.child(item.fn, NodeKind::Block));
  if (!done.ok()) return Fault{done.take_error().message};
  return std::nullopt;
}

}  // namespace boxspring

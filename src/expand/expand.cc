#include "expand/expand.h"

#include <vector>

#include "expand/node_maker.h"

namespace boxspring {

// `{ #![inner] stmts }` becomes `{ #![inner] Box::pin(async move { stmts }) }`:
// the inner attributes stay with the function, and the statements move into
// the future whole, braces and spans included.
Status transform_block(TokenStore& store, Tree& tree, NodeId block) {
  // Split the old block's pieces: its braces, its inner attributes, the rest.
  auto old = tree.pieces(block);
  Piece open = old.front(), close = old.back();
  std::vector<Piece> outer{open}, inner{open};
  for (size_t i = 1; i + 1 < old.size(); ++i) {
    bool is_attr = old[i].is_node() && tree.kind(old[i].node()) == NodeKind::Attribute;
    (is_attr && inner.size() == 1 ? outer : inner).push_back(old[i]);
  }
  inner.push_back(close);

  NodeMaker make(store, tree);
  NodeId body = make.node(NodeKind::Block, inner);
  NodeId future =
      make.node(NodeKind::ExprAsync, {make.ident("async"), make.ident("move"), Piece::node(body)});
  NodeId callee = make.node(NodeKind::ExprPath, {Piece::node(make.path(false, {"Box", "pin"}))});
  auto [paren_open, paren_close] = make.empty_group(Delimiter::Parenthesis);
  NodeId call = make.node(NodeKind::ExprCall,
                          {Piece::node(callee), paren_open, Piece::node(future), paren_close});
  outer.push_back(Piece::node(make.node(NodeKind::StmtExpr, {Piece::node(call)})));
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

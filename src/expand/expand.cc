#include "expand/expand.h"

#include "expand/node_maker.h"
#include "syntax/views.h"

namespace boxspring {

// `{ #![inner] stmts }` becomes `{ #![inner] Box::pin(async move { stmts }) }`:
// the inner attributes stay with the function, and the statements move into
// the future whole, braces and spans included.
void transform_block(TokenStore& store, Tree& tree, NodeId block) {
  BlockView view(tree, store, block);
  BlockView::Parts parts = view.parts();
  NodeMaker make(store, tree);
  Vec<Piece> inner{parts.open};
  inner.append(parts.statements);
  inner.push_back(parts.close);
  NodeId body = make.node(NodeKind::Block, inner);
  // Nothing inside the statements is rewritten, so they go out exactly as
  // written; without inner attributes, so does the whole group of the new
  // block, which is then the body's own braces and all between them.
  if (parts.inner_attributes.empty()) {
    tree.mark_verbatim(body);
  } else {
    for (const Piece& statement : parts.statements)
      if (statement.is_node()) tree.mark_verbatim(statement.node());
  }
  NodeId future =
      make.node(NodeKind::ExprAsync, {make.ident("async"), make.ident("move"), Piece::node(body)});
  NodeId callee = make.node(NodeKind::ExprPath, {Piece::node(make.path(false, {"Box", "pin"}))});
  auto [paren_open, paren_close] = make.empty_group(Delimiter::Parenthesis);
  NodeId call = make.node(NodeKind::ExprCall,
                          {Piece::node(callee), paren_open, Piece::node(future), paren_close});
  parts.statements = {Piece::node(make.node(NodeKind::StmtExpr, {Piece::node(call)}))};
  view.set_parts(parts);
}

void expand(TokenStore& store, Tree& tree, AsyncItem& item, const RecursionArgs& args) {
  transform_sig(store, tree, item.fn, args);
  transform_block(store, tree, FnView(tree, store, item.fn).body().id());
}

}  // namespace boxspring

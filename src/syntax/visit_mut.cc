/*
 * Keeps a stack of the lifetimes that enclosing binders declare: walk() notes its height on
 * entering a node, pushes a binder's names once that child is visited, and cuts back on leaving.
 */
#include "syntax/visit_mut.h"

namespace boxspring {

TokenId lifetime_ident(const Tree& tree, NodeId lifetime) {
  auto pieces = tree.pieces(lifetime);
  // The `'` is Joint to the name, so skipping Joint tokens reaches the identifier; failing that,
  // the last piece is taken.
  for (const Piece& p : pieces)
    if (p.is_token() && p.spacing != Spacing::Joint) return p.token();
  return pieces.empty() ? kNoToken : pieces.back().token();
}

bool WalkState::bound_by_binder(Str name) const {
  for (TokenId id : binder_lifetimes_)
    if (store_.text(id) == name) return true;
  return false;
}

WalkState::Scope WalkState::open_scope(NodeId node) const {
  NodeKind kind = tree_.kind(node);
  bool opens = kind == NodeKind::TypeFnPtr || kind == NodeKind::TraitBound ||
               kind == NodeKind::TypePredicate || kind == NodeKind::ExprClosure ||
               kind == NodeKind::TypeUnsafeBinder;
  // The mark is needed even when `opens` is false, as close_scope() resizes to it regardless.
  return {binder_lifetimes_.size(), opens};
}

void WalkState::after_child(NodeId child) {
  // `for<'a>`, or the bare `<'a>` of `unsafe<'a> T`.
  NodeKind kind = tree_.kind(child);
  if (kind != NodeKind::BoundLifetimes && kind != NodeKind::GenericParams) return;
  NodeId params =
      kind == NodeKind::GenericParams ? child : tree_.child(child, NodeKind::GenericParams);
  if (params == kNoNode) return;
  for (NodeId param : tree_.children(params, NodeKind::LifetimeParam)) {
    NodeId lt = tree_.child(param, NodeKind::Lifetime);
    if (lt != kNoNode) binder_lifetimes_.push_back(lifetime_ident(tree_, lt));
  }
}

}  // namespace boxspring

#include "syntax/visit_mut.h"

namespace boxspring {

VisitMut::~VisitMut() = default;

#define NODE(name, step) \
  void VisitMut::step(NodeId node) { walk(node); }
#include "syntax/node_kinds.def"
#undef NODE

void VisitMut::visit(NodeId node) {
  switch (tree_.kind(node)) {
#define NODE(name, step) \
  case NodeKind::name:   \
    return step(node);
#include "syntax/node_kinds.def"
#undef NODE
  }
}

TokenId lifetime_ident(const Tree& tree, NodeId lifetime) {
  auto pieces = tree.pieces(lifetime);
  for (const Piece& p : pieces)
    if (p.is_token() && p.spacing != Spacing::Joint) return p.token();
  return pieces.empty() ? kNoToken : pieces.back().token();
}

bool VisitMut::bound_by_binder(Str name) const {
  for (TokenId id : binder_lifetimes_)
    if (store_.text(id) == name) return true;
  return false;
}

void VisitMut::walk(NodeId node) {
  // A binder's lifetimes are in scope for the rest of the node it opens.
  size_t binder_mark = binder_lifetimes_.size();
  NodeKind kind = tree_.kind(node);
  bool opens_scope = kind == NodeKind::TypeFnPtr || kind == NodeKind::TraitBound ||
                     kind == NodeKind::TypePredicate || kind == NodeKind::ExprClosure;
  // Children are read by index each time: a step may have rewritten this
  // node's piece list (it then lives elsewhere in the piece array).
  for (uint32_t i = 0; i < tree_.pieces(node).size(); ++i) {
    Piece p = tree_.pieces(node)[i];
    if (!p.is_node()) continue;
    visit(p.node());
    if (opens_scope && tree_.kind(p.node()) == NodeKind::BoundLifetimes) {
      NodeId params = tree_.child(p.node(), NodeKind::GenericParams);
      if (params != kNoNode) {
        for (NodeId param : tree_.children(params, NodeKind::LifetimeParam)) {
          NodeId lt = tree_.child(param, NodeKind::Lifetime);
          if (lt != kNoNode) binder_lifetimes_.push_back(lifetime_ident(tree_, lt));
        }
      }
    }
  }
  binder_lifetimes_.resize(binder_mark);
}

}  // namespace boxspring

#include "expand/reference_visitor.h"

#include <string>

namespace boxspring {

namespace {

// Index of the Lifetime child of a reference or receiver, or -1.
int lifetime_index(const Tree& tree, NodeId node) {
  return tree.child_index(node, NodeKind::Lifetime);
}

// Index of the `&` token of a reference or by-reference receiver, or -1.
int ampersand_index(const Tree& tree, const TokenStore& store, NodeId node) {
  auto pieces = tree.pieces(node);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].is_node() && tree.kind(pieces[i].node()) == NodeKind::Attribute) continue;
    if (pieces[i].is_token() && store.is_punct(pieces[i].token(), '&')) return static_cast<int>(i);
    return -1;
  }
  return -1;
}

}  // namespace

LifetimeTokens ReferenceVisitor::copy_of(NodeId lifetime) {
  auto pieces = tree_.pieces(lifetime);
  LifetimeTokens out;
  out.apostrophe = store_.add_copy(pieces[0].token(), Spacing::Joint);
  out.ident = store_.add_copy(lifetime_ident(tree_, lifetime), Spacing::Alone);
  return out;
}

NodeId ReferenceVisitor::name_elided() {
  NodeId created = make_.lifetime("life" + std::to_string(counter));
  lifetimes.push_back(ArgLifetime::New(copy_of(created)));
  ++counter;
  return created;
}

// A lifetime that an enclosing `for<...>` declares is not in scope at the
// function, so it cannot be bounded there; it is left alone.
void ReferenceVisitor::record_written(NodeId lifetime) {
  std::string_view name = store_.text(lifetime_ident(tree_, lifetime));
  if (bound_by_binder(name)) return;
  if (written_names_.emplace(name).second)
    lifetimes.push_back(ArgLifetime::Existing(copy_of(lifetime)));
}

// `'_` is elision spelled out: it gets a name as `&T` does.
void ReferenceVisitor::lifetime_in_type(NodeId parent, uint32_t at) {
  NodeId written = tree_.pieces(parent)[at].node();
  if (store_.text(lifetime_ident(tree_, written)) == "_")
    tree_.replace_piece(parent, at, Piece::node(name_elided()));
  else
    record_written(written);
}

void ReferenceVisitor::walk_bounds(NodeId node) {
  for (uint32_t i = 0; i < tree_.pieces(node).size(); ++i) {
    Piece p = tree_.pieces(node)[i];
    if (!p.is_node()) continue;
    if (tree_.kind(p.node()) == NodeKind::Lifetime)
      lifetime_in_type(node, i);
    else
      visit(p.node());
  }
}

// `&'a mut T`: names an elided lifetime or records a written one; never
// looks inside the referenced type.
void ReferenceVisitor::visit_reference(NodeId reference) {
  int at = lifetime_index(tree_, reference);
  if (at >= 0) return lifetime_in_type(reference, static_cast<uint32_t>(at));
  int amp = ampersand_index(tree_, store_, reference);
  tree_.insert_piece(reference, static_cast<uint32_t>(amp + 1), Piece::node(name_elided()));
}

// `Cursor<'a>`, `Cursor<'_>`.
void ReferenceVisitor::visit_lifetime_arg(NodeId arg) { walk_bounds(arg); }

void ReferenceVisitor::visit_type_dyn_trait(NodeId type) { walk_bounds(type); }

// `Item: Tr + 'a` in generic arguments.
void ReferenceVisitor::visit_assoc_constraint(NodeId constraint) { walk_bounds(constraint); }

// `impl Tr` has no name to put in a where predicate, so the bound goes on
// the type itself: `impl Tr + 'boxspring`. Added after the walk, so the
// created bound is never taken for a written one.
void ReferenceVisitor::visit_type_impl_trait(NodeId type) {
  walk_bounds(type);
  auto old = tree_.pieces(type);
  std::vector<Piece> bounded(old.begin(), old.end());
  if (bounded.empty() || !bounded.back().is_token() ||
      !store_.is_punct(bounded.back().token(), '+'))
    bounded.push_back(make_.punct('+'));
  bounded.push_back(Piece::node(make_.lifetime("boxspring")));
  tree_.set_pieces(type, bounded);
  bounded_impl_trait = true;
}

// `*const impl Tr` takes no `+` after the pointee: the bounded type goes in
// parentheses, `*const (impl Tr + 'boxspring)`.
void ReferenceVisitor::visit_type_ptr(NodeId pointer) {
  walk(pointer);
  auto pieces = tree_.pieces(pointer);
  uint32_t last = static_cast<uint32_t>(pieces.size() - 1);
  if (!pieces[last].is_node() || tree_.kind(pieces[last].node()) != NodeKind::TypeImplTrait) return;
  auto [open, close] = make_.empty_group(Delimiter::Parenthesis);
  tree_.replace_piece(pointer, last,
                      Piece::node(make_.node(NodeKind::TypeParen, {open, pieces[last], close})));
}

// `&self`, `&'a mut self`: records the receiver's lifetime, naming it
// `'life_self` when elided. A receiver by value or with a type holds `Self`
// itself; a typed receiver's type is walked like a parameter's.
void ReferenceVisitor::visit_receiver(NodeId receiver) {
  int amp = ampersand_index(tree_, store_, receiver);
  if (amp < 0) {
    self_by_value = true;
    auto pieces = tree_.pieces(receiver);
    if (pieces.back().is_node()) visit(pieces.back().node());  // `self: Type`
    return;
  }
  self_receiver = true;
  int at = lifetime_index(tree_, receiver);
  if (at >= 0) {
    NodeId written = tree_.pieces(receiver)[at].node();
    if (store_.text(lifetime_ident(tree_, written)) != "_") {
      self_lifetime = copy_of(written);
      return;
    }
    tree_.erase_piece(receiver, static_cast<uint32_t>(at));  // `&'_ self` is `&self`
  }
  NodeId created = make_.lifetime("life_self");
  tree_.insert_piece(receiver, static_cast<uint32_t>(amp + 1), Piece::node(created));
  self_receiver_new_lifetime = true;
  self_lifetime = copy_of(created);
}

}  // namespace boxspring

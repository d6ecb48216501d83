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

NodeId ReferenceVisitor::make_lifetime(std::string_view name) {
  Piece pieces[] = {Piece::token(store_.add_punct('\'', Spacing::Joint, kCallSite), Spacing::Joint),
                    Piece::token(store_.add_ident(name, kCallSite))};
  return tree_.add(NodeKind::Lifetime, pieces);
}

LifetimeTokens ReferenceVisitor::copy_of(NodeId lifetime) {
  auto pieces = tree_.pieces(lifetime);
  LifetimeTokens out;
  out.apostrophe = store_.add_copy(pieces[0].token(), Spacing::Joint);
  out.ident = store_.add_copy(lifetime_ident(tree_, lifetime), Spacing::Alone);
  return out;
}

// `&'a mut T`: names an elided lifetime or records a written one; never
// looks inside the referenced type.
void ReferenceVisitor::visit_reference(NodeId reference) {
  int at = lifetime_index(tree_, reference);
  if (at >= 0) {
    NodeId written = tree_.pieces(reference)[at].node();
    std::string_view name = store_.text(lifetime_ident(tree_, written));
    // `'_` is elision spelled out, and a lifetime that an enclosing `for<...>`
    // declares is not in scope at the function: bounding either by the
    // future's lifetime would not compile. `'_` is named like `&T`; a
    // binder's lifetime is left alone.
    if (bound_by_binder(name)) return;
    if (name != "_") {
      for (const ArgLifetime& known : lifetimes)
        if (known.kind == ArgLifetime::Kind::Existing && store_.text(known.value.ident) == name)
          return;
      lifetimes.push_back(ArgLifetime::Existing(copy_of(written)));
      return;
    }
    tree_.erase_piece(reference, static_cast<uint32_t>(at));
  }
  NodeId created = make_lifetime("life" + std::to_string(counter));
  lifetimes.push_back(ArgLifetime::New(copy_of(created)));
  int amp = ampersand_index(tree_, store_, reference);
  tree_.insert_piece(reference, static_cast<uint32_t>(amp + 1), Piece::node(created));
  ++counter;
}

// `&self`, `&'a mut self`: records the receiver's lifetime, naming it
// `'life_self` when elided. Receivers by value or with a type are left alone.
void ReferenceVisitor::visit_receiver(NodeId receiver) {
  int amp = ampersand_index(tree_, store_, receiver);
  if (amp < 0) return;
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
  NodeId created = make_lifetime("life_self");
  tree_.insert_piece(receiver, static_cast<uint32_t>(amp + 1), Piece::node(created));
  self_receiver_new_lifetime = true;
  self_lifetime = copy_of(created);
}

}  // namespace boxspring

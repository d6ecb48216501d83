/*
 * Reads and edits single syntax nodes by scanning their pieces in the tree on each call, so an
 * answer reflects earlier edits. Lookups yield a piece index, which the editing methods pass on to
 * the tree's insert, replace or erase; such an index goes stale once an earlier piece of the node
 * is added or removed. A slice of pieces must not be used after an insertion, which may move the
 * piece array. An absent part comes back as kNoNode, kNoToken or a view over kNoNode, which the
 * ensure methods test with exists() before they build the part.
 */
#include "syntax/views.h"

#include "syntax/visit_mut.h"

namespace boxspring {

// Gives -1 when no child has the kind. Callers that add one to the result rely on the child being
// there, as -1 would turn into position 0.
int NodeView::index_of(NodeKind kind) const { return tree_->child_index(id_, kind); }

int NodeView::index_of_keyword(keyword::Word word) const {
  auto pieces = tree_->pieces(id_);
  // Only the node's own token pieces are compared; words inside child nodes or unparsed token
  // trees do not match.
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].is_token() && store_->is_keyword(pieces[i].token(), word))
      return static_cast<int>(i);
  return -1;
}

int NodeView::index_of_punct(char c) const {
  auto pieces = tree_->pieces(id_);
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].is_token() && store_->is_punct(pieces[i].token(), c)) return static_cast<int>(i);
  return -1;
}

NodeId NodeView::child(NodeKind kind) const { return tree_->child(id_, kind); }

TokenId NodeView::edge_token(bool last) const {
  // The qualifier is needed: inside this method the plain name finds the member, not the free
  // function.
  return boxspring::edge_token(*tree_, *store_, id_, last);
}

// ---------------------------------------------------------------------------

bool AttributeView::inner() const {
  // `!` can only stand before the path.
  for (const Piece& p : tree_->pieces(id_)) {
    if (p.is_node()) return false;
    if (store_->is_punct(p.token(), '!')) return true;
  }
  return false;
}

NodeId AttributeView::path() const { return child(NodeKind::Path); }

TokenId AttributeView::args() const {
  bool after_path = false;
  for (const Piece& p : tree_->pieces(id_)) {
    if (p.is_node() && tree_->kind(p.node()) == NodeKind::Path) after_path = true;
    // A Tree piece can also be a single token, hence the check for an opening entry. Groups ahead
    // of the path are passed over.
    if (after_path && p.kind == Piece::Kind::Tree &&
        (*store_)[p.token()].kind == TokenKind::GroupOpen)
      return p.token();
  }
  return kNoToken;
}

bool AttributeView::key_value() const {
  bool after_path = false;
  for (const Piece& p : tree_->pieces(id_)) {
    if (p.is_node() && tree_->kind(p.node()) == NodeKind::Path) after_path = true;
    // An `=` within the argument group is not seen, because the whole group is one Tree piece.
    if (after_path && p.is_token() && store_->is_punct(p.token(), '=')) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

TokenId LifetimeView::apostrophe() const {
  auto pieces = tree_->pieces(id_);
  return pieces.empty() ? kNoToken : pieces.front().token();
}

TokenId LifetimeView::ident() const { return lifetime_ident(*tree_, id_); }

TokenId TypeParamView::name() const {
  // Identifiers in child nodes, such as those of an attribute, cannot be mistaken for the name.
  for (const Piece& p : tree_->pieces(id_))
    if (p.is_token() && (*store_)[p.token()].kind == TokenKind::Ident) return p.token();
  return kNoToken;
}

Vec<NodeId> GenericsView::params() const { return tree_->children(id_); }

Vec<NodeId> GenericsView::type_params() const { return tree_->children(id_, NodeKind::TypeParam); }

void GenericsView::append(NodeId param, TokenId comma) {
  // Pieces `<`, `T`, `>` become `<`, `T`, `,`, `U`, `>`. On the empty node made by
  // ensure_generics() the parameter becomes the only piece and `comma` goes unused.
  append_to_list(*tree_, *store_, id_, Piece::node(param), comma);
}

Vec<NodeId> WhereView::predicates() const { return tree_->children(id_); }

void WhereView::append(NodeId predicate, TokenId comma) {
  // A clause holding just its keyword has no element yet, so the first predicate gets no comma
  // before it.
  append_to_list(*tree_, *store_, id_, Piece::node(predicate), comma);
}

// ---------------------------------------------------------------------------

TokenId BorrowView::ampersand() const {
  // The `&` is the first piece after the attributes, or there is none.
  for (const Piece& p : tree_->pieces(id_)) {
    if (p.is_node() && tree_->kind(p.node()) == NodeKind::Attribute) continue;
    return p.is_token() && store_->is_punct(p.token(), '&') ? p.token() : kNoToken;
  }
  return kNoToken;
}

LifetimeView BorrowView::lifetime() const { return {*tree_, *store_, child(NodeKind::Lifetime)}; }

void BorrowView::set_lifetime(NodeId lifetime) {
  int at = index_of(NodeKind::Lifetime);
  if (at >= 0) {
    tree_->replace_piece(id_, static_cast<uint32_t>(at), Piece::node(lifetime));
    return;
  }
  int amp = index_of_punct('&');
  // With `&` at index 0 the lifetime goes in at 1, ahead of whatever followed. The node must hold
  // an `&` of its own.
  tree_->insert_piece(id_, static_cast<uint32_t>(amp + 1), Piece::node(lifetime));
}

void BorrowView::remove_lifetime() {
  int at = index_of(NodeKind::Lifetime);
  // Only the piece goes; the lifetime's node stays in the tree's array and its id remains usable.
  if (at >= 0) tree_->erase_piece(id_, static_cast<uint32_t>(at));
}

NodeId ReceiverView::type() const {
  if (by_reference()) return kNoNode;
  auto pieces = tree_->pieces(id_);
  // A written type is the last piece, as in `self: Box<Self>`; a receiver that ends in a token has
  // none.
  return !pieces.empty() && pieces.back().is_node() ? pieces.back().node() : kNoNode;
}

NodeId PointerView::pointee() const {
  auto pieces = tree_->pieces(id_);
  return pieces.empty() ? kNoNode : pieces.back().node();
}

void PointerView::set_pointee(NodeId type) {
  // The last piece is taken to be the pointee. The node must have at least one piece, or the
  // subtraction wraps around.
  tree_->replace_piece(id_, tree_->pieces(id_).size() - 1, Piece::node(type));
}

void ImplTraitView::append_bound(NodeId bound, TokenId plus) {
  auto pieces = tree_->pieces(id_);
  uint32_t end = static_cast<uint32_t>(pieces.size());
  bool ends_with_plus =
      end > 0 && pieces.back().is_token() && store_->is_punct(pieces.back().token(), '+');
  // Expects a bound to be present: `impl A` becomes `impl A + B`, while `impl A +` gains only `B`.
  // The ending was tested beforehand because this insertion may invalidate `pieces`.
  if (!ends_with_plus) tree_->insert_piece(id_, end++, Piece::token(plus));
  tree_->insert_piece(id_, end, Piece::node(bound));
}

// ---------------------------------------------------------------------------

TokenId SignatureView::async_token() const {
  int at = index_of_keyword("async");
  return at < 0 ? kNoToken : tree_->pieces(id_)[at].token();
}

void SignatureView::remove_async() {
  int at = index_of_keyword("async");
  if (at >= 0) tree_->erase_piece(id_, static_cast<uint32_t>(at));
}

TokenId SignatureView::name() const {
  int at = index_of_keyword("fn");
  auto pieces = tree_->pieces(id_);
  // The name is the piece right after `fn`: with `fn` at 1 it is read from 2, provided there is
  // such a piece.
  return at < 0 || at + 1 >= static_cast<int>(pieces.size()) ? kNoToken : pieces[at + 1].token();
}

GenericsView SignatureView::generics() const {
  return {*tree_, *store_, child(NodeKind::GenericParams)};
}

GenericsView SignatureView::ensure_generics() {
  GenericsView g = generics();
  if (g.exists()) return g;
  NodeId made = tree_->add(NodeKind::GenericParams, {});
  // Two past `fn` is just behind the name: `fn` at 0 and the name at 1 put the list at 2. The new
  // node has no pieces, not even angle brackets.
  tree_->insert_piece(id_, static_cast<uint32_t>(index_of_keyword("fn") + 2), Piece::node(made));
  return {*tree_, *store_, made};
}

ReceiverView SignatureView::receiver() const {
  NodeId params = child(NodeKind::ParamList);
  // The test for kNoNode must come first, since its index lies outside the node array.
  NodeId receiver = params == kNoNode ? kNoNode : tree_->child(params, NodeKind::Receiver);
  return {*tree_, *store_, receiver};
}

Vec<NodeId> SignatureView::params() const {
  Vec<NodeId> out;
  NodeId list = child(NodeKind::ParamList);
  if (list == kNoNode) return out;
  for (NodeId param : tree_->children(list)) {
    NodeKind k = tree_->kind(param);
    // The receiver counts as a parameter here: `fn f(&self, x: T)` gives two entries, so a caller
    // after typed arguments must skip the first.
    if (k == NodeKind::Receiver || k == NodeKind::Param) out.push_back(param);
  }
  return out;
}

NodeId SignatureView::return_type() const { return child(NodeKind::ReturnType); }

NodeId SignatureView::output() const {
  NodeId ret = return_type();
  if (ret == kNoNode) return kNoNode;
  NodeId type = kNoNode;
  // The last child node wins, so nodes ahead of the type do not matter.
  for (NodeId c : tree_->children(ret)) type = c;
  return type;
}

void SignatureView::set_return_type(NodeId return_type) {
  int at = index_of(NodeKind::ReturnType);
  if (at >= 0) {
    tree_->replace_piece(id_, static_cast<uint32_t>(at), Piece::node(return_type));
    return;
  }
  // Placing it directly behind the parameter list, which must exist, keeps it ahead of a where
  // clause already added.
  tree_->insert_piece(id_, static_cast<uint32_t>(index_of(NodeKind::ParamList) + 1),
                      Piece::node(return_type));
}

WhereView SignatureView::where_clause() const {
  return {*tree_, *store_, child(NodeKind::WhereClause)};
}

WhereView SignatureView::ensure_where_clause(TokenId where_keyword) {
  WhereView w = where_clause();
  if (w.exists()) return w;
  Piece keyword = Piece::token(where_keyword);
  // The slice points at a local variable, which is fine because the tree copies the piece.
  NodeId made = tree_->add(NodeKind::WhereClause, Slice<Piece>(&keyword, 1));
  int ret = index_of(NodeKind::ReturnType);
  // The clause follows the return type if there is one, else the parameters: a return type at 4
  // puts it at 5; without one, parameters at 3 put it at 4.
  int after = ret >= 0 ? ret : index_of(NodeKind::ParamList);
  tree_->insert_piece(id_, static_cast<uint32_t>(after + 1), Piece::node(made));
  return {*tree_, *store_, made};
}

// ---------------------------------------------------------------------------

BlockView::Parts BlockView::parts() const {
  auto pieces = tree_->pieces(id_);
  // The block must not be empty, as its first and last pieces are taken as the delimiters. The
  // loop covers those between: indices 1 to 3 of five.
  Parts out{pieces.front(), pieces.back(), {}, {}};
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    // Once a statement has been collected, a later attribute stays among the statements and so
    // keeps its place before whatever it precedes.
    bool attr = pieces[i].is_node() && tree_->kind(pieces[i].node()) == NodeKind::Attribute;
    (attr && out.statements.empty() ? out.inner_attributes : out.statements).push_back(pieces[i]);
  }
  return out;
}

void BlockView::set_parts(const Parts& parts) {
  // Joining the parts in the order parts() split them gives back the same sequence when nothing
  // was changed. Changes to the lists reach the tree only through this call.
  Vec<Piece> pieces{parts.open};
  pieces.append(parts.inner_attributes);
  pieces.append(parts.statements);
  pieces.push_back(parts.close);
  tree_->set_pieces(id_, pieces);
}

Vec<NodeId> BlockView::inner_attributes() const {
  // Unlike parts(), this also returns attributes that come after a statement.
  return tree_->children(id_, NodeKind::Attribute);
}

// The view is over kNoNode for a function without a block, such as a trait method that is only
// declared.
BlockView FnView::body() const { return {*tree_, *store_, child(NodeKind::Block)}; }

// Attributes inside the body belong to the Block node and are not returned.
Vec<NodeId> FnView::outer_attributes() const { return tree_->children(id_, NodeKind::Attribute); }

}  // namespace boxspring

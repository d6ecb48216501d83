#include "syntax/tree.h"

#include <cstring>

namespace boxspring {

namespace {
constexpr Str kKindNames[] = {
#define NODE(name, visit) #name,
#include "syntax/node_kinds.def"
#undef NODE
};
}  // namespace

Str node_kind_name(NodeKind kind) { return kKindNames[static_cast<int>(kind)]; }

NodeId Tree::add(NodeKind kind, Slice<Piece> pieces) {
  auto count = static_cast<uint32_t>(pieces.size());
  // With room left (nearly always) nothing moves, and where `pieces` point
  // does not matter.
  if (pieces_.capacity() - pieces_.size() < count) return add_growing(kind, pieces);
  uint32_t first = take_pieces(count);
  // A node has a few pieces: a loop costs less than a call to memcpy.
  Piece* to = pieces_.data() + first;
  for (uint32_t i = 0; i < count; ++i) to[i] = pieces[i];
  nodes_.push_back({first, count, count, kind, false});
  return NodeId{node_count() - 1};
}

// Growing moves the piece array, and `pieces` with it if they are our own;
// then there is room.
NodeId Tree::add_growing(NodeKind kind, Slice<Piece> pieces) {
  size_t own = own_offset(pieces);
  pieces_.reserve(pieces_.size() + pieces.size());
  if (own != kNotOwn) pieces = Slice<Piece>(pieces_.data() + own, pieces.size());
  return add(kind, pieces);
}

void Tree::reserve_run(NodeId id, uint32_t count, uint32_t keep) {
  Node& n = nodes_[id.index];
  if (count <= n.capacity) return;
  uint32_t capacity = n.capacity < 2 ? 4 : 2 * n.capacity;
  if (capacity < count) capacity = count;
  if (n.first + n.capacity == pieces_.size()) {
    // The last run grows where it is.
    take_pieces(capacity - n.capacity);
  } else {
    uint32_t first = take_pieces(capacity);
    std::memcpy(static_cast<void*>(pieces_.data() + first), pieces_.data() + n.first,
                keep * sizeof(Piece));
    n.first = first;
  }
  n.capacity = capacity;
}

void Tree::set_pieces(NodeId id, Slice<Piece> pieces) {
  nodes_[id.index].verbatim = false;
  auto size = static_cast<uint32_t>(pieces.size());
  size_t own = own_offset(pieces);
  reserve_run(id, size, 0);
  const Piece* from = own == kNotOwn ? pieces.data() : pieces_.data() + own;
  // memmove semantics: the source may overlap the node's own run.
  std::memmove(static_cast<void*>(pieces_.data() + nodes_[id.index].first), from,
               size * sizeof(Piece));
  nodes_[id.index].count = size;
}

void Tree::insert_piece(NodeId id, uint32_t index, Piece piece) {
  nodes_[id.index].verbatim = false;
  uint32_t count = nodes_[id.index].count;
  reserve_run(id, count + 1, count);
  Node& n = nodes_[id.index];
  Piece* at = pieces_.data() + n.first;
  std::memmove(static_cast<void*>(at + index + 1), at + index, (count - index) * sizeof(Piece));
  at[index] = piece;
  n.count = count + 1;
}

void Tree::erase_piece(NodeId id, uint32_t index) {
  nodes_[id.index].verbatim = false;
  Node& n = nodes_[id.index];
  Piece* at = pieces_.data() + n.first;
  std::memmove(static_cast<void*>(at + index), at + index + 1,
               (n.count - index - 1) * sizeof(Piece));
  --n.count;
}

void Tree::replace_piece(NodeId id, uint32_t index, Piece piece) {
  nodes_[id.index].verbatim = false;
  pieces_[nodes_[id.index].first + index] = piece;
}

NodeId Tree::child(NodeId id, NodeKind k) const {
  for (const Piece& p : pieces(id))
    if (p.is_node() && kind(p.node()) == k) return p.node();
  return kNoNode;
}

int Tree::child_index(NodeId id, NodeKind k) const {
  auto ps = pieces(id);
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i].is_node() && kind(ps[i].node()) == k) return static_cast<int>(i);
  return -1;
}

bool Tree::has_children(NodeId id) const {
  for (const Piece& p : pieces(id))
    if (p.is_node()) return true;
  return false;
}

Vec<NodeId> Tree::children(NodeId id) const {
  Vec<NodeId> out;
  for (const Piece& p : pieces(id))
    if (p.is_node()) out.push_back(p.node());
  return out;
}

Vec<NodeId> Tree::children(NodeId id, NodeKind k) const {
  Vec<NodeId> out;
  for (const Piece& p : pieces(id))
    if (p.is_node() && kind(p.node()) == k) out.push_back(p.node());
  return out;
}

uint32_t tree_depth(const Tree& tree, NodeId root) {
  Vec<WalkFrame> stack{{root, 0}};
  uint32_t deepest = 1;
  while (!stack.empty()) {
    if (stack.size() > deepest) deepest = static_cast<uint32_t>(stack.size());
    WalkFrame& top = stack.back();
    auto pieces = tree.pieces(top.node);
    if (top.next == pieces.size()) {
      stack.pop_back();
      continue;
    }
    const Piece& p = pieces[top.next++];
    if (p.is_node()) stack.push_back({p.node(), 0});
  }
  return deepest;
}

TokenId first_token(const Tree& tree, NodeId node) {
  for (;;) {
    auto pieces = tree.pieces(node);
    if (pieces.empty()) return kNoToken;
    if (!pieces[0].is_node()) return pieces[0].token();
    node = pieces[0].node();
  }
}

TokenId edge_token(const Tree& tree, const TokenStore& store, NodeId node, bool last) {
  // Iterative: an operator chain nests as deep as it is long.
  Vec<WalkFrame> stack{{node, 0}};
  while (!stack.empty()) {
    WalkFrame& f = stack.back();
    auto pieces = tree.pieces(f.node);
    if (f.next == pieces.size()) {
      stack.pop_back();
      continue;
    }
    const Piece& p = pieces[last ? pieces.size() - 1 - f.next : f.next];
    ++f.next;
    if (p.is_node()) {
      stack.push_back({p.node(), 0});
      continue;
    }
    const Token& t = store[p.token()];
    bool group = p.kind == Piece::Kind::Tree && t.kind == TokenKind::GroupOpen;
    return last && group ? t.link : p.token();
  }
  return kNoToken;
}

void append_to_list(Tree& tree, const TokenStore& store, NodeId list, Piece element,
                    TokenId comma) {
  auto ps = tree.pieces(list);
  // Elements go before a trailing closing token (`>` of generics); the
  // opening token (`<`, `where`) is never the last piece of a list with
  // elements, so it needs no special case.
  uint32_t end = static_cast<uint32_t>(ps.size());
  if (end > 0 && ps[end - 1].is_token() && store.is_punct(ps[end - 1].token(), '>')) --end;
  bool ends_with_comma =
      end > 0 && ps[end - 1].is_token() && store.is_punct(ps[end - 1].token(), ',');
  // Searched from the end: in a list with elements the last one is at most a
  // piece or two away, so appending stays constant time.
  bool has_element = false;
  for (uint32_t i = end; i > 0 && !has_element && !ends_with_comma; --i)
    has_element = ps[i - 1].is_node();
  if (has_element && !ends_with_comma) {
    tree.insert_piece(list, end, Piece::token(comma));
    ++end;
  }
  tree.insert_piece(list, end, element);
}

}  // namespace boxspring

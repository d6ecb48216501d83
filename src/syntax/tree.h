// The syntax tree: a concrete tree whose nodes keep every token they were
// parsed from, in written order. A node is a kind plus a run of pieces; a
// piece is a token, a child node, or a whole token tree kept unparsed (the
// tokens of a macro invocation, an attribute's argument list).
//
// Nodes and pieces live in two flat arrays owned by the Tree. A node's pieces
// are contiguous, in a run of slots that may be longer than the node. An edit
// that fits the run happens in place; one that does not moves the node's
// pieces to the end of the piece array with room to double, so a list that
// keeps growing is copied a logarithmic number of times and the array stays
// proportional to what it holds. Edits never move other nodes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "syntax/str.h"
#include "syntax/token.h"
#include "syntax/vec.h"

namespace boxspring {

enum class NodeKind : uint8_t {
#define NODE(name, visit) name,
#include "syntax/node_kinds.def"
#undef NODE
};

Str node_kind_name(NodeKind kind);

// A node's place in its Tree: a handle, not a position, so it has no
// arithmetic.
struct NodeId {
  uint32_t index = UINT32_MAX;

  BS_ALWAYS_INLINE friend constexpr bool operator==(NodeId a, NodeId b) {
    return a.index == b.index;
  }
};
inline constexpr NodeId kNoNode{UINT32_MAX};

struct Piece {
  enum class Kind : uint8_t { Token, Node, Tree };
  Kind kind;
  // Token pieces: the spacing the token prints with. The parser sets it from
  // the operator it read, so the last character of `->` or of a `>` that
  // closes generics stands alone whatever the input said.
  Spacing spacing;

  // Left uninitialised, so that arrays of pieces copy and grow as plain
  // memory; every piece is made by one of the functions below.
  Piece() = default;
  static Piece token(TokenId id, Spacing s = Spacing::Alone) { return {Kind::Token, s, id.index}; }
  static Piece node(NodeId id) { return {Kind::Node, Spacing::Alone, id.index}; }
  // A whole token tree: a single token, or a group from its open entry to its
  // close entry, printed exactly as stored.
  static Piece tree(TokenId id) { return {Kind::Tree, Spacing::Alone, id.index}; }

  BS_ALWAYS_INLINE bool is_node() const { return kind == Kind::Node; }
  BS_ALWAYS_INLINE bool is_token() const { return kind == Kind::Token; }
  // The token of a Token piece, the first token of a Tree piece; kNoToken
  // for a Node piece.
  BS_ALWAYS_INLINE TokenId token() const { return kind == Kind::Node ? kNoToken : TokenId{id_}; }
  // The node of a Node piece; kNoNode otherwise.
  BS_ALWAYS_INLINE NodeId node() const { return kind == Kind::Node ? NodeId{id_} : kNoNode; }

  friend bool operator==(const Piece&, const Piece&) = default;

 private:
  Piece(Kind k, Spacing s, uint32_t id) : kind(k), spacing(s), id_(id) {}

  uint32_t id_;
};
static_assert(sizeof(Piece) == 8 && std::is_trivial_v<Piece>);

// Trivial, like a piece, so that the node array grows as plain memory.
struct Node {
  uint32_t first;
  uint32_t count;
  uint32_t capacity;  // slots reserved from `first`, at least `count`
  NodeKind kind;
  bool verbatim;  // see Tree::mark_verbatim
};
static_assert(std::is_trivial_v<Node>);

class Tree {
 public:
  BS_ALWAYS_INLINE NodeKind kind(NodeId id) const { return nodes_[id.index].kind; }
  BS_ALWAYS_INLINE Slice<Piece> pieces(NodeId id) const {
    const Node& n = nodes_[id.index];
    return {pieces_.data() + n.first, n.count};
  }
  uint32_t node_count() const { return static_cast<uint32_t>(nodes_.size()); }
  uint32_t piece_count() const { return static_cast<uint32_t>(pieces_.size()); }

  // `pieces` may be a view of this tree's own pieces, here and below.
  NodeId add(NodeKind kind, Slice<Piece> pieces);
  void set_pieces(NodeId id, Slice<Piece> pieces);
  // Shifts only the pieces after `index`; amortised constant at the end.
  void insert_piece(NodeId id, uint32_t index, Piece piece);
  void erase_piece(NodeId id, uint32_t index);
  void replace_piece(NodeId id, uint32_t index, Piece piece);
  void set_kind(NodeId id, NodeKind kind) { nodes_[id.index].kind = kind; }

  // Claims that `id` prints as the run of input tokens from its first token
  // to its last, exactly as they came in: what a node of the parser holds
  // when nothing under it has been edited since. Only the one who knows that
  // (the rewriting, of code it leaves alone) may claim it; a printer then
  // copies the run instead of walking the node. Editing the node's own
  // pieces withdraws the claim.
  void mark_verbatim(NodeId id) { nodes_[id.index].verbatim = true; }
  BS_ALWAYS_INLINE bool verbatim(NodeId id) const { return nodes_[id.index].verbatim; }

  // First child node of `kind`, or kNoNode.
  NodeId child(NodeId id, NodeKind kind) const;
  // Index of the first child node of `kind` within the pieces, or -1.
  int child_index(NodeId id, NodeKind kind) const;
  bool has_children(NodeId id) const;
  // Child nodes in order.
  Vec<NodeId> children(NodeId id) const;
  Vec<NodeId> children(NodeId id, NodeKind kind) const;

  // Drops everything added after the given sizes (a failed speculative parse).
  void truncate(uint32_t nodes, uint32_t pieces) {
    nodes_.resize(nodes);
    pieces_.resize(pieces);
  }
  void reserve(size_t nodes, size_t pieces) {
    nodes_.reserve(nodes);
    pieces_.reserve(pieces);
  }

 private:
  NodeId add_growing(NodeKind kind, Slice<Piece> pieces);
  // Makes room for `count` pieces in `id`'s run, moving the run to the end of
  // the piece array if it is too short; the first `keep` pieces go along.
  void reserve_run(NodeId id, uint32_t count, uint32_t keep);

  // Where a view of this tree's own pieces starts in the piece array, or
  // kNotOwn: such a view does not survive the array's growth, a position
  // does.
  static constexpr size_t kNotOwn = SIZE_MAX;
  BS_ALWAYS_INLINE size_t own_offset(Slice<Piece> pieces) const {
    const Piece* p = pieces.data();
    bool own = !pieces.empty() && p >= pieces_.begin() && p < pieces_.end();
    return own ? static_cast<size_t>(p - pieces_.data()) : kNotOwn;
  }
  // Adds `count` pieces at the end of the piece array; returns the first.
  BS_ALWAYS_INLINE uint32_t take_pieces(uint32_t count) {
    auto first = static_cast<uint32_t>(pieces_.size());
    pieces_.extend(count);
    return first;
  }

  // Every node's pieces lie in one array, so that adding a node copies its
  // pieces and allocates nothing of its own.
  Vec<Node> nodes_;
  Vec<Piece> pieces_;
};

// A step of a walk over a tree that keeps its own stack instead of
// recursing: a node and the index of its next piece.
struct WalkFrame {
  NodeId node;
  uint32_t next;
};

// Depth of the subtree under `root` (a node without child nodes has depth 1),
// computed without recursion.
uint32_t tree_depth(const Tree& tree, NodeId root);

// The first token printed for `node`, or kNoToken if it has none.
TokenId first_token(const Tree& tree, NodeId node);
// The first or the last token `node` holds, past any empty child nodes (for
// a token tree at its end, the tree's closing entry), or kNoToken when it
// holds none.
TokenId edge_token(const Tree& tree, const TokenStore& store, NodeId node, bool last);

// Appends `element` to a comma-separated list node whose elements are child
// nodes, before any closing token (`>`) that the list keeps at its end. A comma
// is added first when the list has elements and does not already end with one.
// `comma` is the token used for that comma.
void append_to_list(Tree& tree, const TokenStore& store, NodeId list, Piece element, TokenId comma);

}  // namespace boxspring

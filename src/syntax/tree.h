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
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "syntax/token.h"

namespace boxspring {

enum class NodeKind : uint8_t {
#define NODE(name, visit) name,
#include "syntax/node_kinds.def"
#undef NODE
};

std::string_view node_kind_name(NodeKind kind);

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
};
static_assert(std::is_trivial_v<Node>);

// An array of a trivial type whose new slots are left uninitialised: its
// owner keeps its own count of the slots in use and writes through the
// pointer, so growing costs an allocation and one copy, not a store per slot
// (which is what a vector's resize is in an unoptimised build).
template <class T>
class Slots {
  static_assert(std::is_trivial_v<T>);

 public:
  Slots() = default;
  Slots(const Slots&) = delete;
  Slots(Slots&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  Slots& operator=(Slots other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Slots() { ::operator delete(data_); }

  BS_ALWAYS_INLINE T* data() const { return data_; }
  BS_ALWAYS_INLINE size_t size() const { return size_; }
  // Makes it `size` slots long; the first `keep` slots (at most as many as
  // there were) keep their values.
  void resize(size_t size, size_t keep) {
    // Raw memory, not `new T[size]`: an unoptimised build walks every slot
    // of an array new, even a trivial one.
    T* data = static_cast<T*>(::operator new(size * sizeof(T)));
    if (keep) std::memcpy(static_cast<void*>(data), data_, keep * sizeof(T));
    ::operator delete(data_);
    data_ = data;
    size_ = size;
  }
  // A copy of the first `used` slots of `other`, as long as `other`.
  void copy(const Slots& other, size_t used) {
    Slots fresh;
    fresh.resize(other.size_, 0);
    if (used) std::memcpy(static_cast<void*>(fresh.data_), other.data_, used * sizeof(T));
    *this = static_cast<Slots&&>(fresh);
  }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

class Tree {
 public:
  Tree() = default;
  Tree(const Tree& other) : node_count_(other.node_count_), used_pieces_(other.used_pieces_) {
    nodes_.copy(other.nodes_, node_count_);
    pieces_.copy(other.pieces_, used_pieces_);
  }
  Tree(Tree&&) = default;
  Tree& operator=(Tree other) {
    std::swap(nodes_, other.nodes_);
    std::swap(pieces_, other.pieces_);
    node_count_ = other.node_count_;
    used_pieces_ = other.used_pieces_;
    return *this;
  }

  BS_ALWAYS_INLINE NodeKind kind(NodeId id) const { return nodes_.data()[id.index].kind; }
  BS_ALWAYS_INLINE std::span<const Piece> pieces(NodeId id) const {
    const Node& n = nodes_.data()[id.index];
    return {pieces_.data() + n.first, n.count};
  }
  uint32_t node_count() const { return node_count_; }
  uint32_t piece_count() const { return used_pieces_; }

  // `pieces` may be a view of this tree's own pieces, here and below.
  NodeId add(NodeKind kind, std::span<const Piece> pieces);
  void set_pieces(NodeId id, std::span<const Piece> pieces);
  // Shifts only the pieces after `index`; amortised constant at the end.
  void insert_piece(NodeId id, uint32_t index, Piece piece);
  void erase_piece(NodeId id, uint32_t index);
  void replace_piece(NodeId id, uint32_t index, Piece piece);
  void set_kind(NodeId id, NodeKind kind) { nodes_.data()[id.index].kind = kind; }

  // First child node of `kind`, or kNoNode.
  NodeId child(NodeId id, NodeKind kind) const;
  // Index of the first child node of `kind` within the pieces, or -1.
  int child_index(NodeId id, NodeKind kind) const;
  bool has_children(NodeId id) const;
  // Child nodes in order.
  std::vector<NodeId> children(NodeId id) const;
  std::vector<NodeId> children(NodeId id, NodeKind kind) const;

  // Drops everything added after the given sizes (a failed speculative parse).
  void truncate(uint32_t nodes, uint32_t pieces) {
    node_count_ = nodes;
    used_pieces_ = pieces;
  }
  void reserve(size_t nodes, size_t pieces) {
    if (nodes > nodes_.size()) nodes_.resize(nodes, node_count_);
    grow_pieces(pieces);
  }

 private:
  // Makes room for `count` pieces in `id`'s run, moving the run to the end of
  // the piece array if it is too short; the first `keep` pieces go along.
  void reserve_run(NodeId id, uint32_t count, uint32_t keep);

  // Where a view of this tree's own pieces starts in the piece array, or
  // kNotOwn: such a view does not survive the array's growth, a position
  // does.
  static constexpr size_t kNotOwn = SIZE_MAX;
  BS_ALWAYS_INLINE size_t own_offset(std::span<const Piece> pieces) const {
    const Piece* p = pieces.data();
    bool own = !pieces.empty() && p >= pieces_.data() && p < pieces_.data() + used_pieces_;
    return own ? static_cast<size_t>(p - pieces_.data()) : kNotOwn;
  }
  // Makes the piece array at least `count` long, doubling it when it grows.
  void grow_pieces(size_t count) {
    if (count <= pieces_.size()) return;
    pieces_.resize(count > 2 * pieces_.size() ? count : 2 * pieces_.size(), used_pieces_);
  }
  void grow_nodes() { nodes_.resize(2 * nodes_.size() + 16, node_count_); }
  // Adds `count` pieces at the end of the used part; returns the first.
  BS_ALWAYS_INLINE uint32_t take_pieces(uint32_t count) {
    uint32_t first = used_pieces_;
    if (size_t{first} + count > pieces_.size()) grow_pieces(size_t{first} + count);
    used_pieces_ = first + count;
    return first;
  }

  // Both sized ahead of use: the nodes in use are the first node_count_, the
  // pieces the first used_pieces_, so that adding a node copies its pieces
  // and makes no call per piece.
  Slots<Node> nodes_;
  uint32_t node_count_ = 0;
  Slots<Piece> pieces_;
  uint32_t used_pieces_ = 0;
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

// Appends `element` to a comma-separated list node whose elements are child
// nodes, before any closing token (`>`) that the list keeps at its end. A comma
// is added first when the list has elements and does not already end with one.
// `comma` is the token used for that comma.
void append_to_list(Tree& tree, const TokenStore& store, NodeId list, Piece element, TokenId comma);

}  // namespace boxspring

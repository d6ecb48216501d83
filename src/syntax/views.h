// Typed views over the nodes that the rewriting reads and changes. A view is
// a node of one kind with named accessors; it finds children by kind and
// tokens by what they are, so code outside this directory never needs to
// know at which piece a part of a node stands. Views are cheap to copy and
// hold no state of their own: an edit through one is an edit of the tree.
//
// A view over kNoNode (a part that was not written: no generics, no where
// clause) is empty; exists() says so, and only the `ensure_*` accessors may
// be used on the view that returned it.
#pragma once

#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/vec.h"

namespace boxspring {

class NodeView {
 public:
  NodeView(Tree& tree, const TokenStore& store, NodeId id)
      : tree_(&tree), store_(&store), id_(id) {}

  NodeId id() const { return id_; }
  bool exists() const { return id_ != kNoNode; }
  // The first and the last token the node holds (for a token tree at its
  // end, the tree's closing entry), or kNoToken when it holds none.
  TokenId first_token() const { return edge_token(false); }
  TokenId last_token() const { return edge_token(true); }

 protected:
  // Index of the first piece that is a child of `kind`, or of the token
  // piece that is the keyword `word` / the punctuation `c`; -1 if none.
  int index_of(NodeKind kind) const;
  int index_of_keyword(keyword::Word word) const;
  int index_of_punct(char c) const;
  NodeId child(NodeKind kind) const;
  TokenId edge_token(bool last) const;

  Tree* tree_;
  const TokenStore* store_;
  NodeId id_;
};

// Attribute: `#` `!`? `[` `unsafe`? path (token tree | `=` expression)? `]`
class AttributeView : public NodeView {
 public:
  using NodeView::NodeView;
  bool inner() const;  // `#![...]`
  NodeId path() const;
  // The delimited arguments after the path (one token tree), or kNoToken.
  TokenId args() const;
  bool key_value() const;  // `#[path = value]`
};

// Lifetime: `'` ident
class LifetimeView : public NodeView {
 public:
  using NodeView::NodeView;
  TokenId apostrophe() const;
  TokenId ident() const;  // the name without `'`
};

// TypeParam: attributes, the name, bounds, default
class TypeParamView : public NodeView {
 public:
  using NodeView::NodeView;
  TokenId name() const;
};

// GenericParams: `<` param `,` ... `>` (the `<` `>` may be missing when
// the list was created empty)
class GenericsView : public NodeView {
 public:
  using NodeView::NodeView;
  Vec<NodeId> params() const;
  Vec<NodeId> type_params() const;
  // Appends a parameter node, with `comma` before it when needed.
  void append(NodeId param, TokenId comma);
};

// WhereClause: `where` predicate `,` ...
class WhereView : public NodeView {
 public:
  using NodeView::NodeView;
  Vec<NodeId> predicates() const;
  // Appends a predicate node, with `comma` before it when needed.
  void append(NodeId predicate, TokenId comma);
};

// Shared by references and receivers: the lifetime after `&`.
class BorrowView : public NodeView {
 public:
  using NodeView::NodeView;
  // The `&` token, or kNoToken (a receiver by value).
  TokenId ampersand() const;
  // The written lifetime (a Lifetime node), or an empty view.
  LifetimeView lifetime() const;
  // Puts `lifetime` right after `&`, in place of a written one.
  void set_lifetime(NodeId lifetime);
  void remove_lifetime();
};

// TypeReference: `&` Lifetime? `mut`? type
class ReferenceView : public BorrowView {
 public:
  using BorrowView::BorrowView;
};

// Receiver: attributes (`&` Lifetime? `mut`? `self` | `mut`? `self` (`:` type)?)
class ReceiverView : public BorrowView {
 public:
  using BorrowView::BorrowView;
  bool by_reference() const { return ampersand() != kNoToken; }
  // The type after `self:`, or kNoNode.
  NodeId type() const;
};

// TypePtr: `*` (`const` | `mut`) type
class PointerView : public NodeView {
 public:
  using NodeView::NodeView;
  NodeId pointee() const;
  void set_pointee(NodeId type);
};

// TypeImplTrait: `impl` bound (`+` bound)* `+`?
class ImplTraitView : public NodeView {
 public:
  using NodeView::NodeView;
  // Appends `bound`, after `plus` unless the bounds already end with `+`.
  void append_bound(NodeId bound, TokenId plus);
};

// The signature of a function item (the same ItemFn node): qualifiers,
// `fn`, the name, generics, parameters, return type, where clause.
class SignatureView : public NodeView {
 public:
  using NodeView::NodeView;

  TokenId async_token() const;  // kNoToken when not `async`
  void remove_async();
  TokenId name() const;

  GenericsView generics() const;
  // The generics, made (empty, printed without `<>` until a parameter is
  // added) right after the name when none were written.
  GenericsView ensure_generics();

  // The receiver, or an empty view.
  ReceiverView receiver() const;
  // The receiver and the named parameters (Param nodes) in order; not the
  // variadic.
  Vec<NodeId> params() const;

  // The ReturnType node (`->` type), or kNoNode.
  NodeId return_type() const;
  // The type after `->`, or kNoNode.
  NodeId output() const;
  // Replaces the return type, or puts it after the parameters.
  void set_return_type(NodeId return_type);

  WhereView where_clause() const;
  // The where clause, made after the parameters and return type from the
  // `where` token given when none was written.
  WhereView ensure_where_clause(TokenId where_keyword);
};

// Block: `{` inner attributes, statements `}`
class BlockView : public NodeView {
 public:
  using NodeView::NodeView;
  struct Parts {
    Piece open, close;  // the braces, as written
    Vec<Piece> inner_attributes;
    Vec<Piece> statements;  // everything after the inner attributes
  };
  Parts parts() const;
  void set_parts(const Parts& parts);
  Vec<NodeId> inner_attributes() const;
};

// ItemFn: outer attributes, visibility, the signature, the body.
class FnView : public NodeView {
 public:
  using NodeView::NodeView;
  SignatureView signature() const { return {*tree_, *store_, id_}; }
  // The body, or an empty view for `fn f();`.
  BlockView body() const;
  Vec<NodeId> outer_attributes() const;
};

}  // namespace boxspring

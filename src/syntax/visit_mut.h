// A walker over the changeable tree. One overridable step per node kind;
// each default step walks the node's children in written order. Tokens and
// token trees kept unparsed are not walked, so a macro invocation is walked
// by its path only and an attribute's list-form arguments not at all.
//
// A visitor derives from VisitMut<itself> and overrides a step by declaring
// a public step of the same name and type (a misspelt one is never called);
// `visit` calls the visitor's own step for a node's kind. Only the steps a
// visitor overrides become functions: virtual steps would each be compiled,
// overridden or not, 139 functions for the one visitor there is.
//
// A step may change the node it is given (insert or replace pieces); the
// default walk reads the node's pieces afresh for each child, so edits made
// in a child's step are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "syntax/str.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/vec.h"

namespace boxspring {

// What the walk keeps whatever the visitor: the tree, its tokens and the
// lifetimes that enclosing `for<...>` binders declare.
class WalkState {
 protected:
  WalkState(Tree& tree, TokenStore& store) : tree_(tree), store_(store) {}

  // Is a lifetime of this name declared by an enclosing `for<...>` binder?
  bool bound_by_binder(Str name) const;

  // The bookkeeping of one default walk of `node`: after a binder among its
  // children, the binder's lifetimes are in scope for the rest of the node.
  struct Scope {
    size_t mark;
    bool opens;
  };
  Scope open_scope(NodeId node) const;
  void after_child(NodeId child);
  void close_scope(const Scope& scope) { binder_lifetimes_.resize(scope.mark); }

  Tree& tree_;
  TokenStore& store_;

 private:
  // Identifier tokens of the lifetimes that enclosing binders declare.
  Vec<TokenId> binder_lifetimes_;
};

template <typename Visitor>
class VisitMut : public WalkState {
 public:
  VisitMut(Tree& tree, TokenStore& store) : WalkState(tree, store) {}

  // Calls the visitor's step for the node's kind. A step the visitor does
  // not override is the walk itself, called directly: the default steps are
  // then never instantiated, and their cases share one call.
  void visit(NodeId node) {
    Visitor& self = static_cast<Visitor&>(*this);
    switch (tree_.kind(node)) {
#define NODE(name, step)                                          \
  case NodeKind::name:                                            \
    if constexpr (std::is_same_v<decltype(&Visitor::step), Step>) \
      return walk(node);                                          \
    else                                                          \
      return self.step(node);
#include "syntax/node_kinds.def"
#undef NODE
    }
  }

  // The default of every step: visit each child node in order. After a
  // `for<...>` binder (in a fn pointer type, a trait bound, a where
  // predicate or a closure) or the `<...>` of an `unsafe<...>` binder type,
  // bound_by_binder() knows its lifetimes for the rest of that node.
  void walk(NodeId node) {
    Scope scope = open_scope(node);
    // Children are read by index each time: a step may have rewritten this
    // node's piece list (it then lives elsewhere in the piece array).
    for (uint32_t i = 0; i < tree_.pieces(node).size(); ++i) {
      Piece p = tree_.pieces(node)[i];
      if (!p.is_node()) continue;
      visit(p.node());
      if (scope.opens) after_child(p.node());
    }
    close_scope(scope);
  }

  // What a step of this class is: one the visitor overrides has the
  // visitor's type instead.
  using Step = void (VisitMut::*)(NodeId);
#define NODE(name, step) \
  void step(NodeId node) { walk(node); }
#include "syntax/node_kinds.def"
#undef NODE

 protected:
  ~VisitMut() = default;
};

// The identifier token of a Lifetime node (`'` then the identifier).
TokenId lifetime_ident(const Tree& tree, NodeId lifetime);

}  // namespace boxspring

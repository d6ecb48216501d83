// A walker over the changeable tree. One overridable step per node kind;
// each default step walks the node's children in written order. Tokens and
// token trees kept unparsed are not walked, so a macro invocation is walked
// by its path only and an attribute's list-form arguments not at all.
//
// A step may change the node it is given (insert or replace pieces); the
// default walk reads the node's pieces afresh for each child, so edits made
// in a child's step are safe.
#pragma once

#include "syntax/str.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/vec.h"

namespace boxspring {

// The destructor and the default steps are defined in visit_mut.cc, so that
// the table of steps and the steps themselves are compiled once, there. Were
// they inline, every file that makes a walker would compile all of them.
class VisitMut {
 public:
  VisitMut(Tree& tree, TokenStore& store) : tree_(tree), store_(store) {}
  virtual ~VisitMut();

  // Calls the step for the node's kind.
  void visit(NodeId node);
  // The default of every step: visit each child node in order. After a
  // `for<...>` binder (in a fn pointer type, a trait bound, a where
  // predicate or a closure), bound_by_binder() knows its lifetimes for the
  // rest of that node.
  void walk(NodeId node);

#define NODE(name, step) virtual void step(NodeId node);
#include "syntax/node_kinds.def"
#undef NODE

 protected:
  // Is a lifetime of this name declared by an enclosing `for<...>` binder?
  bool bound_by_binder(Str name) const;

  Tree& tree_;
  TokenStore& store_;

 private:
  // Identifier tokens of the lifetimes that enclosing binders declare.
  Vec<TokenId> binder_lifetimes_;
};

// The identifier token of a Lifetime node (`'` then the identifier).
TokenId lifetime_ident(const Tree& tree, NodeId lifetime);

}  // namespace boxspring

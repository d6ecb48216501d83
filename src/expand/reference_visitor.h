// Names the lifetimes that the parameters' types leave out, records the ones
// they write, and bounds their `impl Trait` types by the future's lifetime.
#pragma once

#include <cstdint>

#include "expand/node_maker.h"
#include "syntax/maybe.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/vec.h"
#include "syntax/visit_mut.h"

namespace boxspring {

struct ArgLifetime {
  enum class Kind : uint8_t {
    New,       // made here for a lifetime left out or written `'_`
    Existing,  // a copy of a lifetime the user wrote
  };
  Kind kind;
  LifetimeTokens value;

  static ArgLifetime New(LifetimeTokens lt) { return {Kind::New, lt}; }
  static ArgLifetime Existing(LifetimeTokens lt) { return {Kind::Existing, lt}; }
};

// Every value the future holds must outlive `'boxspring`. What a parameter's
// type says about its lifetimes is seen wherever the type spells them:
// references, generic arguments (`Cursor<'_>`, `Foo<'a>`), object bounds
// (`dyn Tr + 'a`). A lifetime hidden in a path without arguments
// (`Formatter` for `Formatter<'_>`) cannot be seen.
// The distinct names of identifier tokens, by their text: open addressing
// over token ids, at most half full. Ids, not views: a view of a token's text
// does not survive the tokens added meanwhile.
class NameSet {
 public:
  explicit NameSet(const TokenStore& store) : store_(store) {}
  // Adds the name of `ident`; false if it was there already.
  bool insert(TokenId ident);

 private:
  void grow();

  const TokenStore& store_;
  Vec<TokenId> slots_;  // kNoToken where empty
  uint32_t count_ = 0;
};

class ReferenceVisitor : public VisitMut<ReferenceVisitor> {
 public:
  ReferenceVisitor(Tree& tree, TokenStore& store)
      : VisitMut(tree, store), make_(store, tree), written_names_(store) {}

  void visit_receiver(NodeId receiver);
  void visit_reference(NodeId reference);
  void visit_lifetime_arg(NodeId arg);
  void visit_type_impl_trait(NodeId type);
  void visit_type_dyn_trait(NodeId type);
  void visit_assoc_constraint(NodeId constraint);
  void visit_type_ptr(NodeId pointer);
  void visit_type_array(NodeId array);
  // Where the compiler, not the function, gives the lifetimes: nothing
  // under these is named, recorded or bounded.
  void visit_type_fn_ptr(NodeId) {}
  void visit_parenthesized_args(NodeId) {}
  void visit_const_arg(NodeId) {}

  // Every created lifetime and every distinct written one, in walk order.
  Vec<ArgLifetime> lifetimes;
  // Number of the next created name.
  uint64_t counter = 0;
  // A receiver by reference: its lifetime, `'life_self` when created.
  Maybe<ArgLifetime> self_lifetime;
  // The receiver is `self`, `mut self` or typed: `Self` itself is held.
  bool self_by_value = false;
  // Some `impl Trait` got `+ 'boxspring`.
  bool bounded_impl_trait = false;

 private:
  LifetimeTokens copy_of(NodeId lifetime);
  // `'lifeN` made and recorded as New.
  NodeId name_elided();
  // Records a written lifetime once per name, unless a binder declares it.
  void record_written(NodeId lifetime);
  bool is_anonymous(NodeId lifetime) const;
  // A lifetime in a type, on a reference or elsewhere: `'_` is named like an
  // elided reference, a written one is recorded.
  void lifetime_in_type(NodeId lifetime);
  // Walks a node whose lifetime children are bounds (`dyn A + 'a`).
  void walk_bounds(NodeId node);

  NodeMaker make_;
  NameSet written_names_;
};

}  // namespace boxspring

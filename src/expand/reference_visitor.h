// Names the lifetimes that the parameters' references leave out, and records
// the ones they write.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/visit_mut.h"

namespace boxspring {

// A lifetime as two tokens: `'` (joined) and the identifier.
struct LifetimeTokens {
  TokenId apostrophe = kNoToken;
  TokenId ident = kNoToken;
};

struct ArgLifetime {
  enum class Kind : uint8_t {
    New,       // made here for a reference written without a lifetime
    Existing,  // a copy of a lifetime the user wrote on a reference
  };
  Kind kind;
  LifetimeTokens value;

  static ArgLifetime New(LifetimeTokens lt) { return {Kind::New, lt}; }
  static ArgLifetime Existing(LifetimeTokens lt) { return {Kind::Existing, lt}; }
  // The lifetime, whichever the variant.
  LifetimeTokens lifetime() && { return value; }
};

class ReferenceVisitor : public VisitMut {
 public:
  ReferenceVisitor(Tree& tree, TokenStore& store) : VisitMut(tree, store) {}

  void visit_receiver(NodeId receiver) override;
  void visit_reference(NodeId reference) override;

  // Every created lifetime and every distinct written one, in walk order.
  std::vector<ArgLifetime> lifetimes;
  // Number of the next created name.
  uint64_t counter = 0;
  bool self_receiver = false;
  bool self_receiver_new_lifetime = false;
  std::optional<LifetimeTokens> self_lifetime;

 private:
  // A Lifetime node `'name` whose tokens carry the call-site span.
  NodeId make_lifetime(std::string_view name);
  LifetimeTokens copy_of(NodeId lifetime);
};

}  // namespace boxspring

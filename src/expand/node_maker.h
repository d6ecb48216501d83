// Builds the nodes that the rewriting adds, shaped exactly as the parser
// reads the same tokens (tests/cpp/entry_test.cc reads every created node
// back to check), so nothing is printed and parsed again. Every token made
// here carries the call-site span.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "syntax/str.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring {

// A lifetime as two tokens: `'` (joined) and the identifier.
struct LifetimeTokens {
  TokenId apostrophe = kNoToken;
  TokenId ident = kNoToken;
};

class NodeMaker {
 public:
  NodeMaker(TokenStore& store, Tree& tree) : store_(store), tree_(tree) {}

  Piece ident(Str name) { return Piece::token(store_.add_ident(name, kCallSite)); }
  Piece punct(char c, Spacing spacing = Spacing::Alone) {
    return Piece::token(store_.add_punct(c, spacing, kCallSite), spacing);
  }
  NodeId node(NodeKind kind, Slice<Piece> pieces) { return tree_.add(kind, pieces); }
  NodeId node(NodeKind kind, std::initializer_list<Piece> pieces) {
    return tree_.add(kind, Slice<Piece>(pieces.begin(), pieces.size()));
  }

  // `'name`.
  NodeId lifetime(Str name) {
    return node(NodeKind::Lifetime, {punct('\'', Spacing::Joint), ident(name)});
  }
  // A Lifetime node over tokens that already exist.
  NodeId lifetime(LifetimeTokens lt) {
    return node(NodeKind::Lifetime,
                {Piece::token(lt.apostrophe, Spacing::Joint), Piece::token(lt.ident)});
  }

  // A path of plain segments, `::a::b::c` when `global`; `last_args` (a
  // GenericArgs node, or kNoNode) goes on the last segment.
  // The segments are a list written out, so the pieces fit an array.
  template <size_t N>
  NodeId path(bool global, const Str (&segments)[N], NodeId last_args = kNoNode) {
    Piece pieces[3 * N];
    size_t count = 0;
    for (size_t i = 0; i < N; ++i) {
      if (global || i > 0) {
        pieces[count++] = punct(':', Spacing::Joint);
        pieces[count++] = punct(':');
      }
      if (i + 1 == N && last_args != kNoNode)
        pieces[count++] =
            Piece::node(node(NodeKind::PathSegment, {ident(segments[i]), Piece::node(last_args)}));
      else
        pieces[count++] = Piece::node(node(NodeKind::PathSegment, {ident(segments[i])}));
    }
    return node(NodeKind::Path, Slice<Piece>(pieces, count));
  }
  // `< arg >` around one generic argument node.
  NodeId generic_args(NodeId arg) {
    return node(NodeKind::GenericArgs, {punct('<'), Piece::node(arg), punct('>')});
  }
  NodeId type_path(NodeId path) { return node(NodeKind::TypePath, {Piece::node(path)}); }
  // An empty delimited group's two tokens.
  struct GroupTokens {
    Piece open;
    Piece close;
  };
  GroupTokens empty_group(Delimiter d) {
    TokenId open = store_.open_group(d, kCallSite, kCallSite, kCallSite);
    return {Piece::token(open), Piece::token(store_.close_group(open))};
  }

 private:
  TokenStore& store_;
  Tree& tree_;
};

}  // namespace boxspring

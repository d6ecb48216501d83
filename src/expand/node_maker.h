// Builds the nodes that the rewriting adds, shaped exactly as the parser
// reads the same tokens (tests/cpp/entry_test.cc reads every created node
// back to check), so nothing is printed and parsed again. Every token made
// here carries the call-site span.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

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

  Piece ident(std::string_view name) { return Piece::token(store_.add_ident(name, kCallSite)); }
  Piece punct(char c, Spacing spacing = Spacing::Alone) {
    return Piece::token(store_.add_punct(c, spacing, kCallSite), spacing);
  }
  NodeId node(NodeKind kind, std::span<const Piece> pieces) { return tree_.add(kind, pieces); }
  NodeId node(NodeKind kind, std::initializer_list<Piece> pieces) {
    return tree_.add(kind, std::span<const Piece>(pieces.begin(), pieces.size()));
  }

  // `'name`.
  NodeId lifetime(std::string_view name) {
    return node(NodeKind::Lifetime, {punct('\'', Spacing::Joint), ident(name)});
  }
  // A Lifetime node over tokens that already exist.
  NodeId lifetime(LifetimeTokens lt) {
    return node(NodeKind::Lifetime,
                {Piece::token(lt.apostrophe, Spacing::Joint), Piece::token(lt.ident)});
  }

  // A path of plain segments, `::a::b::c` when `global`; `last_args` (a
  // GenericArgs node, or kNoNode) goes on the last segment.
  NodeId path(bool global, std::initializer_list<std::string_view> segments,
              NodeId last_args = kNoNode) {
    std::vector<Piece> pieces;
    size_t i = 0;
    for (std::string_view name : segments) {
      if (global || i > 0) {
        pieces.push_back(punct(':', Spacing::Joint));
        pieces.push_back(punct(':'));
      }
      bool last = ++i == segments.size();
      if (last && last_args != kNoNode)
        pieces.push_back(
            Piece::node(node(NodeKind::PathSegment, {ident(name), Piece::node(last_args)})));
      else
        pieces.push_back(Piece::node(node(NodeKind::PathSegment, {ident(name)})));
    }
    return node(NodeKind::Path, pieces);
  }
  // `< arg >` around one generic argument node.
  NodeId generic_args(NodeId arg) {
    return node(NodeKind::GenericArgs, {punct('<'), Piece::node(arg), punct('>')});
  }
  NodeId type_path(NodeId path) { return node(NodeKind::TypePath, {Piece::node(path)}); }
  // An empty delimited group's two tokens.
  std::pair<Piece, Piece> empty_group(Delimiter d) {
    TokenId open = store_.open_group(d, kCallSite, kCallSite, kCallSite);
    return {Piece::token(open), Piece::token(store_.close_group(open))};
  }

 private:
  TokenStore& store_;
  Tree& tree_;
};

}  // namespace boxspring

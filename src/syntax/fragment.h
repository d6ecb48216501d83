// Building small token fragments and reading them back as syntax nodes. The
// rewriting makes every new node this way, so each new node is exactly what
// the parser would have made of the same tokens.
#pragma once

#include <string_view>

#include "syntax/error.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring {

// Collects tokens for one new stream; finish() lays them out contiguously at
// the end of the store, ready to be parsed. Every token made here carries the
// given span (the call site unless told otherwise).
class Fragment {
 public:
  explicit Fragment(TokenStore& store, SpanId span = kCallSite) : store_(store), span_(span) {}

  Fragment& ident(std::string_view name);
  // Punctuation of one or more characters, all but the last joined.
  Fragment& punct(std::string_view op);
  // `'` joined to the identifier `name` (given without the apostrophe).
  Fragment& lifetime(std::string_view name);
  Fragment& open(Delimiter d);
  Fragment& close();
  // Copies of printed tokens, keeping their spans and origins.
  Fragment& tokens(std::span<const PrintedToken> printed);
  // A node printed and copied in.
  Fragment& node(const Tree& tree, NodeId node);

  TokenRange finish() const { return copy_printed(store_, items_); }

 private:
  TokenStore& store_;
  SpanId span_;
  Printed items_;
  std::vector<TokenId> opens_;
};

// Parses the fragment as a whole with `step` and returns the one node it
// made. A failure is the reader's error.
Result<NodeId> read_back(TokenStore& store, Tree& tree, TokenRange fragment, ParseStep step);

}  // namespace boxspring

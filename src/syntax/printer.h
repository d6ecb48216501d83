// Tree to tokens. Printing only reads the tree; the few tokens it supplies
// itself (a missing `<` or `>` of generics, a separating `,`) are created once
// in the store with the call-site span.
//
// A token that came from the input (or is a copy of one) prints with the
// spacing it has in the store, so untouched code goes back exactly as it came
// and whole groups can be handed back unchanged. Only created tokens take the
// spacing the parser or the rewriting gave their piece.
#pragma once

#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/vec.h"

namespace boxspring {

// One printed token: a token of the store and the spacing it prints with.
// Group entries print as their open and close entries.
struct PrintedToken {
  TokenId id;
  Spacing spacing;
};
using Printed = Vec<PrintedToken>;

class Printer {
 public:
  Printer(TokenStore& store, const Tree& tree) : store_(store), tree_(tree) {}

  void print(NodeId node, Printed& out);
  void print_piece(const Piece& piece, Printed& out);
  void print_pieces(Slice<Piece> pieces, Printed& out);

 private:
  // `keep_empty`: print `<>` even with no parameters (a binder's).
  void print_generic_params(NodeId node, bool keep_empty, Printed& out);
  void print_param_list(NodeId node, Printed& out);
  TokenId supplied(char c, TokenId& cache);
  BS_ALWAYS_INLINE Spacing spacing(TokenId id, Spacing rule) const {
    const Token& t = store_[id];
    return t.origin != kNoToken ? t.spacing : rule;
  }

  TokenStore& store_;
  const Tree& tree_;
  // The walk's frames, shared by nested calls, each above its own base.
  Vec<WalkFrame> frames_;
  TokenId lt_ = kNoToken, gt_ = kNoToken, comma_ = kNoToken;
};

// Copies printed tokens to the end of the store as one new stream (groups
// relinked) and returns its range, ready to be parsed again.
TokenRange copy_printed(TokenStore& store, Slice<PrintedToken> printed);

}  // namespace boxspring

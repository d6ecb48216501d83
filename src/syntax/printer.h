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
  // Only from a printer that keeps input trees: `id` is the open entry of a
  // group of the input, and this one entry stands for all of it, open to
  // close, exactly as it came in.
  bool whole_tree = false;
};
using Printed = Vec<PrintedToken>;

// How a printer gives a group of the input that goes out unchanged: token by
// token, or, for a caller that can hand the input's own tree back (the
// compiler bridge), as one entry.
enum class InputTrees : uint8_t { Expand, Keep };

// Is the invisible group `group` (an ExprGroup, TypeGroup or PatGroup) an
// operand of `parent`, whose delimiters must then print as parentheses?
bool is_operand_group(const Tree& tree, NodeId group, NodeId parent);

class Printer {
 public:
  Printer(TokenStore& store, const Tree& tree, InputTrees trees = InputTrees::Expand)
      : store_(store), tree_(tree), keep_trees_(trees == InputTrees::Keep) {}

  void print(NodeId node, Printed& out);
  void print_piece(const Piece& piece, Printed& out);
  void print_pieces(Slice<Piece> pieces, Printed& out);

 private:
  // `keep_empty`: print `<>` even with no parameters (a binder's).
  void print_generic_params(NodeId node, bool keep_empty, Printed& out);
  void print_param_list(NodeId node, Printed& out);
  TokenId supplied(char c, TokenId& cache);
  // One token tree of the store as stored, a token or a group open to
  // close; with `whole`, a group of the input is one entry. Returns the
  // tree's last token.
  TokenId print_tree(TokenId first, bool whole, Printed& out);
  void print_verbatim(NodeId node, Printed& out);
  // Which invisible groups of a verbatim node group what they hold.
  struct Grouping {
    NodeId node;
    bool found;
    Vec<TokenId> opens;
    bool groups(const Tree& tree, TokenId open);
  };
  TokenId print_run_tree(TokenId first, Grouping& grouping, Printed& out);
  void print_parenthesised(NodeId group, Printed& out);
  TokenId parentheses_for(TokenId open);
  BS_ALWAYS_INLINE Spacing spacing(TokenId id, Spacing rule) const {
    const Token& t = store_[id];
    return t.origin != kNoToken ? t.spacing : rule;
  }

  TokenStore& store_;
  const Tree& tree_;
  bool keep_trees_;
  // The walk's frames, shared by nested calls, each above its own base.
  Vec<WalkFrame> frames_;
  TokenId lt_ = kNoToken, gt_ = kNoToken, comma_ = kNoToken;
};

}  // namespace boxspring

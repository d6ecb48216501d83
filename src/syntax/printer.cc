#include "syntax/printer.h"

namespace boxspring {

// Iterative, so that a long operator chain (a left-nested tree as deep as
// the chain is long) prints without deep recursion. Only the kinds with
// printing rules of their own recurse, and those nest no deeper than the
// parser lets syntax nest.
//
// The frames live in one array of the printer that every nested call
// shares above its own base, so printing allocates nothing per node.
void Printer::print(NodeId node, Printed& out) {
  const size_t base = frames_.size();
  auto enter = [&](NodeId n) {
    if (tree_.verbatim(n)) return print_verbatim(n, out);
    switch (tree_.kind(n)) {
      case NodeKind::GenericParams: {
        // A binder's `<>` prints even when empty: `for<> fn(u8)` without it
        // would be `for fn(u8)`, no type at all (and `unsafe<> T` a syntax
        // error).
        bool binder = frames_.size() > base &&
                      (tree_.kind(frames_.back().node) == NodeKind::BoundLifetimes ||
                       tree_.kind(frames_.back().node) == NodeKind::TypeUnsafeBinder);
        return print_generic_params(n, binder, out);
      }
      case NodeKind::ParamList: return print_param_list(n, out);
      case NodeKind::WhereClause:
        // A `where` without predicates prints nothing at all.
        if (!tree_.has_children(n)) return;
        break;
      default: break;
    }
    frames_.push_back({n, 0});
  };
  enter(node);
  while (frames_.size() > base) {
    // Not a reference kept across the step: a nested call may grow frames_.
    WalkFrame& top = frames_.back();
    auto pieces = tree_.pieces(top.node);
    if (top.next == pieces.size()) {
      frames_.pop_back();
      continue;
    }
    Piece p = pieces[top.next++];
    if (p.is_node())
      enter(p.node());
    else if (p.is_token())  // the common piece, without a call
      out.push_back({p.token(), spacing(p.token(), p.spacing)});
    else
      print_piece(p, out);
  }
}

void Printer::print_pieces(Slice<Piece> pieces, Printed& out) {
  for (const Piece& p : pieces) print_piece(p, out);
}

void Printer::print_piece(const Piece& piece, Printed& out) {
  switch (piece.kind) {
    case Piece::Kind::Node: return print(piece.node(), out);
    case Piece::Kind::Token:
      out.push_back({piece.token(), spacing(piece.token(), piece.spacing)});
      return;
    case Piece::Kind::Tree: print_tree(piece.token(), false, out); return;
  }
}

TokenId Printer::print_tree(TokenId first, bool whole, Printed& out) {
  const Token& token = store_[first];
  if (token.kind != TokenKind::GroupOpen) {
    out.push_back({first, token.spacing});
    return first;
  }
  // An input token is its own origin; a copy is not, and its group goes
  // token by token.
  if (whole && token.origin == first) {
    out.push_back({first, token.spacing, true});
  } else {
    for (TokenId t = first; t <= token.link; ++t) out.push_back({t, store_[t].spacing});
  }
  return token.link;
}

// The node's tokens are a run of the store that came in as they stand, so
// the run is copied tree by tree, not walked.
void Printer::print_verbatim(NodeId node, Printed& out) {
  TokenId first = edge_token(tree_, store_, node, false);
  if (first == kNoToken) return;
  TokenId last = edge_token(tree_, store_, node, true);
  for (TokenId t = first; t <= last; ++t) t = print_tree(t, keep_trees_, out);
}

TokenId Printer::supplied(char c, TokenId& cache) {
  if (cache == kNoToken) cache = store_.add_punct(c, Spacing::Alone, kCallSite);
  return cache;
}

// `<` lifetimes, then type and const parameters `>`: lifetimes always come
// first, whatever order they are stored in, because the rewriting appends
// new lifetimes after the written parameters and Rust requires lifetimes to
// be declared before types.
void Printer::print_generic_params(NodeId node, bool keep_empty, Printed& out) {
  auto pieces = tree_.pieces(node);
  TokenId open = kNoToken, close = kNoToken;
  struct Param {
    NodeId id;
    TokenId comma;
  };
  Vec<Param> lifetimes, others;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (p.is_node()) {
      TokenId comma = kNoToken;
      if (i + 1 < pieces.size() && pieces[i + 1].is_token() &&
          store_.is_punct(pieces[i + 1].token(), ','))
        comma = pieces[i + 1].token();
      (tree_.kind(p.node()) == NodeKind::LifetimeParam ? lifetimes : others)
          .push_back({p.node(), comma});
    } else if (p.is_token() && store_.is_punct(p.token(), '<') && open == kNoToken &&
               lifetimes.empty() && others.empty()) {
      open = p.token();
    } else if (p.is_token() && store_.is_punct(p.token(), '>')) {
      close = p.token();
    }
  }
  // `fn f<>()` prints as `fn f()`.
  if (lifetimes.empty() && others.empty() && !keep_empty) return;
  auto token = [&](TokenId id) { out.push_back({id, spacing(id, Spacing::Alone)}); };
  token(open != kNoToken ? open : supplied('<', lt_));
  for (const Param& l : lifetimes) {
    print(l.id, out);
    if (l.comma != kNoToken) token(l.comma);
  }
  if (!lifetimes.empty() && !others.empty() && lifetimes.back().comma == kNoToken)
    out.push_back({supplied(',', comma_), Spacing::Alone});
  for (const Param& o : others) {
    print(o.id, out);
    if (o.comma != kNoToken) token(o.comma);
  }
  token(close != kNoToken ? close : supplied('>', gt_));
}

// `(` parameters, then the variadic after a comma that is supplied when the
// last parameter has none `)`.
void Printer::print_param_list(NodeId node, Printed& out) {
  auto pieces = tree_.pieces(node);
  bool seen_param = false;
  bool last_is_comma = false;
  for (const Piece& p : pieces) {
    if (p.is_node() && tree_.kind(p.node()) == NodeKind::Variadic && seen_param && !last_is_comma)
      out.push_back({supplied(',', comma_), Spacing::Alone});
    print_piece(p, out);
    if (p.is_node()) seen_param = true;
    if (p.is_token() && store_[p.token()].kind != TokenKind::GroupOpen)
      last_is_comma = store_.is_punct(p.token(), ',');
    else
      last_is_comma = false;
  }
}

}  // namespace boxspring

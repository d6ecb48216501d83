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
      case NodeKind::ExprGroup:
      case NodeKind::TypeGroup:
      case NodeKind::PatGroup:
        if (!frames_.empty() && is_operand_group(tree_, n, frames_.back().node))
          return print_parenthesised(n, out);
        break;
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
//
// The parser reads through invisible groups (a macro's `$e` around one
// token, a `$s:stmt` ahead of its `;`), so a node may start or end inside
// one: its run then holds the group's close without its open, or its open
// without its close. Such a group's delimiters are left out, as the parser
// left them out when it read the node: the run prints as whole trees, and
// every token of it but those delimiters comes out once.
void Printer::print_verbatim(NodeId node, Printed& out) {
  TokenId first = edge_token(tree_, store_, node, false);
  if (first == kNoToken) return;
  TokenId last = edge_token(tree_, store_, node, true);
  Grouping grouping{node, false, {}};
  for (TokenId t = first; t <= last; ++t) {
    const Token& token = store_[t];
    // A close met here belongs to an open before the run; an open whose
    // close lies after it is read into.
    if (token.kind == TokenKind::GroupClose ||
        (token.kind == TokenKind::GroupOpen && token.link > last))
      continue;
    t = print_run_tree(t, grouping, out);
  }
}

// Where a verbatim run leaves an operand group (see is_operand_group) at
// its own level, outside every group that goes out whole, it prints as
// parentheses. Groups inside a delimited group go out with that group,
// untouched.
TokenId Printer::print_run_tree(TokenId first, Grouping& grouping, Printed& out) {
  const Token& token = store_[first];
  if (token.kind != TokenKind::GroupOpen || token.delim != Delimiter::None ||
      !grouping.groups(tree_, first))
    return print_tree(first, keep_trees_, out);
  TokenId close = token.link;
  TokenId parens = parentheses_for(first);
  out.push_back({parens, Spacing::Alone});
  for (TokenId t = first + 1; t < close; ++t) t = print_run_tree(t, grouping, out);
  out.push_back({store_[parens].link, store_[close].spacing});
  return close;
}

// The open tokens of the operand groups under `node`, found on the first
// question: most runs hold no invisible group at all.
bool Printer::Grouping::groups(const Tree& tree, TokenId open) {
  if (!found) {
    found = true;
    // In any order: only membership is asked.
    Vec<NodeId> todo{node};
    while (!todo.empty()) {
      NodeId parent = todo.back();
      todo.pop_back();
      for (const Piece& p : tree.pieces(parent)) {
        if (!p.is_node()) continue;
        if (is_operand_group(tree, p.node(), parent))
          opens.push_back(tree.pieces(p.node())[0].token());
        todo.push_back(p.node());
      }
    }
  }
  for (TokenId o : opens)
    if (o == open) return true;
  return false;
}

// An invisible group that the parser read as an expression, pattern or type
// (`$e:expr` holding `a + b`) groups what it holds only while it stays in
// the tree it came in: the compiler reads an invisible group that a macro
// hands back as if its delimiters were not there. Where the group is an
// operand that something around it could bind into (`$e * c`, `&$t` with
// `dyn A + Send`, `&$p` with `a | b`), it must print as parentheses. A
// group that is a statement's, a parameter's or a type argument's whole
// expression, pattern or type needs none (and a block in parentheses would
// stop being a statement of its own).
bool is_operand_group(const Tree& tree, NodeId group, NodeId parent) {
  // The expression kinds are listed from ExprLit to ExprInfer.
  NodeKind p = tree.kind(parent);
  switch (tree.kind(group)) {
    case NodeKind::ExprGroup:
      return p >= NodeKind::ExprLit && p <= NodeKind::ExprInfer && p != NodeKind::ExprParen &&
             p != NodeKind::ExprGroup;
    case NodeKind::TypeGroup: return p == NodeKind::TypeReference || p == NodeKind::TypePtr;
    case NodeKind::PatGroup:
      return p == NodeKind::PatRef || p == NodeKind::PatBox || p == NodeKind::PatRange;
    default: return false;
  }
}

// An operand group as `(` what it holds `)`.
void Printer::print_parenthesised(NodeId group, Printed& out) {
  auto pieces = tree_.pieces(group);
  TokenId parens = parentheses_for(pieces.front().token());
  out.push_back({parens, Spacing::Alone});
  print_pieces(Slice<Piece>(pieces.data() + 1, pieces.size() - 2), out);
  out.push_back({store_[parens].link, store_[pieces.back().token()].spacing});
}

// A created `(` `)` in place of the invisible group opened by `open`, with
// its spans; returns the `(`, linked to its `)`.
TokenId Printer::parentheses_for(TokenId open) {
  // Copied out: adding tokens may move the store.
  const Token group = store_[open];
  TokenId parens = store_.open_group(Delimiter::Parenthesis, group.span, store_[group.link].span,
                                     group.group_span);
  store_.close_group(parens);
  return parens;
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

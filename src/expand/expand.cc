#include "expand/expand.h"

#include "expand/node_maker.h"
#include "syntax/views.h"

namespace boxspring {

namespace {

// Does the type spell `impl` anywhere, in token trees too?
bool holds_impl(const Tree& tree, const TokenStore& store, NodeId type) {
  Vec<NodeId> pending{type};
  while (!pending.empty()) {
    NodeId node = pending.back();
    pending.pop_back();
    for (const Piece& p : tree.pieces(node)) {
      if (p.is_node()) {
        pending.push_back(p.node());
        continue;
      }
      TokenId first = p.token();
      TokenId last = p.kind == Piece::Kind::Tree && store[first].kind == TokenKind::GroupOpen
                         ? store[first].link
                         : first;
      for (TokenId t = first; t <= last; ++t)
        if (store.is_keyword(t, "impl")) return true;
    }
  }
  return false;
}

// The name a parameter binds by value, or kNoToken: `x` and `mut x` bind
// one; `_`, `ref x`, `x @ ..` and destructuring patterns do not.
TokenId bound_name(const Tree& tree, const TokenStore& store, NodeId param) {
  NodeId pattern = kNoNode;
  for (const Piece& p : tree.pieces(param)) {
    if (p.is_node() && tree.kind(p.node()) != NodeKind::Attribute) {
      pattern = p.node();
      break;
    }
  }
  if (pattern == kNoNode || tree.kind(pattern) != NodeKind::PatIdent) return kNoToken;
  TokenId name = kNoToken;
  for (const Piece& p : tree.pieces(pattern)) {
    if (!p.is_token()) return kNoToken;  // `x @ pattern`
    if (store.is_keyword(p.token(), "ref")) return kNoToken;
    name = p.token();
  }
  return name;
}

// Does a node of this kind end what it is in, whatever follows: a macro call
// (`todo!()`, `panic!(..)`), `return`, `break`, `continue` and the like?
bool may_end_here(NodeKind kind) {
  switch (kind) {
    case NodeKind::ExprMacro:
    case NodeKind::StmtMacro:
    case NodeKind::ExprReturn:
    case NodeKind::ExprBreak:
    case NodeKind::ExprContinue:
    case NodeKind::ExprBecome:
    case NodeKind::ExprYeet: return true;
    default: return false;
  }
}

// Could the block's value diverge where clippy looks for it? It is of type
// `!` only through its last statement (a tail, or `return x;` with nothing
// after it), and only where that statement is itself one that may end
// here, or an expression of branches (`if`, `match`, a block) holding one.
// `Ok(format!(..))` is none of these. A call of a function that returns `!`
// is not seen.
bool may_diverge(const Tree& tree, NodeId block) {
  NodeId last_statement = kNoNode;
  for (const Piece& p : tree.pieces(block))
    if (p.is_node() && tree.kind(p.node()) != NodeKind::Attribute) last_statement = p.node();
  if (last_statement == kNoNode) return false;
  if (may_end_here(tree.kind(last_statement))) return true;
  if (tree.kind(last_statement) != NodeKind::StmtExpr) return false;
  NodeId expr = kNoNode;
  for (const Piece& p : tree.pieces(last_statement))
    if (p.is_node() && tree.kind(p.node()) != NodeKind::Attribute) expr = p.node();
  if (expr == kNoNode) return false;
  switch (tree.kind(expr)) {
    case NodeKind::ExprIf:
    case NodeKind::ExprMatch:
    case NodeKind::ExprBlock:
    case NodeKind::ExprUnsafe:
    case NodeKind::ExprLoop:
    case NodeKind::ExprParen:
    case NodeKind::ExprGroup: break;
    default: return may_end_here(tree.kind(expr));
  }
  Vec<NodeId> pending{expr};
  while (!pending.empty()) {
    NodeId node = pending.back();
    pending.pop_back();
    for (const Piece& p : tree.pieces(node)) {
      if (!p.is_node()) continue;
      if (may_end_here(tree.kind(p.node()))) return true;
      pending.push_back(p.node());
    }
  }
  return false;
}

// The `self` token of a receiver that holds `Self` itself, or kNoToken.
TokenId held_self(const Tree& tree, const TokenStore& store, ReceiverView receiver) {
  if (!receiver.exists() || receiver.by_reference()) return kNoToken;
  for (const Piece& p : tree.pieces(receiver.id()))
    if (p.is_token() && store.is_keyword(p.token(), "self")) return p.token();
  return kNoToken;
}

// Builds the statements that go before the user's own in the future's
// block. The tokens made here carry the call-site span; those that recur
// (`let`, `_`, `=`, `&`, `;`) are made once and shared.
class BodyMaker {
 public:
  BodyMaker(TokenStore& store, Tree& tree) : store_(store), tree_(tree), make_(store, tree) {}

  // `let _ = &name;`: an `async move` block takes every variable it names,
  // so the parameter moves into the future and drops with it, as in the
  // `async fn`. `name` is a copy of the parameter's own token, which
  // resolves to it even when a macro wrote the function.
  //
  // A name that starts with `_` says the body does not use it; clippy would
  // take the hold for a use of it, so the hold allows that lint.
  Piece hold(TokenId name) {
    NodeId pattern = make_.node(NodeKind::PatWild, {shared(underscore_, "_")});
    NodeId ref = make_.node(NodeKind::ExprRef, {shared_punct(ampersand_, '&'),
                                                Piece::node(path_expr(Piece::token(copy(name))))});
    Piece parts[] = {Piece::token(kNoToken), let(),
                     Piece::node(pattern),   shared_punct(equals_, '='),
                     Piece::node(ref),       shared_punct(semicolon_, ';')};
    Slice<Piece> pieces(parts + 1, 5);
    if (store_.text(name).starts_with("_")) {
      parts[0] = Piece::node(allow_underscore_use());
      pieces = Slice<Piece>(parts, 6);
    }
    return Piece::node(make_.node(NodeKind::StmtLet, pieces));
  }

  // `let __ret: T = { stmts };` and `{ #![allow(unreachable_code)] __ret }`:
  // the written return type is the block's expected type, so the tail
  // coerces to it as an `async fn`'s would (deref, unsizing). A body that
  // ends by diverging makes the second block unreachable; that is no fault
  // of the user's, whose own unreachable code still warns inside the first.
  //
  // A body whose value diverges (`todo!()`, `panic!(..)`) is a fine tail for
  // a function, but as the value of a `let` clippy takes it for a diverging
  // sub-expression; the `let` allows that lint.
  void typed_tail(NodeId type, NodeId block, bool may_diverge, Vec<Piece>& out) {
    NodeId binding = make_.node(NodeKind::PatIdent, {ret()});
    NodeId value = make_.node(NodeKind::ExprBlock, {Piece::node(block)});
    Piece parts[] = {Piece::token(kNoToken), let(),
                     Piece::node(binding),   make_.punct(':'),
                     Piece::node(type),      shared_punct(equals_, '='),
                     Piece::node(value),     shared_punct(semicolon_, ';')};
    Slice<Piece> pieces(parts + 1, 7);
    if (may_diverge) {
      parts[0] = Piece::node(allow_clippy("diverging_sub_expression"));
      pieces = Slice<Piece>(parts, 8);
    }
    out.push_back(Piece::node(make_.node(NodeKind::StmtLet, pieces)));

    TokenId list = store_.open_group(Delimiter::Parenthesis, kCallSite, kCallSite, kCallSite);
    store_.add_ident("unreachable_code", kCallSite);
    store_.close_group(list);
    NodeId attribute = allow(list, true);
    NodeId tail = make_.node(NodeKind::StmtExpr, {Piece::node(path_expr(ret()))});
    auto [open, close] = make_.empty_group(Delimiter::Brace);
    NodeId inner =
        make_.node(NodeKind::Block, {open, Piece::node(attribute), Piece::node(tail), close});
    NodeId expr = make_.node(NodeKind::ExprBlock, {Piece::node(inner)});
    out.push_back(Piece::node(make_.node(NodeKind::StmtExpr, {Piece::node(expr)})));
  }

 private:
  TokenId copy(TokenId token) { return store_.add_copy(token, Spacing::Alone); }
  Piece shared(TokenId& cache, Str name) {
    if (cache == kNoToken) cache = store_.add_ident(name, kCallSite);
    return Piece::token(cache);
  }
  Piece shared_punct(TokenId& cache, char c) {
    if (cache == kNoToken) cache = store_.add_punct(c, Spacing::Alone, kCallSite);
    return Piece::token(cache);
  }
  Piece let() { return shared(let_, "let"); }
  // `#[allow(clippy::used_underscore_binding)]`, made once per call.
  NodeId allow_underscore_use() {
    if (allow_underscore_use_ == kNoNode)
      allow_underscore_use_ = allow_clippy("used_underscore_binding");
    return allow_underscore_use_;
  }
  // `#[allow(clippy::LINT)]`.
  NodeId allow_clippy(Str lint) {
    TokenId list = store_.open_group(Delimiter::Parenthesis, kCallSite, kCallSite, kCallSite);
    store_.add_ident("clippy", kCallSite);
    store_.add_punct(':', Spacing::Joint, kCallSite);
    store_.add_punct(':', Spacing::Alone, kCallSite);
    store_.add_ident(lint, kCallSite);
    store_.close_group(list);
    return allow(list, false);
  }
  // `#[allow LIST]`, or `#![allow LIST]` when `inner`.
  NodeId allow(TokenId list, bool inner) {
    auto [open, close] = make_.empty_group(Delimiter::Bracket);
    NodeId path = make_.path(false, {"allow"});
    if (inner)
      return make_.node(NodeKind::Attribute, {make_.punct('#'), make_.punct('!'), open,
                                              Piece::node(path), Piece::tree(list), close});
    return make_.node(NodeKind::Attribute,
                      {make_.punct('#'), open, Piece::node(path), Piece::tree(list), close});
  }
  Piece ret() { return shared(ret_, "__ret"); }
  NodeId path_expr(Piece name) {
    NodeId segment = make_.node(NodeKind::PathSegment, {name});
    NodeId path = make_.node(NodeKind::Path, {Piece::node(segment)});
    return make_.node(NodeKind::ExprPath, {Piece::node(path)});
  }

  TokenStore& store_;
  Tree& tree_;
  NodeMaker make_;
  TokenId let_ = kNoToken, underscore_ = kNoToken, equals_ = kNoToken, ampersand_ = kNoToken,
          semicolon_ = kNoToken, ret_ = kNoToken;
  NodeId allow_underscore_use_ = kNoNode;
};

}  // namespace

BodyPlan plan_body(const TokenStore& store, Tree& tree, NodeId fn) {
  SignatureView sig(tree, store, fn);
  BodyPlan plan;
  if (TokenId self = held_self(tree, store, sig.receiver()); self != kNoToken)
    plan.held.push_back(self);
  for (NodeId param : sig.params())
    if (tree.kind(param) == NodeKind::Param)
      if (TokenId name = bound_name(tree, store, param); name != kNoToken)
        plan.held.push_back(name);
  NodeId output = sig.output();
  bool unit =
      output != kNoNode && tree.kind(output) == NodeKind::TypeTuple && !tree.has_children(output);
  if (output != kNoNode && !unit && !holds_impl(tree, store, output)) plan.tail_type = output;
  return plan;
}

// `{ #![inner] stmts }` becomes `{ #![inner] Box::pin(async move { stmts }) }`:
// the inner attributes stay with the function, and the statements move into
// the future whole, braces and spans included. When the future must hold
// parameters, their `let`s come first and the statements follow as a block
// of their own, `{ let _ = &x; { stmts } }`, so the statements still go out
// as the body's own group; with a typed tail, that block is the value of
// `let __ret: T`.
void transform_block(TokenStore& store, Tree& tree, NodeId block, const BodyPlan& plan) {
  BlockView view(tree, store, block);
  BlockView::Parts parts = view.parts();
  NodeMaker make(store, tree);
  BodyMaker body_maker(store, tree);
  Vec<Piece> inner{parts.open};
  inner.append(parts.statements);
  inner.push_back(parts.close);
  NodeId body = make.node(NodeKind::Block, inner);
  // Nothing inside the statements is rewritten, so they go out exactly as
  // written; without inner attributes, so does the whole group of the new
  // block, which is then the body's own braces and all between them.
  if (parts.inner_attributes.empty()) {
    tree.mark_verbatim(body);
  } else {
    for (const Piece& statement : parts.statements)
      if (statement.is_node()) tree.mark_verbatim(statement.node());
  }
  bool typed = plan.tail_type != kNoNode;
  if (typed || !plan.held.empty()) {
    auto [open, close] = make.empty_group(Delimiter::Brace);
    Vec<Piece> future_block{open};
    for (TokenId name : plan.held) future_block.push_back(body_maker.hold(name));
    if (typed) {
      body_maker.typed_tail(plan.tail_type, body, may_diverge(tree, body), future_block);
    } else {
      NodeId value = make.node(NodeKind::ExprBlock, {Piece::node(body)});
      future_block.push_back(Piece::node(make.node(NodeKind::StmtExpr, {Piece::node(value)})));
    }
    future_block.push_back(close);
    body = make.node(NodeKind::Block, future_block);
  }
  NodeId future =
      make.node(NodeKind::ExprAsync, {make.ident("async"), make.ident("move"), Piece::node(body)});
  NodeId callee = make.node(NodeKind::ExprPath, {Piece::node(make.path(false, {"Box", "pin"}))});
  auto [paren_open, paren_close] = make.empty_group(Delimiter::Parenthesis);
  NodeId call = make.node(NodeKind::ExprCall,
                          {Piece::node(callee), paren_open, Piece::node(future), paren_close});
  parts.statements = {Piece::node(make.node(NodeKind::StmtExpr, {Piece::node(call)}))};
  view.set_parts(parts);
}

void expand(TokenStore& store, Tree& tree, AsyncItem& item, const RecursionArgs& args) {
  // Read before the signature's rewrite moves the return type into the
  // future's; the body's `let __ret: T` prints the same type node again.
  BodyPlan plan = plan_body(store, tree, item.fn);
  transform_sig(store, tree, item.fn, args);
  transform_block(store, tree, FnView(tree, store, item.fn).body().id(), plan);
}

}  // namespace boxspring

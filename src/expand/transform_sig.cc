#include <vector>

#include "expand/expand.h"
#include "expand/reference_visitor.h"
#include "syntax/fragment.h"
#include "syntax/printer.h"

namespace boxspring {

namespace {

// The piece index just after the last piece of `fn` that is one of `kinds`.
template <size_t N>
uint32_t after_last(const Tree& tree, NodeId fn, const NodeKind (&kinds)[N]) {
  auto pieces = tree.pieces(fn);
  uint32_t at = 0;
  for (uint32_t i = 0; i < pieces.size(); ++i)
    for (NodeKind k : kinds)
      if (pieces[i].is_node() && tree.kind(pieces[i].node()) == k) at = i + 1;
  return at;
}

// Index of the name token: the first identifier piece after `fn`.
uint32_t name_index(const Tree& tree, const TokenStore& store, NodeId fn) {
  auto pieces = tree.pieces(fn);
  for (uint32_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].is_token() && store.is_keyword(pieces[i].token(), "fn")) return i + 1;
  return 0;
}

class SigRewriter {
 public:
  SigRewriter(TokenStore& store, Tree& tree, NodeId fn) : store_(store), tree_(tree), fn_(fn) {}

  Status run(const RecursionArgs& args);

 private:
  Printed lifetime_tokens(LifetimeTokens lt) const {
    return {{lt.apostrophe, Spacing::Joint}, {lt.ident, Spacing::Alone}};
  }
  Printed print(NodeId node) {
    Printed out;
    Printer(store_, tree_).print(node, out);
    return out;
  }
  Result<NodeId> read(Fragment& f, ParseStep step) {
    return read_back(store_, tree_, f.finish(), step);
  }
  NodeId generics();
  Status append_generic(Fragment& f);
  Status append_predicate(Fragment& f, NodeId where);
  TokenId comma() {
    if (comma_ == kNoToken) comma_ = store_.add_punct(',', Spacing::Alone, kCallSite);
    return comma_;
  }

  TokenStore& store_;
  Tree& tree_;
  NodeId fn_;
  TokenId comma_ = kNoToken;
};

NodeId SigRewriter::generics() {
  NodeId g = tree_.child(fn_, NodeKind::GenericParams);
  if (g != kNoNode) return g;
  // No `<...>` was written: an empty list whose `<` and `>` the printer
  // supplies.
  g = tree_.add(NodeKind::GenericParams, {});
  tree_.insert_piece(fn_, name_index(tree_, store_, fn_) + 1, Piece::node(g));
  return g;
}

Status SigRewriter::append_generic(Fragment& f) {
  Result<NodeId> param = read(f, &Parser::parse_generic_param);
  if (!param.ok()) return param.take_error();
  append_to_list(tree_, store_, generics(), Piece::node(*param), comma());
  return {};
}

Status SigRewriter::append_predicate(Fragment& f, NodeId where) {
  Result<NodeId> pred = read(f, &Parser::parse_where_predicate);
  if (!pred.ok()) return pred.take_error();
  append_to_list(tree_, store_, where, Piece::node(*pred), comma());
  return {};
}

Status SigRewriter::run(const RecursionArgs& args) {
  // The output, captured before anything changes.
  Printed output;
  NodeId ret = tree_.child(fn_, NodeKind::ReturnType);
  if (ret != kNoNode) {
    for (const Piece& p : tree_.pieces(ret))
      if (p.is_node()) output = print(p.node());
  } else {
    Fragment unit(store_);
    unit.open(Delimiter::Parenthesis).close();
    TokenRange r = unit.finish();
    output = {{r.begin, Spacing::Alone}, {r.begin + 1, Spacing::Alone}};
  }

  // `async` goes.
  auto pieces = tree_.pieces(fn_);
  for (uint32_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].is_token() && store_.is_keyword(pieces[i].token(), "async")) {
      tree_.erase_piece(fn_, i);
      break;
    }
  }

  // Walk every parameter, the receiver first; the variadic is not one.
  ReferenceVisitor visitor(tree_, store_);
  NodeId params = tree_.child(fn_, NodeKind::ParamList);
  for (NodeId param : tree_.children(params)) {
    NodeKind k = tree_.kind(param);
    if (k == NodeKind::Receiver || k == NodeKind::Param) visitor.visit(param);
  }

  bool requires_lifetime = false;
  std::vector<TokenId> where_clause_generics;
  std::vector<LifetimeTokens> where_clause_lifetimes;
  Fragment boxspring_fragment(store_);
  boxspring_fragment.lifetime("boxspring");
  Result<NodeId> boxspring = read(boxspring_fragment, &Parser::parse_lifetime);
  if (!boxspring.ok()) return boxspring.take_error();
  Printed boxspring_tokens = print(*boxspring);

  // Type parameters, in declaration order; the copies of their names get
  // the call-site span, the declarations keep theirs.
  NodeId declared = tree_.child(fn_, NodeKind::GenericParams);
  if (declared != kNoNode) {
    for (NodeId param : tree_.children(declared, NodeKind::TypeParam)) {
      for (const Piece& p : tree_.pieces(param)) {
        if (!p.is_token() || store_[p.token()].kind != TokenKind::Ident) continue;
        TokenId copy = store_.add_copy(p.token(), Spacing::Alone);
        store_[copy].span = kCallSite;
        where_clause_generics.push_back(copy);
        break;
      }
      requires_lifetime = true;
    }
  }

  std::vector<ArgLifetime> lifetimes = std::move(visitor.lifetimes);
  if (!lifetimes.empty()) requires_lifetime = true;
  for (ArgLifetime& entry : lifetimes) {
    if (entry.kind == ArgLifetime::Kind::New) {
      Fragment f(store_);
      f.tokens(lifetime_tokens(entry.value));
      BS_TRY(append_generic(f));
    }
    where_clause_lifetimes.push_back(std::move(entry).lifetime());
  }

  // A receiver by value or with a type holds `Self`: it must outlive the
  // future too. An `impl Trait` already carries its bound.
  bool self_predicate = visitor.self_by_value;
  if (self_predicate || visitor.bounded_impl_trait) requires_lifetime = true;

  if (visitor.self_receiver) {
    if (visitor.self_receiver_new_lifetime) {
      Fragment f(store_);
      f.lifetime("life_self");
      BS_TRY(append_generic(f));
    }
    if (visitor.self_lifetime) where_clause_lifetimes.push_back(*std::move(visitor.self_lifetime));
    requires_lifetime = true;
  }

  Printed box_lifetime;
  if (requires_lifetime) {
    Fragment f(store_);
    f.lifetime("boxspring");
    BS_TRY(append_generic(f));
    Fragment plus(store_);
    plus.punct("+");
    TokenRange r = plus.finish();
    box_lifetime.push_back({r.begin, Spacing::Alone});
    box_lifetime.insert(box_lifetime.end(), boxspring_tokens.begin(), boxspring_tokens.end());
  }

  // The where clause always exists afterwards, even if nothing is added.
  NodeId where = tree_.child(fn_, NodeKind::WhereClause);
  if (where == kNoNode) {
    Piece keyword = Piece::token(store_.add_ident("where", kCallSite));
    where = tree_.add(NodeKind::WhereClause, std::span<const Piece>(&keyword, 1));
    static constexpr NodeKind kBefore[] = {NodeKind::ParamList, NodeKind::ReturnType};
    tree_.insert_piece(fn_, after_last(tree_, fn_, kBefore), Piece::node(where));
  }
  for (TokenId name : where_clause_generics) {
    Fragment f(store_);
    f.tokens(Printed{{name, Spacing::Alone}}).punct(":").tokens(boxspring_tokens);
    BS_TRY(append_predicate(f, where));
  }
  if (self_predicate) {
    Fragment f(store_);
    f.ident("Self").punct(":").tokens(boxspring_tokens);
    BS_TRY(append_predicate(f, where));
  }
  for (LifetimeTokens lt : where_clause_lifetimes) {
    Fragment f(store_);
    f.tokens(lifetime_tokens(lt)).punct(":").tokens(boxspring_tokens);
    BS_TRY(append_predicate(f, where));
  }

  // -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = T> + bounds>>
  Fragment f(store_);
  f.punct("->").punct("::").ident("core").punct("::").ident("pin").punct("::").ident("Pin");
  f.punct("<").ident("Box").punct("<").ident("dyn");
  f.punct("::").ident("core").punct("::").ident("future").punct("::").ident("Future");
  f.punct("<").ident("Output").punct("=").tokens(output).punct(">");
  f.tokens(box_lifetime);
  if (args.send_bound)
    f.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Send");
  if (args.sync_bound)
    f.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Sync");
  f.punct(">>");
  Result<NodeId> new_ret = read(f, &Parser::parse_return_type);
  if (!new_ret.ok()) return new_ret.take_error();
  if (ret != kNoNode) {
    auto ps = tree_.pieces(fn_);
    for (uint32_t i = 0; i < ps.size(); ++i)
      if (ps[i].is_node() && ps[i].node() == ret)
        tree_.replace_piece(fn_, i, Piece::node(*new_ret));
  } else {
    static constexpr NodeKind kBefore[] = {NodeKind::ParamList};
    tree_.insert_piece(fn_, after_last(tree_, fn_, kBefore), Piece::node(*new_ret));
  }
  return {};
}

}  // namespace

Status transform_sig(TokenStore& store, Tree& tree, NodeId fn, const RecursionArgs& args) {
  return SigRewriter(store, tree, fn).run(args);
}

}  // namespace boxspring

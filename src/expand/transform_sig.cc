#include "expand/expand.h"
#include "expand/node_maker.h"
#include "expand/reference_visitor.h"
#include "syntax/views.h"

namespace boxspring {

namespace {

// The steps of the rewriting, in the order run() takes them. Each new node is
// built directly (NodeMaker); the result is what reading the same tokens
// back would give.
class SigRewriter {
 public:
  SigRewriter(TokenStore& store, Tree& tree, NodeId fn)
      : store_(store), tree_(tree), sig_(tree, store, fn), make_(store, tree) {}

  void run(const RecursionArgs& args) {
    NodeId output = output_type();
    remove_async();
    ReferenceVisitor visitor(tree_, store_);
    walk_parameters(visitor);
    collect_type_parameters();
    collect_lifetimes(visitor);
    declare_lifetimes();
    add_predicates();
    replace_return_type(output, args);
  }

 private:
  NodeId output_type();
  void remove_async();
  void walk_parameters(ReferenceVisitor& visitor);
  void collect_type_parameters();
  void collect_lifetimes(ReferenceVisitor& visitor);
  void declare_lifetimes();
  void add_predicates();
  void replace_return_type(NodeId output, const RecursionArgs& args);

  NodeId boxspring() { return make_.lifetime(boxspring_); }
  TokenId comma() {
    if (comma_ == kNoToken) comma_ = store_.add_punct(',', Spacing::Alone, kCallSite);
    return comma_;
  }

  TokenStore& store_;
  Tree& tree_;
  SignatureView sig_;
  NodeMaker make_;
  TokenId comma_ = kNoToken;

  // The future's lifetime: one pair of tokens, used by every bound that
  // names it.
  LifetimeTokens boxspring_{store_.add_punct('\'', Spacing::Joint, kCallSite),
                            store_.add_ident("boxspring", kCallSite)};
  bool requires_lifetime_ = false;
  // Lifetime parameters to declare, in order; `'boxspring` joins them last.
  Vec<NodeId> new_lifetimes_;
  // Copies of the type parameters' names, with the call-site span.
  Vec<TokenId> where_clause_generics_;
  // A receiver by value or with a type holds `Self` itself.
  bool self_predicate_ = false;
  Vec<LifetimeTokens> where_clause_lifetimes_;
};

// The output: the written return type, which the rewriting does not change
// and which moves into the new one whole, or `()`.
NodeId SigRewriter::output_type() {
  if (NodeId written = sig_.output(); written != kNoNode) return written;
  auto [open, close] = make_.empty_group(Delimiter::Parenthesis);
  return make_.node(NodeKind::TypeTuple, {open, close});
}

void SigRewriter::remove_async() { sig_.remove_async(); }

// Every parameter, the receiver first; the variadic is not one.
void SigRewriter::walk_parameters(ReferenceVisitor& visitor) {
  for (NodeId param : sig_.params()) visitor.visit(param);
}

// In declaration order; the copies of the names get the call-site span, the
// declarations keep theirs.
void SigRewriter::collect_type_parameters() {
  GenericsView declared = sig_.generics();
  if (!declared.exists()) return;
  for (NodeId param : declared.type_params()) {
    TokenId copy = store_.add_copy(TypeParamView(tree_, store_, param).name(), Spacing::Alone);
    store_[copy].span = kCallSite;
    where_clause_generics_.push_back(copy);
    requires_lifetime_ = true;
  }
}

// The parameters' lifetimes, then the receiver's: created ones are declared,
// all are bounded.
void SigRewriter::collect_lifetimes(ReferenceVisitor& visitor) {
  auto take = [&](const ArgLifetime& entry) {
    if (entry.kind == ArgLifetime::Kind::New) new_lifetimes_.push_back(make_.lifetime(entry.value));
    where_clause_lifetimes_.push_back(entry.value);
    requires_lifetime_ = true;
  };
  for (const ArgLifetime& entry : visitor.lifetimes) take(entry);
  // An `impl Trait` already carries its bound; it only needs `'boxspring`.
  self_predicate_ = visitor.self_by_value;
  if (self_predicate_ || visitor.bounded_impl_trait) requires_lifetime_ = true;
  if (visitor.self_lifetime) take(*visitor.self_lifetime);
}

void SigRewriter::declare_lifetimes() {
  if (requires_lifetime_) new_lifetimes_.push_back(boxspring());
  if (new_lifetimes_.empty()) return;
  // Without a written `<...>`, a list whose `<` and `>` the printer supplies.
  GenericsView list = sig_.ensure_generics();
  for (NodeId lifetime : new_lifetimes_)
    list.append(make_.node(NodeKind::LifetimeParam, {Piece::node(lifetime)}), comma());
}

// `T: 'boxspring` for the type parameters, then `Self: 'boxspring`, then
// `'a: 'boxspring` for the lifetimes.
// The where clause always exists afterwards, even if nothing is added.
void SigRewriter::add_predicates() {
  WhereView where = sig_.where_clause();
  if (!where.exists()) where = sig_.ensure_where_clause(store_.add_ident("where", kCallSite));
  auto append = [&](NodeKind kind, Piece bounded) {
    where.append(make_.node(kind, {bounded, make_.punct(':'), Piece::node(boxspring())}), comma());
  };
  auto type = [&](Piece name) {
    NodeId segment = make_.node(NodeKind::PathSegment, {name});
    NodeId path = make_.node(NodeKind::Path, {Piece::node(segment)});
    return Piece::node(make_.type_path(path));
  };
  for (TokenId name : where_clause_generics_)
    append(NodeKind::TypePredicate, type(Piece::token(name)));
  if (self_predicate_) append(NodeKind::TypePredicate, type(make_.ident("Self")));
  for (LifetimeTokens lt : where_clause_lifetimes_)
    append(NodeKind::LifetimePredicate, Piece::node(make_.lifetime(lt)));
}

// -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = T> + bounds>>
void SigRewriter::replace_return_type(NodeId output, const RecursionArgs& args) {
  NodeId binding = make_.node(NodeKind::AssocType,
                              {make_.ident("Output"), make_.punct('='), Piece::node(output)});
  NodeId future = make_.path(true, {"core", "future", "Future"}, make_.generic_args(binding));
  // `dyn` Future, then at most three `+` bounds.
  Piece object[8];
  size_t count = 0;
  object[count++] = make_.ident("dyn");
  object[count++] = Piece::node(make_.node(NodeKind::TraitBound, {Piece::node(future)}));
  auto bound = [&](Piece b) {
    object[count++] = make_.punct('+');
    object[count++] = b;
  };
  auto marker = [&](Str name) {
    NodeId path = make_.path(true, {"core", "marker", name});
    return Piece::node(make_.node(NodeKind::TraitBound, {Piece::node(path)}));
  };
  if (requires_lifetime_) bound(Piece::node(boxspring()));
  if (args.send_bound) bound(marker("Send"));
  if (args.sync_bound) bound(marker("Sync"));
  NodeId dyn = make_.node(NodeKind::TypeDynTrait, Slice<Piece>(object, count));
  NodeId box = make_.path(false, {"Box"},
                          make_.generic_args(make_.node(NodeKind::TypeArg, {Piece::node(dyn)})));
  NodeId boxed = make_.node(NodeKind::TypeArg, {Piece::node(make_.type_path(box))});
  NodeId pin = make_.path(true, {"core", "pin", "Pin"}, make_.generic_args(boxed));
  NodeId ret = make_.node(NodeKind::ReturnType, {make_.punct('-', Spacing::Joint), make_.punct('>'),
                                                 Piece::node(make_.type_path(pin))});

  sig_.set_return_type(ret);
}

}  // namespace

void transform_sig(TokenStore& store, Tree& tree, NodeId fn, const RecursionArgs& args) {
  SigRewriter(store, tree, fn).run(args);
}

}  // namespace boxspring

// The typed views read the parts they name and edit them in place; the
// printed function shows every edit at the place Rust requires.
#include <gtest/gtest.h>

#include <string>

#include "syntax/views.h"
#include "test_util.h"

namespace boxspring {
namespace {

// One parsed function together with the store and tree it lives in. Views, added nodes and
// printing share that tree, so an edit made through any view shows in the next `text`.
struct Fn {
  std::unique_ptr<testing::Snippet> s;
  NodeId fn = kNoNode;

  // A failed parse is reported with its source but does not stop the constructor. The item is the
  // last node the parser finished, which is how its id is obtained.
  explicit Fn(std::string_view source) : s(testing::lex_snippet(source)) {
    Parser p(s->store, s->tree, s->range);
    EXPECT_TRUE(parse_whole(p, [&] { return p.parse_item(); }).ok()) << source;
    fn = p.last_node();
  }
  FnView view() { return {s->tree, s->store, fn}; }
  // Prints from the tree rather than from the source, so the result reflects edits made so far.
  std::string text(NodeId node) {
    Printed printed;
    Printer(s->store, s->tree).print(node, printed);
    return testing::tokens_text(s->store, printed);
  }
  std::string text(TokenId token) {
    // A part that is not there reads as `-`, which keeps the comparison from indexing the store
    // with an invalid id.
    if (token == kNoToken) return "-";
    const Token& t = s->store[token];
    return t.kind == TokenKind::Punct ? std::string(1, t.ch) : std::string(s->store.text(token));
  }
  // A node read from `source` with `step`, its tokens appended to the store.
  NodeId make(std::string_view source, ParseStep step) {
    // The new tokens go into the function's own store and the second parser builds into the same
    // tree, so the node's id can be handed to the function's views. That parser gets just the new
    // range and does not read the function again.
    Result<TokenRange> r = lex(source, s->store, s->map);
    EXPECT_TRUE(r.ok());
    Parser p(s->store, s->tree, *r);
    EXPECT_TRUE(parse_whole(p, [&] { return (p.*step)(); }).ok()) << source;
    return p.last_node();
  }
};

TEST(Views, ReadTheSignature) {
  Fn f(
      "#[x] pub async unsafe fn name<'a, T: Copy, const N: usize>(&'a mut self, y: &u8, ...) "
      "-> Vec<T> where T: Send { #![inner] body }");
  SignatureView sig = f.view().signature();
  EXPECT_EQ(f.text(sig.async_token()), "async");
  EXPECT_EQ(f.text(sig.name()), "name");
  std::vector<std::string> types;
  // `type_params` yields `T` alone; `'a` and `N` are counted by `params` below.
  for (NodeId t : sig.generics().type_params())
    types.push_back(f.text(TypeParamView(f.s->tree, f.s->store, t).name()));
  EXPECT_EQ(types, std::vector<std::string>{"T"});
  EXPECT_EQ(sig.generics().params().size(), 3u);
  ReceiverView self = sig.receiver();
  ASSERT_TRUE(self.exists());
  EXPECT_TRUE(self.by_reference());
  EXPECT_EQ(f.text(self.lifetime().ident()), "a");
  EXPECT_EQ(f.text(self.lifetime().apostrophe()), "'");
  std::vector<std::string> params;
  for (NodeId p : sig.params()) params.push_back(f.text(p));
  // The receiver is the first parameter, while the variadic `...` is not in the list.
  EXPECT_EQ(params, (std::vector<std::string>{"& 'a mut self", "y : & u8"}));
  EXPECT_EQ(f.text(sig.output()), "Vec < T >");
  // The return type node includes the arrow; `output` is the type behind it.
  EXPECT_EQ(f.text(sig.return_type()), "-> Vec < T >");
  EXPECT_EQ(sig.where_clause().predicates().size(), 1u);
  std::vector<std::string> attrs;
  for (NodeId a : f.view().outer_attributes()) attrs.push_back(f.text(a));
  EXPECT_EQ(attrs, std::vector<std::string>{"# [ x ]"});
  EXPECT_EQ(f.view().body().inner_attributes().size(), 1u);
}

TEST(Views, PartsNotWrittenAreEmpty) {
  // A `self` with a written type still counts as a receiver, though not one by reference. The `;`
  // in place of a body makes the body view empty.
  Fn f("fn f(self: Box<Self>);");
  SignatureView sig = f.view().signature();
  EXPECT_EQ(sig.async_token(), kNoToken);
  EXPECT_FALSE(sig.generics().exists());
  EXPECT_FALSE(sig.where_clause().exists());
  EXPECT_EQ(sig.return_type(), kNoNode);
  EXPECT_EQ(sig.output(), kNoNode);
  EXPECT_FALSE(f.view().body().exists());
  ASSERT_TRUE(sig.receiver().exists());
  EXPECT_FALSE(sig.receiver().by_reference());
  EXPECT_FALSE(sig.receiver().lifetime().exists());
}

TEST(Views, EditTheSignatureInPlace) {
  Fn f("async fn f(&self, x: &'_ u8, y: &u8) { x }");
  SignatureView sig = f.view().signature();
  sig.remove_async();
  // The receiver has index 0, so `x` is 1 and `y` is 2.
  Vec<NodeId> params = sig.params();
  BorrowView x(f.s->tree, f.s->store, f.s->tree.child(params[1], NodeKind::TypeReference));
  x.remove_lifetime();
  BorrowView y(f.s->tree, f.s->store, f.s->tree.child(params[2], NodeKind::TypeReference));
  y.set_lifetime(f.make("'b", &Parser::parse_lifetime));
  y.set_lifetime(f.make("'c", &Parser::parse_lifetime));  // replaces 'b
  sig.receiver().set_lifetime(f.make("'s", &Parser::parse_lifetime));
  // The second argument is the separator put before the new entry. The first parameter has none;
  // `T` below brings the comma that ends up between the two.
  sig.ensure_generics().append(f.make("'c", &Parser::parse_generic_param), kNoToken);
  GenericsView g = sig.ensure_generics();  // the same list
  g.append(f.make("T", &Parser::parse_generic_param),
           f.s->store.add_punct(',', Spacing::Alone, kCallSite));
  // The function has no `where` yet, so the keyword token for the new clause has to be supplied.
  TokenId where = f.s->store.add_ident("where", kCallSite);
  sig.ensure_where_clause(where).append(f.make("T: 'c", &Parser::parse_where_predicate), kNoToken);
  sig.set_return_type(f.make("-> u8", &Parser::parse_return_type));
  sig.set_return_type(f.make("-> u16", &Parser::parse_return_type));  // replaces `-> u8`
  // The edits were made in another order than they print: generics follow the name, and the
  // `where` clause stands between the return type and the body.
  EXPECT_EQ(f.text(f.fn),
            "fn f < 'c , T > ( & 's self , x : & u8 , y : & 'c u8 ) -> u16 where T : 'c { x }");
}

TEST(Views, ReceiverTypesPointeesAndImplBounds) {
  Fn f("fn f(self: Box<Self>, p: *const impl A, q: impl B +, r: impl C) {}");
  SignatureView sig = f.view().signature();
  EXPECT_EQ(f.text(sig.receiver().type()), "Box < Self >");
  Vec<NodeId> params = sig.params();
  PointerView p(f.s->tree, f.s->store, f.s->tree.child(params[1], NodeKind::TypePtr));
  EXPECT_EQ(f.text(p.pointee()), "impl A");
  p.set_pointee(f.make("(impl A)", &Parser::parse_type));
  TokenId plus = f.s->store.add_punct('+', Spacing::Alone, kCallSite);
  // Both types are offered the same `+`. `impl B +` already ends in one, so it is not doubled;
  // `impl C` takes the new one.
  for (size_t i : {2, 3}) {
    ImplTraitView type(f.s->tree, f.s->store, f.s->tree.child(params[i], NodeKind::TypeImplTrait));
    type.append_bound(f.make("'x", &Parser::parse_lifetime), plus);
  }
  // The `+` of `q` was read directly before a comma and is therefore joint, which is why `+'x` has
  // no space. The added `+` of `r` was made with `Spacing::Alone` and keeps its space.
  EXPECT_EQ(f.text(sig.id()),
            "fn f ( self : Box < Self >, p : * const ( impl A ) , q : impl B +'x , r : impl C + "
            "'x ) { }");
  Fn g("fn g(mut self, x: u8) {}");
  // A plain `mut self` is a receiver with no type written, so there is no node to return.
  EXPECT_EQ(g.view().signature().receiver().type(), kNoNode);
}

TEST(Views, BlockPartsSplitAtTheFirstStatement) {
  Fn f("fn f() { #![a] #![b] let x = 1; x }");
  BlockView body = f.view().body();
  BlockView::Parts parts = body.parts();
  EXPECT_EQ(parts.inner_attributes.size(), 2u);
  // The two are `let x = 1;` and the closing expression `x`.
  EXPECT_EQ(parts.statements.size(), 2u);
  // `parts` is edited separately and takes effect through `set_parts`; dropping its last attribute
  // removes `#![b]`.
  parts.inner_attributes.pop_back();
  body.set_parts(parts);
  EXPECT_EQ(f.text(body.id()), "{ #! [ a ] let x = 1 ; x }");
}

TEST(Views, AttributesAndTheEdgesOfANode) {
  Fn f("#[a::b(x, y)] #[doc = \"d\"] #[unsafe(c)] fn f() {}");
  Vec<NodeId> attrs = f.view().outer_attributes();
  ASSERT_EQ(attrs.size(), 3u);
  AttributeView list(f.s->tree, f.s->store, attrs[0]);
  EXPECT_FALSE(list.inner());
  EXPECT_EQ(f.text(list.path()), "a :: b");
  // `args` gives the opening delimiter of `(x, y)`, so it is checked by kind and delimiter, not by
  // text.
  EXPECT_EQ(f.s->store[list.args()].kind, TokenKind::GroupOpen);
  EXPECT_EQ(f.s->store[list.args()].delim, Delimiter::Parenthesis);
  EXPECT_FALSE(list.key_value());
  EXPECT_EQ(f.text(list.first_token()), "#");
  EXPECT_EQ(f.s->store[list.last_token()].kind, TokenKind::GroupClose);
  EXPECT_EQ(f.s->store[list.last_token()].delim, Delimiter::Bracket);
  AttributeView doc(f.s->tree, f.s->store, attrs[1]);
  EXPECT_TRUE(doc.key_value());
  EXPECT_EQ(doc.args(), kNoToken);
  AttributeView wrapped(f.s->tree, f.s->store, attrs[2]);
  // The `unsafe(...)` wrapper is looked through: the path is the one inside, and the wrapper's
  // parentheses do not count as arguments.
  EXPECT_EQ(f.text(wrapped.path()), "c");
  EXPECT_EQ(wrapped.args(), kNoToken);
  // The body is a token tree at the end of the function: its last token is
  // the closing brace.
  EXPECT_EQ(f.s->store[f.view().last_token()].kind, TokenKind::GroupClose);

  Fn g("fn g() { #![inner] }");
  AttributeView inner(g.s->tree, g.s->store, g.view().body().inner_attributes()[0]);
  EXPECT_TRUE(inner.inner());
  // The `!` that makes the attribute an inner one is not part of its path.
  EXPECT_EQ(g.text(inner.path()), "inner");
}

}  // namespace
}  // namespace boxspring

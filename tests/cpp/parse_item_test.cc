// Items and parameter lists. Each row is a source text and the shape the
// item parser makes of it: item nodes with all their pieces, the nodes of
// other categories (types, patterns, paths, ...) as Kind[their tokens], a
// token tree kept verbatim as tt[its tokens].
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"

namespace boxspring {
namespace {

using testing::lex_snippet;

// Tests the item parser by turning each source text into a one-line shape and comparing that with
// an expected string. run() lexes the text, drives one parser step over it and returns either the
// error or the shapes of the parser's top pieces; items() fixes that step to parse_items, and
// check() sends a whole table of rows through items(). Shapes spell out item nodes and fold the
// rest into their tokens, so a row pins down item structure without depending on how types,
// patterns or expressions nest. The last test bypasses this path and asks peek_item_start for a
// plain yes or no.
bool is_item_category(NodeKind k) {
  // This relies on NodeKind keeping the item kinds in one unbroken run. Param, Receiver, Abi,
  // Field and UseTree are inside it and print in full, while Visibility, Attribute and
  // GenericParams are outside and print as Kind[...]. Moving a kind across either end changes the
  // expected strings.
  return k >= NodeKind::SourceFile && k <= NodeKind::ItemVerbatim;
}

// The text comes from the Printer, not from the source, so it shows what a node prints back as.
// For example, the generics of `impl <> S {}` come out as `GenericParams[]`, with no tokens
// between the brackets.
std::string text_of(TokenStore& store, const Tree& tree, const Piece& piece) {
  Printed printed;
  Printer(store, tree).print_piece(piece, printed);
  return testing::tokens_text(store, printed);
}

// Item nodes in full, other nodes as Kind[their printed tokens].
std::string shape(TokenStore& store, const Tree& tree, NodeId node) {
  testing::DumpStyle style;
  style.glue_joint = true;
  style.tagged_trees = true;
  // A returned string stands in for the whole node, and nullopt lets dump_tree spell the node out
  // and go on to its children. Folding stops the descent, so an item nested inside a block would
  // show only as tokens of `Block[...]`.
  style.shorthand = [&](NodeId n) -> std::optional<std::string> {
    NodeKind kind = tree.kind(n);
    if (is_item_category(kind)) return std::nullopt;
    return std::string(node_kind_name(kind)) + "[" + text_of(store, tree, Piece::node(n)) + "]";
  };
  return testing::dump_tree(store, tree, node, style);
}

// The step is a member pointer, so parse_items and parse_source_file share one driver. A parse
// failure comes back as text instead of failing the test, which lets error rows and shape rows use
// the same comparison.
std::string run(std::string_view source, Status (Parser::*step)(), Edition edition) {
  // The snippet has to live to the end of the function: the parser is built on its store, tree and
  // range, the error position is looked up in its map, and the shapes are read from its tree.
  auto s = lex_snippet(source);
  Parser parser(s->store, s->tree, s->range, edition);
  Status st = parse_whole(parser, [&] { return (parser.*step)(); });
  // Only one error is rendered, as message then position. `fn fn() {}` gives `@1:4` for the second
  // `fn`, so both line and column count from 1.
  if (!st.ok())
    return "error: " + std::string(st.error().message) + " " +
           testing::where(s->map, st.error().span);
  std::string out;
  // Every top piece is taken to be a node, because p.node() is called without a check. Several
  // items are joined by one space, as in `m! {} n!();`, which yields two ItemMacro shapes; with no
  // top pieces the result is an empty string.
  for (const Piece& p : parser.top_pieces()) {
    if (!out.empty()) out += ' ';
    out += shape(s->store, s->tree, p.node());
  }
  return out;
}

// Edition::Any is the default, so a row that depends on edition rules must pass its own edition.
// Under Any, `async` works as a keyword and trait functions may leave out parameter names.
std::string items(std::string_view source, Edition edition = Edition::Any) {
  return run(source, &Parser::parse_items, edition);
}

// The expected text is either a shape or a string starting with `error: `, exactly as run() builds
// it. The tables fill the fields by position, so their order matters.
struct Row {
  const char* source;
  const char* expected;
};

void check(const Row* rows, size_t n, Edition edition = Edition::Any) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row. The
  // source is streamed into the message because all rows fail at this same line and could not be
  // told apart otherwise.
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(items(rows[i].source, edition), rows[i].expected) << rows[i].source;
}
// Deduces the row count from the array, so adding a row needs no other edit. The call inside
// passes three arguments, which this two-parameter template cannot take, so it reaches the pointer
// overload and does not recurse.
template <size_t N>
void check(const Row (&rows)[N], Edition edition = Edition::Any) {
  check(rows, N, edition);
}

// Qualifiers such as `const` and `unsafe` are bare tokens of ItemFn, while `extern` and its
// optional string form an Abi node. A trailing comma is kept in ParamList, and a function without
// a body ends in `;` where the Block would be.
TEST(ParseItem, Functions) {
  const Row rows[] = {
      {"fn f() {}", "(ItemFn fn f (ParamList ( )) Block[{ }])"},
      {"pub(crate) const async unsafe extern \"C\" fn f<T>(x: T) -> T where T: Copy { x }",
       "(ItemFn Visibility[pub ( crate )] const async unsafe (Abi extern \"C\") fn f "
       "GenericParams[< T >] (ParamList ( (Param PatIdent[x] : TypePath[T]) )) (ReturnType -> "
       "TypePath[T]) "
       "WhereClause[where T : Copy] Block[{ x }])"},
      {"#[inline] #[must_use] extern fn f();",
       "(ItemFn Attribute[# [ inline ]] Attribute[# [ must_use ]] (Abi extern) fn f (ParamList ( "
       ")) ;)"},
      {"unsafe extern r\"C\" fn f() {}",
       "(ItemFn unsafe (Abi extern r\"C\") fn f (ParamList ( )) Block[{ }])"},
      {"fn f((a, b): (u8, u8), mut c: &mut [u8],) {}",
       "(ItemFn fn f (ParamList ( (Param PatTuple[( a , b )] : TypeTuple[( u8 , u8 )]) , "
       "(Param PatIdent[mut c] : TypeReference[& mut [ u8 ]]) , )) Block[{ }])"},
      // A path pattern that starts with `self` is no receiver.
      {"fn f(self::S(a): u8) {}",
       "(ItemFn fn f (ParamList ( (Param PatTupleStruct[self :: S ( a )] : TypePath[u8]) )) "
       "Block[{ }])"},
      {"fn f(#[cfg(x)] a: u8) {}",
       "(ItemFn fn f (ParamList ( (Param Attribute[# [ cfg ( x ) ]] PatIdent[a] : TypePath[u8]) )) "
       "Block[{ }])"},
  };
  check(rows);
}

// A typed `self: Box<Self>` is still a Receiver, not a Param, and attributes go inside the
// Receiver node. The comma after it belongs to ParamList. These are free functions, so the rows
// also show that the parser accepts a receiver outside a trait or impl.
TEST(ParseItem, Receivers) {
  const Row rows[] = {
      {"fn f(self);", "(ItemFn fn f (ParamList ( (Receiver self) )) ;)"},
      {"fn f(mut self, x: u8);",
       "(ItemFn fn f (ParamList ( (Receiver mut self) , (Param PatIdent[x] : TypePath[u8]) )) ;)"},
      {"fn f(&self);", "(ItemFn fn f (ParamList ( (Receiver & self) )) ;)"},
      {"fn f(&mut self);", "(ItemFn fn f (ParamList ( (Receiver & mut self) )) ;)"},
      {"fn f(&'a self);", "(ItemFn fn f (ParamList ( (Receiver & Lifetime['a] self) )) ;)"},
      {"fn f(&'a mut self,);",
       "(ItemFn fn f (ParamList ( (Receiver & Lifetime['a] mut self) , )) ;)"},
      {"fn f(self: Box<Self>);",
       "(ItemFn fn f (ParamList ( (Receiver self : TypePath[Box < Self >]) )) ;)"},
      {"fn f(mut self: Pin<&mut Self>);",
       "(ItemFn fn f (ParamList ( (Receiver mut self : TypePath[Pin <& mut Self >]) )) ;)"},
      {"fn f(#[a] &self);", "(ItemFn fn f (ParamList ( (Receiver Attribute[# [ a ]] & self) )) ;)"},
  };
  check(rows);
}

// The comma after a variadic is stored inside the Variadic node, unlike the comma after a Param,
// which is a token of ParamList. So `..., a: u8` gives `(Variadic ... ,)` followed directly by the
// Param, with no comma between them at list level.
TEST(ParseItem, Variadics) {
  const Row rows[] = {
      {"extern \"C\" { fn printf(f: *const u8, ...); }",
       "(ItemForeignMod (Abi extern \"C\") { (ItemFn fn printf (ParamList ( (Param PatIdent[f] : "
       "TypePtr[* const u8]) , (Variadic ...) )) ;) })"},
      {"unsafe extern \"C\" fn f(a: u8, #[a] args: ..., ) {}",
       "(ItemFn unsafe (Abi extern \"C\") fn f (ParamList ( (Param PatIdent[a] : TypePath[u8]) , "
       "(Variadic Attribute[# [ a ]] PatIdent[args] : ... ,) )) Block[{ }])"},
      {"extern { fn f(...); }",
       "(ItemForeignMod (Abi extern) { (ItemFn fn f (ParamList ( (Variadic ...) )) ;) })"},
      // Parameters after the variadic parse; the compiler refuses them.
      {"fn f(x: u8, ..., (x, y): T) {}",
       "(ItemFn fn f (ParamList ( (Param PatIdent[x] : TypePath[u8]) , (Variadic ... ,) (Param "
       "PatTuple[( x , y )] : TypePath[T]) )) Block[{ }])"},
      {"fn f(..., a: u8) {}",
       "(ItemFn fn f (ParamList ( (Variadic ... ,) (Param PatIdent[a] : TypePath[u8]) )) Block[{ "
       "}])"},
  };
  check(rows);
}

// The place of the where clause depends on the struct form: before the braces of named fields, but
// after the parentheses of a tuple struct and before its `;`. Fields get a FieldsNamed or
// FieldsUnnamed node, whereas the variants of an enum sit directly between the braces of ItemEnum.
TEST(ParseItem, StructsEnumsUnions) {
  const Row rows[] = {
      {"struct S;", "(ItemStruct struct S ;)"},
      {"struct S { a: u8 = 1 }",
       "(ItemStruct struct S (FieldsNamed { (Field a : TypePath[u8] = ExprLit[1]) }))"},
      {"pub struct S<T>(pub T, u8) where T: X;",
       "(ItemStruct Visibility[pub] struct S GenericParams[< T >] (FieldsUnnamed ( (Field "
       "Visibility[pub] TypePath[T]) , (Field TypePath[u8]) )) WhereClause[where T : X] ;)"},
      {"struct S<T> where T: X { #[a] pub a: u8, b: T, }",
       "(ItemStruct struct S GenericParams[< T >] WhereClause[where T : X] (FieldsNamed { (Field "
       "Attribute[# [ a ]] Visibility[pub] a : TypePath[u8]) , (Field b : TypePath[T]) , }))"},
      {"struct S<T> where T: X;",
       "(ItemStruct struct S GenericParams[< T >] WhereClause[where T : X] ;)"},
      {"struct S {}", "(ItemStruct struct S (FieldsNamed { }))"},
      // `pub (` opens a restriction only for `crate`, `self`, `super`, `in`.
      {"struct S(pub (u8, u8), pub(crate) u8);",
       "(ItemStruct struct S (FieldsUnnamed ( (Field Visibility[pub] TypeTuple[( u8 , u8 )]) , "
       "(Field "
       "Visibility[pub ( crate )] TypePath[u8]) )) ;)"},
      {"enum E<T> { A, B(T), C { x: u8 }, #[a] D = 1 << 2, }",
       "(ItemEnum enum E GenericParams[< T >] { (Variant A) , (Variant B (FieldsUnnamed ( (Field "
       "TypePath[T]) ))) , (Variant C (FieldsNamed { (Field x : TypePath[u8]) })) , (Variant "
       "Attribute[# [ a ]] D = ExprBinary[1 << 2]) , })"},
      {"enum E where Self: Sized {}", "(ItemEnum enum E WhereClause[where Self : Sized] { })"},
      {"pub union U<T: Copy> { a: T, b: f32 }",
       "(ItemUnion Visibility[pub] union U GenericParams[< T : Copy >] (FieldsNamed { (Field a : "
       "TypePath[T]) , (Field b : TypePath[f32]) }))"},
      // `union` names an item only before a name.
      {"union! { }", "(ItemMacro Path[union] ! tt[{ }])"},
      {"fn union() {}", "(ItemFn fn union (ParamList ( )) Block[{ }])"},
  };
  check(rows);
}

// What follows `impl` is a Path if `for` comes after it and a type if not: `impl<T> Tr for S<T>`
// gives `Path[Tr]`, but `impl S` gives `TypePath[S]`. Members reuse the module-level kinds ItemFn,
// ItemConst, ItemType and ItemMacro, with `default` as one more leading token.
TEST(ParseItem, TraitsAndImpls) {
  const Row rows[] = {
      {"pub unsafe auto trait Tr<T>: A + 'static where T: B { }",
       "(ItemTrait Visibility[pub] unsafe auto trait Tr GenericParams[< T >] : TraitBound[A] + "
       "Lifetime['static] WhereClause[where T : B] { })"},
      {"trait T { #![a] const C: u8 = 1; type X: Clone = u8; fn f(&self); fn g() {} m!(); n! {} }",
       "(ItemTrait trait T { Attribute[#! [ a ]] (ItemConst const C : TypePath[u8] = ExprLit[1] "
       ";) "
       "(ItemType type X : TraitBound[Clone] = TypePath[u8] ;) (ItemFn fn f (ParamList ( (Receiver "
       "& "
       "self) )) ;) (ItemFn fn g (ParamList ( )) Block[{ }]) (ItemMacro Path[m] ! tt[( )] ;) "
       "(ItemMacro Path[n] ! tt[{ }]) })"},
      {"trait A: {}", "(ItemTrait trait A : { })"},
      {"trait A = B + C;", "(ItemTraitAlias trait A = TraitBound[B] + TraitBound[C] ;)"},
      {"trait A<T> = B<T> where T: C;",
       "(ItemTraitAlias trait A GenericParams[< T >] = TraitBound[B < T >] WhereClause[where T : "
       "C] ;)"},
      {"impl<T> Tr for S<T> where T: X {}",
       "(ItemImpl impl GenericParams[< T >] Path[Tr] for TypePath[S < T >] WhereClause[where T : "
       "X] { })"},
      {"impl S { pub fn f() {} }",
       "(ItemImpl impl TypePath[S] { (ItemFn Visibility[pub] fn f (ParamList ( )) Block[{ }]) })"},
      {"unsafe impl<'a> Send for &'a S {}",
       "(ItemImpl unsafe impl GenericParams[< 'a >] Path[Send] for TypeReference[& 'a S] { })"},
      {"impl !Send for S {}", "(ItemImpl impl ! Path[Send] for TypePath[S] { })"},
      {"impl<T> const Tr for S {}",
       "(ItemImpl impl GenericParams[< T >] const Path[Tr] for TypePath[S] { })"},
      {"impl Fn(u8) -> u8 for S {}", "(ItemImpl impl Path[Fn ( u8 ) -> u8] for TypePath[S] { })"},
      {"impl dyn Tr + Send {}", "(ItemImpl impl TypeDynTrait[dyn Tr + Send] { })"},
      {"impl<T, const N: usize> X for [T; N] {}",
       "(ItemImpl impl GenericParams[< T , const N : usize >] Path[X] for TypeArray[[ T ; N ]] { "
       "})"},
      // `impl <` followed by a type is a qualified path, not generics.
      {"impl <T as Tr>::Out {}", "(ItemImpl impl TypePath[< T as Tr >:: Out] { })"},
      {"impl <> S {}", "(ItemImpl impl GenericParams[] TypePath[S] { })"},
      {"default unsafe impl<T> Tr for T { default fn f() {} default type X = u8; default const C: "
       "u8 = 0; "
       "default async unsafe fn g() {} }",
       "(ItemImpl default unsafe impl GenericParams[< T >] Path[Tr] for TypePath[T] { (ItemFn "
       "default "
       "fn f (ParamList ( )) Block[{ }]) (ItemType default type X = TypePath[u8] ;) (ItemConst "
       "default "
       "const C : TypePath[u8] = ExprLit[0] ;) (ItemFn default async unsafe fn g (ParamList ( )) "
       "Block[{ }]) })"},
  };
  check(rows);
}

// A brace group in a `use` holds one nested UseTree per entry, to any depth, and may follow a bare
// `::` or nothing at all. `_` is accepted as a constant's name and after `as`. Foreign statics
// share ItemStatic with ordinary ones but have no initializer, and `safe` or `unsafe` stays a
// plain token.
TEST(ParseItem, ModulesUseAndOthers) {
  const Row rows[] = {
      {"mod m;", "(ItemMod mod m ;)"},
      {"pub mod m { #![allow(x)] fn f() {} }",
       "(ItemMod Visibility[pub] mod m { Attribute[#! [ allow ( x ) ]] (ItemFn fn f (ParamList ( "
       ")) "
       "Block[{ }]) })"},
      {"unsafe mod m {}", "(ItemMod unsafe mod m { })"},
      {"use a::b::{self, c as d, e::*, {f, g}};",
       "(ItemUse use (UseTree a :: b :: { (UseTree self) , (UseTree c as d) , (UseTree e :: *) , "
       "(UseTree { (UseTree f) , (UseTree g) }) }) ;)"},
      {"pub use ::a as _;", "(ItemUse Visibility[pub] use (UseTree :: a as _) ;)"},
      {"use {crate::a, super::*, r#type::{}};",
       "(ItemUse use (UseTree { (UseTree crate :: a) , (UseTree super :: *) , (UseTree r#type :: { "
       "}) }) ;)"},
      {"use ::{a};", "(ItemUse use (UseTree :: { (UseTree a) }) ;)"},
      {"const X: u8 = 1;", "(ItemConst const X : TypePath[u8] = ExprLit[1] ;)"},
      {"const _: () = ();", "(ItemConst const _ : TypeTuple[( )] = ExprTuple[( )] ;)"},
      {"pub static mut X: &str = \"\";",
       "(ItemStatic Visibility[pub] static mut X : TypeReference[& str] = ExprLit[\"\"] ;)"},
      {"type A<T> = B<T> where T: C;",
       "(ItemType type A GenericParams[< T >] = TypePath[B < T >] WhereClause[where T : C] ;)"},
      {"extern crate a as b;", "(ItemExternCrate extern crate a as b ;)"},
      {"pub extern crate self as x;", "(ItemExternCrate Visibility[pub] extern crate self as x ;)"},
      {"extern crate c as _;", "(ItemExternCrate extern crate c as _ ;)"},
      {"unsafe extern \"C\" { #![a] safe fn f(); pub unsafe static X: u8; safe static Y: u8; type "
       "T; }",
       "(ItemForeignMod unsafe (Abi extern \"C\") { Attribute[#! [ a ]] (ItemFn safe fn f "
       "(ParamList ( )) "
       ";) (ItemStatic Visibility[pub] unsafe static X : TypePath[u8] ;) (ItemStatic safe static Y "
       ": "
       "TypePath[u8] ;) (ItemType type T ;) })"},
      {"extern {}", "(ItemForeignMod (Abi extern) { })"},
  };
  check(rows);
}

// The delimiter decides how an invocation ends: after `(...)` or `[...]` the `;` is part of
// ItemMacro, after braces the item is already complete. The name in `macro_rules! name` sits
// between `!` and the token tree. A `macro` item holds two token trees when it has a parameter
// list and one when it has only a body.
TEST(ParseItem, Macros) {
  const Row rows[] = {
      {"m!(a b);", "(ItemMacro Path[m] ! tt[( a b )] ;)"},
      {"#[a] a::m! { x }", "(ItemMacro Attribute[# [ a ]] Path[a :: m] ! tt[{ x }])"},
      {"m![x];", "(ItemMacro Path[m] ! tt[[ x ]] ;)"},
      {"macro_rules! name { () => {} }", "(ItemMacro Path[macro_rules] ! name tt[{ ( ) => { } }])"},
      {"macro_rules! name ( () => {} );",
       "(ItemMacro Path[macro_rules] ! name tt[( ( ) => { } )] ;)"},
      {"macro m($x:expr) { $x }", "(ItemMacro2 macro m tt[( $ x : expr )] tt[{ $ x }])"},
      {"pub macro m { () => {} }", "(ItemMacro2 Visibility[pub] macro m tt[{ ( ) => { } }])"},
      // A braced invocation takes no `;`; one after it is an item of its own.
      {"m! {} n!();", "(ItemMacro Path[m] ! tt[{ }]) (ItemMacro Path[n] ! tt[( )] ;)"},
      // No name: a call of a macro named `macro_rules`.
      {"macro_rules! {}", "(ItemMacro Path[macro_rules] ! tt[{ }])"},
  };
  check(rows);
}

TEST(ParseItem, SourceFile) {
  // Unlike a list of items, a source file is a single top node, so even empty input yields a
  // shape.
  EXPECT_EQ(run("", &Parser::parse_source_file, Edition::Any), "(SourceFile)");
  // The doc comment turns into an outer `doc` attribute on the function, with the space after the
  // slashes kept in the string. Inner attributes belong to the SourceFile node itself.
  EXPECT_EQ(
      run("#![a]\n#![b]\n/// doc\nfn f() {}\nstruct S;", &Parser::parse_source_file, Edition::Any),
      "(SourceFile Attribute[#! [ a ]] Attribute[#! [ b ]] (ItemFn Attribute[# [ doc = \" doc\" "
      "]] "
      "fn f (ParamList ( )) Block[{ }]) (ItemStruct struct S ;))");
  // Inner attributes are accepted only ahead of the first item. Here the error points at the `#`
  // in column 11.
  EXPECT_EQ(run("fn f() {} #![a]", &Parser::parse_source_file, Edition::Any),
            "error: an inner attribute is not permitted in this context @1:11");
}

TEST(ParseItem, Editions) {
  // Each row carries its own edition because check() applies a single one to a whole table.
  struct EditionRow {
    Edition edition;
    const char* source;
    const char* expected;
  };
  // Leaving out a parameter name takes both a trait and an edition that permits it: `fn f(u8) {}`
  // outside a trait fails even in 2015. Within such a trait function `_: u8` is still read as a
  // pattern with a type, so both forms can be mixed in one list.
  const EditionRow rows[] = {
      // Trait functions of 2015 may name only the types of their parameters.
      {Edition::E2015, "trait T { fn f(u8, &str, _: u8); }",
       "(ItemTrait trait T { (ItemFn fn f (ParamList ( (Param TypePath[u8]) , (Param "
       "TypeReference[& "
       "str]) , (Param PatWild[_] : TypePath[u8]) )) ;) })"},
      {Edition::Any, "trait T { fn f(Vec<u8>); }",
       "(ItemTrait trait T { (ItemFn fn f (ParamList ( (Param TypePath[Vec < u8 >]) )) ;) })"},
      {Edition::E2018, "trait T { fn f(u8); }",
       "error: unexpected end of input, expected `:` @1:18"},
      {Edition::E2015, "fn f(u8) {}", "error: unexpected end of input, expected `:` @1:8"},
      // `async` is a plain identifier in 2015.
      {Edition::E2015, "async fn f() {}", "error: expected item @1:1"},
      {Edition::E2015, "async!();", "(ItemMacro Path[async] ! tt[( )] ;)"},
      {Edition::E2018, "async fn f() {}", "(ItemFn async fn f (ParamList ( )) Block[{ }])"},
  };
  for (const EditionRow& r : rows) EXPECT_EQ(items(r.source, r.edition), r.expected) << r.source;
}

// The position is normally that of the token the parser could not accept. When input runs out at
// the outer level it is `@end`, but inside a group it is the closing delimiter: `fn f(x) {}`
// reports 1:7, the `)`. Some errors point elsewhere on purpose: a misplaced `&self` is reported at
// `self`, and a visibility before a macro call at the visibility.
TEST(ParseItem, Errors) {
  const Row rows[] = {
      {"fn", "error: unexpected end of input, expected identifier @end"},
      {"fn f", "error: unexpected end of input, expected parentheses @end"},
      {"fn f() -> u8 x", "error: expected `{` or `;` @1:14"},
      {"fn f(x) {}", "error: unexpected end of input, expected `:` @1:7"},
      {"fn f(a: u8, &self) {}", "error: unexpected method receiver @1:14"},
      {"fn f(self, &self) {}", "error: unexpected second method receiver @1:13"},
      {"fn f(a: u8 b: u8) {}", "error: expected `,` @1:12"},
      {"fn f(a: u8, ... b) {}", "error: expected `,` @1:17"},
      {"fn f() where , {}", "error: expected `{` or `;` @1:14"},
      {"fn fn() {}", "error: expected identifier, found keyword `fn` @1:4"},
      {"struct S<T> u8", "error: expected `{`, `(` or `;` @1:13"},
      {"struct S(u8)", "error: unexpected end of input, expected `;` @end"},
      {"struct S { a u8 }", "error: expected `:` @1:14"},
      {"struct S { fn: u8 }", "error: expected identifier, found keyword `fn` @1:12"},
      {"enum E { A B }", "error: unexpected token, expected `}` @1:12"},
      {"union U;", "error: expected curly braces @1:8"},
      {"let x = 1;", "error: expected item @1:1"},
      {"foo bar", "error: expected item @1:1"},
      {"fn f() {};", "error: expected item @1:10"},
      {"pub(crate) m!();", "error: can't qualify macro invocation with `pub` @1:1"},
      {"pub macro_rules! m {}", "error: can't qualify macro_rules invocation with `pub` @1:1"},
      {"m!;", "error: expected one of `(`, `[`, or `{` @1:3"},
      {"m!()", "error: unexpected end of input, expected `;` @end"},
      {"use a::;", "error: expected identifier @1:8"},
      {"use a", "error: unexpected end of input, expected `;` @end"},
      {"use a::b as c::d;", "error: expected `;` @1:14"},
      {"mod m", "error: unexpected end of input, expected `{` or `;` @end"},
      {"const X = 1;", "error: expected `:` @1:9"},
      {"extern crate;", "error: expected identifier @1:13"},
      {"impl S { struct X; }", "error: struct is not supported in `trait`s or `impl`s @1:10"},
      {"trait T { mod m {} }", "error: module is not supported in `trait`s or `impl`s @1:11"},
      {"trait T { static X: u8; }", "error: associated `static` items are not allowed @1:11"},
      {"extern { const X: u8; }", "error: extern items cannot be `const` @1:10"},
      {"extern { use a; }", "error: `use` import is not supported in `extern` blocks @1:10"},
      {"impl S { let x = 1; }", "error: expected item @1:10"},
      {"trait A = B", "error: unexpected end of input, expected `;` @end"},
      {"macro m;", "error: expected curly braces @1:8"},
  };
  check(rows);
}

// Items as a macro_rules expansion hands them over: `⟦` and `⟧` mark an
// invisible group (a `$vis` or `$item` fragment).
TEST(ParseItem, InvisibleGroups) {
  // The group marks disappear once the content has been parsed as a visibility, so `⟦pub⟧` looks
  // the same as a written `pub`. An empty group has nothing to parse and stays as a `tt` piece
  // ahead of `fn`. A group that holds a whole item becomes an ItemVerbatim and keeps its marks.
  const Row rows[] = {
      // An empty `$vis` stays in the item, so it prints back.
      {"⟦⟧ fn f() {}", "(ItemFn tt[⟦ ⟧] fn f (ParamList ( )) Block[{ }])"},
      {"⟦pub(crate)⟧ struct S;", "(ItemStruct Visibility[pub ( crate )] struct S ;)"},
      // A whole `$item` is passed along unparsed, attributes before it included.
      {"#[a] ⟦pub fn f() {}⟧ ⟦struct S;⟧",
       "(ItemVerbatim Attribute[# [ a ]] tt[⟦ pub fn f ( ) { } ⟧]) (ItemVerbatim tt[⟦ struct S ; "
       "⟧])"},
      {"⟦pub⟧ const X: u8 = 1;",
       "(ItemConst Visibility[pub] const X : TypePath[u8] = ExprLit[1] ;)"},
  };
  check(rows);
}

// The peek decides from the leading tokens and does not promise that parsing will succeed: `pub x`
// counts as an item start. It is also narrower than parse_items, since `m!()` is refused here
// although `m!();` parses as an item; only `macro_rules!` with a name is accepted.
TEST(ParseItem, PeekItemStart) {
  struct PeekRow {
    const char* source;
    bool item;
  };
  // Most rows come in pairs around words that can also begin an expression. `unsafe`, `async`,
  // `const` and `static` need a look at what follows, as in `const { 1 }` or `static || 1`.
  // `union`, `auto`, `default` and `safe` are ordinary names unless an item follows. Attributes
  // are skipped first, so `#[a] x + 1` is judged by `x`.
  const PeekRow rows[] = {
      {"fn f() {}", true},
      {"#[a] #[b] pub fn f() {}", true},
      {"pub x", true},
      {"const X: u8 = 1;", true},
      {"const _: u8 = 1;", true},
      {"const unsafe fn f() {}", true},
      {"unsafe fn f() {}", true},
      {"unsafe impl X for Y {}", true},
      {"unsafe trait X {}", true},
      {"unsafe extern \"C\" {}", true},
      {"unsafe extern \"C\" fn f() {}", true},
      {"extern crate a;", true},
      {"extern \"C\" fn f() {}", true},
      {"extern {}", true},
      {"async fn f() {}", true},
      {"async unsafe fn f() {}", true},
      {"static X: u8 = 0;", true},
      {"static mut X: u8 = 0;", true},
      {"union U { a: u8 }", true},
      {"auto trait T {}", true},
      {"default fn f() {}", true},
      {"default impl X for Y {}", true},
      {"safe fn f();", true},
      {"macro_rules! m {}", true},
      {"struct S;", true},
      {"impl X {}", true},
      {"use a;", true},
      {"type A = B;", true},
      {"macro m() {}", true},
      {"unsafe {}", false},
      {"async {}", false},
      {"async move {}", false},
      {"async || {}", false},
      {"async move |x| x", false},
      {"const { 1 }", false},
      {"static || 1", false},
      {"static move || 1", false},
      {"union.x", false},
      {"union(1)", false},
      {"auto", false},
      {"default()", false},
      {"safe", false},
      {"macro_rules", false},
      {"m!()", false},
      {"#[a] x + 1", false},
      {"self.f()", false},
  };
  for (const PeekRow& r : rows) {
    // A new snippet and parser for each row keep one answer from affecting the next. No parse step
    // runs, so texts that are not items can be tested without producing an error.
    auto s = lex_snippet(r.source);
    Parser parser(s->store, s->tree, s->range);
    EXPECT_EQ(parser.peek_item_start(), r.item) << r.source;
  }
}

}  // namespace
}  // namespace boxspring

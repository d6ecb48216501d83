// Types, paths, generic arguments and parameters, where clauses, bounds,
// attributes and visibility.
//
// Trees are shown compactly: `(Kind piece ...)`, a joined punctuation piece
// glued to the next (`->`, `::`, `'a`), a one-word path (or type path) as
// just the word, and a Lifetime as `'a`. Left-over input after a step that
// stops early follows the tree as plain tokens.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

namespace boxspring {
namespace {

using testing::lex_snippet;
using testing::tokens_text;
using testing::where;

// The style of this file's trees: joined punctuation glued, one-word paths
// and lifetimes as their text.
testing::DumpStyle compact_style(const TokenStore& store, const Tree& tree) {
  testing::DumpStyle style;
  // This is set before the lambda below is built, because the lambda copies `style` as it stands
  // at that moment. Set any later, the copy would lack the glue and a lifetime would not come out
  // as `'a`.
  style.glue_joint = true;
  // The captured `style` copy has no shorthand yet, so the nested dump of a lifetime cannot call
  // back into this lambda. `store` and `tree` are captured by reference, so the returned style
  // must not outlive them; `run` uses it up within one expression while its snippet is still
  // alive.
  style.shorthand = [&store, &tree, style](NodeId n) -> std::optional<std::string> {
    // `x` for a path (or type path) of one segment without arguments.
    for (NodeId at = n;;) {
      // Each turn goes one level down, as in TypePath, Path, PathSegment, token for `u8`. A level
      // with more than one piece ends the walk: the path in `a::b` has three, and the segment in
      // `Vec<u8>` has a name and its arguments, so both are written out in full.
      auto ps = tree.pieces(at);
      if (ps.size() != 1) break;
      NodeKind k = tree.kind(at);
      // The one success case: every level above held a single piece and the segment is a bare
      // word. There is nothing to glue in a single token, so the default style will do.
      if (k == NodeKind::PathSegment && ps[0].is_token())
        return testing::dump_pieces(store, tree, ps);
      // Going down is allowed just from a Path or TypePath into a child node. Other kinds stop
      // here even when they have a single piece, so `(TraitBound A)` and `(ExprPath L)` keep their
      // wrapper and just the path inside them is shortened.
      if ((k != NodeKind::Path && k != NodeKind::TypePath) || !ps[0].is_node()) break;
      at = ps[0].node();
    }
    // This tests `n`, the node asked about, and not `at`, which the loop may have moved further
    // down.
    if (tree.kind(n) == NodeKind::Lifetime)
      return testing::dump_pieces(store, tree, tree.pieces(n), style);
    // No short form: the node is dumped in the full `(Kind piece ...)` form, and its children get
    // their own chance at a shorthand.
    return std::nullopt;
  };
  return style;
}

using Step = std::function<Status(Parser&)>;

// Runs `step` over the whole of `source`: the compact tree, or
// "error: MESSAGE @LINE:COL".
std::string run(std::string_view source, const Step& step, Edition edition = Edition::Any) {
  // `s` owns the store, tree, range and source map that the parser and the dump both work on, so
  // it has to stay alive until the result string is built.
  auto s = lex_snippet(source);
  Parser p(s->store, s->tree, s->range, edition);
  // `parse_whole` also fails when the step succeeds but leaves input behind: `T: Copy` read as a
  // type stops after `T` and gives `unexpected token @1:2`. A step that is meant to stop early
  // therefore has to be wrapped in `then_rest`.
  Status st = parse_whole(p, [&] { return step(p); });
  // `where` supplies the `@` part. Input that runs out at the top level shows as `@end`, while
  // input that runs out inside a delimited group is placed at the closing delimiter, so `[]`
  // reports `@1:2`.
  if (!st.ok())
    return "error: " + std::string(st.error().message) + " " + where(s->map, st.error().span);
  // The top pieces are dumped rather than one root node, since a step may yield several nodes, as
  // a bounds list does, loose tokens after `then_rest`, or nothing at all, which gives an empty
  // string.
  return testing::dump_pieces(s->store, s->tree, p.top_pieces(), compact_style(s->store, s->tree));
}

// `step`, then whatever is left kept as tokens: shows where a step stops.
Step then_rest(Step step) {
  // `step` is captured by value, so the returned Step does not depend on the argument, which is
  // gone once this function returns.
  return [step](Parser& p) -> Status {
    // A failing step returns here, before the rest is taken, so its own error is what `run`
    // reports and not a tree with trailing tokens.
    BS_TRY(step(p));
    // Taking the remaining tokens leaves `parse_whole` nothing to object to. They are added after
    // the step's own pieces: `u8 + 1` gives the type `u8` and then the plain tokens `+ 1`.
    p.bump_rest();
    return {};
  };
}

// Accepts a `+` list at the top level, so `Fn(A) -> R + Send` becomes one trait object.
const Step kType = [](Parser& p) { return p.parse_type(); };
// Leaves a top-level `+` to the caller, as is needed where a binary operator may follow the type.
// An `impl` type still reads its own bounds.
const Step kTypeNoBounds = [](Parser& p) { return p.parse_type_no_bounds(); };
// A function and not a constant, because the style decides how `<` and `(` after a segment are
// read. Type style takes them as arguments directly, Expr style needs a `::` before `<`, and Mod
// style takes no arguments at all.
Step path(PathStyle style) {
  return [style](Parser& p) { return p.parse_path(style); };
}
// Optional syntax: on input that does not start with `<` this succeeds and adds nothing. The where
// clause, bounds, outer attribute, visibility and return type steps behave alike when their
// construct is absent, so for them an empty result is a success.
const Step kGenericParams = [](Parser& p) { return p.parse_generic_params(); };
const Step kWhere = [](Parser& p) { return p.parse_where_clause(); };
const Step kBounds = [](Parser& p) { return p.parse_bounds(); };
const Step kOuterAttrs = [](Parser& p) { return p.parse_outer_attrs(); };
const Step kInnerAttrs = [](Parser& p) { return p.parse_inner_attrs(); };
const Step kVisibility = [](Parser& p) { return p.parse_visibility(); };
const Step kReturnType = [](Parser& p) { return p.parse_return_type(); };

// One case of a table. Both strings are literals in this file, so plain pointers stay valid for
// the whole test.
struct Row {
  const char* input;
  // Either the whole compact tree or the whole `error: ...` text including its position, compared
  // character for character.
  const char* expected;
};

void check(const std::vector<Row>& rows, const Step& step, Edition edition = Edition::Any) {
  // The left side is a std::string, so the contents are compared and not the pointers. EXPECT lets
  // the later rows run after a failure, and the streamed input names the failing row, which the
  // line number cannot do because all rows share it.
  for (const Row& r : rows) EXPECT_EQ(run(r.input, step, edition), r.expected) << r.input;
}

// One row or more for each form a type can take. Look-alikes sit side by side: `(T,)` is a tuple
// because of its comma while `(T)` is a TypeParen, and `fn()` is a function pointer while `Fn()`
// is a path with parenthesized arguments.
TEST(ParseType, Shapes) {
  // `&&` counts as two references, and in `&&'a mut &T` the lifetime and `mut` belong to the inner
  // one. In `(Tr) + Send` the `+` after the parentheses turns what could be a type into a bound,
  // so the tree has a TraitBound around the parentheses and no TypeParen. The same words without
  // the `+` would give TypeParen, as `(T)` does.
  check(
      {
          {"u8", "u8"},
          {"r#type", "r#type"},
          {"a::B<X>::C",
           "(TypePath (Path a :: (PathSegment B (GenericArgs < (TypeArg X) >)) :: C))"},
          {"::std::Vec<u8>",
           "(TypePath (Path :: std :: (PathSegment Vec (GenericArgs < (TypeArg u8) >))))"},
          {"Self::Item", "(TypePath (Path Self :: Item))"},
          {"&'a mut T", "(TypeReference & 'a mut T)"},
          {"&'r#a T", "(TypeReference & 'r#a T)"},
          {"&'_ T", "(TypeReference & '_ T)"},
          {"&&T", "(TypeReference & (TypeReference & T))"},
          {"&&'a mut &T", "(TypeReference & (TypeReference & 'a mut (TypeReference & T)))"},
          {"*const T", "(TypePtr * const T)"},
          {"*mut *const u8", "(TypePtr * mut (TypePtr * const u8))"},
          {"[T]", "(TypeSlice [ T ])"},
          {"[u8; 4]", "(TypeArray [ u8 ; (ExprLit 4) ])"},
          {"()", "(TypeTuple ( ))"},
          {"(T,)", "(TypeTuple ( T , ))"},
          {"(A, B)", "(TypeTuple ( A , B ))"},
          {"(T)", "(TypeParen ( T ))"},
          {"!", "(TypeNever !)"},
          {"_", "(TypeInfer _)"},
          {"impl A + B", "(TypeImplTrait impl (TraitBound A) + (TraitBound B))"},
          {"impl Trait + 'a", "(TypeImplTrait impl (TraitBound Trait) + 'a)"},
          {"impl Sized + use<'a, T>",
           "(TypeImplTrait impl (TraitBound Sized) + (UseBound use < 'a , T >))"},
          {"dyn for<'a> Fn(&'a T)",
           "(TypeDynTrait dyn (TraitBound (BoundLifetimes for (GenericParams < (LifetimeParam 'a) "
           ">)) (Path (PathSegment Fn (ParenthesizedArgs ( (TypeReference & 'a T) ))))))"},
          {"&(dyn A + Send)",
           "(TypeReference & (TypeParen ( (TypeDynTrait dyn (TraitBound A) + (TraitBound Send)) "
           ")))"},
          // Bare trait objects, which only a `+` tells from a type.
          {"Box<Tr + Send>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeArg (TypeDynTrait (TraitBound "
           "Tr) + (TraitBound Send))) >))))"},
          {"Box<'a + Tr>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeArg (TypeDynTrait 'a + "
           "(TraitBound Tr))) >))))"},
          {"(Tr) + Send", "(TypeDynTrait (TraitBound ( (TraitBound Tr) )) + (TraitBound Send))"},
          {"(for<'a> Tr<'a>) + Send",
           "(TypeDynTrait (TraitBound ( (TraitBound (BoundLifetimes for (GenericParams < "
           "(LifetimeParam 'a) >)) (Path (PathSegment Tr (GenericArgs < (LifetimeArg 'a) >)))) )) "
           "+ (TraitBound Send))"},
          {"(Tr<T>::X) + 'a",
           "(TypeDynTrait (TraitBound ( (TraitBound (Path (PathSegment Tr (GenericArgs < (TypeArg "
           "T) >)) :: X)) )) + 'a)"},
          {"for<'a> Tr<'a> + Send",
           "(TypeDynTrait (TraitBound (BoundLifetimes for (GenericParams < (LifetimeParam 'a) >)) "
           "(Path (PathSegment Tr (GenericArgs < (LifetimeArg 'a) >)))) + (TraitBound Send))"},
          {"for<'a> unsafe extern \"C\" fn(i32, x: u8, _: u8, ...) -> R",
           "(TypeFnPtr (BoundLifetimes for (GenericParams < (LifetimeParam 'a) >)) unsafe (Abi "
           "extern \"C\") fn ( (FnPtrParam i32) , (FnPtrParam x : u8) , (FnPtrParam _ : u8) , "
           "(FnPtrParam ...) ) (ReturnType -> R))"},
          {"fn(#[attr] u8)", "(TypeFnPtr fn ( (FnPtrParam (Attribute # [ attr ]) u8) ))"},
          {"fn() -> !", "(TypeFnPtr fn ( ) (ReturnType -> (TypeNever !)))"},
          {"extern fn()", "(TypeFnPtr (Abi extern) fn ( ))"},
          {"Fn(&str) -> Option<&str>",
           "(TypePath (Path (PathSegment Fn (ParenthesizedArgs ( (TypeReference & str) ) "
           "(ReturnType -> (TypePath (Path (PathSegment Option (GenericArgs < (TypeArg "
           "(TypeReference & str)) >)))))))))"},
          {"m!(a b)", "(TypeMacro (MacroCall m ! ( a b )))"},
          {"a::m![x]", "(TypeMacro (MacroCall (Path a :: m) ! [ x ]))"},
          {"<T as Tr<'a>>::X",
           "(TypePath (Path (QualifiedSelf < T as (Path (PathSegment Tr (GenericArgs < "
           "(LifetimeArg 'a) >))) >) :: X))"},
          {"<Vec<u8>>::Iter<'a>",
           "(TypePath (Path (QualifiedSelf < (TypePath (Path (PathSegment Vec (GenericArgs < "
           "(TypeArg u8) >)))) >) :: (PathSegment Iter (GenericArgs < (LifetimeArg 'a) >))))"},
          {"<<T as A>::B as C>::D",
           "(TypePath (Path (QualifiedSelf < (TypePath (Path (QualifiedSelf < T as A >) :: B)) as "
           "C >) :: D))"},
          {"Vec::<u8>", "(TypePath (Path (PathSegment Vec :: (GenericArgs < (TypeArg u8) >))))"},
      },
      kType);
}

// Covers how each argument between `<` and `>` gets its kind, and how a run of closing `>` is
// shared out among nested lists.
TEST(ParseType, GenericArgs) {
  // A lone word is a TypeArg, while literals, `-1` and blocks are ConstArgs. After a name, `=`
  // gives AssocType or AssocConst depending on the value (`Item = T`, `N = 3`), and `:` gives
  // AssocConstraint. In `Tr<T::X, X<Y<Z>>>` the final `>>>` closes three lists, one `>` each. In
  // `Fn(A, B,) -> R + Send` the return type ends at `R`, so `Send` joins the outer trait object.
  check(
      {
          {"S<'static, T, 3, -1, true, {}>",
           "(TypePath (Path (PathSegment S (GenericArgs < (LifetimeArg 'static) , (TypeArg T) , "
           "(ConstArg (ExprLit 3)) , (ConstArg (ExprUnary - (ExprLit 1))) , (ConstArg (ExprLit "
           "true)) , (ConstArg (ExprBlock (Block { }))) >))))"},
          {"S<>", "(TypePath (Path (PathSegment S (GenericArgs < >))))"},
          {"S<T,>", "(TypePath (Path (PathSegment S (GenericArgs < (TypeArg T) , >))))"},
          {"Tr<Item = T, Item<'a> = T, N = 3, M = {}>",
           "(TypePath (Path (PathSegment Tr (GenericArgs < (AssocType Item = T) , (AssocType Item "
           "(GenericArgs < (LifetimeArg 'a) >) = T) , (AssocConst N = (ConstArg (ExprLit 3))) , "
           "(AssocConst M = (ConstArg (ExprBlock (Block { })))) >))))"},
          {"Trait<Item(T): Clone, method(..): Send>",
           "(TypePath (Path (PathSegment Trait (GenericArgs < (AssocConstraint Item "
           "(ParenthesizedArgs ( T )) : (TraitBound Clone)) , (AssocConstraint method "
           "(ParenthesizedArgs ( .. )) : (TraitBound Send)) >))))"},
          // Bounds in parentheses, the first two no types at all.
          {"Box<(?Sized) + (for<'a> Tr<'a>) + (Copy)>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeArg (TypeDynTrait (TraitBound ( "
           "(TraitBound ? Sized) )) + (TraitBound ( (TraitBound (BoundLifetimes for (GenericParams "
           "< (LifetimeParam 'a) >)) (Path (PathSegment Tr (GenericArgs < (LifetimeArg 'a) >)))) "
           ")) "
           "+ (TraitBound ( (TraitBound Copy) )))) >))))"},
          {"Box<(?Sized)>",
           "(TypePath (Path (PathSegment Box (GenericArgs < (TypeArg (TypeParen ( (TypeDynTrait "
           "(TraitBound ? Sized)) ))) >))))"},
          {"Tr<Item: Copy + 'a, Item<G>: Fn() -> u8>",
           "(TypePath (Path (PathSegment Tr (GenericArgs < (AssocConstraint Item : (TraitBound "
           "Copy) + 'a) , (AssocConstraint Item (GenericArgs < (TypeArg G) >) : (TraitBound (Path "
           "(PathSegment Fn (ParenthesizedArgs ( ) (ReturnType -> u8)))))) >))))"},
          // Only a `:` or `=` right after the name's arguments makes an
          // associated item; `T::X` and `X<Y>` stay types.
          {"Tr<T::X, X<Y<Z>>>",
           "(TypePath (Path (PathSegment Tr (GenericArgs < (TypeArg (TypePath (Path T :: X))) , "
           "(TypeArg (TypePath (Path (PathSegment X (GenericArgs < (TypeArg (TypePath (Path "
           "(PathSegment Y (GenericArgs < (TypeArg Z) >))))) >))))) >))))"},
          {"Tr<F = Box<dyn Fn() -> u8>>",
           "(TypePath (Path (PathSegment Tr (GenericArgs < (AssocType F = (TypePath (Path "
           "(PathSegment Box (GenericArgs < (TypeArg (TypeDynTrait dyn (TraitBound (Path "
           "(PathSegment Fn (ParenthesizedArgs ( ) (ReturnType -> u8))))))) >))))) >))))"},
          {"Fn(A, B,) -> R + Send",
           "(TypeDynTrait (TraitBound (Path (PathSegment Fn (ParenthesizedArgs ( A , B , ) "
           "(ReturnType -> R))))) + (TraitBound Send))"},
      },
      kType);
}

// Where a type that takes no `+`, or one that closes generics, stops.
TEST(ParseType, Stops) {
  // Closing generics may use up just part of a joined operator: `Vec<Vec<u8>>= v` takes two `>`
  // and leaves `=`, while `S<u8>>= v` takes one and leaves `>=`. A `<=` never opens arguments. A
  // `+` after `&T` or a function pointer is left over, but after the return type inside `impl Fn()
  // -> u8` it is an error.
  check(
      {
          {"u8 + 1", "u8 + 1"},
          {"B <= c", "B <= c"},
          {"B != c", "B != c"},
          {"B > c", "B > c"},
          {"Vec<Vec<u8>>= v",
           "(TypePath (Path (PathSegment Vec (GenericArgs < (TypeArg (TypePath (Path (PathSegment "
           "Vec (GenericArgs < (TypeArg u8) >))))) >)))) = v"},
          {"S<u8>>= v", "(TypePath (Path (PathSegment S (GenericArgs < (TypeArg u8) >)))) >= v"},
          {"&T + Send", "(TypeReference & T) + Send"},
          {"fn() -> u8 + Send", "(TypeFnPtr fn ( ) (ReturnType -> u8)) + Send"},
          {"impl Fn() -> u8 + Send", "error: ambiguous `+` in a type @1:17"},
      },
      then_rest(kTypeNoBounds));
  // The same stops with `+` allowed. Parentheses before `+` count as a bound when they hold
  // exactly one, so `(?Sized + Tr)` with its two, `(&T)` and `(<T>::X)` all become types instead.
  // Content that is neither a bound nor a type, such as `('a)`, fails inside the parentheses, and
  // the error points there.
  check(
      {
          {"impl A + B", "(TypeImplTrait impl (TraitBound A) + (TraitBound B))"},
          {"<T>::x::<U> y",
           "(TypePath (Path (QualifiedSelf < T >) :: (PathSegment x :: (GenericArgs < (TypeArg U) "
           ">)))) y"},
          // Parentheses before a `+` that hold no bound are read as a type,
          // and the `+` is left to the caller.
          {"(&T) + Send", "(TypeParen ( (TypeReference & T) )) + Send"},
          {"((Tr)) + Send", "(TypeParen ( (TypeParen ( Tr )) )) + Send"},
          {"(?Sized + Tr) + Send",
           "(TypeParen ( (TypeDynTrait (TraitBound ? Sized) + (TraitBound Tr)) )) + Send"},
          {"(A, B) + Send", "(TypeTuple ( A , B )) + Send"},
          {"(<T>::X) + Send",
           "(TypeParen ( (TypePath (Path (QualifiedSelf < T >) :: X)) )) + Send"},
          {"(for<'a> fn(&'a u8)) + Send",
           "(TypeParen ( (TypeFnPtr (BoundLifetimes for (GenericParams < (LifetimeParam 'a) >)) fn "
           "( (FnPtrParam (TypeReference & 'a u8)) )) )) + Send"},
          {"(Tr X) + Send", "error: unexpected token, expected `)` @1:5"},
          {"('a) + Send", "error: expected type @1:2"},
          {"(~const Tr) + Send", "error: expected type @1:2"},
          {"(for<'a> ?Sized) + Send", "error: expected type @1:10"},
      },
      then_rest(kType));
  // In a return type `+` belongs to the type; after `Fn()` it does not.
  check({{"-> impl A + B", "(ReturnType -> (TypeImplTrait impl (TraitBound A) + (TraitBound B)))"},
         {"", ""}},
        kReturnType);
}

// Pins message and position together, so a change in which token gets the blame shows up here as
// well as a change of wording.
TEST(ParseType, Errors) {
  // `&dyn A + Send` is refused at the `+`, though the parenthesized form in Shapes parses. An
  // empty bound list is blamed on its keyword and not on the gap after it: `Box<dyn>` gives column
  // 5. `unsafe` commits the parser to a function pointer, hence `expected `fn`` for `unsafe u8`. A
  // minus in a const argument needs a literal, so `S<-N>` fails at `N`.
  check(
      {
          {"", "error: unexpected end of input, expected type @end"},
          {"=", "error: expected type @1:1"},
          {"Vec<u8", "error: unexpected end of input, expected `,` or `>` @end"},
          {"Vec<u8 u16>", "error: expected `,` or `>` @1:8"},
          {"*u8", "error: expected `mut` or `const` keyword in raw pointer type @1:2"},
          {"&dyn A + Send", "error: ambiguous `+` in a type @1:8"},
          {"&impl A + Send", "error: ambiguous `+` in a type @1:9"},
          {"impl", "error: at least one trait must be specified @1:1"},
          {"Box<dyn>", "error: at least one trait is required for an object type @1:5"},
          {"<T as Tr>", "error: unexpected end of input, expected `::` @end"},
          {"(u8 u16)", "error: unexpected token, expected `)` @1:5"},
          {"[]", "error: unexpected end of input, expected type @1:2"},
          {"S<-N>",
           "error: expressions must be enclosed in braces to be used as const generic arguments "
           "@1:4"},
          {"fn", "error: unexpected end of input, expected parentheses @end"},
          {"unsafe u8", "error: expected `fn` @1:8"},
          {"a::fn", "error: expected identifier, found keyword `fn` @1:4"},
          {"a::", "error: unexpected end of input, expected identifier @end"},
          {"for<'a> 'a", "error: expected type @1:9"},
          {"T: Copy", "error: unexpected token @1:2"},
      },
      kType);
  // `B < c` after `as` reads as generic arguments, as in Rust, and fails.
  EXPECT_EQ(run("B < c", kTypeNoBounds),
            "error: unexpected end of input, expected `,` or `>` @end");
}

// The same path text read under each style. These rows call the path step directly, so the result
// is a Path node with no TypePath around it.
TEST(ParseType, Paths) {
  // In an expression a bare `<` is a comparison, so `a::b < c` ends after `b`, while `foo::<T>()`
  // takes the arguments and leaves the call's parentheses. The last row shows that `F(u8)` is not
  // read as parenthesized arguments here.
  check(
      {
          {"Vec::<u8>::new", "(Path (PathSegment Vec :: (GenericArgs < (TypeArg u8) >)) :: new)"},
          {"a::b < c", "(Path a :: b) < c"},
          {"foo::<T>()", "(Path (PathSegment foo :: (GenericArgs < (TypeArg T) >))) ( )"},
          {"<T as Tr>::f::<U>",
           "(Path (QualifiedSelf < T as Tr >) :: (PathSegment f :: (GenericArgs < (TypeArg "
           "U) >)))"},
          {"crate::a", "(Path crate :: a)"},
          {"super::super::a", "(Path super :: super :: a)"},
          {"self::a", "(Path self :: a)"},
          {"::a", "(Path :: a)"},
          {"r#fn::r#match", "(Path r#fn :: r#match)"},
          {"F(u8)", "F ( u8 )"},
      },
      then_rest(path(PathStyle::Expr)));
  // The parser has to look past a `::` before taking it: in front of `{` or `*` there is no
  // further segment, so the `::` itself stays in the input for the caller.
  check(
      {
          {"a::b::{c, d}", "(Path a :: b) :: { c , d }"},
          {"a::*", "a ::*"},
          {"a::B<T>", "(Path a :: B) < T >"},
      },
      then_rest(path(PathStyle::Mod)));
  // No `then_rest` here, so each path must use up its entire input, including the return type and
  // the `::` before the parentheses.
  check(
      {
          {"Fn(A) -> B", "(Path (PathSegment Fn (ParenthesizedArgs ( A ) (ReturnType -> B))))"},
          {"Fn::(A)", "(Path (PathSegment Fn :: (ParenthesizedArgs ( A ))))"},
      },
      path(PathStyle::Type));
  // A plain keyword is no segment, whereas the raw `r#fn` in the first table is accepted.
  EXPECT_EQ(run("fn", path(PathStyle::Expr)),
            "error: expected identifier, found keyword `fn` @1:1");
  // A bracketed self type cannot stand alone; at least one `::` segment has to follow it.
  EXPECT_EQ(run("<T>", path(PathStyle::Expr)),
            "error: unexpected end of input, expected `::` @end");
}

// Covers the declaring side of generics, where defaults and bounds are kept in the tree exactly as
// written, trailing comma included.
TEST(ParseType, GenericParams) {
  // `<T:>` keeps its colon with no bounds after it, and `<>` keeps an empty node, unlike empty
  // input, which yields none. In `<T = Vec<u8>>` the `>>` is split: the first `>` ends the default
  // and the second ends the list. A const default is a bare expression, without the ConstArg
  // wrapper that an argument gets.
  check(
      {
          {"<'a: 'b + 'c, T: Bound + ?Sized + 'a = Default, const N: usize = 3, #[attr] U,>",
           "(GenericParams < (LifetimeParam 'a : 'b + 'c) , (TypeParam T : (TraitBound Bound) + "
           "(TraitBound ? Sized) + 'a = Default) , (ConstParam const N : usize = (ExprLit 3)) , "
           "(TypeParam (Attribute # [ attr ]) U) , >)"},
          {"<>", "(GenericParams < >)"},
          {"<T:, 'a:>", "(GenericParams < (TypeParam T :) , (LifetimeParam 'a :) >)"},
          {"<const N: i32 = -1, const M: usize = {}, const K: usize = L>",
           "(GenericParams < (ConstParam const N : i32 = (ExprUnary - (ExprLit 1))) , (ConstParam "
           "const M : usize = (ExprBlock (Block { }))) , (ConstParam const K : usize = (ExprPath "
           "L)) >)"},
          {"<T = Vec<u8>>",
           "(GenericParams < (TypeParam T = (TypePath (Path (PathSegment Vec (GenericArgs < "
           "(TypeArg u8) >))))) >)"},
          {"<T: Fn(u8) -> u8 + Send>",
           "(GenericParams < (TypeParam T : (TraitBound (Path (PathSegment Fn (ParenthesizedArgs "
           "( u8 ) (ReturnType -> u8))))) + (TraitBound Send)) >)"},
          {"", ""},
      },
      kGenericParams);
  // A const default may be a single word, as `L` above, but a longer path such as `a::b` needs
  // braces. Its error is placed at the start of the value, column 19, and not at the `::`.
  check(
      {
          {"<T U>", "error: expected `,` or `>` @1:4"},
          {"<fn>", "error: expected identifier, found keyword `fn` @1:2"},
          {"<const N>", "error: expected `:` @1:9"},
          {"<T", "error: unexpected end of input, expected `,` or `>` @end"},
          {"<const N: usize = >", "error: expected expression @1:19"},
          {"<const N: usize = a::b>",
           "error: expressions must be enclosed in braces to be used as const generic arguments "
           "@1:19"},
      },
      kGenericParams);
}

// The clause has no closing delimiter, so these rows mostly pin where it ends.
TEST(ParseType, WhereClauses) {
  // The clause ends before `{`, `;` or `=`, and also after any predicate that no comma follows,
  // which is why `where T: Copy x` leaves `x`. Bounds may be missing after the colon, as in `'a:
  // {}`, and `where {}` still gives a node although it has no predicates.
  check(
      {
          {"where T: A + B, 'a: 'b, for<'x> F: Fn(&'x T), Vec<T>: Clone, <T as Tr>::A: Copy, {}",
           "(WhereClause where (TypePredicate T : (TraitBound A) + (TraitBound B)) , "
           "(LifetimePredicate 'a : 'b) , (TypePredicate (BoundLifetimes for (GenericParams < "
           "(LifetimeParam 'x) >)) F : (TraitBound (Path (PathSegment Fn (ParenthesizedArgs ( "
           "(TypeReference & 'x T) )))))) , (TypePredicate (TypePath (Path (PathSegment Vec "
           "(GenericArgs < (TypeArg T) >)))) : (TraitBound Clone)) , (TypePredicate (TypePath "
           "(Path (QualifiedSelf < T as Tr >) :: A)) : (TraitBound Copy)) ,) { }"},
          {"where T: Copy;", "(WhereClause where (TypePredicate T : (TraitBound Copy))) ;"},
          {"where T: Copy = u8", "(WhereClause where (TypePredicate T : (TraitBound Copy))) = u8"},
          {"where 'a: {}", "(WhereClause where (LifetimePredicate 'a :)) { }"},
          {"where {}", "(WhereClause where) { }"},
          {"where T: Copy x", "(WhereClause where (TypePredicate T : (TraitBound Copy))) x"},
          {"", ""},
      },
      then_rest(kWhere));
  // Once `where` or a comma has been read, a token that does not end the clause must start a
  // predicate: in `where T: Copy, ->` the arrow at column 16 is reported as a missing type.
  check(
      {
          {"where T Copy", "error: expected `:` @1:9"},
          {"where 'a 'b", "error: expected `:` @1:10"},
          {"where T: Copy, ->", "error: expected type @1:16"},
      },
      kWhere);
}

// A bounds list adds its bounds and `+` signs side by side with no node around them, so an
// expected string here can hold several trees in a row.
TEST(ParseType, Bounds) {
  // Modifiers such as `?`, `const` or `async` stay as pieces inside TraitBound, and a binder comes
  // before them: `for<'a> const Tr<'a>`. A trailing `+` is accepted and kept, and an empty list is
  // a success.
  check(
      {
          {"?Sized + ~const Tr + [const] Tr + const Tr + !Tr",
           "(TraitBound ? Sized) + (TraitBound ~ const Tr) + (TraitBound [ const ] Tr) + "
           "(TraitBound const Tr) + (TraitBound ! Tr)"},
          {"async Fn() + 'a",
           "(TraitBound async (Path (PathSegment Fn (ParenthesizedArgs ( ))))) + 'a"},
          {"for<'a> Fn(&'a T) -> U + Send",
           "(TraitBound (BoundLifetimes for (GenericParams < (LifetimeParam 'a) >)) (Path "
           "(PathSegment Fn (ParenthesizedArgs ( (TypeReference & 'a T) ) (ReturnType -> U))))) + "
           "(TraitBound Send)"},
          {"for<'a> const Tr<'a>",
           "(TraitBound (BoundLifetimes for (GenericParams < (LifetimeParam 'a) >)) const (Path "
           "(PathSegment Tr (GenericArgs < (LifetimeArg 'a) >))))"},
          {"(Tr) + (?Sized)",
           "(TraitBound ( (TraitBound Tr) )) + (TraitBound ( (TraitBound ? Sized) ))"},
          {"use<'a, T, Self>", "(UseBound use < 'a , T , Self >)"},
          {"Tr +", "(TraitBound Tr) +"},
          {"::a::Tr", "(TraitBound (Path :: a :: Tr))"},
          {"", ""},
      },
      kBounds);
  // One pair of parentheses around a bound is the limit, so `((Tr))` fails at the inner one. A
  // binder cannot follow `?`, and `?` after a binder has its own message. Since `Tr +` is a
  // complete list, the second `+` in `Tr + + Tr` is the token reported.
  check(
      {
          {"((Tr))", "error: expected trait bound @1:2"},
          {"?", "error: unexpected end of input, expected trait bound @end"},
          {"?for<'a> Tr", "error: expected trait bound @1:2"},
          {"for<'a> ?Sized",
           "error: `for<...>` binder not allowed with `?` trait polarity modifier @1:9"},
          {"~Tr", "error: expected `const` @1:2"},
          {"use<'a, 3>", "error: expected lifetime or type parameter @1:9"},
          {"Tr + + Tr", "error: unexpected token @1:6"},
      },
      kBounds);
}

// `dyn` and `async` are ordinary names in the 2015 edition unless what follows makes them
// keywords, so the same text can parse differently or fail depending on the edition passed to
// `run`.
TEST(ParseType, Editions) {
  // `dyn` begins a trait object when a trait name or lifetime follows. Before `::`, before `<` or
  // at the end of input it is a plain path.
  check(
      {
          {"dyn Tr", "(TypeDynTrait dyn (TraitBound Tr))"},
          {"dyn 'a + Tr", "(TypeDynTrait dyn 'a + (TraitBound Tr))"},
          {"dyn::x", "(TypePath (Path dyn :: x))"},
          {"dyn<T>", "(TypePath (Path (PathSegment dyn (GenericArgs < (TypeArg T) >))))"},
          {"dyn", "dyn"},
          {"async", "async"},
      },
      kType, Edition::E2015);
  // With nothing after it, `async` is the bound's own name here. The same input under the default
  // edition, two lines down, takes it as a modifier and then finds the bound missing.
  EXPECT_EQ(run("async", kBounds, Edition::E2015), "(TraitBound async)");
  EXPECT_EQ(run("dyn", kType), "error: at least one trait is required for an object type @1:1");
  EXPECT_EQ(run("async", kBounds), "error: unexpected end of input, expected trait bound @end");
}

// Invisible groups hold one type whole; single words and lifetimes inside
// them are read as if the group were not there.
TEST(ParseType, InvisibleGroups) {
  // The `⟦` and `⟧` in the inputs mark the invisible group. A type inside gets a TypeGroup node,
  // but the lifetime and the literal in `S<⟦'a⟧, ⟦3⟧>` leave no trace of their groups. The group
  // must hold one whole type, so `⟦u8 u16⟧` fails at column 5, which also shows that columns count
  // characters, since `⟦` takes three bytes in UTF-8.
  const Row rows[] = {
      {"Vec<⟦u8⟧>",
       "(TypePath (Path (PathSegment Vec (GenericArgs < (TypeArg (TypeGroup ⟦ u8 ⟧)) >))))"},
      // The group is one type: no `+` ambiguity after `&`.
      {"&⟦dyn A + Send⟧",
       "(TypeReference & (TypeGroup ⟦ (TypeDynTrait dyn (TraitBound A) + (TraitBound Send)) ⟧))"},
      {"⟦&u8⟧", "(TypeGroup ⟦ (TypeReference & u8) ⟧)"},
      {"S<⟦'a⟧, ⟦3⟧>",
       "(TypePath (Path (PathSegment S (GenericArgs < (LifetimeArg 'a) , (ConstArg (ExprLit 3)) "
       ">))))"},
      {"⟦u8 u16⟧", "error: unexpected token @1:5"},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.input, kType), r.expected) << r.input;
  // After the grouped word the parser must carry on outside the group, or `+ Send` would be left
  // over and fail the run.
  EXPECT_EQ(run("⟦Tr⟧ + Send", kBounds), "(TraitBound Tr) + (TraitBound Send)");
  EXPECT_EQ(run("#[⟦inline⟧]", kOuterAttrs), "(Attribute # [ inline ])");
}

// Arguments in delimiters stay plain tokens, while a value after `=` is parsed as an expression.
TEST(ParseType, Attributes) {
  // `unsafe(...)` wraps a further attribute body, so the value in `export_name = "f"` still
  // becomes an ExprLit. The raw `r#unsafe` is an ordinary name and takes any delimited arguments,
  // here `{}`.
  check(
      {
          {"#[inline]", "(Attribute # [ inline ])"},
          {"#[derive(Debug, Clone)] #[a::b]",
           "(Attribute # [ derive ( Debug , Clone ) ]) (Attribute # [ (Path a :: b) ])"},
          {"#[doc = \"x\"]", "(Attribute # [ doc = (ExprLit \"x\") ])"},
          {"#[unsafe(no_mangle)]", "(Attribute # [ unsafe ( no_mangle ) ])"},
          {"#[unsafe(export_name = \"f\")]",
           "(Attribute # [ unsafe ( export_name = (ExprLit \"f\") ) ])"},
          {"#[cfg_attr(x, y)] #[r#unsafe {}]",
           "(Attribute # [ cfg_attr ( x , y ) ]) (Attribute # [ r#unsafe { } ])"},
          {"", ""},
      },
      kOuterAttrs);
  // The inner form differs by the `!` between `#` and `[`, which is kept as a piece of the node.
  check(
      {
          {"#![allow(x)] #![doc = \"y\"]",
           "(Attribute # ! [ allow ( x ) ]) (Attribute # ! [ doc = (ExprLit \"y\") ])"},
      },
      kInnerAttrs);
  // Inner attributes stop before an outer one, which is the next item's.
  EXPECT_EQ(run("#![a] #[b]", then_rest(kInnerAttrs)), "(Attribute # ! [ a ]) # [ b ]");
  // An inner attribute after an outer one is an error at its `#`, in contrast to the inner step
  // above, which simply stops at an outer one. `#[unsafe]` fails because the parentheses are
  // required.
  check(
      {
          {"#[a] #![b]", "error: an inner attribute is not permitted in this context @1:6"},
          {"#[]", "error: unexpected end of input, expected identifier @1:3"},
          {"#[a b]", "error: unexpected token, expected `]` @1:5"},
          {"#[fn]", "error: expected identifier, found keyword `fn` @1:3"},
          {"#[unsafe]", "error: unexpected end of input, expected parentheses @1:9"},
          {"#[a = ]", "error: unexpected end of input, expected expression @1:7"},
      },
      kOuterAttrs);
  // Doc comments arrive as `doc` attributes.
  std::string doc = run("/// hi\n", kOuterAttrs);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. It
  // leaves the literal's text open and prints the entire tree on failure.
  EXPECT_EQ(doc.rfind("(Attribute # [ doc = (ExprLit ", 0), 0u) << doc;
}

// The difficulty is the group after `pub`, which may restrict the visibility or belong to whatever
// comes next.
TEST(ParseType, Visibility) {
  // The group's contents decide, not the spacing: it is taken when it holds just `crate`, `self`
  // or `super`, or starts with `in`. In `pub (crate::A, B)` more follows `crate`, so the group is
  // left whole. Without `pub`, nothing is taken and no node is made.
  check(
      {
          {"pub", "(Visibility pub)"},
          {"pub(crate)", "(Visibility pub ( crate ))"},
          {"pub(self)", "(Visibility pub ( self ))"},
          {"pub(super)", "(Visibility pub ( super ))"},
          {"pub(in a::b)", "(Visibility pub ( in (Path a :: b) ))"},
          // Any other group after `pub` is what follows it, e.g. a tuple
          // field's type.
          {"pub (crate::A, B)", "(Visibility pub) ( crate :: A , B )"},
          {"pub(u8)", "(Visibility pub) ( u8 )"},
          {"pub(crate) fn", "(Visibility pub ( crate )) fn"},
          {"crate fn", "crate fn"},
          {"fn", "fn"},
      },
      then_rest(kVisibility));
  // An `in` commits the parser to a restriction, so from there a missing or overlong path is an
  // error and the group is no longer left to the caller.
  check(
      {
          {"pub(in)", "error: unexpected end of input, expected identifier @1:7"},
          {"pub(in a b)", "error: unexpected token, expected `)` @1:10"},
      },
      kVisibility);
}

// What the printer gets back: joined pieces where Rust needs them, closing
// `>`s and the `&`s of `&&` as separate tokens.
TEST(ParseType, Printing) {
  // The expected strings are flat token text, not trees, so they show what survives printing: the
  // parentheses around bounds, the empty `< >` of a binder, and which marks are written joined,
  // such as `->` and `::`.
  const Row rows[] = {
      {"Vec<Vec<u8>>", "Vec < Vec < u8 >>"},
      // A binder keeps its `<>` however empty.
      {"for<> fn(u8)", "for <> fn ( u8 )"},
      {"dyn for<> Tr", "dyn for <> Tr"},
      {"Box<(?Sized) + (for<'a> Tr<'a>) + (Copy)>",
       "Box < ( ? Sized ) + ( for < 'a > Tr < 'a > ) + ( Copy ) >"},
      {"&&'a T", "&& 'a T"},
      {"fn() -> ::a::B", "fn ( ) -> :: a :: B"},
  };
  for (const Row& r : rows) {
    // `parse_print` takes the parser method itself, so neither `run` nor the compact style plays a
    // part in these rows.
    EXPECT_EQ(testing::parse_print(r.input, &Parser::parse_type), r.expected) << r.input;
  }
}

}  // namespace
}  // namespace boxspring

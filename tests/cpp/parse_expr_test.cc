// Expressions, statements and patterns. Trees are written compactly:
// `(Kind piece ...)`, a path of plain names as its text (`a::b`), an
// expression that is such a path or a literal as its text alone, joined
// punctuation written together (`+=`), groups entered by the parser as their
// delimiters, invisible groups as ⟦ ⟧. In inputs, ⟦ ⟧ mark invisible groups.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"

namespace boxspring {
namespace {

using testing::Snippet;

// Each mark is several bytes long in UTF-8, so both are strings and not single characters. The
// inputs and the expected trees use the same two marks, so a case can be compared with its result
// by eye.
constexpr std::string_view kOpen = "⟦", kClose = "⟧";

// Gives one token as the compact trees show it. Both `compact` (for literals and names) and the
// printing test at the end build on it, so a change here alters the expected text of many cases.
std::string token_text(const TokenStore& store, TokenId id) {
  const Token& t = store[id];
  switch (t.kind) {
    // `text` gives a raw identifier without its prefix, so the prefix is put back here. Otherwise
    // `x.r#match` would show as a field called `match`, which is a keyword and a different token.
    case TokenKind::Ident: return (t.raw ? "r#" : "") + std::string(store.text(t));
    case TokenKind::Literal: return std::string(store.text(t));
    // A punctuation token holds one character. An operator such as `<<=` is therefore three tokens
    // here, and only the dump style in `compact` writes them together.
    case TokenKind::Punct: return std::string(1, t.ch);
    case TokenKind::GroupOpen:
    // The two ends of a group are separate tokens that share a delimiter kind, so one inner switch
    // serves both and `open` picks the side.
    case TokenKind::GroupClose: {
      bool open = t.kind == TokenKind::GroupOpen;
      switch (t.delim) {
        case Delimiter::Parenthesis: return open ? "(" : ")";
        case Delimiter::Brace: return open ? "{" : "}";
        case Delimiter::Bracket: return open ? "[" : "]";
        case Delimiter::None: return std::string(open ? kOpen : kClose);
      }
    }
  }
  // Neither switch has a default, which lets a compiler that warns about unhandled enumerators
  // point at a new kind or delimiter. This return answers for a value that matched no case.
  return "?";
}

// "a::b" for a path of plain names, else empty.
std::string plain_path(const TokenStore& store, const Tree& tree, NodeId path) {
  // The text grows piece by piece, and an empty result means "not plain". The early returns below
  // therefore drop what was gathered so far: `Vec::<u8>::new` gives nothing at all, not `new` or
  // `Vec`.
  std::string out;
  for (const Piece& p : tree.pieces(path)) {
    // A separator is two `:` tokens, and each adds one character. A leading `::` passes through
    // the same branch, which is why `::std::f` counts as plain and keeps its colons.
    if (p.is_token() && store.is_punct(p.token(), ':')) {
      out += ':';
      continue;
    }
    // A qualified self such as `<T as Tr>` is a node of another kind and ends the attempt. The
    // test for a node comes first because `p.node()` is only asked for when the piece is one.
    if (!p.is_node() || tree.kind(p.node()) != NodeKind::PathSegment) return "";
    auto seg = tree.pieces(p.node());
    // A segment with generic arguments has further pieces after its name, as in `Vec<u8>`. Such a
    // path has to be written out in full, or the arguments would vanish from the expected tree.
    if (seg.size() != 1 || !seg[0].is_token()) return "";
    out += token_text(store, seg[0].token());
  }
  return out;
}

// Writes one node in the notation described at the top. The walk itself is done by `dump_tree`;
// this function only supplies the style, and the callback in it borrows `store` and `tree`, so the
// style must not be kept after the call.
std::string compact(const TokenStore& store, const Tree& tree, NodeId node) {
  testing::DumpStyle style;
  // Joined punctuation is written together only when its tokens are neighbours in one node. In
  // `&&x` the two `&` belong to two nested borrows, so they still show apart, as `(ExprRef &
  // (ExprRef & x))`.
  style.glue_joint = true;
  // Answers with a node's short text, or with nothing to have the node written out with its kind
  // and pieces. For `a::B + 1` the operands come back as `a::B` and `1`, while the binary node
  // around them gets no short text and is shown in full.
  style.shorthand = [&](NodeId n) -> std::optional<std::string> {
    NodeKind kind = tree.kind(n);
    auto pieces = tree.pieces(n);
    std::string plain;
    if (kind == NodeKind::Path) plain = plain_path(store, tree, n);
    // An expression is shortened only if the path is its sole piece. An attribute is a further
    // piece, and shortening then would hide it; the literal case below has the same guard, so
    // `#[a] 1` shows as `(ExprLit (Attribute # [ a ]) 1)`.
    if (pieces.size() == 1 && pieces[0].is_node() && kind == NodeKind::ExprPath &&
        tree.kind(pieces[0].node()) == NodeKind::Path)
      plain = plain_path(store, tree, pieces[0].node());
    if (kind == NodeKind::ExprLit && pieces.size() == 1 && pieces[0].is_token())
      plain = token_text(store, pieces[0].token());
    // This also catches the empty answer of `plain_path`, so a path with generic arguments falls
    // back to the full form instead of showing as a blank.
    if (plain.empty()) return std::nullopt;
    return plain;
  };
  return testing::dump_tree(store, tree, node, style);
}

using Step = std::function<Status(Parser&)>;

// The compact trees of what `step` read from the whole of `source`, or
// "error: MESSAGE @LINE:COL".
std::string run(std::string_view source, const Step& step, Edition edition = Edition::Any) {
  // The snippet holds the token store, the tree and the source map that the parser, the error
  // position and the dump all use, so it has to stay alive until the result string is finished.
  auto s = testing::lex_snippet(source);
  Parser p(s->store, s->tree, s->range, edition);
  // The step runs inside `parse_whole` so that tokens it leaves unread count as an error. Without
  // that, a case could pass although only the front of its input was understood.
  Status st = parse_whole(p, [&] { return step(p); });
  // On failure the message and its position are the whole result, with no partial tree. Error
  // cases can then sit in the same tables as the others and be compared as plain strings.
  if (!st.ok())
    return "error: " + std::string(st.error().message) + " " +
           testing::where(s->map, st.error().span);
  std::string out;
  // Reading statements can leave several trees side by side at the top, and they are joined by one
  // space: `;;` gives `(StmtEmpty ;) (StmtEmpty ;)`. An expression or a pattern leaves a single
  // one.
  for (const Piece& piece : p.top_pieces()) {
    if (!out.empty()) out += ' ';
    if (piece.is_node()) out += compact(s->store, s->tree, piece.node());
  }
  return out;
}

std::string expr(std::string_view source) {
  return run(source, [](Parser& p) { return p.parse_expr(); });
}
// The input is what stands between a block's braces, without the braces. Inner attributes are
// accepted at its start, and a last expression needs no `;`.
std::string stmts(std::string_view source) {
  return run(source, [](Parser& p) { return p.parse_block_contents(); });
}
// Accepts alternatives at the top level, with or without a leading `|`. The variant that refuses
// them is tested separately below.
std::string pat(std::string_view source) {
  return run(source, [](Parser& p) { return p.parse_pattern(); });
}

// Both fields only view their text. That is fine for string literals, which live as long as the
// program, but a string built at run time would have to be kept alive elsewhere.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// Runs a whole table through one of the helpers above. The expectation does not stop at a failure,
// so one run reports every wrong case; the input is added to the message because all failures
// carry the same source line.
void check(const std::function<std::string(std::string_view)>& f, std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(f(c.input), c.expected) << "input: " << c.input;
}

TEST(ParseExpr, OperatorsByPrecedence) {
  // The nesting of the expected tree is the grouping. In `a - b - c` the left pair is the inner
  // node: with 8, 3 and 2 that means 3, where grouping from the right would give 7. Assignments
  // group the other way, so `a = b = c` has its inner node on the right. A compound assignment is
  // an `ExprBinary`, while a plain `=` has a kind of its own.
  const Case cases[] = {
      {"a + b * c", "(ExprBinary a + (ExprBinary b * c))"},
      {"a * b + c", "(ExprBinary (ExprBinary a * b) + c)"},
      {"a - b - c", "(ExprBinary (ExprBinary a - b) - c)"},
      {"a << b + c", "(ExprBinary a << (ExprBinary b + c))"},
      {"a & b ^ c | d", "(ExprBinary (ExprBinary (ExprBinary a & b) ^ c) | d)"},
      {"a == b && c != d || e",
       "(ExprBinary (ExprBinary (ExprBinary a == b) && (ExprBinary c != d)) || e)"},
      {"a || b && c", "(ExprBinary a || (ExprBinary b && c))"},
      {"a >= b >> c", "(ExprBinary a >= (ExprBinary b >> c))"},
      {"a % b / c", "(ExprBinary (ExprBinary a % b) / c)"},
      {"a = b = c", "(ExprAssign a = (ExprAssign b = c))"},
      {"a += b -= c", "(ExprBinary a += (ExprBinary b -= c))"},
      {"a <<= 1 | 2", "(ExprBinary a <<= (ExprBinary 1 | 2))"},
      {"x >>= y", "(ExprBinary x >>= y)"},
      {"a = b || c", "(ExprAssign a = (ExprBinary b || c))"},
      // Unary binds tighter than binary, postfix tighter than unary.
      {"-a * b", "(ExprBinary (ExprUnary - a) * b)"},
      {"-a.b()", "(ExprUnary - (ExprMethodCall a . b ( )))"},
      {"!*x?", "(ExprUnary ! (ExprUnary * (ExprTry x ?)))"},
      {"a - -b", "(ExprBinary a - (ExprUnary - b))"},
      {"a < -b", "(ExprBinary a < (ExprUnary - b))"},
      // `&&` as a prefix is two borrows; between operands it is `and`.
      {"&&x", "(ExprRef & (ExprRef & x))"},
      {"a && &b", "(ExprBinary a && (ExprRef & b))"},
      {"a & &b", "(ExprBinary a & (ExprRef & b))"},
      {"&mut x", "(ExprRef & mut x)"},
      {"&&mut x", "(ExprRef & (ExprRef & mut x))"},
      {"&raw const x", "(ExprRef & raw const x)"},
      {"&raw mut x.y", "(ExprRef & raw mut (ExprField x . y))"},
      {"&raw", "(ExprRef & raw)"},
      // Casts: tighter than `*`, looser than unary.
      {"a * b as u8", "(ExprBinary a * (ExprCast b as (TypePath u8)))"},
      {"-x as u8 as i64",
       "(ExprCast (ExprCast (ExprUnary - x) as (TypePath u8)) as (TypePath i64))"},
      {"x as u8 > y", "(ExprBinary (ExprCast x as (TypePath u8)) > y)"},
      {"x as u8 <= y", "(ExprBinary (ExprCast x as (TypePath u8)) <= y)"},
      {"(x as usize) < y", "(ExprBinary (ExprParen ( (ExprCast x as (TypePath usize)) )) < y)"},
      {"x as Vec<u8>",
       "(ExprCast x as (TypePath (Path (PathSegment Vec (GenericArgs < (TypeArg (TypePath u8)) "
       ">)))))"},
      // Ranges: below `||`, above assignment; either end may be missing.
      {"..", "(ExprRange ..)"},
      {"a..", "(ExprRange a ..)"},
      {"..b", "(ExprRange .. b)"},
      {"a..b", "(ExprRange a .. b)"},
      {"..=b", "(ExprRange ..= b)"},
      {"a..=b", "(ExprRange a ..= b)"},
      {"a || b..c + d", "(ExprRange (ExprBinary a || b) .. (ExprBinary c + d))"},
      {"x = a..b", "(ExprAssign x = (ExprRange a .. b))"},
  };
  check(expr, cases);
}

TEST(ParseExpr, Postfix) {
  // Each suffix wraps all that was read before it, so the first suffix is the innermost node: in
  // `f()()` the inner call is the callee of the outer one. A name followed by parentheses makes
  // one `ExprMethodCall`, not a field that is then called.
  const Case cases[] = {
      {"f(a, b,)", "(ExprCall f ( a , b , ))"},
      {"f()()", "(ExprCall (ExprCall f ( )) ( ))"},
      {"a.b.c()", "(ExprMethodCall (ExprField a . b) . c ( ))"},
      {"x.0", "(ExprField x . 0)"},
      // `0.1` is one literal token: both fields in one node.
      {"x.0.1", "(ExprField x . 0.1)"},
      {"x.0.1.2", "(ExprField (ExprField x . 0.1) . 2)"},
      {"x.await?", "(ExprTry (ExprAwait x . await) ?)"},
      {"x.r#match", "(ExprField x . r#match)"},
      {"a[i][j]", "(ExprIndex (ExprIndex a [ i ]) [ j ])"},
      {"v.iter::<u8>(1)",
       "(ExprMethodCall v . iter :: (GenericArgs < (TypeArg (TypePath u8)) >) ( 1 ))"},
      {"f::<T>()",
       "(ExprCall (ExprPath (Path (PathSegment f :: (GenericArgs < (TypeArg (TypePath T)) >)))) "
       "( ))"},
      {"Vec::<u8>::new()",
       "(ExprCall (ExprPath (Path (PathSegment Vec :: (GenericArgs < (TypeArg (TypePath u8)) "
       ">)) :: (PathSegment new))) ( ))"},
      {"<T as Tr>::f()",
       "(ExprCall (ExprPath (Path (QualifiedSelf < (TypePath T) as Tr >) :: (PathSegment f))) ( "
       "))"},
      {"::std::f()", "(ExprCall ::std::f ( ))"},
  };
  check(expr, cases);
}

// Forms found in real code that rustc's parser reads.
TEST(ParseExpr, FormsRustcReads) {
  // How the lexer cuts the number decides the shape. In `x.0. await` the literal is `0.`, so the
  // await node has no dot of its own. In `x.0.f()` a letter follows the dot, the literal is just
  // `0`, and the dot belongs to the method call.
  const Case exprs[] = {
      // An index written `0.` holds the next suffix's dot.
      {"x.0. await", "(ExprAwait (ExprField x . 0.) await)"},
      {"x.0 .1", "(ExprField (ExprField x . 0) . 1)"},
      {"t.0.0.await", "(ExprAwait (ExprField t . 0.0) . await)"},
      {"x.0.f()", "(ExprMethodCall (ExprField x . 0) . f ( ))"},
      {"x.self", "(ExprField x . self)"},
      // An exponent makes a field that no type has, refused by the compiler.
      {"s.1e0", "(ExprField s . 1e0)"},
      {"s.0.2e1", "(ExprField s . 0.2e1)"},
      {"x.self()", "(ExprMethodCall x . self ( ))"},
      // A range with no start is an operand anywhere.
      {".. .. ..", "(ExprRange .. (ExprRange .. (ExprRange ..)))"},
      {"..=..x", "(ExprRange ..= (ExprRange .. x))"},
      {"a + ..b", "(ExprBinary a + (ExprRange .. b))"},
  };
  check(expr, exprs);
  // Only a single `.` or a `?` carries a braced macro call on into an expression. In `m! {} .. x`
  // the two dots are a range operator, so the macro stands as a statement and a range without a
  // start follows it.
  const Case statements[] = {
      // After a braced macro call, `.` and `?` go on with an expression.
      {"vec! { 1, 2 }.len(); x",
       "(StmtExpr (ExprMethodCall (ExprMacro (MacroCall vec ! { 1 , 2 })) . len ( )) ;) (StmtExpr "
       "x)"},
      {"m! {}?; x", "(StmtExpr (ExprTry (ExprMacro (MacroCall m ! { })) ?) ;) (StmtExpr x)"},
      {"m! {} .. x", "(StmtMacro (MacroCall m ! { })) (StmtExpr (ExprRange .. x))"},
      // Attributes before any expression, `box` patterns.
      {"let x = #[a] 1;", "(StmtLet let (PatIdent x) = (ExprLit (Attribute # [ a ]) 1) ;)"},
      {"let box x = y;", "(StmtLet let (PatBox box (PatIdent x)) = y ;)"},
  };
  check(stmts, statements);
  // `gen` is a keyword from the 2024 edition on, so the edition has to be named. The `stmts`
  // helper takes none, hence the direct call to `run`.
  EXPECT_EQ(run(
                "gen {}; async gen move {}", [](Parser& p) { return p.parse_block_contents(); },
                Edition::E2024),
            "(StmtExpr (ExprGen gen (Block { })) ;) (StmtExpr (ExprGen async gen move (Block { "
            "})))");
}

TEST(ParseExpr, Primaries) {
  // The comma tells a tuple from parentheses: `(a)` is an `ExprParen`, `(a,)` a tuple of one, and
  // `()` a tuple of none. Likewise `;` separates a repeat from a list in brackets. An attribute
  // before an element belongs to that element's whole expression, so in `f(#[a] x + y)` it sits in
  // the binary node and not on `x`.
  const Case cases[] = {
      {"1", "1"},
      {"true", "true"},
      {"b'a'", "b'a'"},
      {"()", "(ExprTuple ( ))"},
      {"(a)", "(ExprParen ( a ))"},
      {"(a,)", "(ExprTuple ( a , ))"},
      {"(a, b)", "(ExprTuple ( a , b ))"},
      {"[]", "(ExprArray [ ])"},
      {"[a, b,]", "(ExprArray [ a , b , ])"},
      {"[0; N]", "(ExprRepeat [ 0 ; N ])"},
      {"_", "(ExprInfer _)"},
      {"self.x", "(ExprField self . x)"},
      {"Self { x }", "(ExprStruct Self { (FieldValue x) })"},
      {"vec![1, 2]", "(ExprMacro (MacroCall vec ! [ 1 , 2 ]))"},
      {"a::m!{ x }", "(ExprMacro (MacroCall a::m ! { x }))"},
      {"m!(x).len()", "(ExprMethodCall (ExprMacro (MacroCall m ! ( x ))) . len ( ))"},
      {"S { a, b: 1, ..base }", "(ExprStruct S { (FieldValue a) , (FieldValue b : 1) , .. base })"},
      {"S { 0: x, }", "(ExprStruct S { (FieldValue 0 : x) , })"},
      {"S { a, .. }", "(ExprStruct S { (FieldValue a) , .. })"},
      {"<T as Tr>::Assoc {}",
       "(ExprStruct (Path (QualifiedSelf < (TypePath T) as Tr >) :: (PathSegment Assoc)) { })"},
      {"{ 1 }", "(ExprBlock (Block { (StmtExpr 1) }))"},
      {"unsafe { x }", "(ExprUnsafe unsafe (Block { (StmtExpr x) }))"},
      {"async {}", "(ExprAsync async (Block { }))"},
      {"async move {}", "(ExprAsync async move (Block { }))"},
      {"const { 1 }", "(ExprConst const (Block { (StmtExpr 1) }))"},
      {"try { x? }", "(ExprTryBlock try (Block { (StmtExpr (ExprTry x ?)) }))"},
      {"'a: { break 'a 1 }",
       "(ExprBlock (Label (Lifetime 'a) :) (Block { (StmtExpr (ExprBreak break (Lifetime 'a) "
       "1)) }))"},
      {"return", "(ExprReturn return)"},
      {"return a + b", "(ExprReturn return (ExprBinary a + b))"},
      {"break", "(ExprBreak break)"},
      {"continue 'outer", "(ExprContinue continue (Lifetime 'outer))"},
      {"yield x", "(ExprYield yield x)"},
      {"become f()", "(ExprBecome become (ExprCall f ( )))"},
      {"[#[cfg(a)] 1, 2]", "(ExprArray [ (ExprLit (Attribute # [ cfg ( a ) ]) 1) , 2 ])"},
      {"f(#[a] x + y)", "(ExprCall f ( (ExprBinary (Attribute # [ a ]) x + y) ))"},
  };
  check(expr, cases);
}

TEST(ParseExpr, ControlFlow) {
  // Several cases turn on who owns a `{`. In `for i in 0.. {}` the braces are the loop's body, so
  // the range has to end open. An arm whose body is a block may go without a comma, yet `{}.f(),`
  // shows that a dot still extends the block into a method call. An `else if` is held as an
  // `ExprIf` nested in the one before it.
  const Case cases[] = {
      {"if a { b } else if c { d } else { e }",
       "(ExprIf if a (Block { (StmtExpr b) }) else (ExprIf if c (Block { (StmtExpr d) }) else "
       "(Block { (StmtExpr e) })))"},
      // In a condition `S {` is no struct literal; inside parentheses it is.
      {"if x == S {}", "(ExprIf if (ExprBinary x == S) (Block { }))"},
      {"if x == (S {}) {}",
       "(ExprIf if (ExprBinary x == (ExprParen ( (ExprStruct S { }) ))) (Block { }))"},
      {"while f(S {}) {}", "(ExprWhile while (ExprCall f ( (ExprStruct S { }) )) (Block { }))"},
      {"match s { }", "(ExprMatch match s { })"},
      {"for i in 0.. {}", "(ExprFor for (PatIdent i) in (ExprRange 0 ..) (Block { }))"},
      {"for (a, b) in xs.iter() {}",
       "(ExprFor for (PatTuple ( (PatIdent a) , (PatIdent b) )) in (ExprMethodCall xs . iter ( "
       ")) (Block { }))"},
      {"'outer: loop { continue 'outer; }",
       "(ExprLoop (Label (Lifetime 'outer) :) loop (Block { (StmtExpr (ExprContinue continue "
       "(Lifetime 'outer)) ;) }))"},
      {"'a: while x {}", "(ExprWhile (Label (Lifetime 'a) :) while x (Block { }))"},
      {"while let Some(x) = it.next() {}",
       "(ExprWhile while (ExprLet let (PatTupleStruct Some ( (PatIdent x) )) = (ExprMethodCall "
       "it . next ( ))) (Block { }))"},
      // Let chains: `let` binds tighter than `&&`.
      {"if let Some(x) = a && x > 0 && let Ok(y) = b {}",
       "(ExprIf if (ExprBinary (ExprBinary (ExprLet let (PatTupleStruct Some ( (PatIdent x) )) = "
       "a) && (ExprBinary x > 0)) && "
       "(ExprLet let (PatTupleStruct Ok ( (PatIdent y) )) = b)) (Block { }))"},
      {"if let A | B = x == y {}",
       "(ExprIf if (ExprLet let (PatOr (PatIdent A) | (PatIdent B)) = (ExprBinary x == y)) "
       "(Block { }))"},
      {"match x { 0 => a, _ if g => { b } Some(y) => c }",
       "(ExprMatch match x { (MatchArm (PatLit 0) => a ,) (MatchArm (PatWild _) if g => (ExprBlock "
       "(Block { (StmtExpr b) }))) "
       "(MatchArm (PatTupleStruct Some ( (PatIdent y) )) => c) })"},
      {"match x { #![a] #[b] | A | B => if c {} else {} _ => {}.f(), }",
       "(ExprMatch match x { (Attribute # ! [ a ]) (MatchArm (Attribute # [ b ]) (PatOr | "
       "(PatIdent A) | (PatIdent B)) => "
       "(ExprIf if c (Block { }) else (Block { }))) (MatchArm (PatWild _) => (ExprMethodCall "
       "(ExprBlock (Block { })) . f ( )) ,) })"},
  };
  check(expr, cases);
}

TEST(ParseExpr, Closures) {
  // The place decides what `||` means: after an operand it is the logical operator, and where an
  // operand is due it opens a closure without parameters. In `a || |x| x` the first pair is the
  // operator and the next bar starts the closure. `||` and `| |` read alike but keep their own
  // tokens. The body reaches as far right as it can, so `a + b` belongs to the closure.
  const Case cases[] = {
      {"|a, b: u8| a + b",
       "(ExprClosure | (ClosureParam (PatIdent a)) , (ClosureParam (PatIdent b) : (TypePath u8)) "
       "| (ExprBinary a + b))"},
      {"|| {}", "(ExprClosure || (ExprBlock (Block { })))"},
      {"| | 1", "(ExprClosure | | 1)"},
      {"move |x| x", "(ExprClosure move | (ClosureParam (PatIdent x)) | x)"},
      {"async move |x| x", "(ExprClosure async move | (ClosureParam (PatIdent x)) | x)"},
      {"|x| -> u8 { x }",
       "(ExprClosure | (ClosureParam (PatIdent x)) | (ReturnType -> (TypePath u8)) (ExprBlock "
       "(Block { (StmtExpr x) })))"},
      {"for<'a> |x: &'a u8| x",
       "(ExprClosure (BoundLifetimes for (GenericParams < (LifetimeParam (Lifetime 'a)) >)) | "
       "(ClosureParam (PatIdent x) : (TypeReference & (Lifetime 'a) (TypePath u8))) | x)"},
      {"static || 1", "(ExprClosure static || 1)"},
      {"|(a, b)| a",
       "(ExprClosure | (ClosureParam (PatTuple ( (PatIdent a) , (PatIdent b) ))) | a)"},
      {"|&x, mut y| x = y",
       "(ExprClosure | (ClosureParam (PatRef & (PatIdent x))) , (ClosureParam (PatIdent mut y)) "
       "| (ExprAssign x = y))"},
      {"|x| |y| x",
       "(ExprClosure | (ClosureParam (PatIdent x)) | (ExprClosure | (ClosureParam (PatIdent y)) "
       "| x))"},
      {"a || |x| x", "(ExprBinary a || (ExprClosure | (ClosureParam (PatIdent x)) | x))"},
  };
  check(expr, cases);
}

TEST(ParseExpr, InvisibleGroups) {
  // The group protects the grouping that its tokens had where they were written. With 1, 2 and 3,
  // `⟦a + b⟧ * c` is 9; read without the group it would be 7. A single token has no inner grouping
  // to lose, so no `ExprGroup` node is made for it.
  const Case cases[] = {
      // A group of several tokens is one operand; a lone token is read through.
      {"⟦a + b⟧ * c", "(ExprBinary (ExprGroup ⟦ (ExprBinary a + b) ⟧) * c)"},
      {"⟦x⟧ + 1", "(ExprBinary x + 1)"},
      {"⟦f()⟧.0", "(ExprField (ExprGroup ⟦ (ExprCall f ( )) ⟧) . 0)"},
      {"-⟦1⟧", "(ExprUnary - 1)"},
  };
  check(expr, cases);
}

TEST(ParseExpr, Editions) {
  struct EditionCase {
    std::string_view input;
    Edition edition;
    std::string_view expected;
  };
  // In the 2015 edition `async`, `await` and `try` are ordinary names. `async {}` is then a struct
  // literal without fields, and `x.await` a field access, where 2018 reads an await.
  const EditionCase cases[] = {
      {"async {}", Edition::E2015, "(ExprStruct async { })"},
      {"x.await", Edition::E2015, "(ExprField x . await)"},
      {"x.await", Edition::E2018, "(ExprAwait x . await)"},
      {"try {}", Edition::E2015, "(ExprStruct try { })"},
      {"try {}", Edition::Any, "(ExprTryBlock try (Block { }))"},
      // With the edition unknown (a macro of any edition may have written
      // the tokens), a 2018 keyword where the keyword cannot stand is a
      // name.
      {"{ let async = 1; let mut dyn = async; await + try(dyn) + async::f() }", Edition::Any,
       "(ExprBlock (Block { (StmtLet let (PatIdent async) = 1 ;) (StmtLet let (PatIdent mut dyn) = "
       "async ;) (StmtExpr (ExprBinary (ExprBinary await + (ExprCall try ( dyn ))) + (ExprCall "
       "async::f ( )))) }))"},
      {"async move {}", Edition::Any, "(ExprAsync async move (Block { }))"},
      {"async || 1", Edition::Any, "(ExprClosure async || 1)"},
      {"try::f()", Edition::Any, "(ExprCall try::f ( ))"},
  };
  // The table carries an edition per case, which `check` and `expr` have no room for, so the loop
  // calls `run` itself with this one step.
  const Step parse = [](Parser& p) { return p.parse_expr(); };
  for (const EditionCase& c : cases)
    EXPECT_EQ(run(c.input, parse, c.edition), c.expected) << "input: " << c.input;
}

TEST(ParseExpr, Errors) {
  // Positions count lines and columns from 1. `@end` means that the input as a whole ran out;
  // inside a group the position is the closing delimiter, so `S { a: }` reports column 8, where
  // the `}` stands. In `a < b < c` the second operator is blamed, at column 7. In `if S { a: 1 }
  // {}` the first braces are taken as the body, so the complaint is about the `:` after the
  // statement `a`.
  const Case cases[] = {
      {"a +", "error: unexpected end of input, expected expression @end"},
      {"a < b < c", "error: comparison operators cannot be chained @1:7"},
      {"a == b != c", "error: comparison operators cannot be chained @1:8"},
      // Rust reads `<` after a cast type as the start of generic arguments.
      {"a as usize < b",
       "error: `<` is interpreted as a start of generic arguments for `usize`, not a comparison "
       "@1:12"},
      {"a as usize << b",
       "error: `<<` is interpreted as a start of generic arguments for `usize`, not a shift "
       "@1:12"},
      {"f(a b)", "error: unexpected token, expected `)` @1:5"},
      {"x.", "error: unexpected end of input, expected identifier or tuple index @end"},
      {"x.1u8", "error: expected identifier or tuple index @1:3"},
      {"x.fn", "error: expected identifier, found keyword `fn` @1:3"},
      {"a..=", "error: unexpected end of input, expected expression @end"},
      {"let x = 1", "error: expected expression, found `let` statement @1:1"},
      {"(let x = 1)", "error: expected expression, found `let` statement @1:2"},
      {"if x {} else y", "error: expected `{` @1:14"},
      {"if S { a: 1 } {}", "error: expected `;` @1:9"},
      {"'a: x", "error: expected `while`, `for`, `loop` or `{` after a label @1:5"},
      {"match x { a => b c => d }", "error: expected `,` @1:18"},
      {"match x { a => b }.c d", "error: unexpected token @1:22"},
      {"|x| -> u8 x", "error: expected `{` @1:11"},
      {"move x", "error: expected `|` @1:6"},
      {"S { a: }", "error: unexpected end of input, expected expression @1:8"},
      {"S { 0 }", "error: unexpected end of input, expected `:` @1:7"},
      {"fn", "error: expected expression @1:1"},
      {"a.b::<T>", "error: unexpected end of input, expected parentheses @end"},
  };
  check(expr, cases);
}

TEST(ParseStmt, Statements) {
  // Watch which node takes the `;`. In `if a {};` it belongs to the `if` statement, and no empty
  // statement follows. The rule that a block-like expression ends its statement holds only at the
  // start of one: in `let x = if a { 1 } else { 2 };` the `if` is an ordinary operand.
  const Case cases[] = {
      {"let x = 1;", "(StmtLet let (PatIdent x) = 1 ;)"},
      {"let (a, b): (u8, u8);",
       "(StmtLet let (PatTuple ( (PatIdent a) , (PatIdent b) )) : (TypeTuple ( (TypePath u8) , "
       "(TypePath u8) )) ;)"},
      {"let Some(x) = y else { return };",
       "(StmtLet let (PatTupleStruct Some ( (PatIdent x) )) = y else (Block { (StmtExpr "
       "(ExprReturn return)) }) ;)"},
      {"let x = if a { 1 } else { 2 };",
       "(StmtLet let (PatIdent x) = (ExprIf if a (Block { (StmtExpr 1) }) else (Block { "
       "(StmtExpr 2) })) ;)"},
      {"#[a] let A | B = c;",
       "(StmtLet (Attribute # [ a ]) let (PatOr (PatIdent A) | (PatIdent B)) = c ;)"},
      {";;", "(StmtEmpty ;) (StmtEmpty ;)"},
      {"#![inner] x", "(Attribute # ! [ inner ]) (StmtExpr x)"},
      // A block-like expression ends its statement: two statements each.
      {"if a {} *b = 1;",
       "(StmtExpr (ExprIf if a (Block { }))) (StmtExpr (ExprAssign (ExprUnary * b) = 1) ;)"},
      {"match x {} - 1", "(StmtExpr (ExprMatch match x { })) (StmtExpr (ExprUnary - 1))"},
      {"{} (a)", "(StmtExpr (ExprBlock (Block { }))) (StmtExpr (ExprParen ( a )))"},
      {"unsafe {} [1]", "(StmtExpr (ExprUnsafe unsafe (Block { }))) (StmtExpr (ExprArray [ 1 ]))"},
      {"loop {} while x {} for x in y {} 'a: {} const {}",
       "(StmtExpr (ExprLoop loop (Block { }))) (StmtExpr (ExprWhile while x (Block { }))) "
       "(StmtExpr (ExprFor for (PatIdent x) in y (Block { }))) (StmtExpr (ExprBlock (Label "
       "(Lifetime 'a) :) (Block { }))) "
       "(StmtExpr (ExprConst const (Block { })))"},
      // ... unless `.` or `?` continues it.
      {"match x {}.len() + 1;",
       "(StmtExpr (ExprBinary (ExprMethodCall (ExprMatch match x { }) . len ( )) + 1) ;)"},
      {"if a {}?;", "(StmtExpr (ExprTry (ExprIf if a (Block { })) ?) ;)"},
      {"if a {};", "(StmtExpr (ExprIf if a (Block { })) ;)"},
      {"async {}; x", "(StmtExpr (ExprAsync async (Block { })) ;) (StmtExpr x)"},
      {"#[cfg(a)] f(); g()",
       "(StmtExpr (Attribute # [ cfg ( a ) ]) (ExprCall f ( )) ;) (StmtExpr (ExprCall g ( )))"},
      {"a = S { x };", "(StmtExpr (ExprAssign a = (ExprStruct S { (FieldValue x) })) ;)"},
      {"(a, _) = t;", "(StmtExpr (ExprAssign (ExprTuple ( a , (ExprInfer _) )) = t) ;)"},
      // Macro invocations: a statement of their own when braced, followed by
      // `;` or closing the block; otherwise the start of an expression.
      {"println!(\"x\"); m! { } n!{}; v![]",
       "(StmtMacro (MacroCall println ! ( \"x\" )) ;) (StmtMacro (MacroCall m ! { })) (StmtMacro "
       "(MacroCall n ! { }) ;) (StmtMacro (MacroCall v ! [ ]))"},
      {"vec![1].len();",
       "(StmtExpr (ExprMethodCall (ExprMacro (MacroCall vec ! [ 1 ])) . len ( )) ;)"},
      {"#[a] m!();", "(StmtMacro (Attribute # [ a ]) (MacroCall m ! ( )) ;)"},
      // Items; blocks that look like item starts are expressions.
      {"fn f() {} struct S; x",
       "(StmtItem (ItemFn fn f (ParamList ( )) (Block { }))) (StmtItem (ItemStruct struct S ;)) "
       "(StmtExpr x)"},
      {"macro_rules! m { () => {} }", "(StmtItem (ItemMacro macro_rules ! m { ( ) => { } }))"},
      {"use a; union.x = 1;",
       "(StmtItem (ItemUse use (UseTree a) ;)) (StmtExpr (ExprAssign (ExprField union . x) = 1) "
       ";)"},
      {"unsafe { } async move {}",
       "(StmtExpr (ExprUnsafe unsafe (Block { }))) (StmtExpr (ExprAsync async move (Block { })))"},
      // Fragments: a statement's tokens are read through their group; a
      // block fragment ends its statement as the block would.
      {"⟦let x = 1⟧; y", "(StmtLet let (PatIdent x) = 1 ;) (StmtExpr y)"},
      {"⟦{ a }⟧ ⟦b + c⟧",
       "(StmtExpr (ExprGroup ⟦ (ExprBlock (Block { (StmtExpr a) })) ⟧)) (StmtExpr (ExprGroup ⟦ "
       "(ExprBinary b + c) ⟧))"},
  };
  check(stmts, cases);
}

TEST(ParseStmt, Errors) {
  // Ending in a brace is not enough to end a statement: `S {}` and `async {}` need a `;` before
  // more code, unlike `unsafe {}` or `if`. In `{} as u8` the block has already ended its
  // statement, so `as` would have to start a new expression, which it cannot.
  const Case cases[] = {
      {"a b", "error: expected `;` @1:3"},
      {"S {} x", "error: expected `;` @1:6"},
      {"async {} x", "error: expected `;` @1:10"},
      {"m!() x", "error: expected `;` @1:6"},
      {"let x = 1", "error: unexpected end of input, expected `;` @end"},
      {"let x = 1 y", "error: expected `;` @1:11"},
      {"#[a]", "error: unexpected end of input, expected statement after outer attribute @end"},
      {"#[a];", "error: expected statement after outer attribute @1:5"},
      {"{} as u8", "error: expected expression @1:4"},
      {"{ x y }", "error: expected `;` @1:5"},
  };
  check(stmts, cases);
}

TEST(ParsePat, Patterns) {
  // A lone name is read as a `PatIdent`, even if it could name a constant; a path of two segments
  // such as `a::B` is a `PatPath`. A negative literal keeps its sign inside `PatLit`, but the ends
  // of a range are expressions, so there `-5` is an `ExprUnary`. `(..)` is a tuple without any
  // comma, unlike `(a)`.
  const Case cases[] = {
      {"_", "(PatWild _)"},
      {"x", "(PatIdent x)"},
      {"ref mut x", "(PatIdent ref mut x)"},
      {"x @ 1..=5", "(PatIdent x @ (PatRange 1 ..= 5))"},
      {"x @ Some(_) | y",
       "(PatOr (PatIdent x @ (PatTupleStruct Some ( (PatWild _) ))) | (PatIdent y))"},
      {"-1", "(PatLit - 1)"},
      {"b'a'", "(PatLit b'a')"},
      {"\"s\"", "(PatLit \"s\")"},
      {"true", "(PatLit true)"},
      {"'a'..='z'", "(PatRange 'a' ..= 'z')"},
      {"-5..=-1", "(PatRange (ExprUnary - 5) ..= (ExprUnary - 1))"},
      {"..=5", "(PatRange ..= 5)"},
      {"5..", "(PatRange 5 ..)"},
      {"a::B..=C", "(PatRange a::B ..= C)"},
      {"A...B", "(PatRange A ... B)"},
      {"a::B", "(PatPath a::B)"},
      {"<T>::C", "(PatPath (Path (QualifiedSelf < (TypePath T) >) :: (PathSegment C)))"},
      {"Self::X", "(PatPath Self::X)"},
      {"Some(x)", "(PatTupleStruct Some ( (PatIdent x) ))"},
      {"S(a, ..)", "(PatTupleStruct S ( (PatIdent a) , (PatRest ..) ))"},
      {"S { a, b: (c, d), ref mut e, 0: f, .. }",
       "(PatStruct S { (PatField a) , (PatField b : (PatTuple ( (PatIdent c) , (PatIdent d) ))) "
       ", (PatField ref mut e) , (PatField 0 : (PatIdent f)) , .. })"},
      {"S { #[cfg(x)] a }", "(PatStruct S { (PatField (Attribute # [ cfg ( x ) ]) a) })"},
      {"()", "(PatTuple ( ))"},
      {"(a)", "(PatParen ( (PatIdent a) ))"},
      {"(a,)", "(PatTuple ( (PatIdent a) , ))"},
      {"(..)", "(PatTuple ( (PatRest ..) ))"},
      {"(a, .., b)", "(PatTuple ( (PatIdent a) , (PatRest ..) , (PatIdent b) ))"},
      {"[a, .., b]", "(PatSlice [ (PatIdent a) , (PatRest ..) , (PatIdent b) ])"},
      {"[first, rest @ ..]", "(PatSlice [ (PatIdent first) , (PatIdent rest @ (PatRest ..)) ])"},
      {"&x", "(PatRef & (PatIdent x))"},
      {"&mut (a, b)", "(PatRef & mut (PatTuple ( (PatIdent a) , (PatIdent b) )))"},
      {"&&x", "(PatRef & (PatRef & (PatIdent x)))"},
      {"| A | B", "(PatOr | (PatIdent A) | (PatIdent B))"},
      {"(A | B)", "(PatParen ( (PatOr (PatIdent A) | (PatIdent B)) ))"},
      {"m!(x)", "(PatMacro (MacroCall m ! ( x )))"},
      {"const { N }", "(PatConst const (Block { (StmtExpr N) }))"},
      {"⟦Some(x)⟧ | ⟦y⟧",
       "(PatOr (PatGroup ⟦ (PatTupleStruct Some ( (PatIdent x) )) ⟧) | (PatIdent y))"},
      {"r#type", "(PatIdent r#type)"},
  };
  check(pat, cases);
}

TEST(ParsePat, NoTopAlternativesAndErrors) {
  // For places where a bare `|` must be left to the surrounding syntax, such as a closure's
  // parameters, where it closes the list.
  auto no_alt = [](std::string_view s) {
    return run(s, [](Parser& p) { return p.parse_pattern_no_top_alt(); });
  };
  // The step stops after `A`, and the `|` it left at column 3 is what gets reported. Parentheses
  // lift the restriction again, as the next case shows.
  EXPECT_EQ(no_alt("A | B"), "error: unexpected token @1:3");
  EXPECT_EQ(no_alt("(A | B)"), "(PatParen ( (PatOr (PatIdent A) | (PatIdent B)) ))");
  // An open end is allowed after `..` but not after `..=`, so `5..` is a pattern and `1..=` an
  // error. Nothing may follow the `..` of a struct pattern, not even a comma, which is the token
  // at column 7.
  const Case errors[] = {
      {"", "error: unexpected end of input, expected pattern @end"},
      {"A |", "error: unexpected end of input, expected pattern @end"},
      {"-x", "error: expected literal @1:2"},
      {"1..=", "error: unexpected end of input, expected range end @end"},
      {"S { a: }", "error: unexpected end of input, expected pattern @1:8"},
      {"S { .., a }", "error: unexpected token, expected `}` @1:7"},
      {"(a b)", "error: unexpected token, expected `)` @1:4"},
      {"match", "error: expected pattern @1:1"},
      {"ref 1", "error: expected identifier @1:5"},
  };
  check(pat, errors);
}

// A long flat chain of operators or statements is read without recursion
// per element (deep nesting is in nesting_test.cc).
TEST(ParseExpr, FlatChains) {
  // Large enough that a parser calling itself once per element would go 100,000 levels deep. The
  // chain of `+ 1` yields as many binary nodes, each the left operand of the next, although the
  // source has no nesting at all.
  constexpr int kDeep = 100000;
  using testing::repeat;
  // Flat chains: checked without walking the (deep, left-nested) result.
  const std::string flat[] = {"0" + repeat(" + 1", kDeep), "x" + repeat(".f()", kDeep),
                              "x" + repeat("?", kDeep), repeat("a; ", kDeep) + "b",
                              "if a {}" + repeat(" else if a {}", kDeep) + " else {}"};
  for (const std::string& f : flat) {
    auto s = testing::lex_snippet(f);
    Parser p(s->store, s->tree, s->range);
    // Block contents cover all the chains with one step: the list of statements needs it, and each
    // of the others is read as a block's last expression.
    Status st = parse_whole(p, [&] { return p.parse_block_contents(); });
    // The streamed part is evaluated only when the expectation fails, so `error()` is asked for
    // only if there is one. The input is cut to 30 characters because the chain of `.f()` alone is
    // 400,001 long.
    EXPECT_TRUE(st.ok()) << f.substr(0, 30) << ": " << st.error().message;
  }
}

// Printing gives back the tokens that were read.
TEST(ParseExpr, PrintsWhatItRead) {
  // The inputs favour tokens that are easy to lose or misplace: the `>>` that closes two argument
  // lists belongs to two different nodes, a number may hold the dot of the next suffix, and the
  // contents of a macro call are kept as bare tokens.
  const std::string_view inputs[] = {
      "let v: Vec<u8> = xs.iter().map(|x| x + 1).collect::<Vec<_>>();",
      "if let Some(x) = a && x > 0 { return Err(e)?; } else { 'a: loop { break 'a; } }",
      "match v { [a, .., b] | [a, b] if a < b => a..=b, S { x, .. } => { x } _ => -1 }",
      "x.0.1 += *y as i64 >> 2; f(async move { g().await }); m! { a b } z",
      "quote! { a }.into(); x.0. await; x.0 .1; t.0.0.await; x.self; .. .. ..; for<> || x;",
  };
  for (std::string_view in : inputs) {
    auto s = testing::lex_snippet(in);
    Parser p(s->store, s->tree, s->range);
    Status st = parse_whole(p, [&] { return p.parse_block_contents(); });
    // Stops the test, unlike the expectation below, since printing makes sense only for input that
    // was read to its end.
    ASSERT_TRUE(st.ok()) << in << ": " << st.error().message;
    Printed printed;
    // The printer starts from the pieces at the top and is not given the source range. A token
    // that the parser consumed without keeping it in the tree would thus be missing from the
    // output and show up in the comparison.
    Printer(s->store, s->tree).print_pieces(p.top_pieces(), printed);
    // Token by token; spacing is the printer's to choose.
    std::string out, want;
    // Both strings are put together in the same way, with one space after each token. A difference
    // therefore means a missing, extra, changed or reordered token, never a matter of layout.
    for (const PrintedToken& t : printed) out += token_text(s->store, t.id) + " ";
    // The range is half open and its ids run in source order, with the opening and closing token
    // of each group among them, so this loop visits nested tokens too without any recursion.
    for (TokenId id = s->range.begin; id < s->range.end; ++id)
      want += token_text(s->store, id) + " ";
    EXPECT_EQ(out, want) << in;
  }
}

}  // namespace
}  // namespace boxspring

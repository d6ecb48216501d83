// Paths, generic arguments, parenthesized (`Fn(A) -> B`) arguments, and
// macro invocations (a path, `!`, a delimited token tree).

#include "syntax/parser.h"

namespace boxspring {

namespace {

// `const` `{`: a const block (`Foo<const { N }>`), asked of every generic
// argument, so the word is compared here rather than through a call.
bool peek_const_block(const Parser& p, int n) {
  TokenId t = p.peek_token(n);
  return t != kNoToken && p.store().is_keyword(t, "const") && p.peek_group(Delimiter::Brace, n + 1);
}

bool peek_const_value_start(const Parser& p, int n) {
  return p.peek_group(Delimiter::Brace, n) || p.peek_literal(n) || p.peek_keyword("true", n) ||
         p.peek_keyword("false", n) || p.peek_punct("-", n) || peek_const_block(p, n);
}

enum class AssocForm { None, Equality, Constraint };

// Is the generic argument at the read position `Name<...>? =`,
// `Name<...>? :` or `Name(...) :`? Answered by a token scan over the balanced angle brackets
// instead of a trial parse, so nested arguments never get parsed twice.
AssocForm peek_assoc_form(const Parser& p) {
  if (!p.peek_ident()) return AssocForm::None;
  const TokenStore& s = p.store();
  TokenId end = p.cursor().end;
  TokenId pos = p.peek_token(1);  // already past invisible groups
  if (pos == kNoToken) pos = end;
  if (pos < end && s.is_punct(pos, '<')) {
    pos = p.angle_close(pos);
    if (pos == kNoToken) return AssocForm::None;
    pos = p.look_through(pos + 1);
  } else if (pos < end && s[pos].kind == TokenKind::GroupOpen &&
             s[pos].delim == Delimiter::Parenthesis) {
    // `Item(T): Clone`, `method(..): Send`: bounds on an item named with
    // arguments in parentheses.
    pos = p.look_through(s[pos].link + 1);
    bool colon = pos < end && s.is_punct(pos, ':') &&
                 !(s[pos].spacing == Spacing::Joint && pos + 1 < end && s.is_punct(pos + 1, ':'));
    return colon ? AssocForm::Constraint : AssocForm::None;
  }
  if (pos >= end || s[pos].kind != TokenKind::Punct) return AssocForm::None;
  bool joined_to_next =
      s[pos].spacing == Spacing::Joint && pos + 1 < end && s[pos + 1].kind == TokenKind::Punct;
  if (s[pos].ch == ':') {
    return joined_to_next && s.is_punct(pos + 1, ':') ? AssocForm::None : AssocForm::Constraint;
  }
  if (s[pos].ch == '=') {
    bool other_op = joined_to_next && (s.is_punct(pos + 1, '=') || s.is_punct(pos + 1, '>'));
    return other_op ? AssocForm::None : AssocForm::Equality;
  }
  return AssocForm::None;
}

// GenericArg: Lifetime | ConstValue | Name GenericArgs? `=` (Type | ConstValue)
//   | Name GenericArgs? `:` Bounds | Type
Status parse_generic_arg(Parser& p) {
  // `'a + Tr` is a trait object, not a lifetime argument.
  if (p.peek_lifetime() && !p.peek_punct("+", 2)) {
    Parser::Marker m = p.start(NodeKind::LifetimeArg);
    BS_TRY(p.parse_lifetime());
    p.finish(m);
    return {};
  }
  if (peek_const_value_start(p, 0)) {
    Parser::Marker m = p.start(NodeKind::ConstArg);
    BS_TRY(p.parse_const_value());
    p.finish(m);
    return {};
  }
  AssocForm form = peek_assoc_form(p);
  if (form == AssocForm::None) {
    // A lone name may be a const too; Rust reads it as a type, and so do we.
    Parser::Marker m = p.start(NodeKind::TypeArg);
    BS_TRY(p.parse_type());
    p.finish(m);
    return {};
  }
  Parser::Checkpoint cp = p.checkpoint();
  p.bump();
  if (p.peek_punct("<"))
    BS_TRY(p.parse_generic_args());
  else if (p.peek_group(Delimiter::Parenthesis))
    BS_TRY(p.parse_parenthesized_args());
  if (form == AssocForm::Constraint) {
    Parser::Marker m = p.start_at(cp, NodeKind::AssocConstraint);
    p.eat_punct(":");
    BS_TRY(p.parse_bounds());
    p.finish(m);
    return {};
  }
  bool is_const = peek_const_value_start(p, 1);
  Parser::Marker m = p.start_at(cp, is_const ? NodeKind::AssocConst : NodeKind::AssocType);
  p.eat_punct("=");
  if (is_const) {
    Parser::Marker c = p.start(NodeKind::ConstArg);
    BS_TRY(p.parse_const_value());
    p.finish(c);
  } else {
    BS_TRY(p.parse_type());
  }
  p.finish(m);
  return {};
}

// QualifiedSelf: `<` Type (`as` TypePath)? `>`
Status parse_qualified_self(Parser& p) {
  Parser::Marker m = p.start(NodeKind::QualifiedSelf);
  BS_TRY(p.expect_punct("<"));
  BS_TRY(p.parse_type());
  if (p.eat_keyword("as")) BS_TRY(p.parse_path(PathStyle::Type));
  BS_TRY(p.expect_punct(">"));
  p.finish(m);
  return {};
}

bool peek_type_args_start(const Parser& p) {
  // `<=` is a comparison even after a type (`x as u8 <= y`); `<<` still
  // opens arguments (`Vec<<T as Tr>::A>`).
  return p.peek_punct("<") && !p.peek_punct("<=");
}

// PathSegment: Name (`::`? GenericArgs | `::`? ParenthesizedArgs)?   (Type style)
//            | Name (`::` GenericArgs)?                              (Expr style)
//            | Name                                                  (Mod style)
Status parse_path_segment(Parser& p, PathStyle style) {
  // The caller has decided that a path starts here: an edition's keyword
  // here is a name (`async::f`, or `async` alone as a value).
  if (!p.peek_path_segment() && !p.peek_edition_name()) return p.error_expected_ident();
  Parser::Marker m = p.start(NodeKind::PathSegment);
  p.bump();
  bool turbofish = p.peek_punct("::") && p.peek_punct("<", 2);
  if (style == PathStyle::Type) {
    if (turbofish || peek_type_args_start(p)) {
      BS_TRY(p.parse_generic_args());
    } else if (p.peek_group(Delimiter::Parenthesis)) {
      BS_TRY(p.parse_parenthesized_args());
    } else if (p.peek_punct("::") && p.peek_group(Delimiter::Parenthesis, 2)) {
      p.eat_punct("::");
      BS_TRY(p.parse_parenthesized_args());
    }
  } else if ((style == PathStyle::Expr || style == PathStyle::ExprPrefix) && turbofish) {
    BS_TRY(p.parse_generic_args());
  }
  p.finish(m);
  return {};
}

}  // namespace

// One scan pairs every `<` it passes with its `>`, so that the nested
// arguments of `Vec<Vec<Vec<..>>>` ask again at no cost and a deep nesting
// is scanned once, not once per level. A list with no `<` inside, the
// common case, is answered without remembering anything.
TokenId Parser::angle_close(TokenId open) const {
  constexpr TokenId kUnscanned{UINT32_MAX - 1};
  if (!angle_close_.empty() && angle_close_[open - range_.begin] != kUnscanned)
    return angle_close_[open - range_.begin];
  auto remember = [&](TokenId lt, TokenId gt) {
    if (angle_close_.empty()) angle_close_.assign(range_.end - range_.begin, kUnscanned);
    angle_close_[lt - range_.begin] = gt;
  };
  const TokenStore& s = store_;
  TokenId end = cur_.end;
  Vec<TokenId> opens;  // the `<` not yet closed, after the first
  TokenId found = kNoToken;
  for (TokenId pos = open + 1; pos < end; ++pos) {
    const Token& t = s[pos];
    if (t.kind == TokenKind::GroupOpen && t.delim != Delimiter::None) {
      pos = t.link;
      continue;
    }
    if (t.kind != TokenKind::Punct) continue;
    // No argument list reaches over a `;` outside brackets.
    if (t.ch == ';') break;
    if (t.ch == '-' && t.spacing == Spacing::Joint && pos + 1 < end && s.is_punct(pos + 1, '>')) {
      ++pos;  // `->` of `Fn() -> T` closes nothing
      continue;
    }
    if (t.ch == '<') {
      opens.push_back(pos);
    } else if (t.ch == '>') {
      if (opens.empty()) {
        found = pos;
        break;
      }
      remember(opens.back(), pos);
      opens.pop_back();
    }
  }
  for (TokenId unclosed : opens) remember(unclosed, kNoToken);
  return found;
}

bool Parser::peek_path_segment(int n) const {
  return peek_ident(n) || peek_keyword("self", n) || peek_keyword("super", n) ||
         peek_keyword("crate", n) || peek_keyword("Self", n);
}

bool Parser::peek_path_start() const {
  return peek_path_segment() || peek_punct("::") || peek_punct("<");
}

// Path: (QualifiedSelf `::` | `::`)? PathSegment (`::` PathSegment)*
Status Parser::parse_path(PathStyle style) {
  Marker m = start(NodeKind::Path);
  if (peek_punct("<")) {
    BS_TRY(parse_qualified_self(*this));
    // `reuse <S as Tr>::{a, b}`: the list follows the qualified self.
    if (style == PathStyle::ExprPrefix && peek_punct("::") && !peek_path_segment(2) &&
        !peek_punct("<", 2)) {
      finish(m);
      return {};
    }
    BS_TRY(expect_punct("::"));
  } else {
    eat_punct("::");
  }
  BS_TRY(parse_path_segment(*this, style));
  while (peek_punct("::")) {
    // A module path may be followed by `::{` or `::*` of a use tree, which
    // is not ours to read.
    if ((style == PathStyle::Mod || style == PathStyle::ExprPrefix) && !peek_path_segment(2) &&
        (style == PathStyle::Mod || !peek_punct("<", 2)))
      break;
    eat_punct("::");
    BS_TRY(parse_path_segment(*this, style));
  }
  finish(m);
  return {};
}

// GenericArgs: `::`? `<` (GenericArg `,`?)* `>`
Status Parser::parse_generic_args() {
  // The `::` of a turbofish stays with the segment (or method call) around.
  eat_punct("::");
  Marker m = start(NodeKind::GenericArgs);
  BS_TRY(expect_punct("<"));
  while (!peek_punct(">")) {
    BS_TRY(parse_generic_arg(*this));
    if (!eat_punct(",")) break;
  }
  // One `>` at a time: `>>` and `>=` after nested arguments close more than
  // this list.
  if (!eat_punct(">")) return error_here("expected `,` or `>`");
  finish(m);
  return {};
}

// ParenthesizedArgs: `(` (Type `,`?)* `)` (`->` TypeNoBounds)?
Status Parser::parse_parenthesized_args() {
  Marker m = start(NodeKind::ParenthesizedArgs);
  BS_TRY(enter_group(Delimiter::Parenthesis));
  // `method(..)`: the arguments of an associated function left open, where
  // its return type is bounded (`Tr<method(..): Send>`).
  if (peek_punct("..") && !peek_punct("...") && !peek_punct("..=")) eat_punct("..");
  while (!at_end()) {
    BS_TRY(parse_type());
    if (!eat_punct(",")) break;
  }
  exit_group();
  BS_TRY(parse_return_type_no_bounds());
  finish(m);
  return {};
}

// ConstValue: BlockExpr | `const` BlockExpr | `-`? Literal | `true` | `false`
Status Parser::parse_const_value() {
  if (peek_keyword("const") && peek_group(Delimiter::Brace, 1)) {
    Marker m = start(NodeKind::ExprConst);
    bump();
    BS_TRY(parse_block());
    finish(m);
    return {};
  }
  if (peek_group(Delimiter::Brace)) {
    Marker m = start(NodeKind::ExprBlock);
    BS_TRY(parse_block());
    finish(m);
    return {};
  }
  auto literal = [this]() -> Status {
    if (!peek_literal() && !peek_keyword("true") && !peek_keyword("false"))
      return error_here(
          "expressions must be enclosed in braces to be used as const generic arguments");
    Marker m = start(NodeKind::ExprLit);
    bump();
    finish(m);
    return {};
  };
  if (peek_punct("-")) {
    Marker m = start(NodeKind::ExprUnary);
    eat_punct("-");
    BS_TRY(literal());
    finish(m);
    return {};
  }
  return literal();
}

// ---------------------------------------------------------------------------
// Macro invocations

Status Parser::parse_macro_call() {
  Marker m = start(NodeKind::MacroCall);
  BS_TRY(parse_path(PathStyle::Mod));
  BS_TRY(expect_punct("!"));
  if (!peek_delimited()) return error_here("expected one of `(`, `[`, or `{`");
  bump();
  finish(m);
  return {};
}

}  // namespace boxspring

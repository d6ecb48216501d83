// Patterns. Range bounds are stored as expression nodes (ExprLit, ExprUnary
// of a negative literal, ExprPath, ExprConst), as the same bound would be
// written in an expression.
#include "syntax/parser.h"

namespace boxspring {

namespace {

bool peek_range_pattern_op(const Parser& p, int n = 0) {
  return p.peek_punct("..", n);  // `..=` and `...` start with it too
}

// Can a range bound start `n` tokens ahead?
bool peek_bound_start(const Parser& p, int n) {
  return p.peek_literal(n) || p.peek_punct("-", n) || p.peek_path_segment(n) ||
         p.peek_punct("::", n) || p.peek_punct("<", n) ||
         (p.peek_keyword("const", n) && p.peek_group(Delimiter::Brace, n + 1));
}

// RangeBound: `-`? literal | path | `const` Block, as an expression node.
Status range_bound(Parser& p) {
  if (p.peek_keyword("const") && p.peek_group(Delimiter::Brace, 1)) {
    Parser::Marker m = p.start(NodeKind::ExprConst);
    p.bump();
    BS_TRY(p.parse_block());
    p.finish(m);
    return {};
  }
  if (p.peek_punct("-")) {
    Parser::Marker m = p.start(NodeKind::ExprUnary);
    p.bump();
    if (!p.peek_literal()) return p.error_here("expected literal");
    Parser::Marker lit = p.start(NodeKind::ExprLit);
    p.bump();
    p.finish(lit);
    p.finish(m);
    return {};
  }
  if (p.peek_literal()) {
    Parser::Marker m = p.start(NodeKind::ExprLit);
    p.bump();
    p.finish(m);
    return {};
  }
  if (p.peek_path_segment() || p.peek_punct("::") || p.peek_punct("<")) {
    Parser::Marker m = p.start(NodeKind::ExprPath);
    BS_TRY(p.parse_path(PathStyle::Expr));
    p.finish(m);
    return {};
  }
  return p.error_here("expected range end");
}

// The rest of a range pattern after its start (read since `cp`):
// (`..=` | `...`) RangeBound | `..` RangeBound?
Status range_rest(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::PatRange);
  if (p.eat_punct("..=") || p.eat_punct("...")) {
    BS_TRY(range_bound(p));
  } else {
    p.eat_punct("..");
    if (peek_bound_start(p, 0)) BS_TRY(range_bound(p));
  }
  p.finish(m);
  return {};
}

// Pattern (`if` expr)?: a pattern with a guard of its own, as it may stand
// inside parentheses, brackets and braces.
Status guarded_pattern(Parser& p) {
  Parser::Checkpoint cp = p.checkpoint();
  BS_TRY(p.parse_pattern());
  TokenId next = p.peek_token();  // the word compared here: asked after every element
  if (next == kNoToken || !p.store().is_keyword(next, "if")) return {};
  Parser::Marker m = p.start_at(cp, NodeKind::PatGuard);
  p.bump();
  BS_TRY(p.parse_expr());
  p.finish(m);
  return {};
}

// Open (pattern `,`)* pattern? Close, in parentheses or brackets, as pieces
// of the node being built.
Status pattern_list(Parser& p, Delimiter d) {
  BS_TRY(p.enter_group(d));
  while (!p.at_end()) {
    BS_TRY(guarded_pattern(p));
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  return {};
}

// `pin` then `mut` or `const`: a pinned borrow, after `&` or `ref`.
bool eat_pinned(Parser& p) {
  if (!p.peek_pinned()) return false;
  p.bump();
  p.bump();
  return true;
}

// BindingMode: `mut`? `ref` (`pin` (`mut` | `const`) | `mut`)? | `mut`
void binding_mode(Parser& p) {
  p.eat_keyword("mut");
  if (!p.eat_keyword("ref")) return;
  if (!eat_pinned(p)) p.eat_keyword("mut");
}

// `{` (PatField `,`)* `..`? `}`
// PatField: attrs (name `:` pattern | index `:` pattern | `box`? BindingMode? name)
Status struct_fields(Parser& p) {
  BS_TRY(p.enter_group(Delimiter::Brace));
  while (!p.at_end()) {
    if (p.eat_punct("..")) break;
    Parser::Marker f = p.start(NodeKind::PatField);
    BS_TRY(p.parse_outer_attrs());
    if (p.peek_literal() || (p.peek_any_ident() && p.peek_lone_colon(1))) {
      if (p.peek_literal())
        p.bump();
      else
        BS_TRY(p.expect_ident());
      if (!p.peek_lone_colon()) return p.error_here("expected `:`");
      p.bump();
      BS_TRY(guarded_pattern(p));
    } else {
      p.eat_keyword("box");  // `S { box x }` binds the field's boxed value
      binding_mode(p);
      BS_TRY(p.expect_ident());
    }
    p.finish(f);
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  return {};
}

// Path | Path `(` patterns `)` | Path `{` fields `}` | MacroCall | Path range
Status path_pattern(Parser& p, bool allow_range) {
  Parser::Checkpoint cp = p.checkpoint();
  Parser::Snapshot snap = p.save();
  BS_TRY(p.parse_path(PathStyle::Expr));
  if (p.peek_macro_bang()) {
    p.restore(snap);
    Parser::Marker m = p.start(NodeKind::PatMacro);
    BS_TRY(p.parse_macro_call());
    p.finish(m);
    return {};
  }
  if (p.peek_group(Delimiter::Parenthesis)) {
    Parser::Marker m = p.start_at(cp, NodeKind::PatTupleStruct);
    BS_TRY(pattern_list(p, Delimiter::Parenthesis));
    p.finish(m);
    return {};
  }
  if (p.peek_group(Delimiter::Brace)) {
    Parser::Marker m = p.start_at(cp, NodeKind::PatStruct);
    BS_TRY(struct_fields(p));
    p.finish(m);
    return {};
  }
  if (allow_range && peek_range_pattern_op(p)) {
    Parser::Marker start = p.start_at(cp, NodeKind::ExprPath);
    p.finish(start);
    return range_rest(p, cp);
  }
  Parser::Marker m = p.start_at(cp, NodeKind::PatPath);
  p.finish(m);
  return {};
}

// `-`? literal, as a pattern or as the start of a range.
Status literal_pattern(Parser& p, bool allow_range) {
  bool negative = p.peek_punct("-");
  int after = negative ? 2 : 1;
  if (negative && !p.peek_literal(1)) {
    p.bump();  // so that the error lands on what follows the `-`
    return p.error_here("expected literal");
  }
  if (allow_range && peek_range_pattern_op(p, after)) {
    Parser::Checkpoint cp = p.checkpoint();
    BS_TRY(range_bound(p));
    return range_rest(p, cp);
  }
  Parser::Marker m = p.start(NodeKind::PatLit);
  if (negative) p.bump();
  p.bump();
  p.finish(m);
  return {};
}

// BindingMode? name (`@` PatternNoTopAlt)?
Status ident_pattern(Parser& p) {
  Parser::Marker m = p.start(NodeKind::PatIdent);
  binding_mode(p);
  if (p.peek_edition_name())
    p.bump();  // no pattern starts with one of these keywords
  else
    BS_TRY(p.expect_ident());
  if (p.eat_punct("@")) BS_TRY(p.parse_pattern_no_top_alt());
  p.finish(m);
  return {};
}

// `builtin` `#` `deref` `(` pattern `)`: the one compiler construct that
// stands in patterns.
Status builtin_pattern(Parser& p) {
  Parser::Marker m = p.start(NodeKind::PatBuiltin);
  p.bump();
  p.bump();
  if (!p.peek_any_ident()) return p.error_here("expected identifier");
  if (!p.peek_keyword("deref")) {
    Text msg = "unknown `builtin #` construct `";
    msg.append(p.store().text(p.peek_token()));
    msg += '`';
    return p.error_here(msg);
  }
  p.bump();
  if (!p.peek_group(Delimiter::Parenthesis)) return p.error_here("expected `(`");
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  BS_TRY(p.parse_pattern());
  p.exit_group();
  p.finish(m);
  return {};
}

// PatternWithoutAlternatives. A range is not allowed right after `&`
// (`&0..=9` needs parentheses).
Status single(Parser& p, bool allow_range) {
  if (p.peek_none_group() && !p.peek_none_group_token()) {
    if (p.peek_none_group_path()) return path_pattern(p, allow_range);
    Parser::Marker m = p.start(NodeKind::PatGroup);
    p.enter_none_group();
    BS_TRY(p.parse_pattern());
    p.exit_group();
    p.finish(m);
    return {};
  }
  // Most patterns are a name: the kind of the token at the read position
  // rules out most of the questions below without asking them.
  TokenId head = p.peek_token();
  TokenKind kind = head == kNoToken ? TokenKind::GroupClose : p.store()[head].kind;
  char c = p.peek_punct_char();
  if (c == '.' && (p.peek_punct("..=") || p.peek_punct("...")))
    return range_rest(p, p.checkpoint());
  if (c == '.' && p.peek_punct("..")) {
    if (allow_range && peek_bound_start(p, 2)) return range_rest(p, p.checkpoint());
    Parser::Marker m = p.start(NodeKind::PatRest);
    p.eat_punct("..");
    p.finish(m);
    return {};
  }
  if (c == '&') {
    // `&&p` is two references: each `&` is read on its own.
    Parser::Marker m = p.start(NodeKind::PatRef);
    p.bump();
    if (!eat_pinned(p)) p.eat_keyword("mut");
    BS_NEST(p);
    BS_TRY(single(p, false));
    p.finish(m);
    return {};
  }
  if (kind == TokenKind::Ident && p.peek_keyword("box")) {
    // Read as rustc's parser reads it; the compiler decides whether it may
    // stand.
    Parser::Marker m = p.start(NodeKind::PatBox);
    p.bump();
    BS_NEST(p);
    BS_TRY(single(p, false));
    p.finish(m);
    return {};
  }
  if (kind == TokenKind::GroupOpen && p.peek_group(Delimiter::Parenthesis)) {
    // `()` and `(p,)` and `(..)` are tuples, `(p)` is parenthesised.
    Parser::Marker m = p.start(NodeKind::PatParen);
    BS_TRY(p.enter_group(Delimiter::Parenthesis));
    bool tuple = p.at_end();
    if (!tuple) {
      BS_TRY(guarded_pattern(p));
      tuple = p.tree().kind(p.last_node()) == NodeKind::PatRest;
      if (p.eat_punct(",")) {
        tuple = true;
        while (!p.at_end()) {
          BS_TRY(guarded_pattern(p));
          if (!p.eat_punct(",")) break;
        }
      }
    }
    p.exit_group();
    NodeId id = p.finish(m);
    if (tuple) p.tree().set_kind(id, NodeKind::PatTuple);
    return {};
  }
  if (kind == TokenKind::GroupOpen && p.peek_group(Delimiter::Bracket)) {
    Parser::Marker m = p.start(NodeKind::PatSlice);
    BS_TRY(pattern_list(p, Delimiter::Bracket));
    p.finish(m);
    return {};
  }
  if (kind == TokenKind::Literal || c == '-') return literal_pattern(p, allow_range);
  if (c == '!') {
    // The never pattern: no value can reach it.
    Parser::Marker m = p.start(NodeKind::PatNever);
    p.bump();
    p.finish(m);
    return {};
  }
  bool word = kind == TokenKind::Ident;
  if (word && (p.peek_keyword("true") || p.peek_keyword("false"))) {
    Parser::Marker m = p.start(NodeKind::PatLit);
    p.bump();
    p.finish(m);
    return {};
  }
  if (word && p.peek_keyword("_")) {
    Parser::Marker m = p.start(NodeKind::PatWild);
    p.bump();
    p.finish(m);
    return {};
  }
  if (word && (p.peek_keyword("ref") || p.peek_keyword("mut"))) return ident_pattern(p);
  if (word && p.peek_keyword("const") && p.peek_group(Delimiter::Brace, 1)) {
    Parser::Marker m = p.start(NodeKind::PatConst);
    p.bump();
    BS_TRY(p.parse_block());
    p.finish(m);
    return {};
  }
  if (word && p.peek_builtin()) return builtin_pattern(p);
  // A lone name binds, unless a path, arguments, fields, a macro's `!` or a
  // range follow it.
  if ((p.peek_ident() || p.peek_edition_name()) && !p.peek_punct("::", 1) &&
      !p.peek_group(Delimiter::Parenthesis, 1) && !p.peek_group(Delimiter::Brace, 1) &&
      !p.peek_punct("!", 1) && !(allow_range && peek_range_pattern_op(p, 1)))
    return ident_pattern(p);
  if (p.peek_path_segment() || p.peek_punct("::") || p.peek_punct("<"))
    return path_pattern(p, allow_range);
  return p.error_here("expected pattern");
}

}  // namespace

// Pattern: `|`? PatternNoTopAlt (`|` PatternNoTopAlt)*
Status Parser::parse_pattern() {
  BS_NEST(*this);
  Checkpoint cp = checkpoint();
  bool leading = eat_punct("|");
  BS_TRY(single(*this, true));
  if (!leading && !peek_punct("|")) return {};
  Marker m = start_at(cp, NodeKind::PatOr);
  while (eat_punct("|")) BS_TRY(single(*this, true));
  finish(m);
  return {};
}

// PatternNoTopAlt: one alternative, ranges included.
Status Parser::parse_pattern_no_top_alt() {
  BS_NEST(*this);
  return single(*this, true);
}

}  // namespace boxspring

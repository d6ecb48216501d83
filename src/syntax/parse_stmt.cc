// Statements: the contents of a block. An expression statement needs a `;`
// unless it is block-like (`if`, `match`, loops, blocks) or the block's last
// one; a macro invocation in braces needs none either.

#include "syntax/parser.h"

namespace boxspring {

namespace {

// `super` `let`, asked at every statement: the word is compared here
// rather than through a call.
bool peek_super_let(const Parser& p) {
  TokenId t = p.peek_token();
  return t != kNoToken && p.store().is_keyword(t, "super") && p.peek_keyword("let", 1);
}

// `super`? `let` pattern (`:` type)? (`=` expr (`else` Block)?)? `;`,
// attributes already read since `cp`. `super let` makes a binding that
// lives as long as the block around the one it stands in.
Status let_stmt(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::StmtLet);
  if (peek_super_let(p)) p.bump();
  p.bump();
  BS_TRY(p.parse_pattern());
  if (p.peek_lone_colon()) {
    p.bump();
    BS_TRY(p.parse_type());
  }
  if (p.peek_punct("=") && !p.peek_punct("==")) {
    p.bump();
    BS_TRY(p.parse_expr());
    if (p.eat_keyword("else")) BS_TRY(p.parse_block());
  }
  BS_TRY(p.expect_punct(";"));
  p.finish(m);
  return {};
}

enum class MacroForm { None, Statement, Expression };

// Does a macro invocation start here, and does it stand as a statement of
// its own (`m! { }`, `m!(..);`, `m!(..)` closing the block) or begin an
// expression (`vec![1].len()`, `vec! { 1 }.len()`)? Reads nothing.
MacroForm peek_macro_stmt(const Parser& p) {
  // A macro's path has plain segments only: `::`? name (`::` name)*.
  int n = p.peek_punct("::") ? 2 : 0;
  if (!p.peek_path_segment(n)) return MacroForm::None;
  ++n;
  while (p.peek_punct("::", n) && p.peek_path_segment(n + 2)) n += 3;
  if (!p.peek_punct("!", n) || p.peek_punct("!=", n)) return MacroForm::None;
  // In braces it is a statement unless a `.` or `?` goes on from it
  // (`quote! { .. }.into()`).
  if (p.peek_group(Delimiter::Brace, n + 1)) {
    bool goes_on =
        (p.peek_punct(".", n + 2) && !p.peek_punct("..", n + 2)) || p.peek_punct("?", n + 2);
    return goes_on ? MacroForm::Expression : MacroForm::Statement;
  }
  if (!p.peek_group(Delimiter::Parenthesis, n + 1) && !p.peek_group(Delimiter::Bracket, n + 1))
    return MacroForm::None;
  bool ends = p.peek_token(n + 2) == kNoToken || p.peek_punct(";", n + 2);
  return ends ? MacroForm::Statement : MacroForm::Expression;
}

}  // namespace

// BlockContents: InnerAttribute* Statement*
Status Parser::parse_block_contents() {
  BS_TRY(parse_inner_attrs());
  while (!at_end()) BS_TRY(parse_stmt());
  return {};
}

// Statement: `;` | Item | attrs LetStatement | attrs MacroCall `;`?
//          | attrs Expression `;`?
Status Parser::parse_stmt() {
  if (peek_punct(";")) {
    Marker m = start(NodeKind::StmtEmpty);
    bump();
    finish(m);
    return {};
  }
  if (peek_item_start()) {
    // The item reads its own attributes.
    Marker m = start(NodeKind::StmtItem);
    BS_TRY(parse_item());
    finish(m);
    return {};
  }
  Checkpoint cp = checkpoint();
  bool has_attrs = peek_punct("#");
  BS_TRY(parse_outer_attrs());
  if (has_attrs && (at_end() || peek_punct(";")))
    return error_here("expected statement after outer attribute");
  if (peek_keyword("let") || peek_super_let(*this)) return let_stmt(*this, cp);

  if (peek_macro_stmt(*this) == MacroForm::Statement) {
    Marker m = start_at(cp, NodeKind::StmtMacro);
    BS_TRY(parse_macro_call());
    eat_punct(";");
    finish(m);
    return {};
  }

  Marker m = start_at(cp, NodeKind::StmtExpr);
  BS_TRY(parse_expr({.stmt = true}));
  bool ends = is_block_like(tree(), last_node());
  if (!eat_punct(";") && !at_end() && !ends) return error_here("expected `;`");
  finish(m);
  return {};
}

}  // namespace boxspring

// Expressions. Binary operators are read by precedence climbing: a loop per
// precedence floor, so a long left-associative chain costs no recursion per
// operator (only right-associative assignment recurses, and is guarded).
// Prefix operators recurse, each step guarded; postfix operators loop.
//
// Where an expression stands restricts it (Ctx): in a condition, a path
// followed by `{` is not a struct literal; at the start of a statement or a
// match arm body, a block-like expression ends the expression unless `.` or
// `?` continues it; `let` is an operand only in conditions and their `&&`
// chains.

#include "syntax/keywords.h"
#include "syntax/parser.h"

namespace boxspring {

namespace {

// Binding strength, loosest first.
enum Prec : int {
  kAssign = 1,
  kRange,
  kOr,
  kAnd,
  kCompare,
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kAdd,
  kMul,
  kCast,
};

struct Ctx {
  bool no_struct = false;
  bool stmt = false;
  bool let_ok = false;

  // An operand of an operator in the same expression: the struct-literal
  // restriction stays, the statement start is behind.
  Ctx operand() const { return Ctx{no_struct, false, false}; }
};

// Operators in the order they must be tried: longer spellings before their
// prefixes, and the spellings that start with one character together. A
// zero precedence marks a spelling that ends the expression (`=>` of a
// match arm, `->`, `...`).
struct BinOp {
  Punct op;
  int prec;
  NodeKind kind;
};
constexpr BinOp kOps[] = {
    {"<<=", kAssign, NodeKind::ExprBinary}, {"<=", kCompare, NodeKind::ExprBinary},
    {"<<", kShift, NodeKind::ExprBinary},   {"<", kCompare, NodeKind::ExprBinary},
    {">>=", kAssign, NodeKind::ExprBinary}, {">=", kCompare, NodeKind::ExprBinary},
    {">>", kShift, NodeKind::ExprBinary},   {">", kCompare, NodeKind::ExprBinary},
    {"...", 0, NodeKind::ExprRange},        {"..=", kRange, NodeKind::ExprRange},
    {"..", kRange, NodeKind::ExprRange},    {"=>", 0, NodeKind::ExprBinary},
    {"==", kCompare, NodeKind::ExprBinary}, {"=", kAssign, NodeKind::ExprAssign},
    {"->", 0, NodeKind::ExprBinary},        {"-=", kAssign, NodeKind::ExprBinary},
    {"-", kAdd, NodeKind::ExprBinary},      {"+=", kAssign, NodeKind::ExprBinary},
    {"+", kAdd, NodeKind::ExprBinary},      {"*=", kAssign, NodeKind::ExprBinary},
    {"*", kMul, NodeKind::ExprBinary},      {"/=", kAssign, NodeKind::ExprBinary},
    {"/", kMul, NodeKind::ExprBinary},      {"%=", kAssign, NodeKind::ExprBinary},
    {"%", kMul, NodeKind::ExprBinary},      {"^=", kAssign, NodeKind::ExprBinary},
    {"^", kBitXor, NodeKind::ExprBinary},   {"&=", kAssign, NodeKind::ExprBinary},
    {"&&", kAnd, NodeKind::ExprBinary},     {"&", kBitAnd, NodeKind::ExprBinary},
    {"|=", kAssign, NodeKind::ExprBinary},  {"||", kOr, NodeKind::ExprBinary},
    {"|", kBitOr, NodeKind::ExprBinary},    {"!=", kCompare, NodeKind::ExprBinary},
};
constexpr uint8_t kOpCount = sizeof kOps / sizeof kOps[0];

// For each ASCII character, the run of kOps whose spellings start with it
// (empty for most), so that the `;` or `,` after an operand is no search.
struct OpRun {
  uint8_t begin = 0, end = 0;
};
struct OpRuns {
  OpRun at[128];
};
constexpr OpRuns kOpRuns = [] {
  OpRuns runs{};
  for (uint8_t i = 0; i < kOpCount; ++i) {
    OpRun& r = runs.at[static_cast<unsigned char>(kOps[i].op.ch[0])];
    if (r.begin == r.end)
      r.begin = i;
    else if (r.end != i)
      throw "kOps: the spellings of one first character must be together";
    r.end = i + 1;
  }
  return runs;
}();
constexpr BinOp kAs = {"as", kCast, NodeKind::ExprCast};

const BinOp* peek_binop(const Parser& p) {
  TokenId t = p.peek_token();
  if (t == kNoToken) return nullptr;
  const Token& tok = p.store()[t];
  if (tok.kind == TokenKind::Ident) return p.peek_keyword("as") ? &kAs : nullptr;
  if (tok.kind != TokenKind::Punct) return nullptr;
  // Only spellings that start with this character can match.
  auto c = static_cast<unsigned char>(tok.ch);
  if (c >= 128) return nullptr;
  OpRun run = kOpRuns.at[c];
  for (uint8_t i = run.begin; i < run.end; ++i)
    if (p.peek_punct(kOps[i].op)) return kOps[i].prec ? &kOps[i] : nullptr;
  return nullptr;
}

bool peek_dot(const Parser& p) { return p.peek_punct(".") && !p.peek_punct(".."); }
bool peek_range_expr_op(const Parser& p) {
  if (p.peek_punct_char() != '.') return false;
  return p.peek_punct("..=") || (p.peek_punct("..") && !p.peek_punct("..."));
}

// `async`, `await`, `dyn` or `try` at the start of an expression where the
// keyword cannot stand: `await` and `dyn` never begin one, `async` only a
// block or a closure (`async move`, `async gen`, `async use` among them),
// `try` only a block (`try bikeshed T { .. }` among them).
bool edition_name_in_expr(const Parser& p) {
  if (!p.peek_edition_name()) return false;
  if (p.peek_keyword("async"))
    return !p.peek_group(Delimiter::Brace, 1) && !p.peek_keyword("move", 1) &&
           !p.peek_punct("|", 1) && !p.peek_punct("||", 1) && !p.peek_keyword("gen", 1) &&
           !p.peek_keyword("use", 1);
  if (p.peek_keyword("try"))
    return !p.peek_group(Delimiter::Brace, 1) && !p.peek_keyword("bikeshed", 1);
  return true;
}

// Can an expression start at the read position? Decides whether `..`,
// `return`, `break` and `yield` take an operand.
bool can_begin_expr(const Parser& p, bool no_struct) {
  if (p.at_end()) return false;
  if (p.peek_none_group()) return true;
  TokenId t = p.peek_token();
  const Token& tok = p.store()[t];
  switch (tok.kind) {
    case TokenKind::Literal: return true;
    case TokenKind::Ident:
      return tok.raw || !p.is_reserved(t) || (keyword::flags_at(tok.word) & keyword::StartsExpr);
    case TokenKind::GroupOpen: return tok.delim != Delimiter::Brace || !no_struct;
    case TokenKind::GroupClose: return false;
    case TokenKind::Punct:
      switch (tok.ch) {
        case '-':
        case '!':
        case '*':
        case '&':
        case '|':
        case '<': return true;
        case '.': return p.peek_punct("..");
        case ':': return p.peek_punct("::");
        case '\'': return p.peek_lifetime();
        default: return false;
      }
  }
  return false;
}

Status expr_bp(Parser& p, Ctx ctx, int min);
Status unary(Parser& p, Ctx ctx, bool* complete);

// OuterAttribute* Expression, where Rust allows attributes on an expression
// (an array element, a call argument, a match arm body, any expression read
// whole). The attributes become the first pieces of the expression's own
// node.
Status expr_with_attrs(Parser& p, Ctx ctx) {
  if (!p.peek_punct("#")) return expr_bp(p, ctx, kAssign);
  // Read attributes and expression into a holder node, then give the holder
  // the expression's kind and pieces; the expression's first node is left
  // unreferenced.
  Parser::Marker m = p.start(NodeKind::ExprParen);
  BS_TRY(p.parse_outer_attrs());
  BS_TRY(expr_bp(p, ctx, kAssign));
  NodeId inner = p.last_node();
  NodeId outer = p.finish(m);
  Tree& t = p.tree();
  Vec<Piece> pieces;
  for (const Piece& piece : t.pieces(outer))
    if (!(piece.is_node() && piece.node() == inner)) pieces.push_back(piece);
  for (const Piece& piece : t.pieces(inner)) pieces.push_back(piece);
  t.set_pieces(outer, pieces);
  t.set_kind(outer, t.kind(inner));
  return {};
}

// `{` ... `}` where a block must follow.
Status block_required(Parser& p) {
  if (!p.peek_group(Delimiter::Brace)) return p.error_here("expected `{`");
  return p.parse_block();
}

// Expression, as the condition of `if` and `while`: no struct literal, `let`
// allowed in `&&` chains.
Status condition(Parser& p) {
  return expr_bp(p, Ctx{.no_struct = true, .stmt = false, .let_ok = true}, kAssign);
}

// `(` (expr `,`)* expr? `)`
Status call_args(Parser& p) {
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  while (!p.at_end()) {
    BS_TRY(expr_with_attrs(p, Ctx{}));
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  return {};
}

// A tuple index after `.`: `0`, or `0.1` read as one literal by the lexer
// (two nested fields written as one token). A part with an exponent
// (`s.1e0`) is a field as rustc's parser reads it: one that no type has,
// which the compiler reports later.
bool is_tuple_index(Str text) {
  size_t dots = 0;
  bool digit_before = false, exponent = false;
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (char c : text) {
    if (c == '.') {
      ++dots;
      digit_before = exponent = false;
    } else if ((c == 'e' || c == 'E') && digit_before && !exponent) {
      exponent = true;
      digit_before = false;
    } else if (c >= '0' && c <= '9') {
      digit_before = true;
    } else {
      return false;
    }
  }
  return dots <= 1 && digit_before;
}

BS_ALWAYS_INLINE inline Status match_arms(Parser& p);

// Does the pattern `node` hold a never pattern `!`?
bool holds_never(const Tree& tree, NodeId node) {
  Vec<NodeId> todo;
  todo.push_back(node);
  while (!todo.empty()) {
    NodeId n = todo.back();
    todo.pop_back();
    if (tree.kind(n) == NodeKind::PatNever) return true;
    for (NodeId child : tree.children(n)) todo.push_back(child);
  }
  return false;
}

// `match`, `use` or `yield` after a dot (the token `next`): a keyword that
// takes the expression before it as its operand.
bool is_keyword_suffix(const TokenStore& s, TokenId next) {
  if (next == kNoToken) return false;
  uint8_t w = s[next].word;  // 0 for anything but a word of the list
  return w == keyword::number("match") || w == keyword::number("use") ||
         w == keyword::number("yield");
}

// `.` `match` `{` arms `}` | `.` `use` | `.` `yield`, the dot already read
// when `dot` is 0. A postfix match is a match like any other (its node
// ends a statement the same way), only written after its scrutinee.
BS_NOINLINE Status keyword_suffix(Parser& p, Parser::Checkpoint cp, int dot) {
  bool match = p.peek_keyword("match", dot);
  NodeKind kind = match                        ? NodeKind::ExprMatch
                  : p.peek_keyword("use", dot) ? NodeKind::ExprUse
                                               : NodeKind::ExprYield;
  Parser::Marker m = p.start_at(cp, kind);
  if (dot) p.bump();
  TokenId word = p.peek_token();
  p.bump();
  // `x.use()` would call a method that no name can have.
  if (kind == NodeKind::ExprUse && p.peek_group(Delimiter::Parenthesis))
    return p.error_at(word, "incorrect use of `use`");
  if (match) BS_TRY(match_arms(p));
  p.finish(m);
  return {};
}

// `.` (`await` | index | name (`::` GenericArgs)? CallArgs?)
// An index written `0.` (`x.0. await`, `x.0.f()`) is one literal holding
// the next suffix's dot, so that suffix follows with no `.` of its own.
Status dot_suffix(Parser& p, Parser::Checkpoint cp) {
  int dot = 1;  // the `.` still to read before the suffix's name
  for (;;) {
    TokenId next = p.peek_token(dot);
    if (p.peek_keyword("await", dot) && p.is_reserved(next)) {
      Parser::Marker m = p.start_at(cp, NodeKind::ExprAwait);
      if (dot) p.bump();
      p.bump();
      p.finish(m);
      return {};
    }
    if (is_keyword_suffix(p.store(), next)) return keyword_suffix(p, cp, dot);
    if (p.peek_literal(dot)) {
      Parser::Marker m = p.start_at(cp, NodeKind::ExprField);
      if (dot) p.bump();
      Str text = p.store().text(next);
      bool dot_after = text.size() > 1 && text.back() == '.';
      if (!is_tuple_index(dot_after ? text.substr(0, text.size() - 1) : text))
        return p.error_here("expected identifier or tuple index");
      p.bump();
      p.finish(m);
      if (!dot_after) return {};
      dot = 0;
      continue;
    }
    bool method = p.peek_group(Delimiter::Parenthesis, dot + 1) || p.peek_punct("::", dot + 1);
    Parser::Marker m = p.start_at(cp, method ? NodeKind::ExprMethodCall : NodeKind::ExprField);
    if (dot) p.bump();
    // `self`, `super`, `crate` and `Self` are names here as in a path.
    if (p.peek_path_segment()) {
      p.bump();
    } else {
      if (!p.peek_any_ident()) return p.error_here("expected identifier or tuple index");
      BS_TRY(p.expect_ident());
    }
    if (method) {
      if (p.peek_punct("::")) BS_TRY(p.parse_generic_args());
      BS_TRY(call_args(p));
    }
    p.finish(m);
    return {};
  }
}

// Path `{` (FieldValue `,`)* (`..` expr?)? `}`, the path already read.
// FieldValue: attrs (member `:` expr | name)
Status struct_literal(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::ExprStruct);
  BS_TRY(p.enter_group(Delimiter::Brace));
  while (!p.at_end()) {
    if (p.peek_punct("..") && !p.peek_punct("..=")) {
      p.eat_punct("..");
      if (!p.at_end()) BS_TRY(expr_bp(p, Ctx{}, kAssign));
      break;
    }
    Parser::Marker f = p.start(NodeKind::FieldValue);
    BS_TRY(p.parse_outer_attrs());
    if (p.peek_literal()) {
      p.bump();
      if (!p.peek_lone_colon()) return p.error_here("expected `:`");
      p.bump();
      BS_TRY(expr_bp(p, Ctx{}, kAssign));
    } else {
      BS_TRY(p.expect_ident());
      if (p.peek_lone_colon()) {
        p.bump();
        BS_TRY(expr_bp(p, Ctx{}, kAssign));
      }
    }
    p.finish(f);
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  p.finish(m);
  return {};
}

// Path | MacroCall | Path `{` fields `}`
Status path_expr(Parser& p, Ctx ctx) {
  Parser::Checkpoint cp = p.checkpoint();
  Parser::Snapshot snap = p.save();
  BS_TRY(p.parse_path(PathStyle::Expr));
  if (p.peek_macro_bang()) {
    p.restore(snap);
    Parser::Marker m = p.start(NodeKind::ExprMacro);
    BS_TRY(p.parse_macro_call());
    p.finish(m);
    return {};
  }
  if (!ctx.no_struct && p.peek_group(Delimiter::Brace)) return struct_literal(p, cp);
  Parser::Marker m = p.start_at(cp, NodeKind::ExprPath);
  p.finish(m);
  return {};
}

// `(` `)` | `(` expr `)` | `(` expr `,` (expr `,`)* expr? `)`
Status paren_or_tuple(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ExprParen);
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  bool tuple = p.at_end();
  if (!tuple) {
    BS_TRY(expr_with_attrs(p, Ctx{}));
    if (p.eat_punct(",")) {
      tuple = true;
      while (!p.at_end()) {
        BS_TRY(expr_with_attrs(p, Ctx{}));
        if (!p.eat_punct(",")) break;
      }
    }
  }
  p.exit_group();
  NodeId id = p.finish(m);
  if (tuple) p.tree().set_kind(id, NodeKind::ExprTuple);
  return {};
}

// `[` (expr `,`)* expr? `]` | `[` expr `;` expr `]`
Status array(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ExprArray);
  BS_TRY(p.enter_group(Delimiter::Bracket));
  bool repeat = false;
  if (!p.at_end()) {
    BS_TRY(expr_with_attrs(p, Ctx{}));
    if (p.eat_punct(";")) {
      repeat = true;
      BS_TRY(expr_bp(p, Ctx{}, kAssign));
    } else {
      while (p.eat_punct(",") && !p.at_end()) BS_TRY(expr_with_attrs(p, Ctx{}));
    }
  }
  p.exit_group();
  NodeId id = p.finish(m);
  if (repeat) p.tree().set_kind(id, NodeKind::ExprRepeat);
  return {};
}

// `if` cond Block (`else` (Block | ExprIf))?
// An `else if` chain is a sequence to the reader, however long: it is read
// in a loop, each `if` opening a node that the next one nests in, and the
// nodes are closed together at the end.
Status if_expr(Parser& p) {
  BS_NEST(p);
  const Parser::Marker first = p.start(NodeKind::ExprIf);
  Parser::Marker last = first;
  for (;;) {
    p.bump();
    BS_TRY(condition(p));
    BS_TRY(block_required(p));
    if (!p.eat_keyword("else")) break;
    if (!p.peek_keyword("if")) {
      BS_TRY(block_required(p));
      break;
    }
    last = p.start(NodeKind::ExprIf);
  }
  // What a condition or block opens it finishes, so the chain's own nodes
  // are the consecutive markers from `first` to `last`.
  for (uint32_t i = last.index + 1; i-- > first.index;) p.finish(Parser::Marker{i});
  return {};
}

// `match` expr `{` InnerAttribute* MatchArm* `}`
// MatchArm: attrs pattern (`if` expr)? `=>` expr `,`?
Status match_expr(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ExprMatch);
  p.bump();
  BS_TRY(expr_bp(p, Ctx{.no_struct = true}, kAssign));
  BS_TRY(match_arms(p));
  p.finish(m);
  return {};
}

// `{` InnerAttribute* MatchArm* `}`, after the scrutinee
BS_ALWAYS_INLINE inline Status match_arms(Parser& p) {
  if (!p.peek_group(Delimiter::Brace)) return p.error_here("expected `{`");
  BS_TRY(p.enter_group(Delimiter::Brace));
  BS_TRY(p.parse_inner_attrs());
  while (!p.at_end()) {
    Parser::Marker arm = p.start(NodeKind::MatchArm);
    BS_TRY(p.parse_outer_attrs());
    BS_TRY(p.parse_pattern());
    NodeId pattern = p.last_node();
    // A guard inside parentheses would stand for the arm's own.
    if (p.tree().kind(pattern) == NodeKind::PatParen) {
      Vec<NodeId> inner = p.tree().children(pattern);
      if (inner.size() == 1 && p.tree().kind(inner[0]) == NodeKind::PatGuard)
        return p.error_at(first_token(p.tree(), pattern),
                          "unexpected parentheses surrounding `match` arm pattern");
    }
    if (p.eat_keyword("if")) BS_TRY(expr_bp(p, Ctx{.let_ok = true}, kAssign));
    if (!p.eat_punct("=>")) {
      // An arm without a body: its pattern is one that no value reaches,
      // or it is the last arm (which rustc's parser takes, for the
      // compiler to refuse later).
      if (!p.at_end() && !holds_never(p.tree(), pattern)) return p.error_here("expected `=>`");
      if (!p.at_end() && !p.eat_punct(","))
        return p.error_here("expected `,` following `match` arm");
      p.finish(arm);
      continue;
    }
    // The body is read like a statement: a block-like body ends the arm, so
    // the comma after it is optional.
    BS_TRY(expr_with_attrs(p, Ctx{.stmt = true}));
    bool ends = Parser::is_block_like(p.tree(), p.last_node());
    if (!p.eat_punct(",") && !p.at_end() && !ends) return p.error_here("expected `,`");
    p.finish(arm);
  }
  p.exit_group();
  return {};
}

// Label? (`loop` Block | `while` cond Block | `for` pattern `in` expr Block | Block)
// `cp` is where the label (if any) began.
Status loop_expr(Parser& p, Parser::Checkpoint cp, bool labeled) {
  if (p.peek_keyword("loop")) {
    Parser::Marker m = p.start_at(cp, NodeKind::ExprLoop);
    p.bump();
    BS_TRY(block_required(p));
    p.finish(m);
  } else if (p.peek_keyword("while")) {
    Parser::Marker m = p.start_at(cp, NodeKind::ExprWhile);
    p.bump();
    BS_TRY(condition(p));
    BS_TRY(block_required(p));
    p.finish(m);
  } else if (p.peek_keyword("for")) {
    Parser::Marker m = p.start_at(cp, NodeKind::ExprFor);
    p.bump();
    BS_TRY(p.parse_pattern());
    BS_TRY(p.expect_keyword("in"));
    BS_TRY(expr_bp(p, Ctx{.no_struct = true}, kAssign));
    BS_TRY(block_required(p));
    p.finish(m);
  } else if (labeled && p.peek_group(Delimiter::Brace)) {
    Parser::Marker m = p.start_at(cp, NodeKind::ExprBlock);
    BS_TRY(p.parse_block());
    p.finish(m);
  } else {
    return p.error_here("expected `while`, `for`, `loop` or `{` after a label");
  }
  return {};
}

// Binder? `const`? `static`? (`async` `gen`?)? (`move` | `use`)?
//   (`||` | `|` ClosureParam,* `|`) (ReturnType Block | expr)
// ClosureParam: attrs pattern (`:` type)?
// `use` captures by cloning where `move` moves. `gen` makes a closure only
// after `async`: alone at the start of an expression it opens a block.
Status closure(Parser& p, Ctx ctx) {
  Parser::Marker m = p.start(NodeKind::ExprClosure);
  if (p.peek_keyword("for")) BS_TRY(p.parse_bound_lifetimes());
  p.eat_keyword("const");
  p.eat_keyword("static");
  if (p.peek_keyword("async") && p.is_reserved(p.peek_token())) {
    p.bump();
    if (p.peek_gen_qualifier()) p.bump();
  }
  if (!p.eat_keyword("move")) p.eat_keyword("use");
  if (!p.eat_punct("||")) {
    BS_TRY(p.expect_punct("|"));
    while (!p.peek_punct("|")) {
      Parser::Marker param = p.start(NodeKind::ClosureParam);
      BS_TRY(p.parse_outer_attrs());
      BS_TRY(p.parse_pattern_no_top_alt());
      if (p.peek_lone_colon()) {
        p.bump();
        BS_TRY(p.parse_type());
      }
      p.finish(param);
      if (!p.eat_punct(",")) break;
    }
    BS_TRY(p.expect_punct("|"));
  }
  if (p.peek_punct("->")) {
    // With a written return type the body must be a block.
    BS_TRY(p.parse_return_type());
    Parser::Marker body = p.start(NodeKind::ExprBlock);
    BS_TRY(block_required(p));
    p.finish(body);
  } else {
    BS_TRY(expr_bp(p, ctx.operand(), kAssign));
  }
  p.finish(m);
  return {};
}

// A keyword-led expression that takes an optional operand:
// `return` expr? | `yield` expr? | `break` Lifetime? expr? | `continue` Lifetime?
Status jump(Parser& p, Ctx ctx, NodeKind kind) {
  Parser::Marker m = p.start(kind);
  p.bump();
  if ((kind == NodeKind::ExprBreak || kind == NodeKind::ExprContinue) && p.peek_lifetime())
    BS_TRY(p.parse_lifetime());
  if (kind != NodeKind::ExprContinue && can_begin_expr(p, ctx.no_struct))
    BS_TRY(expr_bp(p, ctx.operand(), kAssign));
  p.finish(m);
  return {};
}

// One keyword and a block: `unsafe` Block, `const` Block, `try` Block,
// `async` (`move` | `use`)? Block.
Status keyword_block(Parser& p, NodeKind kind) {
  Parser::Marker m = p.start(kind);
  p.bump();
  if (kind == NodeKind::ExprAsync && !p.eat_keyword("move")) p.eat_keyword("use");
  BS_TRY(block_required(p));
  p.finish(m);
  return {};
}

// Do the braces `n` tokens ahead begin the fields of a struct literal
// (`name:`, `name,`, `name` alone, `0:`, `..`, an attribute, nothing)?
bool peek_struct_fields(const Parser& p, int n) {
  const TokenStore& s = p.store();
  TokenId open = p.peek_token(n);
  TokenId first = open + 1, close = s[open].link;
  if (first == close || s.is_punct(first, '.') || s.is_punct(first, '#')) return true;
  bool name = s[first].kind == TokenKind::Ident && !p.is_reserved(first);
  if (!name && s[first].kind != TokenKind::Literal) return false;
  TokenId next = first + 1;
  if (next == close) return name;
  bool colon = s.is_punct(next, ':') && !(s[next].spacing == Spacing::Joint && next + 1 < close &&
                                          s.is_punct(next + 1, ':'));
  return colon || (name && s.is_punct(next, ','));
}

// `gen` `move`? at `n` tokens ahead, then a block: a generator block, where
// `gen` is a keyword (2024), or where no name could stand instead (after
// `async`, before `move`). Read in every edition at once, `gen {` is a
// generator block unless the braces begin a struct literal's fields, or
// where no struct literal may stand (`if gen {`: `gen` is a name there).
bool peek_gen_block(const Parser& p, int n, bool no_struct = false) {
  if (!p.peek_keyword("gen", n)) return false;
  bool moves = p.peek_keyword("move", n + 1);
  int brace = moves ? n + 2 : n + 1;
  if (!p.peek_group(Delimiter::Brace, brace)) return false;
  if (p.is_reserved(p.peek_token(n))) return true;
  if (!p.peek_gen_qualifier(n)) return false;
  return n > 0 || moves ||
         (p.edition() == Edition::Any && !no_struct && !peek_struct_fields(p, brace));
}

// `async`? `gen` `move`? Block
Status gen_block(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ExprGen);
  if (p.peek_keyword("async")) p.bump();
  p.bump();
  p.eat_keyword("move");
  BS_TRY(block_required(p));
  p.finish(m);
  return {};
}

// `try` `bikeshed` Type Block: a try block that names the type it makes.
BS_NOINLINE Status try_bikeshed(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ExprTryBlock);
  p.bump();
  p.bump();
  BS_TRY(p.parse_type());
  BS_TRY(block_required(p));
  p.finish(m);
  return {};
}

// `do` `yeet` expr?
BS_NOINLINE Status yeet(Parser& p, Ctx ctx) {
  Parser::Marker m = p.start(NodeKind::ExprYeet);
  p.bump();
  p.bump();
  if (can_begin_expr(p, ctx.no_struct)) BS_TRY(expr_bp(p, ctx.operand(), kAssign));
  p.finish(m);
  return {};
}

// The fields after the type of `offset_of`: names and tuple indices joined
// by `.` (`a.0.b`, where `0.1` is one literal holding two of them), then
// a `,` if wanted.
Status offset_of_fields(Parser& p) {
  bool dot_read = false;  // a literal `0.` took the dot before the next one
  for (;;) {
    if (p.peek_literal()) {
      Str text = p.store().text(p.peek_token());
      dot_read = text.size() > 1 && text.back() == '.';
      if (!is_tuple_index(dot_read ? text.substr(0, text.size() - 1) : text))
        return p.error_here("expected identifier or tuple index");
      p.bump();
      if (dot_read) continue;
    } else {
      BS_TRY(p.expect_ident());
    }
    if (!p.eat_punct(".")) break;
  }
  p.eat_punct(",");
  return {};
}

// `builtin` `#` name `(` arguments `)`, each name with arguments of its own:
// offset_of(Type, fields), type_ascribe(expr, Type), wrap_binder(expr
// (, Type)?) and unwrap_binder(expr (, Type)?).
BS_NOINLINE Status builtin_expr(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ExprBuiltin);
  p.bump();
  p.bump();
  if (!p.peek_any_ident()) return p.error_here("expected identifier");
  TokenId name = p.peek_token();
  Str w = p.store().text(name);
  bool offset_of = w == "offset_of", ascribe = w == "type_ascribe";
  if (!offset_of && !ascribe && w != "wrap_binder" && w != "unwrap_binder") {
    Text msg = "unknown `builtin #` construct `";
    msg.append(w);
    msg += '`';
    return p.error_at(name, msg);
  }
  p.bump();
  if (!p.peek_group(Delimiter::Parenthesis)) return p.error_here("expected `(`");
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  if (offset_of) {
    BS_TRY(p.parse_type());
    BS_TRY(p.expect_punct(","));
    BS_TRY(offset_of_fields(p));
  } else {
    BS_TRY(expr_bp(p, Ctx{}, kAssign));
    if (ascribe) BS_TRY(p.expect_punct(","));
    if (ascribe || p.eat_punct(",")) BS_TRY(p.parse_type());
  }
  p.exit_group();
  p.finish(m);
  return {};
}

// The operand forms that bind tightest: literals, paths, groups, blocks and
// the keyword-led expressions.
Status primary(Parser& p, Ctx ctx) {
  if (p.peek_none_group() && !p.peek_none_group_token() && !p.peek_none_group_path()) {
    Parser::Marker m = p.start(NodeKind::ExprGroup);
    p.enter_none_group();
    BS_TRY(p.parse_expr());
    p.exit_group();
    p.finish(m);
    return {};
  }
  TokenId t = p.peek_token();
  if (t == kNoToken) return p.error_here("expected expression");
  const TokenStore& s = p.store();
  const Token& tok = s[t];
  if (tok.kind == TokenKind::Literal) {
    Parser::Marker m = p.start(NodeKind::ExprLit);
    p.bump();
    p.finish(m);
    return {};
  }
  if (tok.kind == TokenKind::GroupOpen) {
    switch (tok.delim) {
      case Delimiter::Parenthesis: return paren_or_tuple(p);
      case Delimiter::Bracket: return array(p);
      case Delimiter::Brace: {
        Parser::Marker m = p.start(NodeKind::ExprBlock);
        BS_TRY(p.parse_block());
        p.finish(m);
        return {};
      }
      case Delimiter::None: break;
    }
    return p.error_here("expected expression");
  }
  if (tok.kind == TokenKind::Punct) {
    if (p.peek_punct("|")) return closure(p, ctx);
    if (p.peek_lifetime()) {
      Parser::Checkpoint cp = p.checkpoint();
      BS_TRY(p.parse_label());
      return loop_expr(p, cp, true);
    }
    if (p.peek_punct("::") || p.peek_punct("<")) return path_expr(p, ctx);
    return p.error_here("expected expression");
  }
  if (tok.kind != TokenKind::Ident) return p.error_here("expected expression");
  if (tok.raw || !p.is_reserved(t) || edition_name_in_expr(p)) {
    if (tok.word != 0) {  // one of the words that are names here but for their use
      if (tok.word == keyword::number("builtin") && p.peek_punct("#", 1)) return builtin_expr(p);
      if (tok.word == keyword::number("gen") && peek_gen_block(p, 0, ctx.no_struct))
        return gen_block(p);
    }
    return path_expr(p, ctx);
  }

  Str w = s.text(t);
  if (w == "true" || w == "false") {
    Parser::Marker m = p.start(NodeKind::ExprLit);
    p.bump();
    p.finish(m);
    return {};
  }
  if (w == "self" || w == "Self" || w == "super" || w == "crate") return path_expr(p, ctx);
  if (w == "if") return if_expr(p);
  if (w == "match") return match_expr(p);
  if (w == "for" && p.peek_punct("<", 1)) return closure(p, ctx);
  if (w == "loop" || w == "while" || w == "for") return loop_expr(p, p.checkpoint(), false);
  if (w == "unsafe") return keyword_block(p, NodeKind::ExprUnsafe);
  if (w == "gen" && peek_gen_block(p, 0)) return gen_block(p);
  if (w == "async" && peek_gen_block(p, 1)) return gen_block(p);
  if (w == "async") {
    bool block = p.peek_group(Delimiter::Brace, 1) ||
                 ((p.peek_keyword("move", 1) || p.peek_keyword("use", 1)) &&
                  p.peek_group(Delimiter::Brace, 2));
    return block ? keyword_block(p, NodeKind::ExprAsync) : closure(p, ctx);
  }
  if (w == "const") {
    return p.peek_group(Delimiter::Brace, 1) ? keyword_block(p, NodeKind::ExprConst)
                                             : closure(p, ctx);
  }
  if (w == "static" || w == "move") return closure(p, ctx);
  if (w == "try" && p.peek_group(Delimiter::Brace, 1))
    return keyword_block(p, NodeKind::ExprTryBlock);
  if (w == "let") {
    if (!ctx.let_ok) return p.error_here("expected expression, found `let` statement");
    // ExprLet: `let` pattern `=` expr, the expression binding tighter than
    // `&&` and `||` so that a let chain splits at them.
    Parser::Marker m = p.start(NodeKind::ExprLet);
    p.bump();
    BS_TRY(p.parse_pattern());
    BS_TRY(p.expect_punct("="));
    BS_TRY(expr_bp(p, ctx.operand(), kCompare));
    p.finish(m);
    return {};
  }
  if (w == "return") return jump(p, ctx, NodeKind::ExprReturn);
  if (w == "break") return jump(p, ctx, NodeKind::ExprBreak);
  if (w == "continue") return jump(p, ctx, NodeKind::ExprContinue);
  if (w == "yield") return jump(p, ctx, NodeKind::ExprYield);
  if (w == "become") {
    Parser::Marker m = p.start(NodeKind::ExprBecome);
    p.bump();
    BS_TRY(expr_bp(p, ctx.operand(), kAssign));
    p.finish(m);
    return {};
  }
  if (w == "_") {
    Parser::Marker m = p.start(NodeKind::ExprInfer);
    p.bump();
    p.finish(m);
    return {};
  }
  if (w == "use" && p.peek_punct("|", 1)) return closure(p, ctx);
  if (w == "try" && p.peek_keyword("bikeshed", 1)) return try_bikeshed(p);
  if (w == "do" && p.peek_keyword("yeet", 1)) return yeet(p, ctx);
  return p.error_here("expected expression");
}

// Primary (`?` | `.` suffix | CallArgs | `[` expr `]`)*
Status postfix(Parser& p, Ctx ctx, bool* complete) {
  Parser::Checkpoint cp = p.checkpoint();
  BS_TRY(primary(p, ctx));
  if (ctx.stmt && Parser::is_block_like(p.tree(), p.last_node()) && !peek_dot(p) &&
      !p.peek_punct("?")) {
    *complete = true;
    return {};
  }
  for (;;) {
    if (p.peek_punct("?")) {
      Parser::Marker m = p.start_at(cp, NodeKind::ExprTry);
      p.bump();
      p.finish(m);
    } else if (peek_dot(p)) {
      BS_TRY(dot_suffix(p, cp));
    } else if (p.peek_group(Delimiter::Parenthesis)) {
      Parser::Marker m = p.start_at(cp, NodeKind::ExprCall);
      BS_TRY(call_args(p));
      p.finish(m);
    } else if (p.peek_group(Delimiter::Bracket)) {
      Parser::Marker m = p.start_at(cp, NodeKind::ExprIndex);
      BS_TRY(p.enter_group(Delimiter::Bracket));
      BS_TRY(expr_bp(p, Ctx{}, kAssign));
      p.exit_group();
      p.finish(m);
    } else {
      break;
    }
  }
  return {};
}

// (`-` | `!` | `*`) Unary | `&` ((`raw` | `pin`) (`const` | `mut`) | `mut`)? Unary
//   | Postfix
// `&&x` is two borrows: each `&` is read on its own.
Status unary(Parser& p, Ctx ctx, bool* complete) {
  BS_NEST(p);
  char c = p.peek_punct_char();
  if (c == '&' || c == '-' || c == '!' || c == '*') {
    bool ref = c == '&';
    Parser::Marker m = p.start(ref ? NodeKind::ExprRef : NodeKind::ExprUnary);
    p.bump();
    if (ref) {
      if ((p.peek_keyword("raw") && (p.peek_keyword("const", 1) || p.peek_keyword("mut", 1))) ||
          p.peek_pinned()) {
        p.bump();
        p.bump();
      } else {
        p.eat_keyword("mut");
      }
    }
    bool inner_complete = false;
    BS_TRY(unary(p, ctx.operand(), &inner_complete));
    p.finish(m);
    return {};
  }
  return postfix(p, ctx, complete);
}

// The error for a cast whose type failed: when `<` after the type's name was
// read as the start of generic arguments, say so, as Rust does.
Status cast_error(Parser& p, CompileError original) {
  int n = 0;
  TokenId name = kNoToken;
  for (;;) {
    if (p.peek_any_ident(n)) {
      name = p.peek_token(n);
      ++n;
    } else if (p.peek_punct("::", n)) {
      n += 2;
    } else {
      break;
    }
  }
  if (name == kNoToken || !p.peek_punct("<", n)) return original;
  bool shift = p.peek_punct("<<", n);
  Text msg = shift ? "`<<` is interpreted as a start of generic arguments for `"
                   : "`<` is interpreted as a start of generic arguments for `";
  msg.append(p.store().text(name));
  msg += shift ? "`, not a shift" : "`, not a comparison";
  return p.error_at(p.peek_token(n), msg);
}

// Operand (op Operand)*, taking only operators that bind at least as
// tightly as `min`. Range: Operand? (`..` | `..=`) Operand?
// A range with no start may stand wherever an operand does, however tightly
// the operators around bind (`.. .. ..`, `a + ..b`), as in rustc.
Status expr_bp(Parser& p, Ctx ctx, int min) {
  Parser::Checkpoint cp = p.checkpoint();
  bool ranged = false;
  if (peek_range_expr_op(p)) {
    BS_NEST(p);
    Parser::Marker m = p.start_at(cp, NodeKind::ExprRange);
    bool inclusive = p.eat_punct("..=");
    if (!inclusive) p.eat_punct("..");
    if (can_begin_expr(p, ctx.no_struct))
      BS_TRY(expr_bp(p, ctx.operand(), kRange + 1));
    else if (inclusive)
      return p.error_here("expected expression");
    p.finish(m);
    ranged = true;
  } else {
    bool complete = false;
    BS_TRY(unary(p, ctx, &complete));
    if (complete) return {};
  }
  bool compared = false;
  for (;;) {
    const BinOp* op = peek_binop(p);
    if (!op || op->prec < min) break;
    // Ranges take no range operands and are not chained; after one only an
    // assignment may follow.
    if (ranged && op->prec != kAssign) break;
    if (op->prec == kCompare && compared)
      return p.error_here("comparison operators cannot be chained");
    compared = op->prec == kCompare;
    Parser::Marker m = p.start_at(cp, op->kind);
    if (op->prec == kCast) {
      p.bump();
      Parser::Snapshot snap = p.save();
      Status st = p.parse_type_no_bounds();
      if (!st.ok()) {
        p.restore(snap);
        return cast_error(p, st.take_error());
      }
    } else if (op->prec == kRange) {
      bool inclusive = op->op == Punct("..=");
      p.eat_punct(op->op);
      if (can_begin_expr(p, ctx.no_struct))
        BS_TRY(expr_bp(p, ctx.operand(), kRange + 1));
      else if (inclusive)
        return p.error_here("expected expression");
      ranged = true;
    } else if (op->prec == kAssign) {
      // Right-associative: the right side is a whole assignment again.
      p.eat_punct(op->op);
      BS_NEST(p);
      BS_TRY(expr_bp(p, ctx.operand(), kAssign));
    } else {
      p.eat_punct(op->op);
      Ctx rhs = ctx.operand();
      if (op->prec == kAnd) rhs.let_ok = ctx.let_ok;  // let chains
      BS_TRY(expr_bp(p, rhs, op->prec + 1));
    }
    p.finish(m);
  }
  return {};
}

}  // namespace

// Expression: assignment, the loosest form.
// Outer attributes may lead any expression (`let x = #[a] 1;`): rustc's
// parser reads them, whether or not the compiler lets them stand.
Status Parser::parse_expr(ExprRules rules) {
  BS_NEST(*this);
  Ctx ctx{rules.no_struct, rules.stmt, false};
  // Only an expression with attributes pays for the frame that reads them.
  return peek_punct("#") ? expr_with_attrs(*this, ctx) : expr_bp(*this, ctx, kAssign);
}

// Block: `{` InnerAttribute* Statement* `}`
Status Parser::parse_block() {
  BS_NEST(*this);
  if (!peek_group(Delimiter::Brace)) return error_here("expected `{`");
  Marker m = start(NodeKind::Block);
  BS_TRY(enter_group(Delimiter::Brace));
  BS_TRY(parse_block_contents());
  exit_group();
  finish(m);
  return {};
}

// Label: Lifetime `:`
Status Parser::parse_label() {
  Marker m = start(NodeKind::Label);
  BS_TRY(parse_lifetime());
  if (!peek_lone_colon()) return error_here("expected `:`");
  bump();
  finish(m);
  return {};
}

bool Parser::is_block_like(const Tree& tree, NodeId node) {
  while (tree.kind(node) == NodeKind::ExprGroup) {
    Vec<NodeId> inner = tree.children(node);
    if (inner.size() != 1) return false;
    node = inner[0];
  }
  return is_block_like(tree.kind(node));
}

bool Parser::is_block_like(NodeKind kind) {
  switch (kind) {
    case NodeKind::ExprBlock:
    case NodeKind::ExprConst:
    case NodeKind::ExprUnsafe:
    case NodeKind::ExprTryBlock:
    case NodeKind::ExprIf:
    case NodeKind::ExprWhile:
    case NodeKind::ExprLoop:
    case NodeKind::ExprFor:
    case NodeKind::ExprMatch: return true;
    default: return false;
  }
}

}  // namespace boxspring

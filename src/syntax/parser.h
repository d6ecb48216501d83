// The Rust parser: recursive descent over a TokenStore, building a Tree.
//
// Reading rules every parse step relies on:
// - The read position is a cursor over one token stream: the whole input, or
//   the contents of a group entered with enter_group. Reading moves it past
//   what was read; a failed `eat_*`/`expect_*` leaves it where it was.
// - Invisible groups (delimiter none) are looked through when a single
//   identifier, punctuation character, literal or lifetime is read. Parsers of
//   types, patterns and expressions read a whole invisible group as a group
//   node of their own kind.
// - An error "at the read position" goes on the next token (a group: its
//   opening delimiter); with nothing left, its text gets the prefix
//   "unexpected end of input, " and it goes on the end span of the stream
//   being read (the call site at top level, the closing delimiter in a group).
// - A group exited before its end records its first left-over token; only
//   the first one recorded counts, and parse_whole reports it after the
//   parser succeeded.
//
// Node building: start() opens a node whose pieces are everything consumed
// until finish(); checkpoint() and start_at() wrap already consumed pieces
// (the left operand of a binary expression). save()/restore() undo a failed
// speculative parse completely.
//
// Category parsers are members, defined in parse_<category>.cc. Each one
// appends exactly the nodes it names to the node being built and returns a
// Status; on failure the caller returns the error (BS_TRY), so no partial
// result needs cleaning up.
#pragma once

#include "syntax/error.h"
#include "syntax/stack.h"
#include "syntax/str.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring {

enum class Edition : uint8_t { E2015, E2018, E2021, E2024, Any };

enum class PathStyle : uint8_t {
  Type,  // `Vec<T>`, `Fn(A) -> B`: generic arguments without `::`
  Expr,  // `Vec::<T>::new`: generic arguments only after `::`
  Mod,   // `a::b::c`: no generic arguments (visibility, use, attributes)
  // As Expr, ending before `::{` and `::*` (the list or glob of a
  // delegation: `reuse Tr::{a, b}`).
  ExprPrefix,
};

// Rules that restrict an expression by where it stands.
struct ExprRules {
  bool no_struct = false;  // conditions, match scrutinees, `for` iterables
  bool stmt = false;       // expression statement: a block-like expression ends it
};

// There is one grammar of functions; these are the places where it depends
// on where the function stands. The item that the attribute accepts is the
// strictest: FnRules::accepted_item().
struct FnRules {
  bool default_and_safe = true;      // `default`, `final` and `safe` may qualify it
  bool anonymous_params = false;     // a parameter may be a type alone (2015 traits)
  bool generic_type_params = false;  // `Name<...>` alone is a parameter with pattern `_`
  bool body_required = false;        // no `;` in place of the body
  bool variadic_last = false;        // nothing after the variadic (rustc refuses it later)
  bool gen = true;                   // `gen` may qualify it, where `gen` is a keyword

  static constexpr FnRules accepted_item() {
    return {.default_and_safe = false,
            .generic_type_params = true,
            .body_required = true,
            .variadic_last = true,
            .gen = false};
  }
};

struct Cursor {
  TokenId pos{0};
  TokenId end{0};
  SpanId end_span = kCallSite;
};

class Parser {
 public:
  Parser(TokenStore& store, Tree& tree, TokenRange range, Edition edition = Edition::Any);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  TokenStore& store() { return store_; }
  const TokenStore& store() const { return store_; }
  Tree& tree() { return tree_; }
  Edition edition() const { return edition_; }
  const Cursor& cursor() const { return cur_; }

  // ---------------------------------------------------------------------
  // Looking. `n` counts token trees from the read position; peek_* never
  // move the read position.

  // Nothing left in the stream being read.
  BS_ALWAYS_INLINE bool at_end() const { return head_tree_ >= cur_.end; }
  // The n-th token tree ahead (a group is its open entry), or kNoToken.
  // Invisible groups are not looked through.
  BS_ALWAYS_INLINE TokenId peek_tree(int n = 0) const {
    if (n == 0) return head_tree_ < cur_.end ? head_tree_ : kNoToken;
    return peek_tree_ahead(n);
  }
  // The n-th token ahead with invisible groups looked through, or kNoToken.
  BS_ALWAYS_INLINE TokenId peek_token(int n = 0) const {
    if (n == 0) return head_token_ < cur_.end ? head_token_ : kNoToken;
    return peek_token_ahead(n);
  }
  // `op` of one or more punctuation characters, all but the last joined.
  // Both are asked many times at each position; most answers are a "no"
  // on the first character or the keyword number, both known when the
  // program is compiled. Out of line: inlined, they would grow the frame of
  // every recursive parse step.
  bool peek_punct(Punct op, int n = 0) const;
  bool peek_keyword(keyword::Word word, int n = 0) const;
  // The character of the punctuation token at the read position, or 0: one
  // question in place of several peek_punct where most positions hold none
  // of the spellings asked for.
  char peek_punct_char() const;
  // An identifier that is not a reserved word (raw identifiers included).
  bool peek_ident(int n = 0) const;
  bool peek_any_ident(int n = 0) const;  // reserved words included
  // A word that is a keyword only from the 2018 edition on (`async`,
  // `await`, `dyn`, `try`), when the edition is not known. A macro of an
  // older edition may have written it as a name, and the compiler has read
  // it in that edition; the caller asks where the keyword cannot stand.
  bool peek_edition_name(int n = 0) const;
  // A word of keywords.def (not raw) with `flag`.
  bool peek_word_with(keyword::Flag flag, int n = 0) const;
  bool peek_lifetime(int n = 0) const;  // `'` joined to an identifier
  bool peek_literal(int n = 0) const;
  bool peek_group(Delimiter d, int n = 0) const;
  // An invisible group at the read position (not looked through).
  bool peek_none_group() const;
  // An invisible group holding exactly one identifier, literal or
  // punctuation character, or one lifetime (a `$l:lifetime` label): read
  // through, as if its tokens stood alone.
  bool peek_none_group_token() const;
  // An invisible group followed by `::`: the start of a path (`$t::name`).
  bool peek_none_group_path() const;
  // A string literal `n` tokens ahead (an ABI name: `"C"`, `r"C"`).
  bool peek_string(int n = 0) const;
  // A single `:`, not the start of `::`.
  bool peek_lone_colon(int n = 0) const { return peek_punct(":", n) && !peek_punct("::", n); }
  // `async` where it is a keyword (every edition but 2015).
  bool peek_async_keyword(int n = 0) const {
    return edition_ != Edition::E2015 && peek_keyword("async", n);
  }
  // `gen` where nothing but the keyword can stand: in 2024, and in any
  // edition where a name could not be there (`async gen`, `gen fn`, `gen
  // move {`). A `gen {` outside 2024 is a struct literal.
  bool peek_gen_qualifier(int n = 0) const {
    return (edition_ == Edition::E2024 || edition_ == Edition::Any) && peek_keyword("gen", n);
  }
  // The first token at or after `pos` that is not an invisible group's
  // entry (invisible groups are no tokens of their own), or the end.
  TokenId look_through(TokenId pos) const;
  // A group in parentheses, brackets or braces `n` tokens ahead.
  bool peek_delimited(int n = 0) const;
  // `!` then a delimited group, not `!=`: the rest of a macro invocation.
  bool peek_macro_bang() const;
  // `builtin #`: a construct of the compiler's own, named after the `#`.
  // Asked at every name that starts an expression or a pattern, so the
  // word is compared here rather than through a call.
  BS_ALWAYS_INLINE bool peek_builtin() const {
    return head_token_ < cur_.end && store_.is_keyword(head_token_, "builtin") &&
           peek_punct("#", 1);
  }
  // `pin` then `mut` or `const`, `n` tokens ahead: a pinned borrow (after
  // `&` or `ref`).
  BS_ALWAYS_INLINE bool peek_pinned(int n = 0) const {
    TokenId t = peek_token(n);
    return t != kNoToken && store_.is_keyword(t, "pin") &&
           (peek_keyword("mut", n + 1) || peek_keyword("const", n + 1));
  }

  // Is this identifier a reserved word in the current edition?
  bool is_reserved(TokenId ident) const;

  // ---------------------------------------------------------------------
  // Consuming. Each consumed token becomes a piece of the node being built.

  // Consumes the next token, looking through invisible groups; a group is
  // taken whole as a token tree.
  void bump();
  // Consumes the next token tree as it stands (a group whole, verbatim).
  void bump_tree();
  // Consumes every remaining token tree of the stream verbatim.
  void bump_rest();
  // Consumes one punctuation character as a piece printed joined to what
  // follows (the `'` of a lifetime).
  void bump_joint();
  bool eat_punct(Punct op);
  bool eat_keyword(keyword::Word word);
  [[nodiscard]] Status expect_punct(Punct op);              // "expected `op`"
  [[nodiscard]] Status expect_keyword(keyword::Word word);  // "expected `word`"
  // A non-reserved identifier: "expected identifier" or
  // "expected identifier, found keyword `fn`".
  [[nodiscard]] Status expect_ident();
  // Any identifier, reserved or not (a field name after `.`, a macro name).
  [[nodiscard]] Status expect_any_ident();

  // Enters the group at the read position, or fails with "expected
  // parentheses", "expected curly braces" or "expected square brackets".
  [[nodiscard]] Status enter_group(Delimiter d);
  // Enters an invisible group (the caller has checked peek_none_group).
  void enter_none_group();
  // Leaves the innermost entered group, recording a left-over token.
  void exit_group();

  // ---------------------------------------------------------------------
  // Building nodes.

  struct Marker {
    uint32_t index;
  };
  struct Checkpoint {
    uint32_t stack;
  };
  Marker start(NodeKind kind);
  NodeId finish(Marker m);
  Checkpoint checkpoint() const { return {static_cast<uint32_t>(stack_.size())}; }
  // Opens a node that begins with everything consumed since `cp`.
  Marker start_at(Checkpoint cp, NodeKind kind);
  // Adds a piece that was not read from the stream (a created token).
  BS_ALWAYS_INLINE void push_piece(Piece p) { stack_.push_back(p); }
  // The node most recently finished.
  NodeId last_node() const { return last_node_; }
  // Pieces consumed outside any node (what a top-level parse produced).
  Slice<Piece> top_pieces() const { return stack_; }

  struct Snapshot {
    Cursor cur;
    uint32_t outer, stack, opens, nodes, pieces;
    bool has_leftover;
  };
  Snapshot save() const;
  void restore(const Snapshot& s);

  // ---------------------------------------------------------------------
  // Errors.

  // An error at the read position (see the rules above).
  CompileError error_here(Str message) const;
  CompileError error_at(TokenId token, Str message) const;
  // "expected identifier", or "expected identifier, found keyword `fn`" at
  // a reserved word.
  CompileError error_expected_ident() const;

  // Guards recursion: every recursive parse step calls it first. When the
  // thread's stack is nearly used up (see stack.h) the parse fails with one
  // error at the read position instead of overflowing; how deep that is
  // depends on the stack the caller gives, not on a count of levels.
  [[nodiscard]] Status enter_nesting() const {
    if (stack_position() < stack_floor_) [[unlikely]]
      return error_here(kNestingTooDeep);
    return {};
  }

  struct Leftover {
    SpanId span;
    Delimiter delim;
  };
  bool has_leftover() const { return has_leftover_; }
  const Leftover& leftover() const { return leftover_; }
  // The first token left in the current stream (invisible groups looked
  // into, a group reported with its whole span), or false if none.
  bool first_leftover_span(SpanId* span) const;

  // ---------------------------------------------------------------------
  // Grammar, by category. Each appends the node(s) it names.

  // parse_attr.cc
  [[nodiscard]] Status parse_outer_attrs();  // zero or more Attribute
  [[nodiscard]] Status parse_inner_attrs();  // zero or more Attribute with `!`
  [[nodiscard]] Status parse_attribute();    // one Attribute, outer or inner
  [[nodiscard]] Status parse_visibility();   // a Visibility, or nothing when inherited

  // parse_path.cc
  [[nodiscard]] Status parse_path(PathStyle style);  // Path, `<T as Tr>::` prefix included
  [[nodiscard]] Status parse_generic_args();         // GenericArgs at `<` (or `::<`)
  [[nodiscard]] Status parse_parenthesized_args();   // ParenthesizedArgs at `(`
  // Macro invocation `path ! tokens` as a MacroCall node, path already
  // peeked; the tokens are kept verbatim.
  [[nodiscard]] Status parse_macro_call();
  bool peek_path_start() const;
  // The `>` that closes the `<` at `open` (a token of the stream being
  // read), counting only angle brackets outside groups, or kNoToken.
  TokenId angle_close(TokenId open) const;
  // A path segment name `n` tokens ahead: an identifier, `self`, `super`,
  // `crate` or `Self`.
  bool peek_path_segment(int n = 0) const;
  // The value of a const argument or const parameter default: a block
  // (ExprBlock), a const block (ExprConst), a literal (ExprLit) or `-`
  // literal (ExprUnary).
  [[nodiscard]] Status parse_const_value();

  // parse_generics.cc
  [[nodiscard]] Status parse_lifetime();         // Lifetime
  [[nodiscard]] Status parse_generic_params();   // GenericParams if `<` follows
  [[nodiscard]] Status parse_generic_param();    // one LifetimeParam/TypeParam/ConstParam
  [[nodiscard]] Status parse_where_clause();     // WhereClause if `where` follows
  [[nodiscard]] Status parse_where_predicate();  // LifetimePredicate or TypePredicate
  // Bounds separated by `+` (TraitBound, Lifetime, UseBound), appended to the
  // current node. Stops before `,`, `>`, `=`, `{`, `;` and the like.
  [[nodiscard]] Status parse_bounds();
  [[nodiscard]] Status parse_lifetime_bounds();  // `'a + 'b` after a `:`
  [[nodiscard]] Status parse_bound_lifetimes();  // BoundLifetimes at `for`
  [[nodiscard]] Status parse_bound();            // one TraitBound, Lifetime or UseBound
  bool peek_bound_start(int n = 0) const;

  // parse_type.cc
  [[nodiscard]] Status parse_type();            // any type, `dyn`-less `A + B` included
  [[nodiscard]] Status parse_type_no_bounds();  // a type that takes no `+`
  [[nodiscard]] Status parse_return_type();     // ReturnType if `->` follows
  // ReturnType whose type takes no `+` (fn pointers, `Fn() -> T`), where a
  // `+` belongs to the bounds around it.
  [[nodiscard]] Status parse_return_type_no_bounds();
  [[nodiscard]] Status parse_return_type_with(bool allow_bounds);  // the two above

  // parse_pat.cc
  [[nodiscard]] Status parse_pattern();             // with `|` alternatives
  [[nodiscard]] Status parse_pattern_no_top_alt();  // a single alternative

  // parse_expr.cc
  [[nodiscard]] Status parse_expr(ExprRules rules = {});
  [[nodiscard]] Status parse_expr_no_struct() { return parse_expr({.no_struct = true}); }
  [[nodiscard]] Status parse_block();  // Block at `{`
  [[nodiscard]] Status parse_label();  // Label: `'a:`
  // Does the expression just finished end a statement without `;`?
  static bool is_block_like(NodeKind kind);
  // The same for an expression node, looking into invisible groups (a
  // `$b:block` fragment ends a statement as the block would).
  static bool is_block_like(const Tree& tree, NodeId node);

  // parse_stmt.cc
  // Inner attributes then statements up to the end of the stream being read
  // (the contents of a block's braces).
  [[nodiscard]] Status parse_block_contents();
  [[nodiscard]] Status parse_stmt();

  // parse_item.cc
  [[nodiscard]] Status parse_item();         // one item with its outer attributes
  [[nodiscard]] Status parse_items();        // items to the end of the stream
  [[nodiscard]] Status parse_source_file();  // SourceFile: inner attributes, items
  // Does an item (not an expression) start here? Used by statements.
  bool peek_item_start() const;
  // A function from its qualifiers on, into the ItemFn node being built
  // (attributes and visibility are read by the caller).
  [[nodiscard]] Status parse_fn_rest(const FnRules& rules);

  // Abi: `extern` string? (at `extern`)
  void parse_abi();

 private:
  // Skips invisible-group ends that are not the end of the stream. Inside a
  // stream, a close entry before the end can only belong to an invisible
  // group that a look-through entered.
  BS_ALWAYS_INLINE static TokenId skip_closes(const TokenStore& s, TokenId pos, TokenId end) {
    while (pos < end && s[pos].kind == TokenKind::GroupClose) ++pos;
    return pos;
  }
  TokenId advance(TokenId pos) const;       // past one token tree
  TokenId advance_flat(TokenId pos) const;  // past one token, entering invisible groups
  // The characters of `op` after the first, at `pos` (whose first matched).
  bool punct_rest(TokenId pos, Punct op) const;
  TokenId peek_tree_ahead(int n) const;
  TokenId peek_token_ahead(int n) const;
  // Every move of the read position goes through these, which find the
  // position's first token tree and first token once for all the peeks
  // that follow.
  void set_cursor(const Cursor& c);
  void set_pos(TokenId pos);

  TokenStore& store_;
  Tree& tree_;
  Edition edition_;
  Cursor cur_;
  TokenId head_tree_{};   // the read position past invisible-group ends
  TokenId head_token_{};  // the same, looked through invisible groups
  // Each entered group: the cursor of the stream around it, to go on with
  // after it, and its close entry.
  struct Entered {
    Cursor after;
    TokenId close;
  };
  Vec<Entered> entered_;
  // Pieces of open nodes, sized ahead so that a push seldom grows it.
  Vec<Piece> stack_;
  // Each open node: where its pieces start in the stack, and its kind.
  struct Open {
    uint32_t first;
    NodeKind kind;
  };
  Vec<Open> opens_;
  NodeId last_node_ = kNoNode;
  bool has_leftover_ = false;
  Leftover leftover_{};
  uintptr_t stack_floor_;
  TokenRange range_;  // the whole stream the parser was given
  // The `>` of each `<` scanned so far, by the `<`'s place in range_; made
  // at the first `<` inside another (see angle_close).
  mutable Vec<TokenId> angle_close_;
};

// The first statement of every recursive parse step.
#define BS_NEST(parser) BS_TRY((parser).enter_nesting())

// One parse step chosen at run time (`&Parser::parse_type`), as the tests
// and the tool drive the parser.
using ParseStep = Status (Parser::*)();

// After a parser ran over a whole stream: the first left-over token recorded
// in a group ("unexpected token, expected `)`"), else the first token left at
// top level ("unexpected token"), else success.
[[nodiscard]] Status check_leftovers(const Parser& p);

// Runs `parse` over the whole stream of `p`, then check_leftovers.
template <typename F>
[[nodiscard]] Status parse_whole(Parser& p, F&& parse) {
  BS_TRY(parse());
  return check_leftovers(p);
}

// The message of a left-over token in a group of delimiter `d`.
const char* leftover_message(Delimiter d);

}  // namespace boxspring

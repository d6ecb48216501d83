/*
 * Walks a flat token store with a cursor and builds a syntax tree bottom-up. Every move of the
 * cursor recomputes two cached heads, head_tree_ and head_token_, and the peeks answer from those
 * without consuming. Consuming pushes pieces onto stack_; start notes the stack height, and finish
 * folds what lies above it into one node, which goes back on the stack as a single piece. Markers
 * must therefore be finished innermost first. Entering a group narrows the cursor to its contents
 * until exit_group widens it again, and tokens left unread there are noted rather than refused,
 * for check_leftovers to report at the end.
 */
#include "syntax/parser.h"

#include <cassert>

#include "syntax/keywords.h"
#include "syntax/move.h"

namespace boxspring {

Parser::Parser(TokenStore& store, Tree& tree, TokenRange range, Edition edition)
    : store_(store), tree_(tree), edition_(edition), stack_floor_(stack_floor()), range_(range) {
  // Goes through set_cursor so that both heads are filled before the first peek.
  set_cursor(Cursor{range.begin, range.end, range.end_span});
  // Pieces wait on the stack until their node is finished: at most one per
  // token of the stream plus one per open node. Sized for that once, the
  // stack seldom grows.
  stack_.reserve(range.end - range.begin + 16);
  opens_.reserve(32);
  entered_.reserve(16);
}

// ---------------------------------------------------------------------------
// Positions

TokenId Parser::look_through(TokenId pos) const {
  // Descends through nested invisible groups to the first token inside them. With two invisible
  // openers at 0 and 1 and `x` at 2, position 0 gives 2. The skip after each opener passes over
  // empty groups.
  pos = skip_closes(store_, pos, cur_.end);
  while (pos < cur_.end && store_[pos].kind == TokenKind::GroupOpen &&
         store_[pos].delim == Delimiter::None)
    pos = skip_closes(store_, pos + 1, cur_.end);
  return pos;
}

TokenId Parser::advance(TokenId pos) const {
  const Token& t = store_[pos];
  // A group counts as one step because its link leads to the closer: for `( a b ) c` at 0 to 4,
  // the link of 0 is 3 and the next position is 4.
  TokenId next = t.kind == TokenKind::GroupOpen ? t.link + 1 : pos + 1;
  return skip_closes(store_, next, cur_.end);
}

TokenId Parser::advance_flat(TokenId pos) const { return look_through(advance(pos)); }

void Parser::set_cursor(const Cursor& c) {
  cur_ = c;
  set_pos(c.pos);
}

void Parser::set_pos(TokenId pos) {
  cur_.pos = pos;
  // Most positions are at an ordinary token or at the end: nothing to skip
  // and no invisible group to look into.
  if (pos >= cur_.end) {
    head_tree_ = head_token_ = pos;
    return;
  }
  const Token& t = store_[pos];
  if (t.kind != TokenKind::GroupClose &&
      (t.kind != TokenKind::GroupOpen || t.delim != Delimiter::None)) {
    head_tree_ = head_token_ = pos;
    return;
  }
  // The heads differ only when an invisible group stands here: with its opener at 4 and `x` at 5,
  // head_tree_ is 4 and head_token_ is 5.
  head_tree_ = skip_closes(store_, pos, cur_.end);
  head_token_ = look_through(head_tree_);
}

// Counts an invisible group as one tree, where peek_token_ahead counts the tokens inside it. For
// an invisible group holding `a b`, followed by `c`, one step ahead is `c` here and `b` there.
TokenId Parser::peek_tree_ahead(int n) const {
  TokenId pos = head_tree_;
  for (int i = 0; i < n && pos < cur_.end; ++i) pos = advance(pos);
  return pos < cur_.end ? pos : kNoToken;
}

TokenId Parser::peek_token_ahead(int n) const {
  TokenId pos = head_token_;
  for (int i = 0; i < n && pos < cur_.end; ++i) pos = advance_flat(pos);
  return pos < cur_.end ? pos : kNoToken;
}

// Both peeks below take kNoToken from peek_token_ahead as past the end.
bool Parser::peek_punct(Punct op, int n) const {
  TokenId pos = n == 0 ? head_token_ : peek_token_ahead(n);
  if (pos >= cur_.end || !store_.is_punct(pos, op.ch[0])) return false;
  // A single character matches whatever is joined to it, so `=` also matches the start of `==`.
  // Callers that care ask about the longer operator as well, as let_stmt does.
  return op.size == 1 || punct_rest(pos, op);
}

char Parser::peek_punct_char() const {
  TokenId pos = head_token_;
  if (pos >= cur_.end) return 0;
  const Token& t = store_[pos];
  return t.kind == TokenKind::Punct ? t.ch : 0;
}

bool Parser::peek_keyword(keyword::Word word, int n) const {
  TokenId pos = n == 0 ? head_token_ : peek_token_ahead(n);
  return pos < cur_.end && store_.is_keyword(pos, word);
}

bool Parser::punct_rest(TokenId pos, Punct op) const {
  for (uint8_t i = 1; i < op.size; ++i) {
    // Each character but the last must be joined to the next, so `- >` is not `->`. The spacing of
    // the last one is not looked at, which is why `..` also matches the start of `..=`.
    if (store_[pos].spacing != Spacing::Joint) return false;
    ++pos;
    if (pos >= cur_.end || !store_.is_punct(pos, op.ch[i])) return false;
  }
  return true;
}

bool Parser::peek_any_ident(int n) const {
  TokenId pos = peek_token(n);
  return pos != kNoToken && store_[pos].kind == TokenKind::Ident;
}

bool Parser::peek_word_with(keyword::Flag flag, int n) const {
  TokenId pos = peek_token(n);
  return pos != kNoToken && store_[pos].kind == TokenKind::Ident &&
         (keyword::flags_at(store_[pos].word) & flag) != 0;
}

bool Parser::peek_ident(int n) const {
  TokenId pos = peek_token(n);
  return pos != kNoToken && store_[pos].kind == TokenKind::Ident && !is_reserved(pos);
}

bool Parser::peek_edition_name(int n) const {
  // With Edition::Any, is_reserved counts the 2018 words as keywords and peek_ident refuses them.
  // This lets a caller that already knows a name belongs here, such as parse_path_segment, accept
  // them after all.
  if (edition_ != Edition::Any) return false;
  TokenId pos = peek_token(n);
  if (pos == kNoToken || store_[pos].kind != TokenKind::Ident || store_[pos].raw) return false;
  uint8_t f = keyword::flags_at(store_[pos].word);
  return (f & keyword::From2018) && !(f & keyword::Reserved);
}

bool Parser::peek_lifetime(int n) const {
  // A lifetime is two tokens, a joined `'` and a word, so whatever follows it stands at n + 2.
  TokenId pos = peek_token(n);
  return pos != kNoToken && store_.is_punct(pos, '\'') && store_[pos].spacing == Spacing::Joint &&
         pos + 1 < cur_.end && store_[pos + 1].kind == TokenKind::Ident;
}

bool Parser::peek_literal(int n) const {
  TokenId pos = peek_token(n);
  return pos != kNoToken && store_[pos].kind == TokenKind::Literal;
}

bool Parser::peek_group(Delimiter d, int n) const {
  // peek_token has already stepped inside invisible groups and can never return their opener, so
  // those have to be asked for by tree.
  TokenId pos = d == Delimiter::None ? peek_tree(n) : peek_token(n);
  return pos != kNoToken && store_[pos].kind == TokenKind::GroupOpen && store_[pos].delim == d;
}

bool Parser::peek_none_group() const { return peek_group(Delimiter::None); }

bool Parser::peek_none_group_token() const {
  if (!peek_none_group()) return false;
  TokenId open = peek_tree();
  TokenId close = store_[open].link;
  // One inner token puts the closer at open + 2; a lifetime, being two tokens, puts it at open +
  // 3. An empty group, with its closer at open + 1, fails both tests.
  if (close == open + 3)
    return store_.is_punct(open + 1, '\'') && store_[open + 1].spacing == Spacing::Joint &&
           store_[open + 2].kind == TokenKind::Ident;
  if (close != open + 2) return false;
  TokenKind k = store_[open + 1].kind;
  return k == TokenKind::Ident || k == TokenKind::Literal || k == TokenKind::Punct;
}

bool Parser::peek_none_group_path() const {
  if (!peek_none_group()) return false;
  TokenId t = peek_tree(1);
  return t != kNoToken && t + 1 < cur_.end && store_.is_punct(t, ':') &&
         store_[t].spacing == Spacing::Joint && store_.is_punct(t + 1, ':');
}

bool Parser::peek_delimited(int n) const {
  TokenId pos = peek_token(n);
  return pos != kNoToken && store_[pos].kind == TokenKind::GroupOpen &&
         store_[pos].delim != Delimiter::None;
}

bool Parser::peek_macro_bang() const {
  return peek_punct("!") && !peek_punct("!=") && peek_delimited(1);
}

bool Parser::peek_string(int n) const {
  if (!peek_literal(n)) return false;
  TokenId t = peek_token(n);
  if (store_.is_created_string(t)) return true;
  Str text = store_.text(t);
  // Accepts `"..."`, `r"..."` and `r#"..."#`; byte strings start with `b` and are not matched.
  return !text.empty() && (text[0] == '"' || (text.size() > 1 && text[0] == 'r' &&
                                              (text[1] == '"' || text[1] == '#')));
}

bool Parser::is_reserved(TokenId ident) const {
  const Token& t = store_[ident];
  // A raw word such as `r#match` is a plain name in every edition.
  if (t.kind != TokenKind::Ident || t.raw) return false;
  uint8_t f = keyword::flags_at(t.word);
  if (f & keyword::Reserved) return true;
  // Edition::Any falls on the keyword side here but on the name side for the 2024 words below.
  if (f & keyword::From2018) return edition_ != Edition::E2015;
  if (f & keyword::From2024) return edition_ == Edition::E2024;
  return false;
}

// ---------------------------------------------------------------------------
// Consuming

void Parser::bump() {
  // Starting at head_token_ means that an invisible group around the token leaves no piece of its
  // own. bump_tree keeps such a group whole.
  TokenId pos = head_token_;
  if (pos >= cur_.end) return;
  const Token& t = store_[pos];
  if (t.kind == TokenKind::GroupOpen) {
    push_piece(Piece::tree(pos));
    set_pos(t.link + 1);
  } else {
    push_piece(Piece::token(pos));
    set_pos(pos + 1);
  }
}

void Parser::bump_joint() {
  TokenId pos = head_token_;
  if (pos >= cur_.end) return;
  push_piece(Piece::token(pos, Spacing::Joint));
  set_pos(pos + 1);
}

void Parser::bump_tree() {
  TokenId pos = head_tree_;
  if (pos >= cur_.end) return;
  push_piece(Piece::tree(pos));
  set_pos(advance(pos));
}

void Parser::bump_rest() {
  while (!at_end()) bump_tree();
}

// The peek written out, not called: most of these calls eat nothing.
bool Parser::eat_punct(Punct op) {
  TokenId pos = head_token_;
  if (pos >= cur_.end || !store_.is_punct(pos, op.ch[0])) return false;
  if (op.size > 1 && !punct_rest(pos, op)) return false;
  // The pieces get their spacing from the operator asked for, not from the store. Eating `>` from
  // a `>>` records it as Alone and leaves the second `>` for the enclosing argument list.
  for (uint8_t i = 0; i < op.size; ++i)
    push_piece(Piece::token(pos + i, i + 1 < op.size ? Spacing::Joint : Spacing::Alone));
  set_pos(pos + op.size);
  return true;
}

bool Parser::eat_keyword(keyword::Word word) {
  if (head_token_ >= cur_.end || !store_.is_keyword(head_token_, word)) return false;
  bump();
  return true;
}

Status Parser::expect_punct(Punct op) {
  if (eat_punct(op)) return {};
  Text msg = "expected `";
  msg.append(op.spelling());
  msg += '`';
  return error_here(msg);
}

Status Parser::expect_keyword(keyword::Word word) {
  if (eat_keyword(word)) return {};
  Text msg = "expected `";
  msg.append(word.spelling());
  msg += '`';
  return error_here(msg);
}

Status Parser::expect_ident() {
  if (!peek_ident()) return error_expected_ident();
  bump();
  return {};
}

CompileError Parser::error_expected_ident() const {
  TokenId pos = peek_token();
  // The callers come here after peek_ident has said no, so a word at this position is a reserved
  // one.
  if (pos != kNoToken && store_[pos].kind == TokenKind::Ident) {
    Text msg = "expected identifier, found keyword `";
    msg.append(store_.text(pos));
    msg += '`';
    return error_at(pos, msg);
  }
  return error_here("expected identifier");
}

Status Parser::expect_any_ident() {
  if (peek_any_ident()) {
    bump();
    return {};
  }
  return error_here("expected identifier");
}

Status Parser::enter_group(Delimiter d) {
  if (!peek_group(d)) {
    switch (d) {
      case Delimiter::Parenthesis: return error_here("expected parentheses");
      case Delimiter::Brace: return error_here("expected curly braces");
      case Delimiter::Bracket: return error_here("expected square brackets");
      case Delimiter::None: return error_here("expected invisible group");
    }
  }
  TokenId open = d == Delimiter::None ? peek_tree() : peek_token();
  TokenId close = store_[open].link;
  push_piece(Piece::token(open));
  // Only the position changes in the saved cursor; the end and end span of the surrounding stream
  // come back with it on exit.
  Cursor after = cur_;
  after.pos = close + 1;
  entered_.push_back({after, close});
  // With the closer as the new end, no peek can see past the group, and an "unexpected end of
  // input" inside it points at the closer.
  set_cursor(Cursor{open + 1, close, store_[close].span});
  return {};
}

void Parser::enter_none_group() {
  // The caller must have seen the group already. The call stays outside the assert so that it
  // still runs when asserts are compiled out.
  Status s = enter_group(Delimiter::None);
  assert(s.ok());
  (void)s;
}

void Parser::exit_group() {
  assert(!entered_.empty());
  Entered group = entered_.back();
  SpanId span;
  // Has to look before the cursor is put back. In `(A B)` parse_paren_type stops after `A`, so the
  // span of `B` is kept with the parenthesis and parsing goes on. Only the first leftover is kept.
  if (!has_leftover_ && first_leftover_span(&span)) {
    has_leftover_ = true;
    leftover_ = {span, store_[group.close].delim};
  }
  push_piece(Piece::token(group.close));
  set_cursor(group.after);
  entered_.pop_back();
}

bool Parser::first_leftover_span(SpanId* span) const {
  TokenId pos = cur_.pos;
  for (;;) {
    pos = skip_closes(store_, pos, cur_.end);
    if (pos >= cur_.end) return false;
    const Token& t = store_[pos];
    if (t.kind == TokenKind::GroupOpen && t.delim == Delimiter::None) {
      // Empty invisible groups thus never count as leftovers.
      pos = pos + 1;  // look inside; an empty one is passed over by skip_closes
      continue;
    }
    *span = t.kind == TokenKind::GroupOpen ? t.group_span : t.span;
    return true;
  }
}

// ---------------------------------------------------------------------------
// Nodes

Parser::Marker Parser::start(NodeKind kind) {
  opens_.push_back({checkpoint().stack, kind});
  return {static_cast<uint32_t>(opens_.size() - 1)};
}

Parser::Marker Parser::start_at(Checkpoint cp, NodeKind kind) {
  // A node may take in pieces pushed before it was opened, as TypePath does with a finished path,
  // but none from below the start of the innermost open node.
  assert(opens_.empty() || cp.stack >= opens_.back().first);
  opens_.push_back({cp.stack, kind});
  return {static_cast<uint32_t>(opens_.size() - 1)};
}

NodeId Parser::finish(Marker m) {
  assert(m.index + 1 == opens_.size());
  (void)m;
  auto [first, kind] = opens_.back();
  opens_.pop_back();
  // With first at 2 and five pieces on the stack, the top three become the children, the stack is
  // cut to 2, and the new node makes it 3. The cut must come after add, which reads the pieces in
  // place.
  NodeId id = tree_.add(kind, Slice<Piece>(stack_.data() + first, stack_.size() - first));
  stack_.resize(first);
  push_piece(Piece::node(id));
  // parse_stmt reads this to tell whether the expression just parsed needs a `;`.
  last_node_ = id;
  return id;
}

Parser::Snapshot Parser::save() const {
  // Stores heights, not contents, so a snapshot holds only while nothing below those heights has
  // been popped. leftover_ needs no copy: if one was already noted, exit_group does not overwrite
  // it.
  return Snapshot{cur_,
                  static_cast<uint32_t>(entered_.size()),
                  static_cast<uint32_t>(stack_.size()),
                  static_cast<uint32_t>(opens_.size()),
                  tree_.node_count(),
                  tree_.piece_count(),
                  has_leftover_};
}

void Parser::restore(const Snapshot& s) {
  set_cursor(s.cur);
  // An abandoned trial can leave groups entered and nodes unfinished, as parse_paren_bound does
  // when it returns false; cutting back to the saved heights drops them.
  entered_.resize(s.outer);
  stack_.resize(s.stack);
  opens_.resize(s.opens);
  tree_.truncate(s.nodes, s.pieces);
  has_leftover_ = s.has_leftover;
}

// ---------------------------------------------------------------------------
// Errors

CompileError Parser::error_here(Str message) const {
  if (at_end()) {
    Text text = "unexpected end of input, ";
    text.append(message);
    return CompileError{move(text), cur_.end_span};
  }
  TokenId pos = peek_token();
  // Input can remain without any token to point at, when only an empty invisible group is left;
  // the group itself is then blamed.
  if (pos == kNoToken) pos = peek_tree();
  return error_at(pos, message);
}

CompileError Parser::error_at(TokenId token, Str message) const {
  return CompileError{message, store_[token].span};
}

const char* leftover_message(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return "unexpected token, expected `)`";
    case Delimiter::Brace: return "unexpected token, expected `}`";
    case Delimiter::Bracket: return "unexpected token, expected `]`";
    case Delimiter::None: break;
  }
  // An invisible group has no written closer to name.
  return "unexpected token";
}

Status check_leftovers(const Parser& p) {
  // A leftover inside a group that was exited stands before anything still unread after that
  // group, so it is reported first.
  if (p.has_leftover())
    return error_at_span(p.leftover().span, leftover_message(p.leftover().delim));
  SpanId span;
  if (p.first_leftover_span(&span)) return error_at_span(span, "unexpected token");
  return {};
}

}  // namespace boxspring

/*
 * Appends tokens to one flat array and their texts to one character table, where a token keeps an
 * offset and a length. An identifier's text goes in before push, which reads it back to classify
 * the word. Groups are linked by index, and two stacks pair nested ones, so they must close
 * innermost first.
 */
#include "syntax/token.h"

namespace boxspring {

bool TokenStore::is_spelled(TokenId id, keyword::Word word) const {
  const Token& t = (*this)[id];
  return t.kind == TokenKind::Ident && !t.raw && text(t) == word.spelling();
}

uint32_t TokenStore::add_text(Str s) {
  auto offset = static_cast<uint32_t>(text_.size());
  text_.append(s);
  return offset;
}

TokenId TokenStore::add_ident(Str name, SpanId span, bool raw) {
  Token t;
  t.kind = TokenKind::Ident;
  t.text = add_text(name);
  t.len = static_cast<uint32_t>(name.size());
  t.span = span;
  t.raw = raw;
  return push(t);
}

TokenId TokenStore::add_punct(char c, Spacing spacing, SpanId span) {
  Token t;
  t.kind = TokenKind::Punct;
  t.ch = c;
  t.spacing = spacing;
  t.span = span;
  return push(t);
}

TokenId TokenStore::add_literal(Str source_text, SpanId span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.text = add_text(source_text);
  t.len = static_cast<uint32_t>(source_text.size());
  t.span = span;
  return push(t);
}

TokenId TokenStore::add_string(Str value, SpanId span) {
  TokenId id = add_literal(value, span);
  // This mark is what is_created_string() looks for; add_literal leaves `ch` at 0.
  tokens_[id.index].ch = '"';
  return id;
}

TokenId TokenStore::open_group(Delimiter d, SpanId open_span, SpanId close_span,
                               SpanId group_span) {
  Token t;
  t.kind = TokenKind::GroupOpen;
  t.delim = d;
  t.span = open_span;
  t.group_span = group_span;
  pending_close_spans_.push_back(close_span);
  return push(t);
}

TokenId TokenStore::close_group(TokenId open) {
  Token t;
  t.kind = TokenKind::GroupClose;
  t.delim = tokens_[open.index].delim;
  t.span = pending_close_spans_.back();
  pending_close_spans_.pop_back();
  t.link = open;
  TokenId id = push(t);
  tokens_[open.index].link = id;
  return id;
}

TokenId TokenStore::add_copy(TokenId id, Spacing spacing) {
  Token t = tokens_[id.index];
  t.spacing = spacing;
  if (t.kind == TokenKind::GroupOpen) {
    // The id this copy gets in the append below.
    pending_opens_.push_back(end());
  } else if (t.kind == TokenKind::GroupClose) {
    TokenId open = pending_opens_.back();
    pending_opens_.pop_back();
    // The copied link still names the source's group: for copies at 40 and 43, 43 now links to 40
    // and 40 to 43.
    t.link = open;
    tokens_[open.index].link = end();
  }
  return append(t);
}

}  // namespace boxspring

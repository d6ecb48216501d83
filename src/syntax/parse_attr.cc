// Attributes and visibility.
#include "syntax/parser.h"

namespace boxspring {

namespace {

// `#[` begins an outer attribute, `#![` an inner one. Doc comments arrive
// in the same form, so they need nothing of their own.
bool peek_attr(const Parser& p, bool inner) {
  if (!p.peek_punct("#")) return false;
  if (inner) return p.peek_punct("!", 1) && p.peek_group(Delimiter::Bracket, 2);
  return p.peek_group(Delimiter::Bracket, 1);
}

// AttrBody: Path (DelimTokenTree | `=` Expr)?
Status parse_attr_body(Parser& p) {
  BS_TRY(p.parse_path(PathStyle::Mod));
  // The arguments of the list form belong to whoever reads the attribute,
  // so they stay one verbatim tree.
  if (p.peek_delimited()) {
    p.bump();
  } else if (p.eat_punct("=")) {
    BS_TRY(p.parse_expr());
  }
  return {};
}

}  // namespace

// OuterAttrs: (`#` `[` AttrBody `]`)*
Status Parser::parse_outer_attrs() {
  for (;;) {
    if (peek_attr(*this, false)) {
      BS_TRY(parse_attribute());
    } else if (peek_attr(*this, true)) {
      // Inner attributes are read where a scope opens; one here is misplaced.
      return error_here("an inner attribute is not permitted in this context");
    } else {
      return {};
    }
  }
}

// InnerAttrs: (`#` `!` `[` AttrBody `]`)*
Status Parser::parse_inner_attrs() {
  while (peek_attr(*this, true)) BS_TRY(parse_attribute());
  return {};
}

// Attribute: `#` `!`? `[` (`unsafe` `(` AttrBody `)` | AttrBody) `]`
Status Parser::parse_attribute() {
  Marker m = start(NodeKind::Attribute);
  BS_TRY(expect_punct("#"));
  eat_punct("!");
  BS_TRY(enter_group(Delimiter::Bracket));
  if (peek_keyword("unsafe")) {
    bump();
    BS_TRY(enter_group(Delimiter::Parenthesis));
    BS_TRY(parse_attr_body(*this));
    exit_group();
  } else {
    BS_TRY(parse_attr_body(*this));
  }
  exit_group();
  finish(m);
  return {};
}

// Visibility: `pub` (`(` (`crate` | `self` | `super` | `in` Path) `)`)?
Status Parser::parse_visibility() {
  if (!peek_keyword("pub")) return {};
  Marker m = start(NodeKind::Visibility);
  bump();
  if (peek_group(Delimiter::Parenthesis)) {
    // Only these exact forms restrict; any other group after `pub` is left
    // for the caller (the type of a tuple field: `pub (crate::A, B)`).
    Snapshot before = save();
    BS_TRY(enter_group(Delimiter::Parenthesis));
    if (eat_keyword("in")) {
      BS_TRY(parse_path(PathStyle::Mod));
      exit_group();
    } else if ((peek_keyword("crate") || peek_keyword("self") || peek_keyword("super")) &&
               peek_tree(1) == kNoToken) {
      bump();
      exit_group();
    } else {
      restore(before);
    }
  }
  finish(m);
  return {};
}

}  // namespace boxspring

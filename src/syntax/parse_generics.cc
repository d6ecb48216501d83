// Lifetimes, generic parameters, where clauses, bounds.
#include "syntax/parser.h"

namespace boxspring {

namespace {

// `[const]`, the bracketed form of the maybe-const modifier.
bool peek_const_brackets(const Parser& p, int n = 0) {
  if (!p.peek_group(Delimiter::Bracket, n)) return false;
  const TokenStore& s = p.store();
  TokenId open = p.peek_token(n);
  return s.is_keyword(open + 1, "const") && s[open + 2].kind == TokenKind::GroupClose &&
         s[open + 2].link == open;
}

// TraitBoundBody: BoundLifetimes? (`~` `const` | `[const]` | `const`)? `async`? (`?` | `!`)?
//   TypePath
Status parse_trait_bound_body(Parser& p) {
  bool binder = p.peek_keyword("for");
  if (binder) BS_TRY(p.parse_bound_lifetimes());
  if (p.eat_punct("~")) {
    BS_TRY(p.expect_keyword("const"));
  } else if (peek_const_brackets(p)) {
    p.bump();
  } else {
    p.eat_keyword("const");
  }
  if (p.peek_async_keyword()) p.bump();
  // `?Sized` is about one type; a binder over it would bind nothing.
  if (binder && p.peek_punct("?"))
    return p.error_here("`for<...>` binder not allowed with `?` trait polarity modifier");
  if (!p.eat_punct("?")) p.eat_punct("!");
  // A qualified path names a type, never a trait.
  if (!p.peek_path_start() || p.peek_punct("<")) return p.error_here("expected trait bound");
  return p.parse_path(PathStyle::Type);
}

// TraitBound: `(` TraitBoundBody `)` | TraitBoundBody
Status parse_trait_bound(Parser& p) {
  Parser::Marker m = p.start(NodeKind::TraitBound);
  if (p.peek_group(Delimiter::Parenthesis)) {
    // One level only, as in Rust: `((Tr))` is no bound.
    BS_TRY(p.enter_group(Delimiter::Parenthesis));
    Parser::Marker inner = p.start(NodeKind::TraitBound);
    BS_TRY(parse_trait_bound_body(p));
    p.finish(inner);
    p.exit_group();
  } else {
    BS_TRY(parse_trait_bound_body(p));
  }
  p.finish(m);
  return {};
}

// UseBound: `use` `<` ((Lifetime | Name | `Self`) `,`?)* `>`
Status parse_use_bound(Parser& p) {
  Parser::Marker m = p.start(NodeKind::UseBound);
  BS_TRY(p.expect_keyword("use"));
  BS_TRY(p.expect_punct("<"));
  while (!p.peek_punct(">")) {
    if (p.peek_lifetime()) {
      BS_TRY(p.parse_lifetime());
    } else if (p.peek_ident() || p.peek_keyword("Self")) {
      p.bump();
    } else {
      return p.error_here("expected lifetime or type parameter");
    }
    if (!p.eat_punct(",")) break;
  }
  if (!p.eat_punct(">")) return p.error_here("expected `,` or `>`");
  p.finish(m);
  return {};
}

}  // namespace

// Lifetime: `'` Name      (`'static`, `'_`, `'r#raw` included)
Status Parser::parse_lifetime() {
  if (!peek_lifetime()) return error_here("expected lifetime");
  Marker m = start(NodeKind::Lifetime);
  bump_joint();
  bump();
  finish(m);
  return {};
}

// GenericParams: `<` (GenericParam `,`?)* `>`
Status Parser::parse_generic_params() {
  if (!peek_punct("<")) return {};
  Marker m = start(NodeKind::GenericParams);
  eat_punct("<");
  while (!peek_punct(">")) {
    BS_TRY(parse_generic_param());
    if (!eat_punct(",")) break;
  }
  if (!eat_punct(">")) return error_here("expected `,` or `>`");
  finish(m);
  return {};
}

// GenericParam: OuterAttr* ( Lifetime (`:` LifetimeBounds)?
//   | `const` Name `:` Type (`=` (ConstValue | Path))?
//   | Name (`:` Bounds)? (`=` Type)? )
Status Parser::parse_generic_param() {
  Checkpoint cp = checkpoint();
  BS_TRY(parse_outer_attrs());
  if (peek_lifetime()) {
    Marker m = start_at(cp, NodeKind::LifetimeParam);
    BS_TRY(parse_lifetime());
    if (peek_lone_colon()) {
      eat_punct(":");
      BS_TRY(parse_lifetime_bounds());
    }
    finish(m);
    return {};
  }
  if (peek_keyword("const")) {
    Marker m = start_at(cp, NodeKind::ConstParam);
    bump();
    BS_TRY(expect_ident());
    BS_TRY(expect_punct(":"));
    BS_TRY(parse_type());
    if (eat_punct("=")) {
      if (peek_group(Delimiter::Brace) || peek_literal() || peek_keyword("true") ||
          peek_keyword("false") || peek_punct("-") ||
          (peek_keyword("const") && peek_group(Delimiter::Brace, 1))) {
        BS_TRY(parse_const_value());
      } else if (peek_path_segment() && !peek_punct("::", 1) && !peek_punct("<", 1)) {
        // A bare name is the one unbraced expression a default may be.
        Marker e = start(NodeKind::ExprPath);
        BS_TRY(parse_path(PathStyle::Expr));
        finish(e);
      } else if (at_end() || peek_punct(">") || peek_punct(",")) {
        return error_here("expected expression");
      } else {
        return error_here(
            "expressions must be enclosed in braces to be used as const generic arguments");
      }
    }
    finish(m);
    return {};
  }
  Marker m = start_at(cp, NodeKind::TypeParam);
  BS_TRY(expect_ident());
  if (peek_lone_colon()) {
    eat_punct(":");
    BS_TRY(parse_bounds());
  }
  if (eat_punct("=")) BS_TRY(parse_type());
  finish(m);
  return {};
}

// WhereClause: `where` (WherePredicate `,`?)*
Status Parser::parse_where_clause() {
  if (!peek_keyword("where")) return {};
  Marker m = start(NodeKind::WhereClause);
  bump();
  // What may follow a where clause: the body, `;`, the `=` of a type alias.
  // A `,` with no predicate before it ends the clause too, so that the error
  // is the one for what follows.
  while (!at_end() && !peek_group(Delimiter::Brace) && !peek_punct(";") && !peek_punct("=") &&
         !peek_punct(",") && !peek_lone_colon()) {
    BS_TRY(parse_where_predicate());
    if (!eat_punct(",")) break;
  }
  finish(m);
  return {};
}

// WherePredicate: Lifetime `:` LifetimeBounds | BoundLifetimes? Type `:` Bounds
Status Parser::parse_where_predicate() {
  if (peek_lifetime()) {
    Marker m = start(NodeKind::LifetimePredicate);
    BS_TRY(parse_lifetime());
    BS_TRY(expect_punct(":"));
    BS_TRY(parse_lifetime_bounds());
    finish(m);
    return {};
  }
  Marker m = start(NodeKind::TypePredicate);
  if (peek_keyword("for")) BS_TRY(parse_bound_lifetimes());
  BS_TRY(parse_type());
  if (!peek_lone_colon()) return error_here("expected `:`");
  eat_punct(":");
  BS_TRY(parse_bounds());
  finish(m);
  return {};
}

bool Parser::peek_bound_start(int n) const {
  return peek_lifetime(n) || peek_punct("?", n) || peek_punct("!", n) || peek_punct("~", n) ||
         peek_keyword("for", n) || peek_keyword("const", n) || peek_async_keyword(n) ||
         peek_keyword("use", n) || peek_group(Delimiter::Parenthesis, n) ||
         peek_const_brackets(*this, n) || peek_path_segment(n) || peek_punct("::", n);
}

// Bounds: (Bound `+`?)*
Status Parser::parse_bounds() {
  while (peek_bound_start()) {
    BS_TRY(parse_bound());
    if (!eat_punct("+")) break;
  }
  return {};
}

// Bound: Lifetime | UseBound | TraitBound
Status Parser::parse_bound() {
  if (peek_lifetime()) return parse_lifetime();
  if (peek_keyword("use")) return parse_use_bound(*this);
  return parse_trait_bound(*this);
}

// LifetimeBounds: (Lifetime `+`?)*
Status Parser::parse_lifetime_bounds() {
  while (peek_lifetime()) {
    BS_TRY(parse_lifetime());
    if (!eat_punct("+")) break;
  }
  return {};
}

// BoundLifetimes: `for` GenericParams
Status Parser::parse_bound_lifetimes() {
  Marker m = start(NodeKind::BoundLifetimes);
  BS_TRY(expect_keyword("for"));
  if (!peek_punct("<")) return error_here("expected `<`");
  BS_TRY(parse_generic_params());
  finish(m);
  return {};
}

}  // namespace boxspring

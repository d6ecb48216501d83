// Types.
#include "syntax/parser.h"

namespace boxspring {

namespace {

Status parse_any_type(Parser& p, bool allow_plus);

// `dyn` opens a trait object wherever it is a keyword. In 2015 it is a name,
// and reads as the keyword only when a bound follows that cannot continue a
// path (`dyn Tr`, but `dyn::x` and `dyn<T>` are paths).
bool peek_dyn(const Parser& p) {
  if (!p.peek_keyword("dyn")) return false;
  if (p.edition() != Edition::E2015) return true;
  if (p.peek_punct("::", 1) || p.peek_punct("<", 1)) return false;
  return p.peek_bound_start(1);
}

// The bounds of `impl` and `dyn`. Where a type takes no `+`, one bound is
// read and a `+` after it is refused: `&dyn A + Send` could mean either
// `&(dyn A + Send)` or `(&dyn A) + Send`.
Status parse_object_bounds(Parser& p, bool allow_plus, TokenId keyword, Str none) {
  if (!p.peek_bound_start()) return p.error_at(keyword, none);
  if (allow_plus) return p.parse_bounds();
  BS_TRY(p.parse_bound());
  if (p.peek_punct("+")) return p.error_here("ambiguous `+` in a type");
  return {};
}

// TypeImplTrait: `impl` Bounds
Status parse_impl_trait(Parser& p, bool allow_plus) {
  Parser::Marker m = p.start(NodeKind::TypeImplTrait);
  TokenId keyword = p.peek_token();
  p.bump();
  BS_TRY(parse_object_bounds(p, allow_plus, keyword, "at least one trait must be specified"));
  p.finish(m);
  return {};
}

// TypeDynTrait: `dyn` Bounds
Status parse_dyn_trait(Parser& p, bool allow_plus) {
  Parser::Marker m = p.start(NodeKind::TypeDynTrait);
  TokenId keyword = p.peek_token();
  p.bump();
  BS_TRY(parse_object_bounds(p, allow_plus, keyword,
                             "at least one trait is required for an object type"));
  p.finish(m);
  return {};
}

// A trait object without `dyn` whose first bound was read already, as a
// type (`Tr + Send`) or as a bound in parentheses (`(?Sized) + Send`), and
// finished as the node at `cp`.
Status finish_bare_trait_object(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::TypeDynTrait);
  p.eat_punct("+");
  BS_TRY(p.parse_bounds());
  p.finish(m);
  return {};
}

// Can this type node be the first bound of a bare trait object? Only a plain
// path can name a trait.
bool is_trait_path(const Tree& tree, NodeId type) {
  if (tree.kind(type) != NodeKind::TypePath) return false;
  NodeId path = tree.children(type)[0];
  return tree.child(path, NodeKind::QualifiedSelf) == kNoNode;
}

// TypePath: Path   |   TypeMacro: Path `!` DelimTokenTree
Status parse_path_type(Parser& p, bool allow_plus) {
  Parser::Checkpoint cp = p.checkpoint();
  BS_TRY(p.parse_path(PathStyle::Type));
  // `!=` after a cast type is a comparison (`x as u8 != y`).
  if (p.peek_macro_bang()) {
    Parser::Marker outer = p.start_at(cp, NodeKind::TypeMacro);
    Parser::Marker call = p.start_at(cp, NodeKind::MacroCall);
    p.eat_punct("!");
    p.bump();
    p.finish(call);
    p.finish(outer);
    return {};
  }
  Parser::Marker m = p.start_at(cp, NodeKind::TypePath);
  NodeId type = p.finish(m);
  if (allow_plus && p.peek_punct("+") && is_trait_path(p.tree(), type)) {
    p.tree().set_kind(type, NodeKind::TraitBound);  // a path type and a bound have one shape
    return finish_bare_trait_object(p, cp);
  }
  return {};
}

// Parentheses at the read position that a `+` follows.
bool peek_group_then_plus(const Parser& p) {
  TokenId next = p.peek_tree(1);
  if (next == kNoToken) return false;
  next = p.look_through(next);
  return next.index < p.store().size() && p.store().is_punct(next, '+');
}

// `(` Bound `)` as the first bound of a trait object without `dyn`:
// `(?Sized) + Tr`, `(for<'a> Tr<'a>) + Send`, `(Tr) + Send`. What the
// parentheses hold is read as any bound is, and as in Rust only what a type
// in parentheses could also begin (so not `('a)`, `((Tr))` or `(~const Tr)`);
// false, with the parser moved, if they hold something else.
bool parse_paren_bound(Parser& p) {
  Parser::Checkpoint cp = p.checkpoint();
  if (!p.enter_group(Delimiter::Parenthesis).ok()) return false;
  if (!p.peek_punct("?") && !p.peek_keyword("for") && (!p.peek_path_start() || p.peek_punct("<")))
    return false;
  if (!p.parse_bound().ok() || !p.at_end()) return false;
  p.exit_group();
  Parser::Marker m = p.start_at(cp, NodeKind::TraitBound);
  p.finish(m);
  return true;
}

// TypeParen: `(` Type `)`   |   TypeTuple: `(` ((Type `,`)+ Type?)? `)`
Status parse_paren_type(Parser& p, bool allow_plus) {
  Parser::Checkpoint cp = p.checkpoint();
  if (allow_plus && peek_group_then_plus(p)) {
    Parser::Snapshot before = p.save();
    if (parse_paren_bound(p)) return finish_bare_trait_object(p, cp);
    p.restore(before);
  }
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  bool tuple = true;
  if (!p.at_end()) {
    BS_TRY(p.parse_type());
    if (p.eat_punct(",")) {
      while (!p.at_end()) {
        BS_TRY(p.parse_type());
        if (!p.eat_punct(",")) break;
      }
    } else {
      tuple = false;  // no comma: parentheses around one type
    }
  }
  p.exit_group();
  Parser::Marker m = p.start_at(cp, tuple ? NodeKind::TypeTuple : NodeKind::TypeParen);
  p.finish(m);
  return {};
}

// TypeSlice: `[` Type `]`   |   TypeArray: `[` Type `;` Expr `]`
Status parse_bracket_type(Parser& p) {
  Parser::Checkpoint cp = p.checkpoint();
  BS_TRY(p.enter_group(Delimiter::Bracket));
  BS_TRY(p.parse_type());
  bool array = p.eat_punct(";");
  if (array) BS_TRY(p.parse_expr());
  p.exit_group();
  Parser::Marker m = p.start_at(cp, array ? NodeKind::TypeArray : NodeKind::TypeSlice);
  p.finish(m);
  return {};
}

// TypeReference: `&` Lifetime? (`pin` (`mut` | `const`) | `mut`)? TypeNoBounds
Status parse_reference(Parser& p) {
  Parser::Marker m = p.start(NodeKind::TypeReference);
  p.eat_punct("&");  // one `&` of a `&&` too: `&&T` is two references
  if (p.peek_lifetime()) BS_TRY(p.parse_lifetime());
  if (p.peek_pinned()) {
    p.bump();
    p.bump();
  } else {
    p.eat_keyword("mut");
  }
  BS_TRY(p.parse_type_no_bounds());
  p.finish(m);
  return {};
}

// TypePtr: `*` (`const` | `mut`) TypeNoBounds
Status parse_pointer(Parser& p) {
  Parser::Marker m = p.start(NodeKind::TypePtr);
  p.eat_punct("*");
  if (!p.eat_keyword("const") && !p.eat_keyword("mut"))
    return p.error_here("expected `mut` or `const` keyword in raw pointer type");
  BS_TRY(p.parse_type_no_bounds());
  p.finish(m);
  return {};
}

// FnPtrParam: OuterAttr* ((Name | `_`) `:`)? (Type | `...`)
Status parse_fn_ptr_param(Parser& p) {
  Parser::Marker m = p.start(NodeKind::FnPtrParam);
  BS_TRY(p.parse_outer_attrs());
  if ((p.peek_ident() || p.peek_keyword("_")) && p.peek_lone_colon(1)) {
    p.bump();
    p.eat_punct(":");
  }
  // Whether `...` may stand here (last, under a C ABI) is for the compiler
  // to judge, as it does for written fn pointer types.
  if (!p.eat_punct("...")) BS_TRY(p.parse_type());
  p.finish(m);
  return {};
}

// TypeFnPtr: BoundLifetimes? `unsafe`? (`extern` Literal?)? `fn` `(` (FnPtrParam `,`?)* `)`
//   ReturnTypeNoBounds?
// The binder, if any, was read already: the node starts at `cp`.
Status parse_fn_ptr(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::TypeFnPtr);
  p.eat_keyword("unsafe");
  if (p.peek_keyword("extern")) p.parse_abi();
  BS_TRY(p.expect_keyword("fn"));
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  while (!p.at_end()) {
    BS_TRY(parse_fn_ptr_param(p));
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  BS_TRY(p.parse_return_type_no_bounds());
  p.finish(m);
  return {};
}

bool peek_fn_ptr(const Parser& p) {
  return p.peek_keyword("fn") || p.peek_keyword("unsafe") || p.peek_keyword("extern");
}

// `for<'a>` then a fn pointer, or the first bound of a bare trait object
// (`for<'a> Tr<'a> + Send`).
Status parse_for_type(Parser& p, bool allow_plus) {
  Parser::Checkpoint cp = p.checkpoint();
  BS_TRY(p.parse_bound_lifetimes());
  if (peek_fn_ptr(p)) return parse_fn_ptr(p, cp);
  Parser::Marker object = p.start_at(cp, NodeKind::TypeDynTrait);
  Parser::Marker bound = p.start_at(cp, NodeKind::TraitBound);
  if (!p.peek_path_start() || p.peek_punct("<")) return p.error_here("expected type");
  BS_TRY(p.parse_path(PathStyle::Type));
  p.finish(bound);
  if (allow_plus && p.eat_punct("+")) BS_TRY(p.parse_bounds());
  p.finish(object);
  return {};
}

// TypeUnsafeBinder: `unsafe` GenericParams Type, a type whose lifetimes
// are bound by the type itself. The type after the binder takes `+`
// wherever the binder stands, as rustc reads it.
Status parse_unsafe_binder(Parser& p) {
  Parser::Marker m = p.start(NodeKind::TypeUnsafeBinder);
  p.bump();
  BS_TRY(p.parse_generic_params());
  BS_TRY(p.parse_type());
  p.finish(m);
  return {};
}

// TypeGroup: an invisible group around a type (a `$t:ty` of macro_rules)
Status parse_type_group(Parser& p) {
  Parser::Marker m = p.start(NodeKind::TypeGroup);
  p.enter_none_group();
  BS_TRY(p.parse_type());
  p.exit_group();
  p.finish(m);
  return {};
}

// Type: TypeGroup | TypeParen | TypeTuple | TypeSlice | TypeArray | TypeNever | TypeInfer
//   | TypeReference | TypePtr | TypeFnPtr | TypeImplTrait | TypeDynTrait | TypePath
//   | TypeMacro       (and, when `+` is allowed, bare trait objects `A + B`)
Status parse_any_type(Parser& p, bool allow_plus) {
  BS_NEST(p);
  if (p.peek_none_group()) return parse_type_group(p);
  if (p.peek_group(Delimiter::Parenthesis)) return parse_paren_type(p, allow_plus);
  if (p.peek_group(Delimiter::Bracket)) return parse_bracket_type(p);
  if (p.peek_punct("&")) return parse_reference(p);
  if (p.peek_punct("*")) return parse_pointer(p);
  if (p.peek_punct("!") || p.peek_keyword("_")) {
    Parser::Marker m = p.start(p.peek_keyword("_") ? NodeKind::TypeInfer : NodeKind::TypeNever);
    p.bump();
    p.finish(m);
    return {};
  }
  if (peek_fn_ptr(p)) {
    if (p.peek_keyword("unsafe") && p.peek_punct("<", 1)) return parse_unsafe_binder(p);
    return parse_fn_ptr(p, p.checkpoint());
  }
  if (p.peek_keyword("for")) return parse_for_type(p, allow_plus);
  if (p.peek_keyword("impl")) return parse_impl_trait(p, allow_plus);
  if (peek_dyn(p)) return parse_dyn_trait(p, allow_plus);
  if (p.peek_punct("?")) {
    // `?Sized` as a type, as in `(?Sized)`: a trait object without `dyn`.
    Parser::Marker m = p.start(NodeKind::TypeDynTrait);
    BS_TRY(allow_plus ? p.parse_bounds() : p.parse_bound());
    p.finish(m);
    return {};
  }
  if (allow_plus && p.peek_lifetime() && p.peek_punct("+", 2)) {
    // `'a + Tr`: a trait object that starts with its lifetime bound.
    Parser::Marker m = p.start(NodeKind::TypeDynTrait);
    BS_TRY(p.parse_bounds());
    p.finish(m);
    return {};
  }
  if (p.peek_path_start()) return parse_path_type(p, allow_plus);
  return p.error_here("expected type");
}

}  // namespace

// Type (with `+`): see parse_any_type.
Status Parser::parse_type() { return parse_any_type(*this, true); }

// TypeNoBounds: a Type that takes no `+`.
Status Parser::parse_type_no_bounds() { return parse_any_type(*this, false); }

// ReturnType: `->` Type
Status Parser::parse_return_type() { return parse_return_type_with(true); }

// ReturnType: `->` TypeNoBounds
Status Parser::parse_return_type_no_bounds() { return parse_return_type_with(false); }

Status Parser::parse_return_type_with(bool allow_bounds) {
  if (!peek_punct("->")) return {};
  Marker m = start(NodeKind::ReturnType);
  eat_punct("->");
  BS_TRY(allow_bounds ? parse_type() : parse_type_no_bounds());
  finish(m);
  return {};
}

}  // namespace boxspring

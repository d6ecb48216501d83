// Items: everything that can stand at module level, in a trait, an impl or
// an extern block, and the parameter lists of functions.
//
// An item's kind is only known once its attributes and visibility are read,
// so those are consumed first and the item node is opened around them with
// start_at. The look-ahead that picks the kind (peek_item_kind) is the same
// one statements use to tell an item from an expression.

#include "syntax/maybe.h"
#include "syntax/parser.h"

namespace boxspring {

namespace {

// Where an item list stands; it decides which item kinds are allowed.
enum class ItemList : uint8_t { Module, Trait, Impl, Extern };

// A string literal (`"C"`, `r"C"`, `r#"C"#`) as written or as created.
// `const`? `async`? `gen`? (`unsafe` | `safe`)? (`extern` abi?)? `fn`
bool peek_fn_at(const Parser& p, int n) {
  if (p.peek_keyword("const", n)) ++n;
  if (p.peek_async_keyword(n)) ++n;
  if (p.peek_gen_qualifier(n)) ++n;
  if (p.peek_keyword("unsafe", n) || p.peek_keyword("safe", n)) ++n;
  if (p.peek_keyword("extern", n)) {
    ++n;
    if (p.peek_string(n)) ++n;
  }
  return p.peek_keyword("fn", n);
}

// `extern` abi? `{`
bool peek_foreign_mod_at(const Parser& p, int n) {
  if (!p.peek_keyword("extern", n)) return false;
  ++n;
  if (p.peek_string(n)) ++n;
  return p.peek_group(Delimiter::Brace, n);
}

// The kind of the item that starts `n` token trees ahead, attributes and
// visibility already passed; nothing when no item starts there. Macro
// invocations other than `macro_rules!` are not recognized here: as
// statements they are read by the statement parser.
Maybe<NodeKind> peek_item_kind(const Parser& p, int n) {
  // Most statements do not start with a word that can begin an item.
  if (!p.peek_word_with(keyword::Item, n)) return {};
  // The first word, by its number, for the questions about it alone.
  const uint8_t word = p.store()[p.peek_token(n)].word;
  auto is = [word](keyword::Word w) { return word == w.number; };
  if (peek_fn_at(p, n)) return NodeKind::ItemFn;
  if (is("const") && (p.peek_ident(n + 1) || p.peek_keyword("_", n + 1)))
    return NodeKind::ItemConst;
  if (is("static") && (p.peek_keyword("mut", n + 1) || p.peek_ident(n + 1)))
    return NodeKind::ItemStatic;
  if ((is("safe") || is("unsafe")) && p.peek_keyword("static", n + 1)) return NodeKind::ItemStatic;
  // ImplRestriction? `const`? `unsafe`? (`auto`? `trait` | `impl`), where
  // a restriction goes with a trait only; `unsafe` before a module or an
  // extern block too.
  int k = n;
  if (is("impl") || is("const") || is("unsafe") || is("auto") || is("trait")) {
    bool restricted = is("impl") && p.peek_group(Delimiter::Parenthesis, k + 1);
    if (restricted) k += 2;
    bool qualified = p.peek_keyword("const", k);
    if (qualified) ++k;
    if (p.peek_keyword("unsafe", k)) ++k;
    if (p.peek_keyword("trait", k) || (p.peek_keyword("auto", k) && p.peek_keyword("trait", k + 1)))
      return NodeKind::ItemTrait;
    if (!restricted && p.peek_keyword("impl", k)) return NodeKind::ItemImpl;
    if (restricted) return NodeKind::ItemImpl;  // `impl (A, B) {}`: a tuple type's impl
    if (qualified) return {};
  }
  if (k == n ? is("mod") : p.peek_keyword("mod", k)) return NodeKind::ItemMod;
  if ((k != n || is("extern")) && peek_foreign_mod_at(p, k)) return NodeKind::ItemForeignMod;
  if (k != n) return {};

  if (is("extern") && p.peek_keyword("crate", n + 1)) return NodeKind::ItemExternCrate;
  if (is("struct")) return NodeKind::ItemStruct;
  if (is("enum")) return NodeKind::ItemEnum;
  if (is("union") && p.peek_ident(n + 1)) return NodeKind::ItemUnion;
  if (is("use")) return NodeKind::ItemUse;
  if (is("type")) return NodeKind::ItemType;
  if (is("macro")) return NodeKind::ItemMacro2;
  // `reuse` then a name: nothing else, as `reuse` is a name itself.
  if (is("reuse") && p.peek_path_segment(n + 1)) return NodeKind::ItemDelegation;
  if (is("macro_rules") && p.peek_punct("!", n + 1) && p.peek_any_ident(n + 2))
    return NodeKind::ItemMacro;
  if (is("default") && !p.peek_keyword("default", n + 1) && !p.peek_keyword("final", n + 1)) {
    Maybe<NodeKind> after = peek_item_kind(p, n + 1);
    if (after && (*after == NodeKind::ItemFn || *after == NodeKind::ItemImpl ||
                  *after == NodeKind::ItemType || *after == NodeKind::ItemConst))
      return after;
  }
  // `final`, like `default`, before an associated function, type or const:
  // one that no implementation may override.
  if (is("final") && !p.peek_keyword("default", n + 1) && !p.peek_keyword("final", n + 1)) {
    Maybe<NodeKind> after = peek_item_kind(p, n + 1);
    if (after && (*after == NodeKind::ItemFn || *after == NodeKind::ItemType ||
                  *after == NodeKind::ItemConst))
      return after;
  }
  return {};
}

// The error for an item kind that `list` does not allow, or an empty text.
Text misplaced_item(NodeKind kind, ItemList list) {
  if (list == ItemList::Module) return {};
  const char* what = nullptr;
  switch (kind) {
    case NodeKind::ItemFn:
    case NodeKind::ItemType:
    case NodeKind::ItemMacro:
    case NodeKind::ItemVerbatim: return {};
    case NodeKind::ItemConst:
      if (list == ItemList::Extern) return "extern items cannot be `const`";
      return {};
    case NodeKind::ItemStatic:
      if (list == ItemList::Extern) return {};
      return "associated `static` items are not allowed";
    case NodeKind::ItemDelegation:
      if (list == ItemList::Extern) return "delegated function is not supported in `extern` blocks";
      return {};
    case NodeKind::ItemStruct: what = "struct"; break;
    case NodeKind::ItemEnum: what = "enum"; break;
    case NodeKind::ItemUnion: what = "union"; break;
    case NodeKind::ItemTrait: what = "trait"; break;
    case NodeKind::ItemImpl: what = "implementation"; break;
    case NodeKind::ItemMod: what = "module"; break;
    case NodeKind::ItemUse: what = "`use` import"; break;
    case NodeKind::ItemExternCrate: what = "extern crate"; break;
    case NodeKind::ItemForeignMod: what = "extern block"; break;
    case NodeKind::ItemMacro2: what = "macro definition"; break;
    case NodeKind::ItemConstBlock: what = "const block"; break;
    default: return {};
  }
  Text msg = what;
  msg += list == ItemList::Extern ? " is not supported in `extern` blocks"
                                  : " is not supported in `trait`s or `impl`s";
  return msg;
}

Status parse_item_in(Parser& p, ItemList list);

// Items up to the end of the stream being read.
Status parse_item_list(Parser& p, ItemList list) {
  while (!p.at_end()) BS_TRY(parse_item_in(p, list));
  return {};
}

// `{` InnerAttribute* Item* `}`
Status parse_braced_items(Parser& p, ItemList list) {
  BS_TRY(p.enter_group(Delimiter::Brace));
  BS_TRY(p.parse_inner_attrs());
  BS_TRY(parse_item_list(p, list));
  p.exit_group();
  return {};
}

// ---------------------------------------------------------------------------
// Functions

}  // namespace

// Abi: `extern` string?   (also read by function pointer types)
void Parser::parse_abi() {
  Marker m = start(NodeKind::Abi);
  bump();  // `extern`
  if (peek_string()) bump();
  finish(m);
}

namespace {

// The length in tokens of a receiver's head (`&` Lifetime? `mut`? `self` or
// `mut`? `self`) at the read position, 0 when none starts there.
// Each position's token is looked up once: this runs for every parameter.
int receiver_length(const Parser& p) {
  const TokenStore& s = p.store();
  int n = 0;
  if (p.peek_punct("&")) {
    ++n;
    if (p.peek_lifetime(n)) n += 2;
  }
  TokenId t = p.peek_token(n);
  if (t == kNoToken) return 0;
  if (n > 0 && s.is_keyword(t, "pin") && p.peek_pinned(n)) {
    n += 2;
    t = p.peek_token(n);
  } else if (s.is_keyword(t, "mut")) {
    ++n;
    t = p.peek_token(n);
  }
  // `self::x` would be a path, not the receiver.
  if (t == kNoToken || !s.is_keyword(t, "self") || p.peek_punct("::", n + 1)) return 0;
  return n + 1;
}

// Receiver: (`&` Lifetime? (`pin` (`mut` | `const`) | `mut`)? `self`)
//         | (`mut`? `self` (`:` Type)?)
// The attributes are already read, from `cp` on.
Status parse_receiver(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::Receiver);
  bool by_ref = p.eat_punct("&");
  if (by_ref && p.peek_lifetime()) BS_TRY(p.parse_lifetime());
  if (by_ref && p.peek_pinned()) {
    p.bump();
    p.bump();
  } else {
    p.eat_keyword("mut");
  }
  BS_TRY(p.expect_keyword("self"));
  if (!by_ref && p.eat_punct(":")) BS_TRY(p.parse_type());
  p.finish(m);
  return {};
}

// Variadic: OuterAttribute* (PatternNoTopAlt `:`)? `...` `,`?
// Everything before `...` is already read, from `cp` on. The comma is
// required when more follows: other parameters after a variadic parse, as
// in rustc, which refuses them later.
Status parse_variadic_rest(Parser& p, Parser::Checkpoint cp) {
  Parser::Marker m = p.start_at(cp, NodeKind::Variadic);
  BS_TRY(p.expect_punct("..."));
  if (!p.at_end()) BS_TRY(p.expect_punct(","));
  p.finish(m);
  return {};
}

// Param: OuterAttribute* PatternNoTopAlt `:` Type  |  OuterAttribute* Type
// The second form only where the rules allow it: any type in a 2015 trait
// function, and `Name<...>` in the item the attribute accepts, which gets
// the pattern `_` (its tokens carry the name's span) so that the function
// it becomes compiles. Sets `*variadic` when the parameter turned out to be
// `pattern: ...`.
Status parse_param(Parser& p, Parser::Checkpoint cp, const FnRules& rules, bool* variadic) {
  if (rules.generic_type_params && p.peek_ident() && p.peek_punct("<", 1)) {
    SpanId span = p.store()[p.peek_token()].span;
    Parser::Marker m = p.start_at(cp, NodeKind::Param);
    Parser::Marker pat = p.start(NodeKind::PatWild);
    p.push_piece(Piece::token(p.store().add_ident("_", span)));
    p.finish(pat);
    p.push_piece(Piece::token(p.store().add_punct(':', Spacing::Alone, span)));
    BS_TRY(p.parse_type());
    p.finish(m);
    return {};
  }
  if (rules.anonymous_params) {
    // A pattern followed by `:` is named; anything else is read again as
    // a type, as 2015 did.
    Parser::Snapshot snap = p.save();
    Status pat = p.parse_pattern_no_top_alt();
    if (!pat.ok() || !p.peek_punct(":")) {
      p.restore(snap);
      Parser::Marker m = p.start_at(cp, NodeKind::Param);
      BS_TRY(p.parse_type());
      p.finish(m);
      return {};
    }
  } else {
    BS_TRY(p.parse_pattern_no_top_alt());
  }
  BS_TRY(p.expect_punct(":"));
  if (p.peek_punct("...")) {
    *variadic = true;
    return parse_variadic_rest(p, cp);
  }
  Parser::Marker m = p.start_at(cp, NodeKind::Param);
  BS_TRY(p.parse_type());
  p.finish(m);
  return {};
}

// ParamList: `(` ((Receiver | Param | Variadic) `,`)* (Receiver | Param | Variadic)? `)`
// with the receiver first only.
Status parse_params(Parser& p, const FnRules& rules) {
  Parser::Marker list = p.start(NodeKind::ParamList);
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  bool has_receiver = false;
  for (int index = 0; !p.at_end(); ++index) {
    Parser::Checkpoint cp = p.checkpoint();
    BS_TRY(p.parse_outer_attrs());
    if (p.peek_punct("...")) {
      BS_TRY(parse_variadic_rest(p, cp));
      if (rules.variadic_last) break;  // what follows is left over
      continue;
    }
    if (int len = receiver_length(p)) {
      TokenId self = p.peek_token(len - 1);
      if (has_receiver) return p.error_at(self, "unexpected second method receiver");
      if (index > 0) return p.error_at(self, "unexpected method receiver");
      has_receiver = true;
      BS_TRY(parse_receiver(p, cp));
    } else {
      bool variadic = false;
      BS_TRY(parse_param(p, cp, rules, &variadic));
      if (variadic && rules.variadic_last) break;
      if (variadic) continue;
    }
    if (p.at_end()) break;
    BS_TRY(p.expect_punct(","));
  }
  p.exit_group();
  p.finish(list);
  return {};
}

}  // namespace

// ItemFn: (`default` | `final`)? `const`? `async`? `gen`? (`unsafe` | `safe`)? Abi? `fn` IDENT
//         GenericParams? ParamList ReturnType? WhereClause? (Block | `;`)
Status Parser::parse_fn_rest(const FnRules& rules) {
  if (rules.default_and_safe && !eat_keyword("default")) eat_keyword("final");
  eat_keyword("const");
  if (peek_async_keyword(0)) bump();
  if (rules.gen && peek_gen_qualifier()) bump();
  if (!eat_keyword("unsafe") && rules.default_and_safe) eat_keyword("safe");
  if (peek_keyword("extern")) parse_abi();
  BS_TRY(expect_keyword("fn"));
  BS_TRY(expect_ident());
  BS_TRY(parse_generic_params());
  BS_TRY(parse_params(*this, rules));
  BS_TRY(parse_return_type());
  BS_TRY(parse_where_clause());
  if (peek_group(Delimiter::Brace)) return parse_block();
  if (rules.body_required) return error_here("expected curly braces");
  if (eat_punct(";")) return {};
  return error_here("expected `{` or `;`");
}

namespace {

// A function where `list` puts it.
Status parse_fn_in(Parser& p, ItemList list) {
  FnRules rules;
  rules.anonymous_params =
      list == ItemList::Trait && (p.edition() == Edition::E2015 || p.edition() == Edition::Any);
  return p.parse_fn_rest(rules);
}

// ---------------------------------------------------------------------------
// Structs, enums, unions

// FieldsNamed: `{` (Field `,`)* Field? `}`
//   Field: OuterAttribute* Visibility? `unsafe`? IDENT `:` Type (`=` Expr)?
// FieldsUnnamed: `(` (Field `,`)* Field? `)`   Field: OuterAttribute* Visibility? Type
Status parse_fields(Parser& p, bool named) {
  Parser::Marker list = p.start(named ? NodeKind::FieldsNamed : NodeKind::FieldsUnnamed);
  BS_TRY(p.enter_group(named ? Delimiter::Brace : Delimiter::Parenthesis));
  while (!p.at_end()) {
    Parser::Marker field = p.start(NodeKind::Field);
    BS_TRY(p.parse_outer_attrs());
    BS_TRY(p.parse_visibility());
    if (named) {
      // `unsafe f: T`: a field whose invariants the compiler cannot check.
      p.eat_keyword("unsafe");
      BS_TRY(p.expect_ident());
      BS_TRY(p.expect_punct(":"));
    }
    BS_TRY(p.parse_type());
    // A default value (`x: u8 = 1`), which rustc's parser reads.
    if (named && p.peek_punct("=") && !p.peek_punct("==") && !p.peek_punct("=>")) {
      p.eat_punct("=");
      BS_TRY(p.parse_expr());
    }
    p.finish(field);
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  p.finish(list);
  return {};
}

// ItemStruct: `struct` IDENT GenericParams?
//             (WhereClause? (FieldsNamed | `;`) | FieldsUnnamed WhereClause? `;`)
Status parse_struct_rest(Parser& p) {
  BS_TRY(p.expect_keyword("struct"));
  BS_TRY(p.expect_ident());
  BS_TRY(p.parse_generic_params());
  if (p.peek_group(Delimiter::Parenthesis)) {
    BS_TRY(parse_fields(p, false));
    BS_TRY(p.parse_where_clause());
    return p.expect_punct(";");
  }
  BS_TRY(p.parse_where_clause());
  if (p.eat_punct(";")) return {};
  if (p.peek_group(Delimiter::Brace)) return parse_fields(p, true);
  return p.error_here("expected `{`, `(` or `;`");
}

// Variant: OuterAttribute* Visibility? IDENT (FieldsNamed | FieldsUnnamed)? (`=` Expression)?
Status parse_variant(Parser& p) {
  Parser::Marker m = p.start(NodeKind::Variant);
  BS_TRY(p.parse_outer_attrs());
  BS_TRY(p.parse_visibility());
  BS_TRY(p.expect_ident());
  if (p.peek_group(Delimiter::Brace) || p.peek_group(Delimiter::Parenthesis))
    BS_TRY(parse_fields(p, p.peek_group(Delimiter::Brace)));
  if (p.eat_punct("=")) BS_TRY(p.parse_expr());
  p.finish(m);
  return {};
}

// ItemEnum: `enum` IDENT GenericParams? WhereClause? `{` (Variant `,`)* Variant? `}`
Status parse_enum_rest(Parser& p) {
  BS_TRY(p.expect_keyword("enum"));
  BS_TRY(p.expect_ident());
  BS_TRY(p.parse_generic_params());
  BS_TRY(p.parse_where_clause());
  BS_TRY(p.enter_group(Delimiter::Brace));
  while (!p.at_end()) {
    BS_TRY(parse_variant(p));
    if (!p.eat_punct(",")) break;
  }
  p.exit_group();
  return {};
}

// ItemUnion: `union` IDENT GenericParams? WhereClause? FieldsNamed
Status parse_union_rest(Parser& p) {
  p.bump();  // `union`, a keyword only here
  BS_TRY(p.expect_ident());
  BS_TRY(p.parse_generic_params());
  BS_TRY(p.parse_where_clause());
  return parse_fields(p, true);
}

// ---------------------------------------------------------------------------
// Traits and impls

// ImplRestriction: `impl` `(` (`crate` | `self` | `super` | `in` SimplePath) `)`,
// where a trait may be implemented.
Status parse_impl_restriction(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ImplRestriction);
  p.bump();
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  if (p.eat_keyword("in")) {
    BS_TRY(p.parse_path(PathStyle::Mod));
  } else if (p.peek_keyword("crate") || p.peek_keyword("self") || p.peek_keyword("super")) {
    p.bump();
  }
  if (!p.at_end()) return p.error_here("incorrect `impl` restriction");
  p.exit_group();
  p.finish(m);
  return {};
}

// ItemTrait: ImplRestriction? `const`? `unsafe`? `auto`? `trait` IDENT GenericParams?
//            (`:` Bounds?)? WhereClause? `{` InnerAttribute* AssociatedItem* `}`
// ItemTraitAlias: `trait` IDENT GenericParams? `=` Bounds WhereClause? `;`
// Returns through `*alias` which of the two it read.
Status parse_trait_rest(Parser& p, bool* alias) {
  TokenId restricted = p.peek_keyword("impl") ? p.peek_token() : kNoToken;
  if (restricted != kNoToken) BS_TRY(parse_impl_restriction(p));
  p.eat_keyword("const");
  p.eat_keyword("unsafe");
  p.eat_keyword("auto");
  BS_TRY(p.expect_keyword("trait"));
  BS_TRY(p.expect_ident());
  BS_TRY(p.parse_generic_params());
  if (p.peek_punct("=") && restricted != kNoToken)
    return p.error_at(restricted, "trait aliases cannot be `impl`-restricted");
  if (p.eat_punct("=")) {
    *alias = true;
    BS_TRY(p.parse_bounds());
    BS_TRY(p.parse_where_clause());
    return p.expect_punct(";");
  }
  if (p.peek_lone_colon()) {
    p.bump();
    // `trait A: {}` has an empty list of supertraits.
    if (!p.peek_group(Delimiter::Brace) && !p.peek_keyword("where")) BS_TRY(p.parse_bounds());
  }
  BS_TRY(p.parse_where_clause());
  return parse_braced_items(p, ItemList::Trait);
}

// Does `impl <` open generic parameters rather than a qualified path type
// (`impl <T as Tr>::Out {}`)? Parameters start with `>`, an attribute, a
// lifetime or name followed by `>` `,` `:` `=`, or `const NAME`.
bool peek_impl_generics(const Parser& p) {
  if (!p.peek_punct("<")) return false;
  if (p.peek_punct(">", 1) || p.peek_punct("#", 1)) return true;
  if (p.peek_keyword("const", 1) && p.peek_ident(2)) return true;
  int after = p.peek_lifetime(1) ? 3 : p.peek_ident(1) ? 2 : 0;
  if (after == 0) return false;
  return p.peek_punct(">", after) || p.peek_punct(",", after) || p.peek_punct("=", after) ||
         p.peek_lone_colon(after);
}

// ItemImpl: `default`? `const`? `unsafe`? `impl` GenericParams? `const`? `!`? (Path `for`)?
//           Type WhereClause? `{` InnerAttribute* AssociatedItem* `}`
Status parse_impl_rest(Parser& p) {
  p.eat_keyword("default");
  p.eat_keyword("const");
  p.eat_keyword("unsafe");
  BS_TRY(p.expect_keyword("impl"));
  if (peek_impl_generics(p)) BS_TRY(p.parse_generic_params());
  p.eat_keyword("const");
  if (p.eat_punct("!")) {
    BS_TRY(p.parse_path(PathStyle::Type));
    BS_TRY(p.expect_keyword("for"));
    BS_TRY(p.parse_type());
  } else {
    // A trait and a type look alike up to the `for`: read a type, and read
    // it again as the trait's path when `for` follows.
    Parser::Snapshot snap = p.save();
    BS_TRY(p.parse_type());
    if (p.peek_keyword("for")) {
      p.restore(snap);
      BS_TRY(p.parse_path(PathStyle::Type));
      BS_TRY(p.expect_keyword("for"));
      BS_TRY(p.parse_type());
    }
  }
  BS_TRY(p.parse_where_clause());
  return parse_braced_items(p, ItemList::Impl);
}

// ---------------------------------------------------------------------------
// Modules, imports, extern crates and blocks

// ItemMod: `unsafe`? `mod` IDENT (`;` | `{` InnerAttribute* Item* `}`)
Status parse_mod_rest(Parser& p) {
  p.eat_keyword("unsafe");
  BS_TRY(p.expect_keyword("mod"));
  BS_TRY(p.expect_ident());
  if (p.eat_punct(";")) return {};
  if (p.peek_group(Delimiter::Brace)) return parse_braced_items(p, ItemList::Module);
  return p.error_here("expected `{` or `;`");
}

// UseTree: (`::`? (Segment `::`)*)?
//          (`*` | `{` (UseTree `,`)* UseTree? `}` | Segment (`as` (IDENT | `_`))?)
Status parse_use_tree(Parser& p) {
  BS_NEST(p);
  Parser::Marker m = p.start(NodeKind::UseTree);
  p.eat_punct("::");
  for (;;) {
    if (p.eat_punct("*")) break;
    if (p.peek_group(Delimiter::Brace)) {
      BS_TRY(p.enter_group(Delimiter::Brace));
      while (!p.at_end()) {
        BS_TRY(parse_use_tree(p));
        if (!p.eat_punct(",")) break;
      }
      p.exit_group();
      break;
    }
    if (p.peek_keyword("self") || p.peek_keyword("super") || p.peek_keyword("crate"))
      p.bump();
    else
      BS_TRY(p.expect_ident());
    if (p.eat_punct("::")) continue;
    if (p.eat_keyword("as") && !p.eat_keyword("_")) BS_TRY(p.expect_ident());
    break;
  }
  p.finish(m);
  return {};
}

// ItemUse: `use` UseTree `;`
Status parse_use_rest(Parser& p) {
  BS_TRY(p.expect_keyword("use"));
  BS_TRY(parse_use_tree(p));
  return p.expect_punct(";");
}

// ItemExternCrate: `extern` `crate` (IDENT | `self`) (`as` (IDENT | `_`))? `;`
Status parse_extern_crate_rest(Parser& p) {
  BS_TRY(p.expect_keyword("extern"));
  BS_TRY(p.expect_keyword("crate"));
  if (!p.eat_keyword("self")) BS_TRY(p.expect_ident());
  if (p.eat_keyword("as") && !p.eat_keyword("_")) BS_TRY(p.expect_ident());
  return p.expect_punct(";");
}

// ItemForeignMod: `unsafe`? Abi `{` InnerAttribute* ExternalItem* `}`
Status parse_foreign_mod_rest(Parser& p) {
  p.eat_keyword("unsafe");
  p.parse_abi();
  return parse_braced_items(p, ItemList::Extern);
}

// ---------------------------------------------------------------------------
// Constants, statics, type aliases

// ItemConst: (`default` | `final`)? `const` (IDENT | `_`) GenericParams? `:` Type (`=` Expression)?
//            WhereClause? `;`
Status parse_const_rest(Parser& p) {
  if (!p.eat_keyword("default")) p.eat_keyword("final");
  BS_TRY(p.expect_keyword("const"));
  if (!p.eat_keyword("_")) BS_TRY(p.expect_ident());
  BS_TRY(p.parse_generic_params());
  BS_TRY(p.expect_punct(":"));
  BS_TRY(p.parse_type());
  if (p.eat_punct("=")) BS_TRY(p.parse_expr());
  BS_TRY(p.parse_where_clause());
  return p.expect_punct(";");
}

// ItemStatic: (`safe` | `unsafe`)? `static` `mut`? IDENT `:` Type (`=` Expression)? `;`
Status parse_static_rest(Parser& p) {
  if (!p.eat_keyword("safe")) p.eat_keyword("unsafe");
  BS_TRY(p.expect_keyword("static"));
  p.eat_keyword("mut");
  BS_TRY(p.expect_ident());
  BS_TRY(p.expect_punct(":"));
  BS_TRY(p.parse_type());
  if (p.eat_punct("=")) BS_TRY(p.parse_expr());
  return p.expect_punct(";");
}

// ItemType: (`default` | `final`)? `type` IDENT GenericParams? (`:` Bounds?)? WhereClause?
//           (`=` Type WhereClause?)? `;`
Status parse_type_rest(Parser& p) {
  if (!p.eat_keyword("default")) p.eat_keyword("final");
  BS_TRY(p.expect_keyword("type"));
  BS_TRY(p.expect_ident());
  BS_TRY(p.parse_generic_params());
  if (p.peek_lone_colon()) {
    p.bump();
    if (!p.peek_punct("=") && !p.peek_punct(";") && !p.peek_keyword("where"))
      BS_TRY(p.parse_bounds());
  }
  BS_TRY(p.parse_where_clause());
  if (p.eat_punct("=")) {
    BS_TRY(p.parse_type());
    BS_TRY(p.parse_where_clause());
  }
  return p.expect_punct(";");
}

// ---------------------------------------------------------------------------
// Macros

// ItemMacro: SimplePath `!` IDENT? DelimTokenTree `;`?
// The name only after `macro_rules`; `;` after `(...)` and `[...]` only.
Status parse_macro_rest(Parser& p) {
  // `macro_rules! {}` with no name is a call of a macro named `macro_rules`.
  bool rules = p.peek_keyword("macro_rules") && p.peek_punct("!", 1) && p.peek_any_ident(2);
  BS_TRY(p.parse_path(PathStyle::Mod));
  BS_TRY(p.expect_punct("!"));
  if (rules) BS_TRY(p.expect_any_ident());
  if (!p.peek_delimited()) return p.error_here("expected one of `(`, `[`, or `{`");
  bool braced = p.peek_group(Delimiter::Brace);
  p.bump();
  if (!braced) BS_TRY(p.expect_punct(";"));
  return {};
}

// ItemMacro2: `macro` IDENT (`(` tokens `)`)? `{` tokens `}`, kept verbatim.
Status parse_macro2_rest(Parser& p) {
  BS_TRY(p.expect_keyword("macro"));
  BS_TRY(p.expect_ident());
  if (p.peek_group(Delimiter::Parenthesis)) p.bump();
  if (!p.peek_group(Delimiter::Brace)) return p.error_here("expected curly braces");
  p.bump();
  return {};
}

// ItemDelegation: `reuse` Path (`::` `{` (Name (`as` IDENT)? `,`?)* `}` | `::` `*`
//   | `as` IDENT)? (Block | `;`)
// Functions taken from another path, their first argument passed through
// the block when there is one.
Status parse_delegation_rest(Parser& p) {
  p.bump();  // `reuse`
  BS_TRY(p.parse_path(PathStyle::ExprPrefix));
  if (p.peek_punct("::") && p.peek_group(Delimiter::Brace, 2)) {
    p.eat_punct("::");
    BS_TRY(p.enter_group(Delimiter::Brace));
    while (!p.at_end()) {
      if (!p.eat_keyword("self")) BS_TRY(p.expect_ident());
      if (p.eat_keyword("as")) BS_TRY(p.expect_ident());
      if (!p.eat_punct(",")) break;
    }
    p.exit_group();
  } else if (p.peek_punct("::") && p.peek_punct("*", 2)) {
    p.eat_punct("::");
    p.eat_punct("*");
  } else if (p.eat_keyword("as")) {
    BS_TRY(p.expect_ident());
  }
  if (p.peek_group(Delimiter::Brace)) return p.parse_block();
  return p.expect_punct(";");
}

// ---------------------------------------------------------------------------
// Any item

// An invisible group at an item's start is either a `$vis` fragment (it
// holds at most a visibility) or a whole `$item`, which ends with `;` or a
// braced group.
bool none_group_is_item(const TokenStore& s, TokenId open) {
  TokenId close = s[open].link;
  if (close == open + 1) return false;
  TokenId last = close - 1;
  if (s[last].kind == TokenKind::GroupClose) return s[last].delim == Delimiter::Brace;
  return s.is_punct(last, ';');
}

// Item: OuterAttribute* (Visibility? ItemKind | MacroItem)
Status parse_item_in(Parser& p, ItemList list) {
  BS_NEST(p);
  Parser::Checkpoint cp = p.checkpoint();
  BS_TRY(p.parse_outer_attrs());
  if (p.peek_none_group()) {
    TokenId open = p.peek_tree();
    if (none_group_is_item(p.store(), open)) {
      // An item made by a macro is passed along as it came.
      Parser::Marker m = p.start_at(cp, NodeKind::ItemVerbatim);
      p.bump_tree();
      p.finish(m);
      return {};
    }
    if (p.store()[open].link == open + 1) p.bump_tree();  // an empty `$vis`
  }
  TokenId vis_token = p.peek_token();
  Parser::Checkpoint before_vis = p.checkpoint();
  BS_TRY(p.parse_visibility());
  bool has_vis = p.checkpoint().stack != before_vis.stack;

  TokenId first = p.peek_token();
  Maybe<NodeKind> kind = peek_item_kind(p, 0);
  // `const {..}` is an item only where an item is expected: at the start of
  // a statement it is an expression.
  if (!kind && p.peek_keyword("const") && p.peek_group(Delimiter::Brace, 1))
    kind = NodeKind::ItemConstBlock;
  // `reuse <S as Tr>::f` likewise: in a statement, `reuse <` compares.
  if (!kind && p.peek_keyword("reuse") && p.peek_punct("<", 1)) kind = NodeKind::ItemDelegation;
  if (!kind) {
    if (p.at_end() || !p.peek_path_start()) return p.error_here("expected item");
    // A path followed by `!` is a macro invocation.
    Parser::Snapshot snap = p.save();
    BS_TRY(p.parse_path(PathStyle::Mod));
    bool bang = p.peek_punct("!");
    p.restore(snap);
    if (!bang) return p.error_here("expected item");
    kind = NodeKind::ItemMacro;
  }
  if (Text msg = misplaced_item(*kind, list); !msg.empty()) return p.error_at(first, msg);
  if (*kind == NodeKind::ItemMacro && has_vis)
    return p.error_at(vis_token, p.peek_keyword("macro_rules")
                                     ? "can't qualify macro_rules invocation with `pub`"
                                     : "can't qualify macro invocation with `pub`");

  Parser::Marker m = p.start_at(cp, *kind);
  bool alias = false;
  switch (*kind) {
    case NodeKind::ItemFn: BS_TRY(parse_fn_in(p, list)); break;
    case NodeKind::ItemStruct: BS_TRY(parse_struct_rest(p)); break;
    case NodeKind::ItemEnum: BS_TRY(parse_enum_rest(p)); break;
    case NodeKind::ItemUnion: BS_TRY(parse_union_rest(p)); break;
    case NodeKind::ItemTrait: BS_TRY(parse_trait_rest(p, &alias)); break;
    case NodeKind::ItemImpl: BS_TRY(parse_impl_rest(p)); break;
    case NodeKind::ItemMod: BS_TRY(parse_mod_rest(p)); break;
    case NodeKind::ItemUse: BS_TRY(parse_use_rest(p)); break;
    case NodeKind::ItemConst: BS_TRY(parse_const_rest(p)); break;
    case NodeKind::ItemStatic: BS_TRY(parse_static_rest(p)); break;
    case NodeKind::ItemType: BS_TRY(parse_type_rest(p)); break;
    case NodeKind::ItemExternCrate: BS_TRY(parse_extern_crate_rest(p)); break;
    case NodeKind::ItemForeignMod: BS_TRY(parse_foreign_mod_rest(p)); break;
    case NodeKind::ItemMacro: BS_TRY(parse_macro_rest(p)); break;
    case NodeKind::ItemMacro2: BS_TRY(parse_macro2_rest(p)); break;
    case NodeKind::ItemConstBlock:
      p.bump();
      BS_TRY(p.parse_block());
      break;
    case NodeKind::ItemDelegation: BS_TRY(parse_delegation_rest(p)); break;
    default: return p.error_at(first, "expected item");
  }
  NodeId id = p.finish(m);
  if (alias) p.tree().set_kind(id, NodeKind::ItemTraitAlias);
  return {};
}

}  // namespace

// Item: OuterAttribute* Visibility? ItemKind, as in a module or a block.
Status Parser::parse_item() { return parse_item_in(*this, ItemList::Module); }

// Items: Item*  to the end of the stream
Status Parser::parse_items() { return parse_item_list(*this, ItemList::Module); }

// SourceFile: InnerAttribute* Item*
Status Parser::parse_source_file() {
  Marker m = start(NodeKind::SourceFile);
  BS_TRY(parse_inner_attrs());
  BS_TRY(parse_items());
  finish(m);
  return {};
}

// Looks past outer attributes (`#` `[...]`) and a visibility, then asks
// whether an item keyword sequence follows. A visibility alone is enough:
// nothing else can start with `pub`.
bool Parser::peek_item_start() const {
  int n = 0;
  while (peek_punct("#", n) && peek_group(Delimiter::Bracket, n + 1)) n += 2;
  if (peek_keyword("pub", n)) return true;
  return peek_item_kind(*this, n).has_value();
}

}  // namespace boxspring

#include "parse/item.h"

#include "syntax/views.h"

namespace boxspring {

std::vector<NodeId> AsyncItem::attributes(Tree& tree, const TokenStore& store) const {
  FnView view(tree, store, fn);
  std::vector<NodeId> out = view.outer_attributes();
  if (view.body().exists())
    for (NodeId attr : view.body().inner_attributes()) out.push_back(attr);
  return out;
}

namespace {

bool peek_self_receiver(Parser& p, int n) {
  // `self` not followed by `::` (that would be a path pattern `self::x`).
  return p.peek_keyword("self", n) && !p.peek_punct("::", n + 1);
}

// `...` `,`?   (the comma is required when tokens remain; it ends the list)
Status parse_rest_of_variadic(Parser& p) {
  BS_TRY(p.expect_punct("..."));
  if (!p.at_end()) BS_TRY(p.expect_punct(","));
  return {};
}

// Receiver: (`&` Lifetime? `mut`? `self`) | (`mut`? `self` (`:` type)?)
// Returns false, having read nothing, when no receiver starts here.
Result<bool> parse_receiver(Parser& p, TokenId* self_token) {
  Parser::Snapshot snap = p.save();
  bool by_ref = p.eat_punct("&");
  if (by_ref && p.peek_lifetime()) BS_TRY(p.parse_lifetime());
  p.eat_keyword("mut");
  if (!peek_self_receiver(p, 0)) {
    p.restore(snap);
    return false;
  }
  *self_token = p.peek_token();
  p.bump();
  if (!by_ref && p.peek_punct(":") && !p.peek_punct("::")) {
    p.bump();
    BS_TRY(p.parse_type());
  }
  return true;
}

// `(` (param `,`)* param? `)`, where a param is a receiver, a variadic, or
// `pattern : type`.
Status parse_params(Parser& p) {
  Parser::Marker list = p.start(NodeKind::ParamList);
  BS_TRY(p.enter_group(Delimiter::Parenthesis));
  bool has_receiver = false;
  int index = 0;
  while (!p.at_end()) {
    Parser::Checkpoint cp = p.checkpoint();
    BS_TRY(p.parse_outer_attrs());
    if (p.peek_punct("...")) {
      Parser::Marker m = p.start_at(cp, NodeKind::Variadic);
      BS_TRY(parse_rest_of_variadic(p));
      p.finish(m);
      break;
    }
    TokenId self_token = kNoToken;
    Parser::Snapshot before_receiver = p.save();
    Result<bool> receiver = parse_receiver(p, &self_token);
    if (!receiver.ok()) return receiver.take_error();
    if (*receiver) {
      if (has_receiver) return p.error_at(self_token, "unexpected second method receiver");
      if (index > 0) return p.error_at(self_token, "unexpected method receiver");
      has_receiver = true;
      Parser::Marker m = p.start_at(cp, NodeKind::Receiver);
      p.finish(m);
    } else {
      p.restore(before_receiver);
      if (p.peek_ident() && p.peek_punct("<", 1)) {
        // A type with no pattern: it gets `_ :` with the identifier's span.
        SpanId span = p.store()[p.peek_token()].span;
        Parser::Marker m = p.start_at(cp, NodeKind::Param);
        Parser::Marker pat = p.start(NodeKind::PatWild);
        p.push_piece(Piece::token(p.store().add_ident("_", span)));
        p.finish(pat);
        p.push_piece(Piece::token(p.store().add_punct(':', Spacing::Alone, span)));
        BS_TRY(p.parse_type());
        p.finish(m);
      } else {
        BS_TRY(p.parse_pattern_no_top_alt());
        BS_TRY(p.expect_punct(":"));
        if (p.peek_punct("...")) {
          Parser::Marker m = p.start_at(cp, NodeKind::Variadic);
          BS_TRY(parse_rest_of_variadic(p));
          p.finish(m);
          break;
        }
        Parser::Marker m = p.start_at(cp, NodeKind::Param);
        BS_TRY(p.parse_type());
        p.finish(m);
      }
    }
    ++index;
    if (p.at_end()) break;
    BS_TRY(p.expect_punct(","));
  }
  p.exit_group();
  p.finish(list);
  return {};
}

// `where` (predicate `,`)* predicate?   stopping before `{`, `,`, `;`, `=`
// or a lone `:`.
Status parse_where(Parser& p) {
  Parser::Marker m = p.start(NodeKind::WhereClause);
  p.bump();  // `where`
  for (;;) {
    if (p.at_end() || p.peek_group(Delimiter::Brace) || p.peek_punct(",") || p.peek_punct(";") ||
        p.peek_punct("=") || (p.peek_punct(":") && !p.peek_punct("::")))
      break;
    BS_TRY(p.parse_where_predicate());
    if (!p.eat_punct(",")) break;
  }
  p.finish(m);
  return {};
}

// `{` inner attributes, statements `}`
Status parse_body(Parser& p) {
  Parser::Marker m = p.start(NodeKind::Block);
  BS_TRY(p.enter_group(Delimiter::Brace));
  BS_TRY(p.parse_block_contents());
  p.exit_group();
  p.finish(m);
  return {};
}

// Attribute* visibility? const? async? unsafe? (extern "abi"?)? fn name
// generics? params (-> type)? where? body
Status parse_fn(Parser& p, bool* is_async) {
  Parser::Marker m = p.start(NodeKind::ItemFn);
  BS_TRY(p.parse_outer_attrs());
  if (p.peek_none_group() && p.store()[p.peek_tree()].link == p.peek_tree() + 1)
    p.bump_tree();  // an empty `$vis` fragment: no visibility
  else
    BS_TRY(p.parse_visibility());
  p.eat_keyword("const");
  *is_async = p.eat_keyword("async");
  p.eat_keyword("unsafe");
  if (p.peek_keyword("extern")) p.parse_abi();
  BS_TRY(p.expect_keyword("fn"));
  BS_TRY(p.expect_ident());
  if (p.peek_punct("<")) BS_TRY(p.parse_generic_params());
  BS_TRY(parse_params(p));
  BS_TRY(p.parse_return_type());
  if (p.peek_keyword("where")) BS_TRY(parse_where(p));
  BS_TRY(parse_body(p));
  p.finish(m);
  return {};
}

// The rewriting walks the parameters recursively; a parameter nested deeper
// than that walk may go (an array length that is a 100,000-term sum) is
// refused here rather than overflowing the stack later.
constexpr uint32_t kMaxParamDepth = 1000;

Status check_param_depth(Parser& p, NodeId fn) {
  const Tree& tree = p.tree();
  for (NodeId param : tree.children(tree.child(fn, NodeKind::ParamList))) {
    if (tree_depth(tree, param) > kMaxParamDepth) {
      TokenId first = first_token(tree, param);
      return error_at_span(first == kNoToken ? kCallSite : p.store()[first].span,
                           "nesting too deep");
    }
  }
  return {};
}

}  // namespace

Result<AsyncItem> parse_async_item(Parser& p) {
  bool is_async = false;
  BS_TRY(parse_fn(p, &is_async));
  if (!is_async) return error_at_span(kCallSite, "expected an async function");
  BS_TRY(check_leftovers(p));
  NodeId fn = p.last_node();
  BS_TRY(check_param_depth(p, fn));
  return AsyncItem{fn};
}

}  // namespace boxspring

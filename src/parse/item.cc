#include "parse/item.h"

#include "syntax/stack.h"
#include "syntax/views.h"

namespace boxspring {

Vec<NodeId> AsyncItem::attributes(Tree& tree, const TokenStore& store) const {
  FnView view(tree, store, fn);
  Vec<NodeId> out = view.outer_attributes();
  if (view.body().exists())
    for (NodeId attr : view.body().inner_attributes()) out.push_back(attr);
  return out;
}

namespace {

// Attribute* Visibility? then the function, by the one function grammar
// under the accepted item's rules.
Status parse_fn(Parser& p) {
  Parser::Marker m = p.start(NodeKind::ItemFn);
  BS_TRY(p.parse_outer_attrs());
  if (p.peek_none_group() && p.store()[p.peek_tree()].link == p.peek_tree() + 1)
    p.bump_tree();  // an empty `$vis` fragment: no visibility
  else
    BS_TRY(p.parse_visibility());
  BS_TRY(p.parse_fn_rest(FnRules::accepted_item()));
  p.finish(m);
  return {};
}

// The rewriting walks the parameters recursively; a parameter nested deeper
// than the stack left can walk (an array length that is a 100,000-term sum)
// is refused here rather than overflowing the stack later.
Status check_param_depth(Parser& p, NodeId fn) {
  const Tree& tree = p.tree();
  size_t walkable = stack_remaining() / kWalkStackPerNode;
  // The list is a level above its parameters, so one walk clears them all
  // but where one of them is too deep.
  NodeId list = tree.child(fn, NodeKind::ParamList);
  if (tree_depth(tree, list) <= walkable + 1) return {};
  for (NodeId param : tree.children(list)) {
    if (tree_depth(tree, param) > walkable) {
      TokenId first = first_token(tree, param);
      return error_at_span(first == kNoToken ? kCallSite : p.store()[first].span, kNestingTooDeep);
    }
  }
  return {};
}

}  // namespace

Result<AsyncItem> parse_async_item(Parser& p) {
  BS_TRY(parse_fn(p));
  NodeId fn = p.last_node();
  if (FnView(p.tree(), p.store(), fn).signature().async_token() == kNoToken)
    return error_at_span(kCallSite, "expected an async function");
  BS_TRY(check_leftovers(p));
  BS_TRY(check_param_depth(p, fn));
  return AsyncItem{fn};
}

}  // namespace boxspring

#include "entry.h"

#include "expand/expand.h"
#include "parse/args.h"
#include "parse/item.h"
#include "syntax/parser.h"
#include "syntax/stack.h"

namespace boxspring {

namespace {

// Item first, then arguments, then the rewriting, then printing; the first
// error ends the call.
Expansion expand_on_this_stack(TokenStore& store, TokenRange item, TokenRange args,
                               InputTrees trees) {
  Expansion result;
  Tree tree;
  // Sized by the item, so that building the tree and the output grows no
  // vector piece by piece (an item makes about one node per token, and the
  // rewriting adds some).
  uint32_t tokens = item.end - item.begin;
  tree.reserve(2 * size_t{tokens} + 16, 2 * size_t{tokens} + 64);
  // The output is the item and what the rewriting adds, often as much again
  // for a small item; kept whole, the body is one entry whatever its size.
  result.tokens.reserve(trees == InputTrees::Keep ? 128 : 2 * size_t{tokens} + 64);
  Parser item_parser(store, tree, item);
  Result<AsyncItem> parsed = parse_async_item(item_parser);
  if (!parsed.ok()) {
    result.error = parsed.take_error();
    return result;
  }
  Parser args_parser(store, tree, args);
  Result<RecursionArgs> options = parse_recursion_args(args_parser);
  if (!options.ok()) {
    result.error = options.take_error();
    return result;
  }
  expand(store, tree, *parsed, *options);
  Printer(store, tree, trees).print(parsed->fn, result.tokens);
  return result;
}

}  // namespace

Expansion expand_attribute(TokenStore& store, TokenRange item, TokenRange args, InputTrees trees) {
  // Nesting can go as deep as the input has tokens, and a thread's stack is
  // checked, not trusted. That bound is known before anything is read, but
  // it is far above what code nests: at the most a token can cost, the
  // compiler's stack covers it only for items of a few hundred tokens, while
  // a function of thousands nests a few dozen levels deep. So every item is
  // expanded where it is called, and pays no thread; only one that runs out
  // of that stack runs again, on a thread with a stack reserved for its
  // size (up to a cap, the limit of nesting). The size counts the input
  // alone, none of the tokens that the first run created.
  size_t tokens = size_t{item.end.index - item.begin.index} + (args.end.index - args.begin.index);
  size_t need =
      tokens < kMaxExpansionStack / kStackPerToken ? tokens * kStackPerToken : kMaxExpansionStack;
  Expansion result = expand_on_this_stack(store, item, args, trees);
  if (!result.error || result.error->message != kNestingTooDeep) return result;
  if (need <= stack_remaining()) return result;  // more stack would not help
  run_with_stack(need, [&] { result = expand_on_this_stack(store, item, args, trees); });
  return result;
}

}  // namespace boxspring

#include "entry.h"

#include "expand/expand.h"
#include "parse/args.h"
#include "parse/item.h"
#include "syntax/compile_error.h"
#include "syntax/parser.h"

namespace boxspring {

// Item first, then arguments, then the rewriting, then printing; the first
// error ends the call as one compile-error invocation in place of the item.
Expansion expand_attribute(TokenStore& store, TokenRange item, TokenRange args) {
  Expansion result;
  Tree tree;
  Parser item_parser(store, tree, item);
  Result<AsyncItem> parsed = parse_async_item(item_parser);
  if (!parsed.ok()) {
    append_compile_error(store, parsed.error(), result.tokens);
    return result;
  }
  Parser args_parser(store, tree, args);
  Result<RecursionArgs> options = parse_recursion_args(args_parser);
  if (!options.ok()) {
    append_compile_error(store, options.error(), result.tokens);
    return result;
  }
  Status rewritten = expand(store, tree, *parsed, *options);
  if (!rewritten.ok()) {
    result.internal_fault = true;
    result.fault = std::move(rewritten.error().message);
    return result;
  }
  Printer(store, tree).print(parsed->fn, result.tokens);
  return result;
}

}  // namespace boxspring

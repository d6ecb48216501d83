#include "entry.h"

#include "expand/expand.h"
#include "parse/args.h"
#include "parse/item.h"
#include "syntax/parser.h"

namespace boxspring {

// Item first, then arguments, then the rewriting, then printing; the first
// error or fault ends the call.
Expansion expand_attribute(TokenStore& store, TokenRange item, TokenRange args) {
  Expansion result;
  Tree tree;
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
  result.fault = expand(store, tree, *parsed, *options);
  if (!result.fault) Printer(store, tree).print(parsed->fn, result.tokens);
  return result;
}

}  // namespace boxspring

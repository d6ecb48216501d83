#include "parse/args.h"

namespace boxspring {

Str display(Arg arg) { return arg == Arg::NotSend ? "?Send" : "Sync"; }

namespace {

// `?` Send | Sync
Result<Arg> parse_arg(Parser& p) {
  if (p.eat_punct("?")) {
    BS_TRY(p.expect_keyword(kw::Send));
    return Arg::NotSend;
  }
  BS_TRY(p.expect_keyword(kw::Sync));
  return Arg::Sync;
}

// (arg (`,` arg)* `,`?)?
Status parse_list(Parser& p, Vec<Arg>& args) {
  while (!p.at_end()) {
    Result<Arg> arg = parse_arg(p);
    if (!arg.ok()) return arg.take_error();
    args.push_back(*arg);
    if (p.at_end()) break;
    // Only looked for when a token is left, so never the end-of-input form.
    if (!p.eat_punct(",")) {
      TokenId next = p.peek_token();
      if (next == kNoToken) next = p.peek_tree();
      return p.error_at(next, "expected `,`");
    }
  }
  return {};
}

}  // namespace

Result<RecursionArgs> parse_recursion_args(Parser& p) {
  Vec<Arg> args;
  Status list = parse_list(p, args);
  if (!list.ok()) {
    // A failed read leaves the position where it was, so this lands on the
    // same token as the inner error, or takes the end-of-input form too.
    Text message = "failed to parse macro arguments: ";
    message += list.error().message;
    return p.error_here(message);
  }
  if (args.size() > 2) return error_at_span(kCallSite, "received too many arguments");
  if (args.size() == 2 && args[0] == args[1]) {
    Text message = "received duplicate argument: `";
    message.append(display(args[0]));
    message += '`';
    return error_at_span(kCallSite, message);
  }
  RecursionArgs result;
  for (Arg arg : args) {
    if (arg == Arg::NotSend) result.send_bound = false;
    if (arg == Arg::Sync) result.sync_bound = true;
  }
  return result;
}

}  // namespace boxspring

/*
 * Adds an error's tokens to the store and lists each one, with its spacing, in the caller's
 * output.
 */
#include "syntax/compile_error.h"

namespace boxspring {

void append_compile_error(TokenStore& store, const CompileError& error, Printed& out) {
  SpanId start = error.span, end = error.span;
  auto punct = [&](char c, Spacing s) { out.push_back({store.add_punct(c, s, start), s}); };
  // Joint ties this colon to the next, so the pair reads as one `::`.
  punct(':', Spacing::Joint);
  punct(':', Spacing::Alone);
  out.push_back({store.add_ident("core", start), Spacing::Alone});
  punct(':', Spacing::Joint);
  punct(':', Spacing::Alone);
  out.push_back({store.add_ident("compile_error", start), Spacing::Alone});
  punct('!', Spacing::Alone);
  TokenId open = store.open_group(Delimiter::Brace, end, end, end);
  out.push_back({open, Spacing::Alone});
  out.push_back({store.add_string(error.message, end), Spacing::Alone});
  // Closing takes the id that open_group returned.
  out.push_back({store.close_group(open), Spacing::Alone});
}

}  // namespace boxspring

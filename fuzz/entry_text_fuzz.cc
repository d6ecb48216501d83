// Text -> the C entry, on the attribute's path: `#[boxspring(ARGS)] ITEM` is
// lexed and split as the compiler splits it, flattened as the bridge
// flattens it, and expanded; the answer must be an item that parses or one
// compile error, and never a fault. With the body given as its source text,
// the answer must be the same, or a request for the body's tokens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_util.h"
#include "lex/lexer.h"

using namespace boxspring;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::valid_utf8(text)) return 0;  // the compiler only reads UTF-8
  fuzz::check_lexer_modes(text);
  TokenStore store;
  SourceMap map;
  Result<TokenRange> lexed = lex(text, store, map);
  if (!lexed.ok()) return 0;
  fuzz::BridgeInput tokens = fuzz::bridge_from_invocation(store, *lexed);
  fuzz::expand_and_check(tokens);
  if (auto source = fuzz::bridge_with_source_body(store, map, text, *lexed))
    fuzz::check_source_answer(tokens, *source);
  return 0;
}

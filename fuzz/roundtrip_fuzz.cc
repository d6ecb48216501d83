// Text -> lexer -> whole-file parse -> printer. The printed tokens must be
// the input tokens, but for what printing changes by design; the printed
// text must lex back to the printed tokens; and parsing and printing that
// text again must change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "lex/lexer.h"
#include "render.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/tree.h"

using namespace boxspring;

namespace {

// A span id indexes `map.locations`, so an id equal to the size is already out of range: with 3
// locations, 0 to 2 pass and 3 aborts. `what` names the stage in the message.
void check_span(const SourceMap& map, SpanId span, const char* what) {
  if (span >= map.locations.size()) fuzz::fail(std::string(what) + " error at an unknown span");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_lexer_modes(text);
  TokenStore store;
  SourceMap map;
  Result<TokenRange> lexed = lex(text, store, map);
  // Text that the lexer refuses is an ordinary input, not a finding, so the run ends with 0 once
  // the error's span is known to exist. The parser's refusal below is treated alike.
  if (!lexed.ok()) {
    check_span(map, lexed.error().span, "lexer");
    return 0;
  }
  Tree tree;
  Parser parser(store, tree, *lexed, Edition::E2021);
  Status parsed = parse_whole(parser, [&] { return parser.parse_source_file(); });
  if (!parsed.ok()) {
    check_span(map, parsed.error().span, "parser");
    return 0;
  }
  Printed printed;
  Printer(store, tree).print_pieces(parser.top_pieces(), printed);
  fuzz::Toks input = fuzz::toks_of(store, *lexed);
  fuzz::Toks output = fuzz::toks_of(store, printed);
  std::string diff = fuzz::compare(input, output);
  if (!diff.empty()) fuzz::fail("the printed tokens are not the input's: " + diff);

  // Each item points into `store`, which must therefore outlive the rendering.
  std::vector<tool::RenderItem> items;
  items.reserve(printed.size());
  for (const PrintedToken& p : printed) items.push_back({&store, p.id, p.spacing});
  std::string again = tool::render(items);
  // A fresh store and map keep the second pass's token and span ids apart from the first's.
  TokenStore store2;
  SourceMap map2;
  Result<TokenRange> relexed = lex(again, store2, map2);
  // Unlike the first pass, a refusal is now a failure, because the text came from input that was
  // already accepted.
  if (!relexed.ok())
    fuzz::fail("the printed text does not lex: " + std::string(relexed.error().message) + "\n" +
               again);
  fuzz::Toks back = fuzz::toks_of(store2, *relexed);
  // This check is stricter than `compare`, since it covers spacing too.
  diff = fuzz::compare_rendered(output, back);
  if (!diff.empty()) fuzz::fail("the printed text lexes to other tokens: " + diff + "\n" + again);

  Tree tree2;
  Parser parser2(store2, tree2, *relexed, Edition::E2021);
  parsed = parse_whole(parser2, [&] { return parser2.parse_source_file(); });
  if (!parsed.ok())
    fuzz::fail("the printed text does not parse: " + std::string(parsed.error().message) + "\n" +
               again);
  Printed printed2;
  Printer(store2, tree2).print_pieces(parser2.top_pieces(), printed2);
  // The baseline is `back`, the tokens this second parse read, not `input`, so the first
  // printing's changes are not counted again.
  diff = fuzz::compare(back, fuzz::toks_of(store2, printed2));
  if (!diff.empty()) fuzz::fail("printing the printed text changes it: " + diff + "\n" + again);
  return 0;
}

// Helpers shared by the C++ tests: lex a snippet, run one parse step over it
// as a whole input, and show the result compactly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lex/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring {

// A message shows in a test's failure report as its text.
inline std::ostream& operator<<(std::ostream& out, const Text& text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace boxspring

namespace boxspring::testing {

struct Snippet {
  TokenStore store;
  Tree tree;
  SourceMap map;
  TokenRange range;
};

// Lexes `source`; a lexical error aborts the test. `⟦` and `⟧` in it mark
// an invisible group, the form a macro_rules fragment arrives in; each
// counts as one column.
std::unique_ptr<Snippet> lex_snippet(std::string_view source);

// Parses `source` as a whole input with `step` and returns the tree in the
// compact form of dump_tree, or "error: MESSAGE @LINE:COL" (@end for the
// call site).
std::string parse_dump(std::string_view source, ParseStep step, Edition edition = Edition::Any);

// Parses, prints, and returns the printed tokens as text: tokens separated
// by one space, joined punctuation written together (`-> ::`), groups with
// their delimiters; or the error as in parse_dump.
std::string parse_print(std::string_view source, ParseStep step, Edition edition = Edition::Any);

// Tokens as text, in the form parse_print uses.
std::string tokens_text(const TokenStore& store, const Printed& printed);

// Tokens separated by single spaces, spacing ignored: the form in which an
// output and the text it is expected to be are compared. The second lexes
// `source` (with `⟦ ⟧` for invisible groups).
std::string canonical(const TokenStore& store, const Printed& printed);
std::string canonical(std::string_view source);

// How dump_tree writes a tree; each test file picks the form its rows are
// easiest to read in.
struct DumpStyle {
  // Joint punctuation written together with what follows (`->`, `'a`).
  bool glue_joint = false;
  // Token trees kept unparsed written as `tt[...]`.
  bool tagged_trees = false;
  // A node's short form (a path as `a::b`, say), or nothing for the full one.
  std::function<std::optional<std::string>(NodeId)> shorthand;
};

// A node in compact form: `(Kind piece piece ...)`, tokens by their text,
// token trees kept unparsed as their tokens' text.
std::string dump_tree(const TokenStore& store, const Tree& tree, NodeId node,
                      const DumpStyle& style = {});
// Pieces as dump_tree writes a node's pieces, separated by spaces.
std::string dump_pieces(const TokenStore& store, const Tree& tree, std::span<const Piece> pieces,
                        const DumpStyle& style = {});

// `s` written `n` times.
std::string repeat(std::string_view s, int n);

// Inputs nested far past the stack any parse gets, one for each way the
// grammar recurses. Each must end in one "nesting too deep" error, never in
// an overflow: `source` read by `step` (no step: only the rewriting walks it
// deeply), and `item`, the same nesting in the attribute's item (none where
// the stack the attribute reserves reads it whole).
struct DeepInput {
  const char* what;
  ParseStep step;
  std::string source;
  std::string item;
};
std::vector<DeepInput> deep_inputs();

// "@LINE:COL" of a span, or "@end" for the call site.
std::string where(const SourceMap& map, SpanId span);

}  // namespace boxspring::testing

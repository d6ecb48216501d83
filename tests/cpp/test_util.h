// Helpers shared by the C++ tests: lex a snippet, run one parse step over it
// as a whole input, and show the result compactly.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lex/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace boxspring::testing {

struct Snippet {
  TokenStore store;
  Tree tree;
  SourceMap map;
  TokenRange range;
};

// Lexes `source`; a lexical error aborts the test.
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

// A node in compact form: `(Kind piece piece ...)`, tokens by their text,
// token trees kept unparsed as `{...}`-style text.
std::string dump_tree(const TokenStore& store, const Tree& tree, NodeId node);

// "@LINE:COL" of a span, or "@end" for the call site.
std::string where(const SourceMap& map, SpanId span);

}  // namespace boxspring::testing

// Tokens to readable Rust source text, for the command-line tool.
//
// The text lexes back to the same tokens with the same spacing, except that
// a joint `/` before `/` or `*` and a `#` before a literal get a space
// (written together they would start a comment or a reserved form), and the
// alone `#` of `# ![...]` (an inner doc comment) is written `#!`. Beyond that,
// spaces and line breaks only aim at readability: a line break after `;`,
// `{`, `}` and an attribute, indentation by brace depth, no space inside
// paths, generics, calls and lifetimes.
#pragma once

#include <span>
#include <string>

#include "syntax/token.h"

namespace boxspring::tool {

struct RenderItem {
  const TokenStore* store;
  TokenId id;
  Spacing spacing;
};

std::string render(std::span<const RenderItem> items);

// A Rust string literal (with quotes) whose value is `value`.
std::string quote_string(std::string_view value);

}  // namespace boxspring::tool

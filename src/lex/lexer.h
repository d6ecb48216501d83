// Rust source text to tokens, as the compiler hands tokens to a macro:
// doc comments become `#[doc = "..."]` / `#![doc = "..."]`, a lifetime is `'`
// joined to an identifier, multi-character punctuation is split into single
// characters marked joined or alone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace boxspring {

struct SourceLocation {
  uint32_t line = 0;    // 1-based; 0 for spans that are not in the source
  uint32_t column = 0;  // 1-based, in characters
  uint32_t offset = 0;  // byte offset of the token's first character
  uint32_t length = 0;  // bytes covered
};

// Span table for lexed text: SpanId -> location. Entry 0 is the call site.
struct SourceMap {
  std::vector<SourceLocation> locations{SourceLocation{}};
  SpanId add(SourceLocation loc) {
    locations.push_back(loc);
    return static_cast<SpanId>(locations.size() - 1);
  }
};

// The few lexing rules that depend on the edition. From 2021 on, `c"..."`
// and `cr"..."` are C strings, `'r#name` is a raw lifetime, and an
// identifier written directly before `#`, `"` or `'` is a reserved prefix
// (an error). From 2024 on, `#"` and `##` are reserved too.
struct LexOptions {
  uint16_t edition = 2021;
  // The source is a file's, where a frontmatter may stand at the top (the
  // command-line tool's input; a snippet of tokens has none).
  bool frontmatter = false;
};

// Appends the tokens of `source` to `store` (every token's origin is its own
// index) and returns their range, whose end span is the call site. A byte
// order mark and a shebang line at the top are no tokens, nor is a
// frontmatter (`---` lines) with `frontmatter` set. A lexical
// error is returned with a span in `map` at the offending character.
Result<TokenRange> lex(std::string_view source, TokenStore& store, SourceMap& map,
                       LexOptions options = {});

}  // namespace boxspring

// The one C boundary between the Rust crate (src/lib.rs) and the C++ core.
//
// Input: one array of flattened tokens, the item's tokens first and the
// attribute's argument tokens after them, with one text buffer for
// identifier and literal text. The tokens are `stride` bytes apart (the Rust
// side keeps more beside each one). Spans are handles the core only copies;
// handle 0 is the call site.
//
// One group of the item may come as its source text instead of its tokens
// (BS_GROUP_SOURCE), which is far cheaper for the compiler to hand over. The
// core lexes it itself, and answers BS_NEEDS_TOKENS when it cannot stand by
// the answer without the group's real tokens: the text is beyond its lexer,
// the item is in error (errors point at tokens), or the answer would hold a
// token of that text on its own. The bridge then asks again with tokens.
//
// Output: the tokens to return, in the same flat form (group open, contents,
// group close), where an entry of kind BS_INPUT_TREE stands for the input
// token tree at index `span` (a single token, or a whole group), to be reused
// unchanged. Nothing thrown in C++ crosses this boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  BS_IDENT = 0,
  BS_PUNCT = 1,
  BS_LITERAL = 2,  // input: any literal, text as written; output: as written
  BS_GROUP_OPEN = 3,
  BS_GROUP_CLOSE = 4,
  BS_STRING = 5,      // output only: a string literal whose value is the text
  BS_INPUT_TREE = 6,  // output only: reuse input token tree number `span`
  // Input only: a group open whose contents are the source text at
  // text_offset, text_len rather than tokens; its close follows at once.
  BS_GROUP_SOURCE = 7,
};

// The span of every token the core lexed from source text. The bridge never
// sends it (its handles other than 0 are never a multiple of 4), and no
// answer carries it.
enum { BS_LEXED_SPAN = 4 };

enum { BS_PARENTHESIS = 0, BS_BRACE = 1, BS_BRACKET = 2, BS_NONE = 3 };
enum { BS_ALONE = 0, BS_JOINT = 1 };

typedef struct BsToken {
  uint32_t text_offset;
  uint32_t text_len;
  // Span handle. Group open: the opening delimiter's span; group close: the
  // closing delimiter's. Output BS_INPUT_TREE: the input token index.
  uint32_t span;
  // Group open: the span of the whole group.
  uint32_t group_span;
  // Token kind; a group close carries the same `delim` as its open, and
  // groups nest properly (the core refuses anything else as a fault).
  uint8_t kind;
  uint8_t delim;
  uint8_t spacing;
  uint8_t raw;  // identifier written `r#name` (the text holds `name`)
  uint32_t ch;  // punctuation character
} BsToken;

enum { BS_DONE = 0, BS_FAULT = 1, BS_NEEDS_TOKENS = 2 };

typedef struct BsOutput {
  const BsToken* tokens;
  size_t len;
  const char* text;
  size_t text_len;
  // BS_DONE: the tokens are the result. BS_FAULT: internal fault; `text` is
  // the message the macro must panic with, and there are no tokens.
  // BS_NEEDS_TOKENS: ask again with no BS_GROUP_SOURCE; there are no tokens.
  int32_t status;
  void* owner;
} BsOutput;

// Expands one `#[boxspring(...)]` invocation. Always fills `out`; release it
// with boxspring_free.
void boxspring_expand(const BsToken* tokens, size_t stride, size_t item_len, size_t args_len,
                      const char* text, size_t text_len, BsOutput* out);
void boxspring_free(BsOutput* out);

#ifdef __cplusplus
}
#endif

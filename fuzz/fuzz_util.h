// Helpers shared by the fuzz targets and the seed maker: the round-trip
// comparison, the bridge's flat token form, the check of what the C entry
// answers, and the byte code that the token-array target decodes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.h"
#include "lex/lexer.h"
#include "roundtrip.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace boxspring::fuzz {

// Prints what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

// ---------------------------------------------------------------------------
// Round trip

using tool::Tok;
using tool::Toks;
using tool::toks_of;

std::string describe(const Toks& toks, size_t at);

// "" when `printed` is `input` but for what printing changes by design
// (tool::compare_round_trip); else what differs and where.
std::string compare(const Toks& input, const Toks& printed);

// The lexer's two modes on `text`, if it is UTF-8 (after a name, so that
// nothing of it reads as the start of a file): where both take it, they
// give the same tokens.
void check_lexer_modes(std::string_view text);

// "" when the text rendered from `printed` lexed back to it exactly, spacing
// included, but for the few changes the renderer makes on purpose (`# !` of an
// inner doc comment written `#!`, a joint `/` before `/` or `*` written apart).
std::string compare_rendered(const Toks& printed, const Toks& relexed);

// ---------------------------------------------------------------------------
// The bridge's flat form

struct BridgeInput {
  std::vector<BsToken> tokens;
  std::string text;
  size_t item_len = 0;
  size_t args_len = 0;
};

// Appends the tokens of `range` as the Rust side flattens a token stream:
// raw identifiers without `r#`, literals in source form, each token its own
// span handle.
void append_bridge(const TokenStore& store, TokenRange range, BridgeInput& in);

// Splits the lexed text of an attribute invocation `#[boxspring(ARGS)] ITEM`
// into the item and the arguments, as the compiler splits it; without a
// leading `#[boxspring...]`, the whole text is the item and the arguments are
// empty.
void split_invocation(const TokenStore& store, TokenRange range, TokenRange& item,
                      TokenRange& args);

// The lexed text of an attribute invocation `#[boxspring(ARGS)] ITEM` split
// as the compiler splits it; without a leading `#[boxspring...]`, the whole
// text is the item and the arguments are empty.
BridgeInput bridge_from_invocation(const TokenStore& store, TokenRange range);

// The same, but with the item's body, if it ends in a brace group, as its
// source text (between the braces, located by `map` in `source`), as the
// bridge sends a body whose text the compiler has; none without a body.
std::optional<BridgeInput> bridge_with_source_body(const TokenStore& store, const SourceMap& map,
                                                   std::string_view source, TokenRange range);

// A body given as source must get the answer its tokens get, or the request
// for its tokens.
void check_source_answer(const BridgeInput& tokens, const BridgeInput& source);

bool valid_utf8(std::string_view s);

// Runs the C entry and checks its answer: no fault, an output the Rust side
// can rebuild without panicking (balanced groups, valid identifiers,
// punctuation and literals, references to real input trees), and either one
// compile-error invocation or a function item that parses again.
void expand_and_check(const BridgeInput& in);

// ---------------------------------------------------------------------------
// Byte code of the token-array target: every input decodes to a
// structurally valid token array (balanced groups of all four delimiters,
// identifiers raw or not, joint or alone punctuation, lifetimes, literals),
// the item first and the arguments after one switch.

BridgeInput decode_tokens(std::span<const uint8_t> bytes);
// The byte code that decodes to the tokens of `item` then `args` (what the
// dictionaries cannot name is spelled out or replaced by a neighbour).
std::string encode_tokens(const TokenStore& store, TokenRange item, TokenRange args);

}  // namespace boxspring::fuzz

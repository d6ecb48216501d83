// The round trip's one comparison: the tokens a file lexed to against the
// tokens its syntax tree prints, with the differences that printing makes by
// design told apart from real ones. The command-line tool's `--roundtrip`
// reports both kinds; the fuzz oracle fails on a real one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "syntax/printer.h"
#include "syntax/token.h"

namespace boxspring::tool {

// One token as the comparison sees it.
struct Tok {
  TokenKind kind;
  Delimiter delim;
  Spacing spacing;
  bool raw;
  char ch;
  std::string text;  // identifier or literal text (a created string quoted)
};
using Toks = std::vector<Tok>;

Toks toks_of(const TokenStore& store, std::span<const PrintedToken> printed);
Toks toks_of(const TokenStore& store, TokenRange range);

// The same token to the compiler: kind, text (raw or not) and delimiter;
// spacing is not compared.
bool same_token(const Tok& a, const Tok& b);

// A change that printing makes on purpose, none of which changes what the
// code means.
enum class Normalisation {
  EmptyGenerics,   // an empty generic parameter list `<>` is left out
  EmptyWhere,      // a `where` with nothing after it is left out
  LifetimesFirst,  // generic parameters print lifetimes first
  SplitCloser,     // a joint `>` before `>` or `=` prints alone
};

struct Normalised {
  Normalisation what;
  size_t at;  // the input token it starts at
};

// What differs for real; `input` and `printed` are the positions where the
// two stop agreeing (the length of a sequence that ended first).
struct Difference {
  enum Kind { None, Token, JointGained, SpacingChanged, PrintedLonger, InputLonger };
  Kind kind = None;
  size_t input = 0;
  size_t printed = 0;
};

struct RoundTrip {
  std::vector<Normalised> normalised;  // in input order, up to `difference`
  Difference difference;
};

// `printed` against `input` as tokens: kind, text and delimiter, and no
// punctuation joint in `printed` that stands alone in `input` (a joint one
// printed alone is fine: the printer ends every operator alone), and the `'`
// of a lifetime spaced as it was. Where generic parameters or a `where`
// print changed by design, both sides are compared in that form: an empty
// `<>` after a declaring keyword and its name (or `impl`) and an empty
// `where` are left out, and the parameters of a non-empty list are taken
// lifetimes first, with no trailing comma.
RoundTrip compare_round_trip(const Toks& input, const Toks& printed);

}  // namespace boxspring::tool

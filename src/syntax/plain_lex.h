// Source text to tokens for the plain text of nearly every function body:
// ASCII outside literals and comments, and no doc comments. The compiler can
// hand a macro a group's source text in one call, where handing over its
// tokens costs a call per group and a conversion per token.
//
// For a body read from a file, the tokens this makes are those the compiler
// would have handed over. For a body that a declarative macro wrote they need
// not be: the text is the macro's definition, where a `$x` in a macro call's
// or an attribute's arguments stands for tokens the text does not hold (the
// text still parses), and the transcriber gave the tokens a spacing of its
// own. The answer is right all the same, because the body goes out as the
// compiler's own tree, and the expansion depends on the body's text only
// through whether it parses and whether inner attributes lead it. What any
// change must keep: no output depends on these tokens. Where one would, the
// caller asks the compiler for the tokens first (a token of the answer that
// came from the text makes the entry answer "needs tokens").
//
// It is the fast mode of the one scanner (scan.h), whose full mode is the
// lexer of the tool and the tests (src/lex): the same rules of where a token
// ends. It checks nothing the compiler checked already when it read the
// file (the contents of escapes, say), and it declines whatever it does not
// cover (a doc comment, a non-ASCII identifier, a raw lifetime, a C string, a
// lone carriage return in a literal, an unbalanced delimiter, a literal the
// full mode refuses): the caller then asks for the tokens instead. What it
// takes lexes the same in every edition, and to the full mode's tokens.
#pragma once

#include <cstdint>

#include "syntax/str.h"
#include "syntax/token.h"

namespace boxspring {

// Appends the tokens of `source` to `store`, or returns false, with part of
// them appended, if it declines. `source` lies in the store's text table at
// offset `base`, where the tokens' texts stay. Every token gets `span` and is
// its own origin; spacing follows the compiler (a punctuation character is
// joint exactly when another one is written right after it, and a lifetime's
// `'` always).
bool lex_plain(Str source, uint32_t base, SpanId span, TokenStore& store);

}  // namespace boxspring

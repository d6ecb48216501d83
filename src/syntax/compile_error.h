// An error written out as tokens: `::core::compile_error! { "message" }`.
#pragma once

#include "syntax/error.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace boxspring {

// Appends the eight tokens of the error's invocation. The path and `!` carry
// the start of the error's range and the braces and the string its end; both
// are the error's one span.
void append_compile_error(TokenStore& store, const CompileError& error, Printed& out);

}  // namespace boxspring

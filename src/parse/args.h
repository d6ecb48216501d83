// The attribute's arguments: `?Send`, `Sync`, both in either order, or none.
#pragma once

#include "syntax/error.h"
#include "syntax/parser.h"
#include "syntax/str.h"

namespace boxspring {

// The two words the arguments use. Neither is a Rust keyword, so each is
// recognised by comparing an identifier's text.
namespace kw {
inline constexpr Str Send = "Send";
inline constexpr Str Sync = "Sync";
}  // namespace kw

enum class Arg : uint8_t {
  NotSend,  // `?Send`
  Sync,     // `Sync`
};

// "?Send" or "Sync".
Str display(Arg arg);

struct RecursionArgs {
  bool send_bound = true;   // the future gets `+ ::core::marker::Send`
  bool sync_bound = false;  // the future gets `+ ::core::marker::Sync`
};

// Reads the whole argument stream of `p`.
Result<RecursionArgs> parse_recursion_args(Parser& p);

}  // namespace boxspring

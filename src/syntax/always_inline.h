// The macro's core is built unoptimised, where every call is made; the few
// one-line accessors under every parse step are inlined even so.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BS_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define BS_ALWAYS_INLINE
#endif

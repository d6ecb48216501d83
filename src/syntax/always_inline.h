// The macro's core is built unoptimised, where every call is made; the few
// one-line accessors under every parse step are inlined even so. A step
// that is seldom taken is kept out of line, so that it does not grow the
// frame of the hot step that calls it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BS_ALWAYS_INLINE [[gnu::always_inline]]
#define BS_NOINLINE [[gnu::noinline]]
#else
#define BS_ALWAYS_INLINE
#define BS_NOINLINE
#endif

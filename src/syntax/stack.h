// The machine stack as a measured resource. Recursive steps (the parser's
// nested constructs, the walker) check how much stack their thread has left
// instead of counting levels, so the depth they reach is whatever the stack
// allows, whatever the build's frame sizes, and they stop with an error
// before it runs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boxspring {

#if defined(__SANITIZE_ADDRESS__)
#define BOXSPRING_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOXSPRING_ASAN 1
#endif
#endif
// Stack a recursive step keeps free below itself: enough for the deepest
// stretch of calls that checks nothing (the leaf work of a step, reporting an
// error, the allocator).
#if defined(BOXSPRING_ASAN)
inline constexpr size_t kStackReserve = 512u << 10;
#else
inline constexpr size_t kStackReserve = 128u << 10;
#endif

// What a deep input may take: the stack a parse can need per token of input
// at most (the costliest nesting, measured in each kind of build, with room
// to spare), and the stack a whole expansion is given at most.
#if defined(BOXSPRING_ASAN)
inline constexpr size_t kStackPerToken = 32u << 10;
inline constexpr size_t kMaxExpansionStack = 256u << 20;
#else
inline constexpr size_t kStackPerToken = 16u << 10;
inline constexpr size_t kMaxExpansionStack = 64u << 20;
#endif

// The message of every step that stops for want of stack.
inline constexpr const char* kNestingTooDeep = "nesting too deep";

// The stack the walker (visit_mut.h) takes per level of the tree it walks,
// measured, with room to spare.
#if defined(BOXSPRING_ASAN)
inline constexpr size_t kWalkStackPerNode = 2u << 10;
#else
inline constexpr size_t kWalkStackPerNode = 512;
#endif

// The address of the caller's frame.
inline uintptr_t stack_position() {
#if defined(__GNUC__) || defined(__clang__)
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#else
  volatile char here = 0;
  return reinterpret_cast<uintptr_t>(&here);
#endif
}

// The lowest address the running thread's stack may grow to, plus
// kStackReserve: a recursive step refuses to go deeper once its frame is
// below it. Measured once per thread; where the platform cannot say, the
// stack is assumed to be 1 MiB below the first frame that asked.
uintptr_t stack_floor();

// Bytes of stack the running thread has left above its floor.
size_t stack_remaining();

// Runs `body(context)` where at least `bytes` of stack are left: on the
// calling thread if it has them, else on a thread of its own whose stack is
// reserved at that size (address space only: pages are committed as they are
// used). Where no such thread can be made, `body` runs on the calling thread,
// whose guards still keep it from overflowing. An exception thrown by `body`
// reaches the caller.
void run_with_stack(size_t bytes, void (*body)(void*), void* context);

// The same for any callable.
template <typename F>
void run_with_stack(size_t bytes, F&& f) {
  run_with_stack(
      bytes, [](void* c) { (*static_cast<F*>(c))(); }, &f);
}

}  // namespace boxspring

/*
 * Finds how much stack the running thread has left and moves work to a larger stack when that is
 * too little. The measured low end plus a reserve gives a floor kept per thread, and the space
 * left is the distance from the current frame down to it. run_with_stack compares that with the
 * request, and either calls the body directly or starts a thread and waits for it.
 */
#include "syntax/stack.h"

#include <exception>

#if defined(__linux__) || defined(__APPLE__)
#include <pthread.h>
#define BOXSPRING_PTHREAD 1
#endif

namespace boxspring {

namespace {

// The lowest usable address of the running thread's stack, or 0 if unknown.
uintptr_t measure_stack_low() {
#if defined(__linux__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  return rc == 0 ? reinterpret_cast<uintptr_t>(addr) : 0;
#elif defined(__APPLE__)
  uintptr_t top = reinterpret_cast<uintptr_t>(pthread_get_stackaddr_np(pthread_self()));
  return top - pthread_get_stacksize_np(pthread_self());
#else
  return 0;
#endif
}

constexpr size_t kAssumedStack = 1u << 20;

}  // namespace

uintptr_t stack_floor() {
  // Per thread, since every thread has its own stack; asking the system is
  // slow (for the main thread it reads the process's memory map), so once.
  thread_local uintptr_t floor = 0;
  // Zero means not yet measured; a stored floor is at least kStackReserve, so it cannot be taken
  // for that.
  if (floor == 0) {
    uintptr_t here = stack_position();
    uintptr_t low = measure_stack_low();
    if (low == 0 || low >= here) low = here > kAssumedStack ? here - kAssumedStack : 0;
    floor = low + kStackReserve;
  }
  return floor;
}

size_t stack_remaining() {
  uintptr_t here = stack_position();
  uintptr_t floor = stack_floor();
  return here > floor ? here - floor : 0;
}

void run_with_stack(size_t bytes, void (*body)(void*), void* context) {
  if (stack_remaining() >= bytes) return body(context);
#if defined(BOXSPRING_PTHREAD)
  struct Call {
    void (*body)(void*);
    void* context;
    std::exception_ptr thrown;
  } call{body, context, nullptr};
  auto trampoline = [](void* arg) -> void* {
    Call* c = static_cast<Call*>(arg);
    try {
      c->body(c->context);
    } catch (...) {
      c->thrown = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    pthread_t thread;
    // The reserve is added because stack_remaining() on the new thread leaves it out, so about
    // `bytes` remain usable.
    bool started = pthread_attr_setstacksize(&attr, bytes + kStackReserve) == 0 &&
                   pthread_create(&thread, &attr, trampoline, &call) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
      // `call` lives in this frame, so the join must come before returning or reading `thrown`.
      pthread_join(thread, nullptr);
      if (call.thrown) std::rethrow_exception(call.thrown);
      return;
    }
  }
#endif
  body(context);
}

}  // namespace boxspring

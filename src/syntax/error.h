// Errors are values: every parsing step returns a Result<T> or a Status that
// holds exactly one CompileError (a message placed at one span).
#pragma once

#include <new>

#include "syntax/move.h"
#include "syntax/text.h"
#include "syntax/token.h"

namespace boxspring {

struct CompileError {
  Text message;
  SpanId span = kCallSite;
};

// The result of a step whose only product is what it wrote into the tree.
// One pointer wide: every recursive parse step keeps one or more of these in
// its frame, so the common case (success) must cost the stack next to
// nothing; the error itself, rare, lives on the heap, and a failure goes up
// from step to step as that one pointer.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(CompileError error) : error_(new CompileError(move(error))) {}
  BS_ALWAYS_INLINE Status(Status&& other) noexcept : error_(other.error_) {
    other.error_ = nullptr;
  }
  Status& operator=(Status&& other) noexcept {
    CompileError* mine = error_;
    error_ = other.error_;
    other.error_ = mine;
    return *this;
  }
  BS_ALWAYS_INLINE ~Status() {
    if (error_) [[unlikely]]
      drop();
  }

  BS_ALWAYS_INLINE bool ok() const { return !error_; }
  explicit operator bool() const { return !error_; }
  CompileError& error() { return *error_; }
  CompileError take_error() { return move(*error_); }
  // This failure, to be returned as the caller's own (BS_TRY).
  BS_ALWAYS_INLINE Status failure() { return move(*this); }

 private:
  void drop();  // deletes the error, out of line

  CompileError* error_ = nullptr;  // owned
};

// The result of a step that yields a value: the value, or the step's
// failure as a Status holds it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(move(value)); }
  Result(CompileError error) : ok_(false), failed_(move(error)) {}
  // A failed step's error, as this result's.
  Result(Status failed) : ok_(false), failed_(move(failed)) {}
  Result(Result&& other) noexcept : ok_(other.ok_), failed_(move(other.failed_)) {
    if (ok_) new (&value_) T(move(other.value_));
  }
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (ok_) value_.~T();
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& value() { return value_; }
  T& operator*() { return value_; }
  T* operator->() { return &value_; }
  CompileError& error() { return failed_.error(); }
  CompileError take_error() { return failed_.take_error(); }
  Status failure() { return move(failed_); }

 private:
  bool ok_;
  union {
    T value_;
  };
  Status failed_;  // holds the error when not ok
};

inline Status ok_status() { return {}; }

// Returns early from the enclosing function with the error of a failed step.
#define BS_TRY(expr)                                           \
  do {                                                         \
    auto bs_try_result_ = (expr);                              \
    if (!bs_try_result_.ok()) return bs_try_result_.failure(); \
  } while (0)

inline CompileError error_at_span(SpanId span, Text message) {
  return CompileError{move(message), span};
}

}  // namespace boxspring

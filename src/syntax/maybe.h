// A value that may be absent, for the few results that need one: a flag
// beside a default-constructed value. The standard optional would cost every
// unit that includes this header more to compile than all its uses save.
#pragma once

#include "syntax/move.h"

namespace boxspring {

template <typename T>
class Maybe {
 public:
  Maybe() = default;
  Maybe(T value) : value_(move(value)), present_(true) {}

  bool has_value() const { return present_; }
  explicit operator bool() const { return present_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  bool present_ = false;
};

}  // namespace boxspring

// A view of characters (token text, keywords, the parts of a message), in
// place of the standard string_view, for the reasons vec.h gives: its header
// costs every translation unit more to compile than all its uses, and at -Og
// each of its members would be a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "syntax/always_inline.h"

namespace boxspring {

template <class T>
class Slice;
class Str;

// Has data() and size() of characters: a Str, a Text, a standard string or
// string_view.
template <class S>
concept Chars = requires(const S& s) {
  requires std::is_convertible_v<decltype(s.data()), const char*>;
  s.size();
};

// Another type of view of characters, made of a pointer and a size and
// nothing else, as the standard string_view is: a Str converts to it.
template <class V>
concept CharView = std::is_trivially_copyable_v<V> &&
                   std::is_constructible_v<V, const char*, size_t> && !std::is_same_v<V, Str> &&
                   !std::is_same_v<V, Slice<char>>;

class Str {
 public:
  constexpr Str() = default;
  BS_ALWAYS_INLINE constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
  // A text that ends with a NUL: a literal.
  constexpr Str(const char* text) : data_(text), size_(__builtin_strlen(text)) {}
  // The callers of the core may pass their strings and views, and take a
  // Str as a view of their own.
  template <Chars S>
  constexpr Str(const S& s) : data_(s.data()), size_(s.size()) {}
  template <CharView V>
  constexpr operator V() const {
    return V(data_, size_);
  }

  BS_ALWAYS_INLINE constexpr const char* data() const { return data_; }
  BS_ALWAYS_INLINE constexpr size_t size() const { return size_; }
  BS_ALWAYS_INLINE constexpr bool empty() const { return size_ == 0; }
  BS_ALWAYS_INLINE constexpr char operator[](size_t i) const { return data_[i]; }
  BS_ALWAYS_INLINE constexpr const char* begin() const { return data_; }
  BS_ALWAYS_INLINE constexpr const char* end() const { return data_ + size_; }
  BS_ALWAYS_INLINE constexpr char front() const { return data_[0]; }
  BS_ALWAYS_INLINE constexpr char back() const { return data_[size_ - 1]; }
  // The `count` characters from `pos` on, or as many as there are.
  constexpr Str substr(size_t pos, size_t count = SIZE_MAX) const {
    size_t rest = size_ - pos;
    return {data_ + pos, count < rest ? count : rest};
  }

  constexpr bool starts_with(Str prefix) const { return substr(0, prefix.size_) == prefix; }

  friend constexpr bool operator==(Str a, Str b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i)
      if (a.data_[i] != b.data_[i]) return false;
    return true;
  }
  // With a standard string or view, which would convert either way.
  template <Chars S>
  friend constexpr bool operator==(Str a, const S& b) {
    return a == Str(b.data(), b.size());
  }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace boxspring

// The core's arrays: `Vec<T>`, a growable array, and `Slice<T>`, a read-only
// view of contiguous elements, in place of the standard vector and span.
//
// Two costs make them worth having. Every crate that uses the macro compiles
// this C++ on a clean build, and parsing the standard containers' headers in
// each translation unit and compiling their members for every element type
// was most of that compile. And the macro is built with little optimisation,
// where each member of a standard container is a call of its own; the members
// used under every parse step (size, indexing, iteration, the fast path of
// push_back) are inlined here even so, and only growing is a call.
//
// Elements are plain data (tokens, pieces, ids), held to that by a
// static_assert: an array grows by one allocation and one copy of its bytes
// and never runs an element's constructor or destructor. An allocation that
// fails throws std::bad_alloc, as a standard container's would, and the C
// entry turns that into its "memory exhausted" fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "syntax/always_inline.h"

namespace boxspring {

namespace detail {
// A new block of `capacity` elements of `size` bytes, at least `need` of them
// (doubling `capacity` otherwise), holding the first `used` elements of
// `data` and then `count` more from `extra`; `data` is freed after both were
// copied, so `extra` may point into it. Throws std::bad_alloc.
void* regrow(void* data, size_t size, size_t used, size_t& capacity, size_t need, const void* extra,
             size_t count);
}  // namespace detail

template <class T>
class Slice {
 public:
  Slice() = default;
  BS_ALWAYS_INLINE Slice(const T* data, size_t size) : data_(data), size_(size) {}
  // Anything contiguous with data() and size(): a Vec, a standard container.
  template <class C>
  requires requires(const C& c) {
    requires std::is_convertible_v<decltype(c.data()), const T*>;
    c.size();
  }
  BS_ALWAYS_INLINE Slice(const C& c) : data_(c.data()), size_(c.size()) {}

  BS_ALWAYS_INLINE const T* data() const { return data_; }
  BS_ALWAYS_INLINE size_t size() const { return size_; }
  BS_ALWAYS_INLINE bool empty() const { return size_ == 0; }
  BS_ALWAYS_INLINE const T& operator[](size_t i) const { return data_[i]; }
  BS_ALWAYS_INLINE const T* begin() const { return data_; }
  BS_ALWAYS_INLINE const T* end() const { return data_ + size_; }
  BS_ALWAYS_INLINE const T& front() const { return data_[0]; }
  BS_ALWAYS_INLINE const T& back() const { return data_[size_ - 1]; }

 private:
  const T* data_ = nullptr;
  size_t size_ = 0;
};

template <class T>
class Vec {
  static_assert(std::is_trivially_copyable_v<T>, "a Vec holds plain data only");

 public:
  Vec() = default;
  Vec(std::initializer_list<T> items) { append(Slice<T>(items.begin(), items.size())); }
  Vec(const Vec& other) { append(other); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      size_ = 0;
      append(other);
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    T* data = data_;
    size_t size = size_, capacity = capacity_;
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = data;
    other.size_ = size;
    other.capacity_ = capacity;
    return *this;
  }
  BS_ALWAYS_INLINE ~Vec() { ::operator delete(data_); }

  BS_ALWAYS_INLINE T* data() { return data_; }
  BS_ALWAYS_INLINE const T* data() const { return data_; }
  BS_ALWAYS_INLINE size_t size() const { return size_; }
  BS_ALWAYS_INLINE bool empty() const { return size_ == 0; }
  BS_ALWAYS_INLINE size_t capacity() const { return capacity_; }
  BS_ALWAYS_INLINE T& operator[](size_t i) { return data_[i]; }
  BS_ALWAYS_INLINE const T& operator[](size_t i) const { return data_[i]; }
  BS_ALWAYS_INLINE T* begin() { return data_; }
  BS_ALWAYS_INLINE T* end() { return data_ + size_; }
  BS_ALWAYS_INLINE const T* begin() const { return data_; }
  BS_ALWAYS_INLINE const T* end() const { return data_ + size_; }
  BS_ALWAYS_INLINE T& front() { return data_[0]; }
  BS_ALWAYS_INLINE const T& front() const { return data_[0]; }
  BS_ALWAYS_INLINE T& back() { return data_[size_ - 1]; }
  BS_ALWAYS_INLINE const T& back() const { return data_[size_ - 1]; }

  // By value: the element may be one of this array's own, which growing
  // would free.
  BS_ALWAYS_INLINE void push_back(T value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  BS_ALWAYS_INLINE void pop_back() { --size_; }
  BS_ALWAYS_INLINE void clear() { size_ = 0; }
  // Adds `count` elements at the end for the caller to write, and returns the
  // first of them.
  BS_ALWAYS_INLINE T* extend(size_t count) {
    if (count > capacity_ - size_) grow(size_ + count);
    T* first = data_ + size_;
    size_ += count;
    return first;
  }
  // Appends `items`, which may be this array's own elements.
  void append(Slice<T> items) {
    if (items.size() > capacity_ - size_) {
      data_ = static_cast<T*>(detail::regrow(data_, sizeof(T), size_, capacity_,
                                             size_ + items.size(), items.data(), items.size()));
    } else if (!items.empty()) {
      std::memcpy(static_cast<void*>(data_ + size_), items.data(), items.size() * sizeof(T));
    }
    size_ += items.size();
  }
  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }
  // Shrinking is a store (it undoes a failed speculative step); new
  // elements are value-initialised, as a standard container's are.
  BS_ALWAYS_INLINE void resize(size_t size) {
    if (size > size_)
      fill(size);
    else
      size_ = size;
  }
  void assign(size_t size, const T& value) {
    T copy = value;
    size_ = 0;
    if (size > capacity_) grow(size);
    for (size_t i = 0; i < size; ++i) data_[i] = copy;
    size_ = size;
  }

 private:
  // Out of line: called only when the array is full.
  void grow(size_t need) {
    data_ = static_cast<T*>(detail::regrow(data_, sizeof(T), size_, capacity_, need, nullptr, 0));
  }
  void fill(size_t size) {
    if (size > capacity_) grow(size);
    for (size_t i = size_; i < size; ++i) data_[i] = T();
    size_ = size;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace boxspring

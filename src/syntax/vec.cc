/*
 * Moves an array's bytes into a larger block, so that Vec's growing paths need only store the
 * pointer and their new size.
 */
#include "syntax/vec.h"

#include <new>

namespace boxspring::detail {

void* regrow(void* data, size_t size, size_t used, size_t& capacity, size_t need, const void* extra,
             size_t count) {
  const size_t most = SIZE_MAX / size;
  if (need > most) throw std::bad_alloc();
  // Capacity 8 with need 9 gives 16; need 40 gives 40.
  size_t grown = capacity == 0 ? 8 : capacity > most / 2 ? most : 2 * capacity;
  size_t fresh_capacity = need > grown ? need : grown;
  void* fresh = ::operator new(fresh_capacity* size);
  if (used) std::memcpy(fresh, data, used * size);
  if (count) std::memcpy(static_cast<char*>(fresh) + used * size, extra, count * size);
  ::operator delete(data);
  capacity = fresh_capacity;
  return fresh;
}

}  // namespace boxspring::detail

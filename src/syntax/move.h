// `move`, for the core's own types, without <utility>: in C++20 that header
// brings <compare> and the pair and tuple machinery along, and parsing it
// cost each compile unit of the macro's core 0.06 G instructions, nearly
// 2% of it, for this one cast.
#pragma once

#include <type_traits>

namespace boxspring {

template <typename T>
[[nodiscard]] constexpr std::remove_reference_t<T>&& move(T&& value) noexcept {
  return static_cast<std::remove_reference_t<T>&&>(value);
}

}  // namespace boxspring

/*
 * Converts between text and bytes without copying, and between unsigned numbers and big-endian
 * bytes.
 */
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string_view>

namespace Mox {

// The result only points at the text, which must outlive it.
inline std::span<std::byte const> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text));
}

inline std::string_view textOf(std::span<std::byte const> bytes) {
  return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

// Network byte order, at any alignment.
template <std::unsigned_integral T>
T loadBigEndian(std::byte const* from) {
  T value = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // The bytes 0x12 and 0x34 give 0x12, then 0x1234.
    value = static_cast<T>(value << 8 | std::to_integer<T>(from[i]));
  }
  return value;
}

template <std::unsigned_integral T>
void storeBigEndian(std::byte* to, T value) {
#pragma GCC unroll 4
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // For four bytes the shifts are 24, 16, 8 and 0.
    to[i] = static_cast<std::byte>(value >> (8 * (sizeof(T) - 1 - i)));
  }
}

}  // namespace Mox

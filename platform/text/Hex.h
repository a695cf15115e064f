#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mox {

inline void appendHexByte(std::string& text, std::uint8_t byte) {
  constexpr std::string_view digits = "0123456789abcdef";
  text += {digits[byte >> 4], digits[byte & 0xF]};
}

// The byte that the first two characters spell, if they do.
inline std::optional<std::uint8_t> hexByteAt(std::string_view text) {
  std::uint8_t byte = 0;
  if (text.size() < 2) return std::nullopt;
  char const* const end = text.data() + 2;
  if (std::from_chars(text.data(), end, byte, 16).ptr != end) return std::nullopt;
  return byte;
}

}  // namespace Mox

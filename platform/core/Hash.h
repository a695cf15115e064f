#pragma once

#include <cstdint>

#include "platform/core/Bytes.h"

namespace Mox {

// FNV-1a, with a last step that carries the high bits down: the low ones choose the bucket. It is
// the same on every target, so all processes walk a collection in the same order.
inline std::uint32_t hashOf(std::span<std::byte const> bytes) {
  std::uint32_t hash = 2166136261;
  for (std::byte const byte : bytes) {
    hash = (hash ^ std::to_integer<std::uint32_t>(byte)) * 16777619;
  }
  hash = (hash ^ (hash >> 16)) * 0x85EBCA6B;
  return hash ^ (hash >> 13);
}

}  // namespace Mox

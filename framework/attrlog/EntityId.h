#pragma once

#include <compare>
#include <cstdint>

#include "framework/core/Export.h"

namespace Mox {

// What both ends of one log call an entity. An id in use has an odd first word.
struct EntityId {
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  // Heads the announcement of a root, and is never an entity's own.
  static constexpr EntityId orphan() { return {1, 0}; }

  constexpr bool isSet() const { return (first & 1) != 0; }
  // Differs from one process to the next, so that a peer cannot choose ids that collide.
  MOX_EXPORT std::uint32_t hash() const;

  constexpr auto operator<=>(EntityId const&) const = default;
};

}  // namespace Mox

#pragma once

#include <cstdint>
#include <span>

#include "framework/core/String8.h"

namespace Mox {

// The names and numbers of one enumeration. Each enumeration E offers its own as enumerationOf(E).
// A refusal is a RangeException whose message is the enumeration's name.
struct MOX_EXPORT Enumeration {
  struct Enumerator {
    char const* name;
    std::uint32_t number;
  };

  char const* name;
  std::span<Enumerator const> enumerators;

  // Returns the number if an enumerator has it, and refuses it otherwise.
  std::uint32_t checked(std::uint32_t number) const;
  std::uint32_t numberOf(String8 const& enumeratorName) const;
  // Never fails: a number without a name comes out as "AuthMode(7)" does.
  String8 nameOf(std::uint32_t number) const;
};

}  // namespace Mox

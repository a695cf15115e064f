/*
 * Looks up enumerators by number or by name in a table, where the first match counts. An unknown
 * one raises a range exception, except in nameOf, which makes up a text.
 */
#include "framework/text/Enumeration.h"

#include "framework/text/Strep.h"

namespace Mox {

std::uint32_t Enumeration::checked(std::uint32_t number) const {
  for (Enumerator const& enumerator : enumerators) {
    if (enumerator.number == number) return number;
  }
  throwRangeException(name);
}

std::uint32_t Enumeration::numberOf(String8 const& enumeratorName) const {
  for (Enumerator const& enumerator : enumerators) {
    if (enumerator.name == enumeratorName.view()) return enumerator.number;
  }
  throwRangeException(name);
}

String8 Enumeration::nameOf(std::uint32_t number) const {
  for (Enumerator const& enumerator : enumerators) {
    if (enumerator.number == number) return enumerator.name;
  }
  // With the name Color, 7 gives "Color(7)", and 4294967295 gives "Color(-1)" because of the
  // signed cast.
  return format("%s(%d)", name, static_cast<std::int32_t>(number));
}

}  // namespace Mox

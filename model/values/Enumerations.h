// The eight enumerations of model/schema/Enumerators.def. A variable of one may hold a number that
// has no name, since a newer peer may send one. Each has these functions, shown for AuthMode:
//
//   AuthModeInstance(2), AuthModeInstance("md5")   md5; for anything that is no enumerator,
//                                                  Mox::RangeException "AuthMode"
//   stringValue(md5), stream << md5                md5; a number without a name as AuthMode(7)
//   valueToStrep(md5)                              'md5', which sequenceToValue reads back; but
//                                                  'AuthMode(7)' does not: Mox::RangeException
//   _fwkType_AuthMode()                            the type object
#pragma once

#include <cstdint>
#include <iosfwd>

#include "framework/text/Enumeration.h"
#include "framework/text/Strep.h"

namespace Routing::Isis {

#define ENUMERATOR(name, number) name = (number),
#define ENUMERATION(Type, ...)                                                                 \
  enum Type : std::uint32_t { __VA_ARGS__ };                                                   \
  MOX_EXPORT Type Type##Instance(unsigned number);                                             \
  MOX_EXPORT Type Type##Instance(Mox::String8 const& name);                                    \
  MOX_EXPORT Mox::String8 stringValue(Type value);                                             \
  MOX_EXPORT Mox::String8 valueToStrep(Type const& value);                                     \
  MOX_EXPORT Type sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end, Type*); \
  MOX_EXPORT std::ostream& operator<<(std::ostream& stream, Type const& value);                \
  MOX_EXPORT Mox::Enumeration const& enumerationOf(Type);                                      \
  MOX_EXPORT Mox::MoxType* _fwkType_##Type();                                                  \
  inline Mox::MoxType* _fwkTypeOf(Type) { return _fwkType_##Type(); }
#include "model/schema/Enumerators.def"

}  // namespace Routing::Isis

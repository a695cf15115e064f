#include "model/values/Enumerations.h"

namespace Routing::Isis {

using Mox::Enumeration;
using Mox::String8;
using Mox::TextPosition;

#define ENUMERATOR(name, number) {#name, number},
#define ENUMERATION(Type, ...)                                                              \
  constexpr Enumeration::Enumerator enumeratorsOf##Type[] = {__VA_ARGS__};                  \
  constexpr Enumeration namesOf##Type{#Type, enumeratorsOf##Type};                          \
  Enumeration const& enumerationOf(Type) { return namesOf##Type; }                          \
  Type Type##Instance(unsigned number) { return Type{namesOf##Type.checked(number)}; }      \
  Type Type##Instance(String8 const& name) { return Type{namesOf##Type.numberOf(name)}; }   \
  String8 stringValue(Type value) { return namesOf##Type.nameOf(value); }                   \
  String8 valueToStrep(Type const& value) { return Mox::valueToStrep(stringValue(value)); } \
  Type sequenceToValue(TextPosition& at, TextPosition const& end, Type*) {                  \
    return Type##Instance(Mox::readStrep<String8>(at, end));                                \
  }                                                                                         \
  std::ostream& operator<<(std::ostream& stream, Type const& value) {                       \
    return stream << stringValue(value);                                                    \
  }
#include "model/schema/Enumerators.def"

}  // namespace Routing::Isis

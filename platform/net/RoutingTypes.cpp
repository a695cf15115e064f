/*
 * Gives routing names, protocols, levels and identifiers their text form, and the IS-IS
 * identifiers a binary form as well. Reading text ends in the same constructors and Instance
 * functions that other callers use, so their checks hold for text too. The two IS-IS identifiers
 * share printGroups and parseGroups and differ in the size of the first group and in whether their
 * length may vary.
 */
#include "framework/net/RoutingTypes.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/core/Bytes.h"
#include "platform/text/Hex.h"

using Mox::Enumeration;
using Mox::Ptr;
using Mox::readStrep;
using Mox::String8;
using Mox::TextPosition;
using Mox::NboAttrLog::In;
using Mox::NboAttrLog::Out;

namespace L3 {

VrfName::VrfName(String8 value) : value_(std::move(value)) {
  // The limit counts bytes, not characters, and 100 itself is allowed.
  if (value_.bytes() > 100) Mox::throwRangeException("VrfName::bytes > 100 not allowed");
}

String8 valueToStrep(VrfName const& name) { return Mox::valueToStrep(name.value()); }

VrfName sequenceToValue(TextPosition& at, TextPosition const& end, VrfName*) {
  return VrfName(readStrep<String8>(at, end));
}

std::ostream& operator<<(std::ostream& stream, VrfName const& name) {
  return stream << name.value();
}

}  // namespace L3

namespace Routing::Rib {

// The argument only selects the overload. The named values must run from 0 without a gap, because
// valueToStrep takes any number below the table's size to have a name; with these eight that means
// 0 to 7.
Enumeration const& enumerationOf(RouteProto) {
  static constexpr Enumeration::Enumerator enumerators[] = {
      {"routeProtoConnected", routeProtoConnected},
      {"routeProtoStatic", routeProtoStatic},
      {"routeProtoRip", routeProtoRip},
      {"routeProtoOspf", routeProtoOspf},
      {"routeProtoOspf3", routeProtoOspf3},
      {"routeProtoIsis", routeProtoIsis},
      {"routeProtoBgp", routeProtoBgp},
      {"routeProtoAggregate", routeProtoAggregate}};
  static constexpr Enumeration enumeration{"RouteProto", enumerators};
  return enumeration;
}

RouteProto RouteProtoInstance(unsigned number) {
  // The bound is maxRouteProto and not the table of names, so a number without a name is accepted
  // up to there.
  if (number > maxRouteProto) Mox::throwRangeException("RouteProto");
  return static_cast<RouteProto>(number);
}

String8 valueToStrep(RouteProto const& proto) {
  auto const number = static_cast<unsigned>(proto);
  Enumeration const& enumeration = enumerationOf(proto);
  // A number without a name is printed bare, where a name is printed in quotes. sequenceToValue
  // tells the two apart by the quote.
  if (number >= enumeration.enumerators.size()) return Mox::valueToStrep(number);
  return Mox::valueToStrep(enumeration.nameOf(number));
}

RouteProto sequenceToValue(TextPosition& at, TextPosition const& end, RouteProto*) {
  Mox::needString(at, end, " ");
  if (!at.rest().starts_with('\'')) return RouteProtoInstance(readStrep<unsigned>(at, end));
  return RouteProtoInstance(enumerationOf(RouteProto{}).numberOf(readStrep<String8>(at, end)));
}

}  // namespace Routing::Rib

namespace Routing::Isis {
namespace {

// Hexadecimal, in dotted groups of two bytes after a first group of `firstGroup`.
String8 printGroups(std::span<std::uint8_t const> bytes, std::size_t firstGroup) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // With a first group of 2, the bytes 01 02 03 04 05 06 give 0102.0304.0506; with 1, the bytes
    // 49 00 01 give 49.0001. The first test also keeps the unsigned subtraction from wrapping.
    if (i >= firstGroup && (i - firstGroup) % 2 == 0) text += '.';
    Mox::appendHexByte(text, bytes[i]);
  }
  return String8(text);
}

[[noreturn]] void throwMalformed(char const* what, std::string_view text) {
  Mox::throwRangeException(Mox::format("malformed %s ", what) + Mox::valueToStrep(String8(text)));
}

// The reverse of printGroups. It yields at least one byte.
std::string parseGroups(std::string_view text, std::size_t firstGroup, char const* what) {
  std::string bytes;
  std::string_view rest = text;
  do {
    // bytes.size() is the index of the byte about to be read, so a dot is demanded exactly where
    // printGroups puts one. With a first group of 2, 01020304 fails at the third byte for want of
    // a dot, and 010.2 fails at the second because a dot is no digit.
    if (bytes.size() >= firstGroup && (bytes.size() - firstGroup) % 2 == 0) {
      if (!rest.starts_with('.')) throwMalformed(what, text);
      rest.remove_prefix(1);
    }
    auto const byte = Mox::hexByteAt(rest);
    if (!byte) throwMalformed(what, text);
    bytes += static_cast<char>(*byte);
    rest.remove_prefix(2);
  } while (!rest.empty());
  return bytes;
}

// Nothing here compares the sizes: the caller must see to it that `to` is at least as long as
// `from`.
void copyBytes(std::span<std::byte const> from, std::span<std::uint8_t> to) {
  std::copy(from.begin(), from.end(), std::as_writable_bytes(to).begin());
}

}  // namespace

// Level

Enumeration const& enumerationOf(Level) {
  static constexpr Enumeration::Enumerator enumerators[] = {
      {"level1", level1}, {"level2", level2}, {"level1And2", level1And2}, {"levelNone", levelNone}};
  static constexpr Enumeration enumeration{"Level", enumerators};
  return enumeration;
}

Level LevelInstance(unsigned number) { return Level{enumerationOf(Level{}).checked(number)}; }

// Unlike a RouteProto, a level has no numeric text form: it is written and read by name.
String8 valueToStrep(Level const& level) {
  return Mox::valueToStrep(enumerationOf(level).nameOf(level));
}

Level sequenceToValue(TextPosition& at, TextPosition const& end, Level*) {
  return Level{enumerationOf(Level{}).numberOf(readStrep<String8>(at, end))};
}

// SystemId

SystemId::SystemId(In* in, Mox::StreamBogon) { copyBytes(in->nextBytes(bytes_.size()), bytes_); }

String8 SystemId::stringValue() const { return printGroups(bytes_, 2); }

SystemId::SystemId(std::string_view text) {
  std::string const bytes = parseGroups(text, 2, "system id");
  // parseGroups accepts any number of bytes from one up, so the count has to be checked before
  // copyBytes writes into the fixed array.
  if (bytes.size() != bytes_.size()) throwMalformed("system id", text);
  copyBytes(Mox::bytesOf(bytes), bytes_);
}

String8 valueToStrep(SystemId const& id) { return Mox::valueToStrep(id.stringValue()); }

SystemId sequenceToValue(TextPosition& at, TextPosition const& end, SystemId*) {
  return SystemId(readStrep<String8>(at, end));
}

Ptr<Out> const& operator<<(Ptr<Out> const& out, SystemId const& id) {
  // No length goes before the bytes, since the size is fixed and the stream constructor asks for
  // just as many.
  out->nextBytesIs(std::as_bytes(id.bytes()));
  return out;
}

// AreaId

AreaId::AreaId(In* in, Mox::StreamBogon) { bytesIs(in->nextBytes(in->nextU8())); }

// The stream and text constructors both store through here, so this check covers both. It comes
// before the copy, which has no bound of its own, and a refused value leaves the id as it was.
void AreaId::bytesIs(std::span<std::byte const> bytes) {
  if (bytes.size() > bytes_.size()) {
    Mox::throwRangeException("AreaId::length < 0 or > Expr @IsisTypes:43 not allowed");
  }
  copyBytes(bytes, bytes_);
  length_ = static_cast<std::uint8_t>(bytes.size());
}

String8 AreaId::stringValue() const { return printGroups(bytes(), 1); }

// The string from parseGroups is a temporary that lives to the end of this statement, long enough
// for bytesIs to copy from it.
AreaId::AreaId(std::string_view text) { bytesIs(Mox::bytesOf(parseGroups(text, 1, "area id"))); }

String8 valueToStrep(AreaId const& id) { return Mox::valueToStrep(id.stringValue()); }

AreaId sequenceToValue(TextPosition& at, TextPosition const& end, AreaId*) {
  auto const text = readStrep<String8>(at, end);
  // An area id without bytes prints as empty text, which parseGroups would refuse, so it is caught
  // here. A system id has no such case, and empty text is an error there.
  return text.empty() ? AreaId() : AreaId(text);
}

Ptr<Out> const& operator<<(Ptr<Out> const& out, AreaId const& id) {
  // The length goes first because it varies; the stream constructor reads it to know how many
  // bytes to take.
  out->nextU8Is(static_cast<std::uint8_t>(id.bytes().size()));
  out->nextBytesIs(std::as_bytes(id.bytes()));
  return out;
}

}  // namespace Routing::Isis

// The routing types that the model uses and does not define. Their text forms stand between single
// quotes. Malformed text or log items raise Mox::RangeException.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <span>

#include "framework/attrlog/Out.h"
#include "framework/text/Enumeration.h"
#include "framework/text/Strep.h"

namespace L3 {

// At most 100 bytes.
class MOX_EXPORT VrfName {
 public:
  VrfName() = default;
  explicit VrfName(Mox::String8 value);
  VrfName(char const* value) : VrfName(Mox::String8(value)) {}
  VrfName(Mox::NboAttrLog::In* in, Mox::StreamBogon) : VrfName(in->nextString()) {}

  static Mox::MoxType* _fwkType();

  Mox::String8 value() const { return value_; }

  auto operator<=>(VrfName const&) const = default;

 private:
  Mox::String8 value_;
};

MOX_EXPORT Mox::String8 valueToStrep(VrfName const& name);
MOX_EXPORT VrfName sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end, VrfName*);
MOX_EXPORT std::ostream& operator<<(std::ostream& stream, VrfName const& name);
inline Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                        VrfName const& name) {
  return out << name.value();
}

}  // namespace L3

namespace Routing::Rib {

// The source of a route. The numbers up to maxRouteProto that have no name are left to newer peers.
enum RouteProto : std::int32_t {
  routeProtoConnected = 0,
  routeProtoStatic = 1,
  routeProtoRip = 2,
  routeProtoOspf = 3,
  routeProtoOspf3 = 4,
  routeProtoIsis = 5,
  routeProtoBgp = 6,
  routeProtoAggregate = 7,
};

// The number is its own hash, so without a bound a peer could choose any amount that collide.
inline constexpr unsigned maxRouteProto = 255;

// Refuses a number beyond the bound, as the readers of the log and of text do.
MOX_EXPORT RouteProto RouteProtoInstance(unsigned number);
MOX_EXPORT Mox::Enumeration const& enumerationOf(RouteProto);
MOX_EXPORT Mox::MoxType* _fwkType_RouteProto();
inline Mox::MoxType* _fwkTypeOf(RouteProto) { return _fwkType_RouteProto(); }
// The text form of a protocol without a name is its bare number.
MOX_EXPORT Mox::String8 valueToStrep(RouteProto const& proto);
MOX_EXPORT RouteProto sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end,
                                      RouteProto*);

}  // namespace Routing::Rib

namespace Routing::Isis {

enum Level : std::uint32_t { level1 = 1, level2 = 2, level1And2 = 3, levelNone = 4 };

// Refuses a number without a name.
MOX_EXPORT Level LevelInstance(unsigned number);
MOX_EXPORT Mox::Enumeration const& enumerationOf(Level);
MOX_EXPORT Mox::MoxType* _fwkType_Level();
inline Mox::MoxType* _fwkTypeOf(Level) { return _fwkType_Level(); }
MOX_EXPORT Mox::String8 valueToStrep(Level const& level);
MOX_EXPORT Level sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end, Level*);

// Six bytes, written as "1921.6800.1001".
class MOX_EXPORT SystemId {
 public:
  constexpr SystemId() = default;
  explicit SystemId(std::string_view text);
  explicit SystemId(char const* text) : SystemId(std::string_view(text)) {}
  explicit SystemId(Mox::String8 const& text) : SystemId(text.view()) {}
  SystemId(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  static Mox::MoxType* _fwkType();

  std::span<std::uint8_t const> bytes() const { return bytes_; }
  Mox::String8 stringValue() const;
  // A refusal changes nothing.
  void stringValueIs(Mox::String8 const& text) { *this = SystemId(text); }

  bool operator==(SystemId const&) const = default;

 private:
  std::array<std::uint8_t, 6> bytes_{};
};

// Up to 13 bytes, written as "49.0001": one byte, then groups of two.
class MOX_EXPORT AreaId {
 public:
  constexpr AreaId() = default;
  explicit AreaId(std::string_view text);
  explicit AreaId(char const* text) : AreaId(std::string_view(text)) {}
  explicit AreaId(Mox::String8 const& text) : AreaId(text.view()) {}
  AreaId(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  static Mox::MoxType* _fwkType();

  std::span<std::uint8_t const> bytes() const { return {bytes_.data(), length_}; }
  Mox::String8 stringValue() const;
  // A refusal changes nothing.
  void stringValueIs(Mox::String8 const& text) { *this = AreaId(text); }

  bool operator==(AreaId const&) const = default;

 private:
  void bytesIs(std::span<std::byte const> bytes);

  std::array<std::uint8_t, 13> bytes_{};
  std::uint8_t length_ = 0;
};

MOX_EXPORT Mox::String8 valueToStrep(SystemId const& id);
MOX_EXPORT SystemId sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end, SystemId*);
MOX_EXPORT Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(
    Mox::Ptr<Mox::NboAttrLog::Out> const& out, SystemId const& id);

MOX_EXPORT Mox::String8 valueToStrep(AreaId const& id);
MOX_EXPORT AreaId sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end, AreaId*);
MOX_EXPORT Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(
    Mox::Ptr<Mox::NboAttrLog::Out> const& out, AreaId const& id);

}  // namespace Routing::Isis

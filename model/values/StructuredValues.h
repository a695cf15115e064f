// The value types with several fields. Their text form is a record, such as
//
//   Value('Routing::Isis::Redistribute', ** {'proto': 'routeProtoBgp', 'routeMap': 'from-bgp'})
//
// The parser takes the fields in any order, gives a field that is not named its default, and raises
// Mox::RangeException for anything malformed or out of range.
#pragma once

#include <iosfwd>
#include <utility>

#include "framework/net/Loris.h"
#include "framework/net/RoutingTypes.h"
#include "model/values/SimpleValues.h"

namespace Routing::Isis {

template <class T>
struct TypeSchema;

// A segment-routing prefix segment. In a collection its key is the prefix.
class MOX_EXPORT PrefixSegment {
 public:
  PrefixSegment() = default;
  PrefixSegment(Loris::IpGenPrefix const& prefix, unsigned index)
      : prefix_(prefix), index_(index) {}
  PrefixSegment(Mox::TextPosition& at, Mox::TextPosition const& end);
  PrefixSegment(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  static Mox::MoxType* _fwkType();
  Mox::MoxType* fwkType() const { return _fwkType(); }
  Loris::IpGenPrefix const& fwkKey() const { return prefix_; }

  static constexpr unsigned indexInvalid() { return 65536; }

  Loris::IpGenPrefix prefix() const { return prefix_; }
  unsigned index() const { return index_; }
  bool isValue() const { return isValue_; }
  bool isNode() const { return isNode_; }
  bool isProxyNode() const { return isProxyNode_; }
  bool isNoPhp() const { return isNoPhp_; }
  bool isExplicitNull() const { return isExplicitNull_; }

  void isValueIs(bool value) { isValue_ = value; }
  void isNodeIs(bool value) { isNode_ = value; }
  void isProxyNodeIs(bool value) { isProxyNode_ = value; }
  void isNoPhpIs(bool value) { isNoPhp_ = value; }
  void isExplicitNullIs(bool value) { isExplicitNull_ = value; }

  bool operator==(PrefixSegment const&) const = default;

 private:
  friend TypeSchema<PrefixSegment>;

  Loris::IpGenPrefix prefix_;
  unsigned index_ = indexInvalid();
  bool isValue_ = false;
  bool isNode_ = false;
  bool isProxyNode_ = false;
  bool isNoPhp_ = false;
  bool isExplicitNull_ = false;
};

// The three intervals of SPF throttling. Its log reader checks their ranges.
class MOX_EXPORT SpfThrottleTimer {
 public:
  SpfThrottleTimer() = default;
  SpfThrottleTimer(SpfIntervalMsec spfStartInt, SpfIntervalMsec spfHoldInt,
                   SpfIntervalSec spfMaxWaitInt)
      : spfStartInt_(spfStartInt), spfHoldInt_(spfHoldInt), spfMaxWaitInt_(spfMaxWaitInt) {}
  SpfThrottleTimer(Mox::TextPosition& at, Mox::TextPosition const& end);
  SpfThrottleTimer(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  static Mox::MoxType* _fwkType();
  Mox::MoxType* fwkType() const { return _fwkType(); }

  SpfIntervalMsec spfStartInt() const { return spfStartInt_; }
  SpfIntervalMsec spfHoldInt() const { return spfHoldInt_; }
  SpfIntervalSec spfMaxWaitInt() const { return spfMaxWaitInt_; }

  bool operator==(SpfThrottleTimer const&) const = default;

 private:
  friend TypeSchema<SpfThrottleTimer>;

  SpfIntervalMsec spfStartInt_;
  SpfIntervalMsec spfHoldInt_;
  SpfIntervalSec spfMaxWaitInt_;
};

// The redistribution of one protocol's routes. In a collection its key is the protocol.
class MOX_EXPORT Redistribute {
 public:
  Redistribute() = default;
  explicit Redistribute(Rib::RouteProto proto) : proto_(proto) {}
  Redistribute(Mox::TextPosition& at, Mox::TextPosition const& end);
  Redistribute(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  static Mox::MoxType* _fwkType();
  Mox::MoxType* fwkType() const { return _fwkType(); }
  Rib::RouteProto const& fwkKey() const { return proto_; }

  Rib::RouteProto proto() const { return proto_; }
  Mox::String8 routeMap() const { return routeMap_; }
  void routeMapIs(Mox::String8 value) { routeMap_ = std::move(value); }

  bool operator==(Redistribute const&) const = default;

 private:
  friend TypeSchema<Redistribute>;

  Rib::RouteProto proto_{};
  Mox::String8 routeMap_;
};

template <class T>
concept StructuredValue = std::same_as<T, PrefixSegment> || std::same_as<T, SpfThrottleTimer> ||
    std::same_as<T, Redistribute>;

MOX_EXPORT Mox::String8 valueToStrep(PrefixSegment const& value);
MOX_EXPORT Mox::String8 valueToStrep(SpfThrottleTimer const& value);
MOX_EXPORT Mox::String8 valueToStrep(Redistribute const& value);

MOX_EXPORT LogOut const& operator<<(LogOut const& out, PrefixSegment const& value);
MOX_EXPORT LogOut const& operator<<(LogOut const& out, SpfThrottleTimer const& value);
MOX_EXPORT LogOut const& operator<<(LogOut const& out, Redistribute const& value);

template <StructuredValue T>
std::ostream& operator<<(std::ostream& stream, T const& value) {
  return stream << valueToStrep(value);
}

}  // namespace Routing::Isis

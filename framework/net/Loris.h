// IP addresses and prefixes. Their text forms are the usual notation between single quotes.
// Malformed text or log items raise Mox::RangeException.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <iosfwd>

#include "framework/attrlog/Out.h"
#include "framework/text/Strep.h"

namespace Loris {

// An IPv4 address.
class MOX_EXPORT IpAddr {
 public:
  constexpr IpAddr() = default;
  // 0x0A000001 is 10.0.0.1.
  constexpr explicit IpAddr(std::uint32_t value) : value_(value) {}
  IpAddr(Mox::NboAttrLog::In* in, Mox::StreamBogon) : value_(in->nextU32()) {}

  static Mox::MoxType* _fwkType();

  constexpr std::uint32_t value() const { return value_; }
  Mox::String8 stringValue() const;

  constexpr auto operator<=>(IpAddr const&) const = default;

 private:
  std::uint32_t value_ = 0;
};

using AddressBytes = std::array<std::uint8_t, 16>;  // network byte order; IPv4 uses the first four

class MOX_EXPORT Ip6Addr {
 public:
  explicit Ip6Addr(AddressBytes const& bytes) : bytes_(bytes) {}

  std::uint32_t hash() const;

 private:
  AddressBytes bytes_;
};

// A prefix of either family, ordered by family, address and length. The address is kept as it is
// given, with any bits beyond the length.
class MOX_EXPORT IpGenPrefix {
 public:
  enum Family : std::uint32_t { noFamily = 0, ipv4 = 1, ipv6 = 2 };

  // The default prefix: it has no family, and its notation is the empty text.
  constexpr IpGenPrefix() = default;
  // From "10.0.0.0/8" or "2001:db8::/32".
  explicit IpGenPrefix(Mox::String8 const& text);
  IpGenPrefix(char const* text) : IpGenPrefix(Mox::String8(text)) {}
  IpGenPrefix(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  static Mox::MoxType* _fwkType();

  Family family() const { return family_; }
  AddressBytes address() const { return address_; }
  std::uint32_t length() const { return length_; }
  Mox::String8 stringValue() const;
  void handleInitialized(Mox::String8 const& text) { *this = IpGenPrefix(text); }

  std::uint32_t hash() const {
    if (family_ == noFamily) return 0;
    return mix((family_ == ipv4 ? ipv4Address().value() : Ip6Addr(address_).hash()) ^ length_);
  }

  auto operator<=>(IpGenPrefix const&) const = default;

 private:
  // Thomas Wang's integer hash.
  static constexpr std::uint32_t mix(std::uint32_t v) {
    v = ~v + (v << 15);
    v ^= v >> 12;
    v *= 5;
    v ^= v >> 4;
    v *= 2057;
    return v ^ (v >> 16);
  }

  IpAddr ipv4Address() const;

  Family family_ = noFamily;
  AddressBytes address_{};
  std::uint32_t length_ = 0;
};

MOX_EXPORT Mox::String8 valueToStrep(IpAddr address);
MOX_EXPORT IpAddr sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end, IpAddr*);
MOX_EXPORT std::ostream& operator<<(std::ostream& stream, IpAddr address);
inline Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                        IpAddr address) {
  return out << address.value();
}

MOX_EXPORT Mox::String8 valueToStrep(IpGenPrefix const& prefix);
MOX_EXPORT IpGenPrefix sequenceToValue(Mox::TextPosition& at, Mox::TextPosition const& end,
                                       IpGenPrefix*);
MOX_EXPORT std::ostream& operator<<(std::ostream& stream, IpGenPrefix const& prefix);
MOX_EXPORT Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(
    Mox::Ptr<Mox::NboAttrLog::Out> const& out, IpGenPrefix const& prefix);

}  // namespace Loris

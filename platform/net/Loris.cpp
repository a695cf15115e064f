/*
 * Converts IP addresses and prefixes between their values, their text and the binary log stream.
 * Text goes through inet_pton and inet_ntop, which work on bytes in network order; IpAddr holds a
 * number in host order and converts on the way, while IpGenPrefix stores the network-order bytes
 * as they are. Both constructors of a prefix check its length against its family, so that later
 * code can rely on the pair.
 */
#include "framework/net/Loris.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>

#include "platform/core/Hash.h"

namespace Loris {
namespace {

using Mox::String8;
using Mox::TextPosition;
using Mox::NboAttrLog::Out;

// Also sets the limit on a prefix length, at eight bits a byte: 0 without a family, 32 for IPv4
// and 128 for IPv6.
std::size_t addressBytesOf(IpGenPrefix::Family family) {
  if (family == IpGenPrefix::noFamily) return 0;
  return family == IpGenPrefix::ipv4 ? sizeof(in_addr) : sizeof(in6_addr);
}

// Whatever is not IPv4 counts as IPv6 here, so callers must deal with noFamily first.
int socketFamilyOf(IpGenPrefix::Family family) {
  return family == IpGenPrefix::ipv4 ? AF_INET : AF_INET6;
}

bool parseAddress(IpGenPrefix::Family family, std::string_view text, void* address) {
  // inet_pton stops at the first null character, so text with one inside would pass on the
  // strength of its beginning. The copy supplies the terminator, which a view cut off before the
  // slash does not have.
  return text.find('\0') == std::string_view::npos &&
         inet_pton(socketFamilyOf(family), std::string(text).c_str(), address) == 1;
}

String8 printAddress(IpGenPrefix::Family family, void const* address) {
  // INET6_ADDRSTRLEN covers the longest text of either family, with its terminator.
  std::array<char, INET6_ADDRSTRLEN> text{};
  return inet_ntop(socketFamilyOf(family), address, text.data(), text.size());
}

}  // namespace

// IpAddr

String8 IpAddr::stringValue() const {
  std::uint32_t const networkOrder = htonl(value_);
  return printAddress(IpGenPrefix::ipv4, &networkOrder);
}

String8 valueToStrep(IpAddr address) { return Mox::valueToStrep(address.stringValue()); }

IpAddr sequenceToValue(TextPosition& at, TextPosition const& end, IpAddr*) {
  auto const text = Mox::readStrep<String8>(at, end);
  std::uint32_t networkOrder = 0;
  if (!parseAddress(IpGenPrefix::ipv4, text.view(), &networkOrder)) {
    Mox::throwRangeException("malformed IP address " + Mox::valueToStrep(text));
  }
  return IpAddr(ntohl(networkOrder));
}

std::ostream& operator<<(std::ostream& stream, IpAddr address) {
  return stream << address.stringValue();
}

// Ip6Addr

std::uint32_t Ip6Addr::hash() const { return Mox::hashOf(std::as_bytes(std::span(bytes_))); }

// IpGenPrefix

IpGenPrefix::IpGenPrefix(Mox::NboAttrLog::In* in, Mox::StreamBogon)
    : family_(Family{in->nextU8()}), length_(in->nextU8()) {
  // The family is tested first because addressBytesOf would give an unknown one the size of IPv6.
  // Nothing of the address is read until both bytes have passed.
  if (family_ > ipv6 || length_ > 8 * addressBytesOf(family_)) {
    Mox::throwRangeException(Mox::format("malformed IP prefix: family %u, length %u",
                                         static_cast<unsigned>(family_), length_));
  }
  auto const bytes = in->nextBytes(addressBytesOf(family_));
  std::copy(bytes.begin(), bytes.end(), std::as_writable_bytes(std::span(address_)).begin());
}

IpGenPrefix::IpGenPrefix(String8 const& text) {
  // The text form of a prefix without a family, as stringValue prints it.
  if (text.empty()) return;
  std::string_view const whole = text.view();
  if (std::size_t const slash = whole.find('/'); slash != std::string_view::npos) {
    family_ = whole.find(':') == std::string_view::npos ? ipv4 : ipv6;
    auto const [stop, error] = std::from_chars(whole.data() + slash + 1, whole.end(), length_);
    if (error == std::errc() && stop == whole.end() && length_ <= 8 * addressBytesOf(family_) &&
        parseAddress(family_, whole.substr(0, slash), address_.data())) {
      return;
    }
  }
  Mox::throwRangeException("malformed IP prefix " + Mox::valueToStrep(text));
}

IpAddr IpGenPrefix::ipv4Address() const {
  // Takes the first four bytes whatever the family, so the result is an address only for an IPv4
  // prefix.
  return IpAddr(Mox::loadBigEndian<std::uint32_t>(std::as_bytes(std::span(address_)).data()));
}

String8 IpGenPrefix::stringValue() const {
  if (family_ == noFamily) return {};
  return printAddress(family_, address_.data()) + Mox::format("/%u", length_);
}

String8 valueToStrep(IpGenPrefix const& prefix) { return Mox::valueToStrep(prefix.stringValue()); }

IpGenPrefix sequenceToValue(TextPosition& at, TextPosition const& end, IpGenPrefix*) {
  return IpGenPrefix(Mox::readStrep<String8>(at, end));
}

std::ostream& operator<<(std::ostream& stream, IpGenPrefix const& prefix) {
  return stream << prefix.stringValue();
}

Mox::Ptr<Out> const& operator<<(Mox::Ptr<Out> const& out, IpGenPrefix const& prefix) {
  // The order and sizes must match what the stream constructor reads: family, length, then just
  // the bytes the family needs. That makes 6 bytes for IPv4, 18 for IPv6 and 2 without a family.
  out->nextU8Is(static_cast<std::uint8_t>(prefix.family()));
  out->nextU8Is(static_cast<std::uint8_t>(prefix.length()));
  AddressBytes const address = prefix.address();
  out->nextBytesIs(std::as_bytes(std::span(address)).first(addressBytesOf(prefix.family())));
  return out;
}

}  // namespace Loris

// Messages of the log as lines of text, and the other way round. It follows docs/log-format.md and
// shares no code with the endpoint's own framing.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/attrlog/Out.h"
#include "framework/text/Strep.h"
#include "tests/support/Link.h"
#include "tests/support/Refusal.h"

namespace Testing {

inline std::string hex(std::span<std::byte const> bytes) {
  std::string text;
  for (std::byte const byte : bytes) {
    text += Mox::format("%02x", std::to_integer<unsigned>(byte)).view();
  }
  return text;
}

// The items of a payload. A Bytes among them stands for itself.
template <class... Items>
Bytes encode(Items const&... items) {
  auto const out = Mox::makePtr<Mox::NboAttrLog::Out>();
  [[maybe_unused]] auto const write = [&]<class Item>(Item const& item) {
    if constexpr (std::is_same_v<Item, Bytes>) {
      out->nextBytesIs(item);
    } else if constexpr (std::is_array_v<Item>) {
      out << Mox::String8(item);
    } else {
      out << item;
    }
  };
  (write(items), ...);
  return {out->unsent().begin(), out->unsent().end()};
}

template <class... Numbers>
Bytes raw(Numbers... bytes) {
  return {static_cast<std::byte>(bytes)...};
}

inline Bytes piece(int offset, bool isLast, std::string_view text) {
  auto const bytes = std::as_bytes(std::span(text));
  return encode(offset, isLast, Bytes(bytes.begin(), bytes.end()));
}

inline constexpr unsigned markerKind = 152;

inline Bytes frame(Mox::EntityId entity, Mox::AttributeId id, Bytes const& payload,
                   unsigned kind = 0) {
  return encode(static_cast<unsigned>(payload.size() + 22), entity, id, raw(1, 0, kind, 0, 1),
                payload, raw(3));
}

// "264 00000014": the attribute id and the payload.
template <class... Items>
std::string message(Mox::AttributeId id, Items const&... items) {
  return std::to_string(id) + ' ' + hex(encode(items...));
}

// One line for each frame, as message() writes it. A marker reads "begin 292".
inline Lines linesOf(std::span<std::byte const> bytes) {
  Lines lines;
  Mox::NboAttrLog::In in(bytes);
  while (!in.unread().empty()) {
    unsigned const size = in.nextU32();
    in.nextEntityId();
    std::string const id = std::to_string(in.nextint());
    bool const isMarker = in.nextBytes(5)[2] == std::byte{markerKind};
    auto const payload = in.nextBytes(size - 21).first(size - 22);
    if (isMarker) {
      lines.push_back(Lines{"begin ", "abort ", "end "}.at(std::to_integer<unsigned>(payload[3])) +
                      id);
    } else {
      lines.push_back(id + ' ' + hex(payload));
    }
  }
  return lines;
}

}  // namespace Testing

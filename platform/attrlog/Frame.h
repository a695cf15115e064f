// How a message is laid out in the byte stream; docs/log-format.md describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/attrlog/Out.h"
#include "platform/core/Bytes.h"

namespace Mox::NboAttrLog {

// Holds the decoded header and the size, but no reference to the bytes, so the caller must
// remember where the frame began to find its payload and its end.
struct Frame {
  // Offsets from the first byte.
  static constexpr std::size_t sizeAt = 0;
  static constexpr std::size_t entityIdAt = 4;
  static constexpr std::size_t attrIdAt = 12;
  static constexpr std::size_t variableSizeAt = 16;
  static constexpr std::size_t fixedSizeAt = 17;
  static constexpr std::size_t kindCodeAt = 18;
  static constexpr std::size_t extraFlagAt = 19;
  static constexpr std::size_t openTokenAt = 20;
  static constexpr std::size_t payloadAt = 21;

  // Everything but the payload: the 21 bytes before it and the closing token. With a token of one
  // byte that makes 22, so a frame of 30 bytes carries 8 of payload.
  static constexpr std::size_t overhead = payloadAt + sizeof(TransactToken);
  static constexpr std::size_t maxSize = INT32_MAX;

  // The frame at the start of `bytes`, once all of it is there. Raises AttrLogFramingException as
  // soon as the bytes cannot be one.
  static std::optional<Frame> parse(std::span<std::byte const> bytes);

  // Cannot wrap below zero for a parsed frame, since parse() refuses any size under the overhead.
  std::size_t payloadSize() const { return size - overhead; }

  MsgHeader header;
  std::size_t size;  // of the whole frame
};

inline EntityId loadEntityId(std::byte const* from) {
  return {loadBigEndian<std::uint32_t>(from), loadBigEndian<std::uint32_t>(from + 4)};
}

inline void storeEntityId(std::byte* to, EntityId const& id) {
  storeBigEndian(to, id.first);
  storeBigEndian(to + 4, id.second);
}

inline std::optional<Frame> Frame::parse(std::span<std::byte const> bytes) {
  auto const u8At = [&](std::size_t at) { return std::to_integer<std::uint8_t>(bytes[at]); };
  auto const require = [](bool holds, char const* failure) {
    if (!holds) throw AttrLogFramingException(failure);
  };

  if (bytes.size() < entityIdAt) return std::nullopt;
  std::size_t const size = loadBigEndian<std::uint32_t>(&bytes[sizeAt]);
  // Checked before waiting for the rest; otherwise a nonsensical size could leave the reader
  // waiting for bytes that never come.
  require(size >= overhead && size <= maxSize, "broken framing: impossible message size");
  // The opening token is the last byte before the payload, so 21 bytes are enough to check it
  // without waiting for the whole message.
  if (bytes.size() < payloadAt) return std::nullopt;
  require(TransactToken{u8At(openTokenAt)} == TransactToken::open,
          "broken framing: no opening token");
  // Bytes beyond size are ignored here, as they belong to the next frame.
  if (bytes.size() < size) return std::nullopt;
  require(TransactToken{u8At(size - 1)} == TransactToken::close,
          "broken framing: no closing token");

  return Frame{{.entityId = loadEntityId(&bytes[entityIdAt]),
                .attrId = static_cast<AttributeId>(loadBigEndian<std::uint32_t>(&bytes[attrIdAt])),
                .variableSize = u8At(variableSizeAt),
                .fixedSize = u8At(fixedSizeAt),
                .kindCode = u8At(kindCodeAt),
                .extraFlag = u8At(extraFlagAt)},
               size};
}

}  // namespace Mox::NboAttrLog

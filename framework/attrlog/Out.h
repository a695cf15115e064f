#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "framework/attrlog/In.h"
#include "framework/core/AttributeId.h"

namespace Mox {

// A type's full name, as it travels on the log.
struct TypeId {
  String8 fullName;
};

namespace NboAttrLog {

// A message is its header, TransactToken::open, the payload and TransactToken::close.
struct MsgHeader {
  static constexpr std::uint32_t plainKind = 0;
  static constexpr std::uint32_t childAnnouncementKind = 151;
  static constexpr std::uint32_t transactionMarkerKind = 152;

  EntityId entityId;
  AttributeId attrId = AttrId::none;
  std::uint8_t variableSize = 1;  // 0 if fixedSize gives the size of the value
  std::uint32_t fixedSize = 0;
  std::uint32_t kindCode = plainKind;
  std::uint8_t extraFlag = 0;
};

enum class TransactToken : std::uint8_t { open = 1, close = 3 };

// The parts of a root's announcement.
enum class PayloadSection : std::uint8_t { type = 1, keys = 3, entityId = 4 };

// An output log: the bytes that wait for the peer.
//
// Room is a soft limit. Writers ask for it, but whatever they write is kept. A message counts only
// once it is closed, so one that an exception has interrupted never reaches the peer.
class MOX_EXPORT Out : public PtrInterface {
 public:
  static constexpr std::uint32_t defaultBufferBytes = 256 * 1024;
  static constexpr std::uint32_t standardMessageSize = 32768;

  explicit Out(std::uint32_t bufferBytes = defaultBufferBytes, Ptr<In> reverseLog = {},
               Name peerName = {});

  // The size of the pieces of a string. It is the standard size unless the buffer is small.
  virtual std::uint32_t maxMessageSize() const;
  std::size_t freeBytes() const {
    return unsent().size() < bufferBytes_ ? bufferBytes_ - unsent().size() : 0;
  }

  // Whether there is room, in the three sizes that writers ask for. Any room at all lets one more
  // message in, and lets a running pass go on (StreamAdapter::continueFlowOut).
  bool hasSufficientBuffer() const { return freeBytes() > 0; }
  // A pass starts, and a piece of a string is written, only if a piece of the largest size fits.
  bool hasRoomForMaxMessage() const { return freeBytes() >= maxMessageSize(); }
  // A string begun outside a pass goes ahead of the passes that wait for room, so it asks for more
  // than they do: a standard piece and half as much again.
  static constexpr std::uint32_t roomToStartString = standardMessageSize + standardMessageSize / 2;
  bool hasRoomToStartString() const { return freeBytes() >= roomToStartString; }

  // What the peer sends; null on a log that goes one way.
  Ptr<In> const& reverseLog() const { return reverseLog_; }
  Name const& peerName() const { return peerName_; }

  void nextHeaderIs(MsgHeader const& header);
  void nextTokenIs(TransactToken token);
  void currentPayloadSectionIs(PayloadSection section);
  void nextU8Is(std::uint8_t number);
  void nextU32Is(std::uint32_t number);
  void nextBytesIs(std::span<std::byte const> bytes);

  // Valid until the next write.
  std::span<std::byte const> unsent() const {
    return {buffer_.get() + begin_, (isMessageOpen_ ? messageStart_ : end_) - begin_};
  }
  // Moves as many unsent bytes as fit, and returns their number.
  std::size_t take(std::span<std::byte> destination);

 private:
  std::byte* extend(std::size_t bytes);
  void makeRoom(std::size_t bytes);

  std::uint32_t bufferBytes_;
  Ptr<In> reverseLog_;
  Name peerName_;
  std::unique_ptr<std::byte[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t messageStart_ = 0;
  bool isMessageOpen_ = false;
};

inline Ptr<Out> const& operator<<(Ptr<Out> const& out, TransactToken token) {
  out->nextTokenIs(token);
  return out;
}
inline Ptr<Out> const& operator<<(Ptr<Out> const& out, bool value) {
  out->nextU8Is(value ? 1 : 0);
  return out;
}
inline Ptr<Out> const& operator<<(Ptr<Out> const& out, unsigned number) {
  out->nextU32Is(number);
  return out;
}
inline Ptr<Out> const& operator<<(Ptr<Out> const& out, int number) {
  return out << static_cast<unsigned>(number);
}
inline Ptr<Out> const& operator<<(Ptr<Out> const& out, EntityId const& id) {
  return out << id.first << id.second;
}
MOX_EXPORT Ptr<Out> const& operator<<(Ptr<Out> const& out, String8 const& string);
inline Ptr<Out> const& operator<<(Ptr<Out> const& out, TypeId const& type) {
  return out << type.fullName;
}
void operator<<(Ptr<Out> const&, char const*) = delete;  // it would be written as a bool

// Writes as much of the string as makes one piece, and moves the position past it. Only a string's
// last piece can be empty.
MOX_EXPORT Ptr<Out> const& operator<<(Ptr<Out> const& out, String8::IteratorConst& position);

// Writes one whole message.
template <class WritePayload>
void writeMessage(Ptr<Out> const& out, MsgHeader const& header, WritePayload writePayload) {
  out->nextHeaderIs(header);
  out << TransactToken::open;
  writePayload();
  out << TransactToken::close;
}

}  // namespace NboAttrLog
}  // namespace Mox

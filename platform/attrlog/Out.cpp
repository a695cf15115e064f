/*
 * Collects framed messages in one growing buffer until take hands their bytes out. nextHeaderIs
 * starts a frame, the tokens and payload are appended behind it, and the close token goes back to
 * fill in the size. The bytes in use lie from begin_ to end_: writing moves end_ and taking moves
 * begin_. Positions are kept as indexes, because extend may move the whole buffer.
 */
#include "framework/attrlog/Out.h"

#include <algorithm>

#include "framework/core/Exception.h"
#include "platform/attrlog/Frame.h"

namespace Mox::NboAttrLog {
namespace {

constexpr std::size_t smallestBuffer = 1024;
// What a message spends besides the text: the frame, then the position and the last-piece mark
// that go ahead of each piece.
constexpr std::size_t pieceOverhead = Frame::overhead + sizeof(std::uint32_t) + sizeof(bool);
constexpr std::size_t smallestPiece = 32;  // however small the buffer

}  // namespace

Out::Out(std::uint32_t bufferBytes, Ptr<In> reverseLog, Name peerName)
    : bufferBytes_(std::max(bufferBytes, 1U)),
      reverseLog_(std::move(reverseLog)),
      peerName_(std::move(peerName)) {}

std::uint32_t Out::maxMessageSize() const {
  // A buffer of 1 byte halves to 0, which the lower bound lifts to 1.
  return std::clamp(bufferBytes_ / 2, 1U, standardMessageSize);
}

// The pointer returned holds only until the next call, which may move the buffer. With end_ at 10,
// a request for 4 bytes returns index 10 and leaves end_ at 14.
inline std::byte* Out::extend(std::size_t bytes) {
  if (bytes > capacity_ - end_) [[unlikely]]
    makeRoom(bytes);
  return buffer_.get() + std::exchange(end_, end_ + bytes);
}

// Leaves as much room as is in use, so that the copying is paid for by the bytes written.
void Out::makeRoom(std::size_t bytes) {
  std::size_t const used = end_ - begin_;
  // Keeps the doubling from overflowing; only a 32-bit process with a gigabyte unsent gets here.
  if (used > SIZE_MAX / 4 || bytes > SIZE_MAX / 4) throw std::bad_alloc();
  std::byte const* const old = buffer_.get() + begin_;
  // With 600 bytes in use and 100 asked for, 1300 are wanted: a capacity of 1024 is replaced,
  // while one of 2048 is kept and its bytes slide to the front.
  if (std::size_t const wanted = std::max(2 * used + bytes, smallestBuffer); wanted > capacity_) {
    auto grown = std::make_unique_for_overwrite<std::byte[]>(wanted);
    std::copy_n(old, used, grown.get());
    buffer_ = std::move(grown);
    capacity_ = wanted;
  } else {
    // begin_ is above 0 here, since otherwise the wanted size would have exceeded the capacity.
    // The bytes thus move down, and a forward copy may overlap.
    std::copy(old, old + used, buffer_.get());
  }
  // A closed message needs no start any more, so only an open one is shifted along.
  if (isMessageOpen_) messageStart_ -= begin_;
  begin_ = 0;
  end_ = used;
}

void Out::nextHeaderIs(MsgHeader const& header) {
  MOX_ASSERT(header.fixedSize <= UINT8_MAX && header.kindCode <= UINT8_MAX);
  if (isMessageOpen_) end_ = messageStart_;  // that message was interrupted
  isMessageOpen_ = true;
  // Must be set before extend, which moves end_ and may shift this index while making room.
  messageStart_ = end_;

  // The size field within these bytes stays unwritten until the close token.
  std::byte* const frame = extend(Frame::openTokenAt);
  storeEntityId(frame + Frame::entityIdAt, header.entityId);
  storeBigEndian(frame + Frame::attrIdAt, static_cast<std::uint32_t>(header.attrId));
  frame[Frame::variableSizeAt] = std::byte{header.variableSize};
  frame[Frame::fixedSizeAt] = static_cast<std::byte>(header.fixedSize);
  frame[Frame::kindCodeAt] = static_cast<std::byte>(header.kindCode);
  frame[Frame::extraFlagAt] = std::byte{header.extraFlag};
}

void Out::nextTokenIs(TransactToken token) {
  MOX_ASSERT(isMessageOpen_);
  *extend(1) = static_cast<std::byte>(token);
  if (token != TransactToken::close) return;
  std::size_t const size = end_ - messageStart_;
  // Thrown while the message is still open, so the next header discards it.
  if (size > Frame::maxSize) throwRangeException("a message of over 2147483647 bytes not allowed");
  storeBigEndian(&buffer_[messageStart_ + Frame::sizeAt], static_cast<std::uint32_t>(size));
  isMessageOpen_ = false;
}

void Out::currentPayloadSectionIs(PayloadSection section) {
  nextU8Is(static_cast<std::uint8_t>(section));
}

void Out::nextU8Is(std::uint8_t number) { *extend(1) = std::byte{number}; }

void Out::nextU32Is(std::uint32_t number) { storeBigEndian(extend(sizeof number), number); }

// The bytes must not lie in this buffer, since extend may move it before they are copied.
void Out::nextBytesIs(std::span<std::byte const> bytes) {
  std::copy(bytes.begin(), bytes.end(), extend(bytes.size()));
}

std::size_t Out::take(std::span<std::byte> destination) {
  std::size_t const count = std::min(destination.size(), unsent().size());
  std::copy_n(unsent().begin(), count, destination.begin());
  begin_ += count;
  // Once drained, writing starts at the front again, with nothing to copy.
  if (begin_ == end_) begin_ = end_ = messageStart_ = 0;
  return count;
}

Ptr<Out> const& operator<<(Ptr<Out> const& out, String8 const& string) {
  out->nextU32Is(string.bytes());
  out->nextBytesIs(bytesOf(string.view()));
  return out;
}

Ptr<Out> const& operator<<(Ptr<Out> const& out, String8::IteratorConst& position) {
  std::size_t const messageSize =
      std::max<std::size_t>(out->maxMessageSize(), pieceOverhead + smallestPiece);
  std::string_view const rest = position.rest();
  std::string_view const piece = rest.substr(0, messageSize - pieceOverhead);
  // An empty rest gives an empty piece that counts as the last.
  bool const isLast = piece.size() == rest.size();
  // Written before advance, so it is the position ahead of this piece.
  out << position.position() << isLast;
  out->nextBytesIs(bytesOf(piece));
  position.advance(piece.size());
  return out;
}

}  // namespace Mox::NboAttrLog

/*
 * Buffers the peer's bytes and decodes values from them at a moving position. The typed reads go
 * through nextBytes(), which raises a range exception instead of running past the unread bytes.
 * The endpoint appends input, parses and reads frame by frame, and calls discardRead() once its
 * loop ends.
 */
#include "framework/attrlog/In.h"

#include "framework/core/Exception.h"
#include "platform/attrlog/Frame.h"

namespace Mox::NboAttrLog {
namespace {

constexpr std::size_t entityIdBytes = 8;

}  // namespace

In::In(std::span<std::byte const> bytes) : bytes_(bytes.begin(), bytes.end()) {}

void In::append(std::span<std::byte const> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// Requires that no limit is set. The remaining bytes move to the front, so positions and spans
// taken earlier no longer apply.
void In::discardRead() {
  MOX_ASSERT(limit_ == SIZE_MAX);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ = 0;
}

void In::throwPastEnd() { throwRangeException("read past the end of the message"); }

std::span<std::byte const> In::nextBytes(std::size_t count) {
  std::span<std::byte const> const bytes = unread();
  if (count > bytes.size()) throwPastEnd();
  position_ += count;
  return bytes.first(count);
}

bool In::nextbool() { return nextU8() != 0; }
std::uint8_t In::nextU8() { return loadBigEndian<std::uint8_t>(nextBytes(1).data()); }
std::uint16_t In::nextU16() { return loadBigEndian<std::uint16_t>(nextBytes(2).data()); }
std::uint32_t In::nextU32() { return loadBigEndian<std::uint32_t>(nextBytes(4).data()); }
std::int32_t In::nextint() { return static_cast<std::int32_t>(nextU32()); }
String8 In::nextString() { return String8(textOf(nextBytes(nextU32()))); }
EntityId In::nextEntityId() { return loadEntityId(nextBytes(entityIdBytes).data()); }

EntityId In::peekEntityId() {
  EntityId const id = nextEntityId();
  position_ -= entityIdBytes;
  return id;
}

// Replaces the id that was just read, in the buffer itself, so that reading those bytes again
// yields the new one.
void In::overwriteEntityId(EntityId const& id) {
  MOX_ASSERT(position_ >= entityIdBytes);
  storeEntityId(&bytes_[position_ - entityIdBytes], id);
}

// May also go backwards, as the endpoint does to apply a message again after a lack of memory.
void In::positionIs(std::size_t position) {
  if (position > position_ + unread().size()) throwPastEnd();
  position_ = position;
}

Ptr<In> const& operator>>(Ptr<In> const& in, String8::Iterator& string) {
  std::int32_t const offset = in->nextint();
  bool const isLast = in->nextbool();
  std::string_view const piece = textOf(in->nextBytes(in->unread().size()));
  // Offset 0 starts a new string; any other must match the position reached. At position 5, only 0
  // and 5 pass.
  if (offset != 0 && offset != string.position()) {
    throwRangeException("a piece of a string does not continue the pieces before it");
  }
  if (piece.empty() && !isLast) throwRangeException("only the last piece of a string may be empty");
  if (piece.size() > String8::maxBytes - static_cast<std::uint32_t>(offset)) {
    throwRangeException("the pieces of a string exceed its greatest length");
  }
  // Comes after the checks, so a refused piece leaves the string gathered so far untouched.
  if (offset == 0) string = {};
  string.append(piece, isLast);
  return in;
}

}  // namespace Mox::NboAttrLog

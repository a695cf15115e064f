#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "framework/attrlog/EntityId.h"
#include "framework/core/Ptr.h"
#include "framework/core/String8.h"

namespace Mox {

class ConnectionInSizeAnchor;

// Selects the constructor that reads a value off the log.
struct StreamBogon {};

namespace NboAttrLog {

class Demuxer;

// An input log: received bytes, and a read position in them. Numbers are in network byte order.
// A read beyond the limit raises RangeException, and allocates nothing before it does.
class MOX_EXPORT In final : public PtrInterface {
 public:
  explicit In(std::span<std::byte const> bytes = {});

  // Adds received bytes. Positions stay valid.
  void append(std::span<std::byte const> bytes);
  // Lets go of what lies before the position. Positions noted earlier lose their meaning.
  void discardRead();

  bool nextbool();
  std::uint8_t nextU8();
  std::uint16_t nextU16();
  std::uint32_t nextU32();
  std::int32_t nextint();
  String8 nextString();
  EntityId nextEntityId();
  // Valid until the next append() or discardRead().
  std::span<std::byte const> nextBytes(std::size_t count);

  EntityId peekEntityId();
  // Replaces the id that was read last.
  void overwriteEntityId(EntityId const& id);

  std::size_t position() const { return position_; }
  void positionIs(std::size_t position);
  std::span<std::byte const> unread() const {
    return {bytes_.data() + position_, std::min(limit_, bytes_.size()) - position_};
  }

  // The demuxer that this input feeds; null if there is none, or no longer.
  Demuxer* demuxer() const { return demuxer_; }
  // False once the input has ended for good.
  bool isConnected() const { return isConnected_; }
  void isConnectedIs(bool connected) { isConnected_ = connected; }

 private:
  friend class Demuxer;
  friend class Mox::ConnectionInSizeAnchor;

  [[noreturn]] static void throwPastEnd();

  std::vector<std::byte> bytes_;
  std::size_t position_ = 0;
  std::size_t limit_ = SIZE_MAX;
  Demuxer* demuxer_ = nullptr;
  bool isConnected_ = true;
};

// Reads one piece of a string, which takes all that is left before the limit. A piece that neither
// starts a string nor continues this one raises RangeException.
MOX_EXPORT Ptr<In> const& operator>>(Ptr<In> const& in, String8::Iterator& string);

}  // namespace NboAttrLog

inline NboAttrLog::Demuxer* demuxFor(NboAttrLog::In const* in) {
  return in ? in->demuxer() : nullptr;
}

// For its scope, limits reading to the next `bytes` bytes, which must be there.
class ConnectionInSizeAnchor {
 public:
  ConnectionInSizeAnchor(Ptr<NboAttrLog::In> in, std::size_t bytes)
      : in_(std::move(in)), outerLimit_(in_->limit_) {
    if (bytes > in_->unread().size()) NboAttrLog::In::throwPastEnd();
    in_->limit_ = in_->position_ + bytes;
  }
  ConnectionInSizeAnchor(ConnectionInSizeAnchor const&) = delete;
  ConnectionInSizeAnchor& operator=(ConnectionInSizeAnchor const&) = delete;
  ~ConnectionInSizeAnchor() { in_->limit_ = outerLimit_; }

 private:
  Ptr<NboAttrLog::In> in_;
  std::size_t outerLimit_;
};

}  // namespace Mox

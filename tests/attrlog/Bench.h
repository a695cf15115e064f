// One end of a log without an endpoint, so that a test can drive an adapter as the framework would.
#pragma once

#include <functional>

#include "attrlog/StreamAdapters.h"
#include "tests/support/Messages.h"
#include "tests/support/Trees.h"

namespace Testing {

namespace Flag = Mox::Flag;
using Mox::EntityId;
using Mox::StreamAdapter;
using Mox::NboAttrLog::Demuxer;
using Mox::NboAttrLog::FlowOut;
using Mox::NboAttrLog::In;
using Mox::NboAttrLog::Out;

inline constexpr auto begin = StreamAdapter::transactionBegin;
inline constexpr auto abort = StreamAdapter::transactionAbort;
inline constexpr auto end = StreamAdapter::transactionEnd;

// An id that the other end has given out.
constexpr EntityId peersId(unsigned number) { return {2 * number + 1, 0x80000000}; }

constexpr Mox::Mox_BitSet flags(std::initializer_list<int> positions) {
  Mox::Mox_BitSet result;
  for (int const position : positions) result.set(position);
  return result;
}

struct Bench : Demuxer {
  explicit Bench(std::uint32_t bufferBytes = Out::defaultBufferBytes, Side side = Side::first)
      : Demuxer(makePtr<Out>(bufferBytes, makePtr<In>(), "peer"), side) {}

  EntityId newEntityId() override {
    if (beforeNewId) beforeNewId();
    return Demuxer::newEntityId();
  }
  bool mayBecomeWritable(StreamAdapter const&) const override { return allowsConversion; }

  // The entity's adapter on this log, with an id and with nothing owed.
  template <class E>
  Ptr<typename E::MoxNboAttrLogSa> mount(Ptr<E> const& entity, Mox::Mox_BitSet bits = {},
                                         PtrInterface* channel = nullptr) {
    auto adapter = entity->moxNboAttrLogSaIs(bits, 0, out(), channel);
    adapter->doEntityIdIs(Demuxer::newEntityId(), this, false);
    return Mox::staticPtrCast<typename E::MoxNboAttrLogSa>(adapter);
  }

  Bytes sentBytes() const {
    Bytes bytes(out()->unsent().size());
    out()->take(bytes);
    return bytes;
  }
  Lines sent() const { return linesOf(sentBytes()); }

  // All that the flow-outs send until they are done.
  Lines drain() {
    Lines lines;
    for (bool workRemains = true; workRemains;) {
      workRemains = runFlowOuts();
      raiseFailures();
      for (std::string& line : sent()) lines.push_back(std::move(line));
    }
    return lines;
  }

  template <class... Items>
  void writeBack(Ptr<StreamAdapter> const& adapter, AttributeId id, Items const&... items) const {
    In& in = *out()->reverseLog();
    in.nextBytes(in.unread().size());
    Bytes const payload = encode(items...);
    in.append(payload);
    adapter->handleAttrDeserialization(id, {}, static_cast<unsigned>(payload.size()), nullptr);
  }

  // The same message on an input of its own.
  template <class... Items>
  static void ask(Ptr<StreamAdapter> const& adapter, AttributeId id, Items const&... items) {
    Bytes const payload = encode(items...);
    adapter->handleAttrDeserialization(id, {}, static_cast<unsigned>(payload.size()),
                                       makePtr<In>(payload));
  }

  std::function<void()> beforeNewId;
  bool allowsConversion = false;
};

}  // namespace Testing

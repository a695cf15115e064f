// What is remembered of a transfer that takes more than one call: outbound in a FlowOut, inbound in
// a FlowIn.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <utility>

#include "framework/attrlog/Out.h"
#include "framework/collections/HashMap.h"
#include "framework/collections/Records.h"
#include "framework/collections/WaitQueue.h"
#include "framework/entity/Entity.h"

namespace Mox {

class StreamAdapter;

// The two ends between which a flow-out runs. Empty paths stand for the adapter's own connection.
struct ConnectDesc {
  ConnectDesc() = default;
  ConnectDesc(EntityUriPath a, EntityUriPath b) : from(std::move(a)), to(std::move(b)) {}

  EntityUriPath from;
  EntityUriPath to;
};

namespace NboAttrLog {

// What one stream adapter still owes its peer, and where its pass stopped. The adapter owns it.
//
// A pass that stops inside a collection parks a bookmark, and one that stops inside a string parks
// a position. At most one thing is parked, and it belongs to the current attribute.
class MOX_EXPORT FlowOut : public PtrInterface {
 public:
  using MoxPendingAbort = FlagRecord<HashMapMember, AttributeId>;
  using PendingAborts = HashMap<MoxPendingAbort, AttributeId, bool>;

  // A new flow-out owes every attribute from its start id on.
  static constexpr AttributeId startWithEverything = 0;
  static constexpr AttributeId startWithNothing = INT32_MAX;

  // The data bits.
  static constexpr std::uint8_t skipWholeCollections = 0x04;
  static constexpr std::uint8_t suspended = 0x10;  // the running pass stops where it is

  // An urgent flow-out runs before those that are waiting already. The engine's flow-outs are
  // never urgent, and run on their adapter's own connection; both are there for a host that calls
  // Demuxer::createFlowOut itself.
  FlowOut(Ptr<Out> out, Ptr<StreamAdapter> const& adapter, ConnectDesc connection, bool isUrgent,
          AttributeId startId);

  // The attribute at which the next pass starts.
  AttributeId attrId() const { return attrId_; }
  void attrIdIs(AttributeId id) {
    attrId_ = id;
    owesEverything_ = false;
  }

  std::any const* bookmark() const { return bookmark_.has_value() ? &bookmark_ : nullptr; }
  void bookmarkIs(std::any key) { bookmark_ = std::move(key); }
  std::optional<String8::IteratorConst> const& valueIter() const { return valueIter_; }
  void valueIterIs(String8::IteratorConst const& position) { valueIter_ = position; }
  void valueIterIs(std::nullptr_t) { valueIter_.reset(); }
  bool hasParked() const { return bookmark() || valueIter_; }

  std::uint8_t moxDataBits() const { return dataBits_; }
  void moxDataBitsIs(std::uint8_t bits) { dataBits_ = bits; }
  bool isSuspended() const { return (dataBits_ & suspended) != 0; }
  void isSuspendedIs(bool value) {
    moxDataBitsIs(
        static_cast<std::uint8_t>(value ? dataBits_ | suspended : dataBits_ & ~suspended));
  }

  // The attributes whose half-sent value the peer must be told to forget.
  PendingAborts const& pendingAbort() const { return pendingAborts_; }
  void pendingAbortIs(AttributeId id) { flagIs(pendingAborts_, id, true); }
  void pendingAbortDel(AttributeId id) { flagDel(pendingAborts_, id); }

  virtual bool hasDirtyAttributes() const;
  // Whether it was made to send the whole entity, and no pass has begun to.
  bool owesEverything() const { return owesEverything_; }

  Ptr<Out> const& out() const { return out_; }
  ConnectDesc const& connection() const { return connection_; }

 private:
  friend class Demuxer;
  friend class Mox::StreamAdapter;

  Ptr<Out> out_;
  WaitQueue<StreamAdapter>::Ticket ticket_;
  ConnectDesc connection_;
  AttributeId attrId_;
  std::uint8_t dataBits_ = 0;
  bool isUrgent_;
  bool owesEverything_;
  std::any bookmark_;
  std::optional<String8::IteratorConst> valueIter_;
  PendingAborts pendingAborts_;
};

// The parameters of these templates are named as their assertion messages have them.

template <class Key>
void moxFlowOutBookmarkEnq(Ptr<FlowOut> const& rsc, Key const& key) {
  MOX_ASSERT(!rsc->bookmark());
  rsc->bookmarkIs(key);
}

// The default key if none is parked.
template <class Key>
Key moxFlowOutBookmarkDeq(Ptr<FlowOut> const& rsc) {
  if (!rsc->bookmark()) return Key();
  Key key = std::any_cast<Key>(*rsc->bookmark());
  rsc->bookmarkIs({});
  return key;
}

template <class Position>
void moxFlowOutValueEnq(Ptr<FlowOut> const& rsc, Position const& position) {
  MOX_ASSERT(!rsc->valueIter());
  rsc->valueIterIs(position);
}

// The start of the empty string if none is parked.
template <class Position = String8::IteratorConst>
Position moxFlowOutValueDeq(Ptr<FlowOut> const& rsc) {
  Position position = rsc->valueIter().value_or(Position());
  rsc->valueIterIs(nullptr);
  return position;
}

// The attribute that one entity is receiving and, if that is a string, its pieces so far.
class MOX_EXPORT FlowIn final : public HashMapMember {
 public:
  explicit FlowIn(EntityId const& id) : entityId_(id) {}

  EntityId const& fwkKey() const { return entityId_; }

  AttributeId aid() const { return aid_; }
  void aidIs(AttributeId id) { aid_ = id; }
  String8::Iterator* iter() { return iter_ ? &*iter_ : nullptr; }
  void iterIs(std::optional<String8::Iterator> position) { iter_ = std::move(position); }

  // Set while the end of the transaction that opened this flow is handled.
  bool handlingTransaction() const { return handlingTransaction_; }
  void handlingTransactionIs(bool value) { handlingTransaction_ = value; }

  // Set from a piece that is refused to the next that is not.
  bool isInterrupted() const { return isInterrupted_; }
  void isInterruptedIs(bool value) { isInterrupted_ = value; }
  // Whether the string is owed only for a local change made while the peer was sending it. If the
  // peer's string arrives whole, it replaces that change; if not, the change is sent.
  bool holdsChange() const { return holdsChange_; }
  void holdsChangeIs(bool value) { holdsChange_ = value; }

 private:
  EntityId entityId_;
  AttributeId aid_ = AttrId::none;
  bool handlingTransaction_ = false;
  bool isInterrupted_ = false;
  bool holdsChange_ = false;
  std::optional<String8::Iterator> iter_;
};

template <class Position>
void moxFlowInIteratorIs(FlowIn* rrc, AttributeId id, Position position) {
  MOX_ASSERT(!rrc->iter());
  rrc->aidIs(id);
  rrc->iterIs(std::move(position));
}

// The parked position. If there is none: null when `onlyIfParked`, or else a newly parked one.
template <class Position = String8::Iterator>
Position* moxFlowInIterator(FlowIn* rrc, AttributeId id, bool onlyIfParked) {
  if (!rrc->iter() && !onlyIfParked) moxFlowInIteratorIs(rrc, id, Position());
  return rrc->iter();
}

template <class Position = String8::Iterator>
void moxFlowInIteratorDel(FlowIn* rrc, AttributeId /*id*/) {
  if (!rrc->iter()) return;
  rrc->iterIs(std::nullopt);
  rrc->aidIs(AttrId::none);
}

}  // namespace NboAttrLog
}  // namespace Mox

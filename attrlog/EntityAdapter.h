// The replication engine: all that the six stream adapters do, written once over a FlowedEntity.
// Outbound.cpp holds what it sends, Inbound.cpp what it receives, Collections.h the part of both
// that depends on a collection's types, and FirstState.cpp how it keeps changes that cross a first
// state. docs/architecture.md defines its words, and tells in what order a pass sends what is owed.
//
// What is sent is always the value that the entity holds at that moment, so changes that have to
// wait are coalesced. Nothing here dereferences an entity, log, demuxer or flow-out that is absent.
#pragma once

#include "attrlog/EntityFlowOut.h"
#include "attrlog/FirstState.h"

namespace Routing::Isis {

class MOX_EXPORT EntityAdapter : public Mox::Entity::MoxNboAttrLogSa {
 public:
  // The depth that the adapter of a child is given.
  static constexpr unsigned childDepth = 1;

  Mox::AttributeId handleAttrFlowOut(Mox::AttributeId id) final;
  void freeResyncState(Mox::Ptr<Mox::NboAttrLog::FlowOut> const& flowOut) final;
  void moxInstantiateSerialize() final;
  void doSerializeOrphan() final;
  void handleAttrDeserialization(Mox::AttributeId id, DeserializationOptions options,
                                 unsigned bytes, Mox::Ptr<Mox::NboAttrLog::In> const& in) final;
  void handleAttrTransaction(Mox::AttributeId id, AttrTransactionType type, unsigned serial) final;
  void doNotification(Mox::AttributeId id, void* key) final { changed(id, key); }
  void syncModeIs(SyncMode mode) final;
  void doRemountSelf(LogOut const& out) final;
  void handleEntityIdChange() final;
  void handleCrossedAnnouncements() final;
  void handleFirstStateElsewhere() noexcept final;
  bool followsPeersPin() const final;
  void onNotificationException(Mox::AttributeId id) final;
  using MoxNboAttrLogSa::onNotificationException;
  void oweLostChanges() final;

  // Gives a child in one of the entity's collections its adapter on this log, and announces it.
  Mox::Ptr<EntityAdapter> announceChild(Mox::AttributeId collection, Mox::Mox_BitSet flags,
                                        Mox::Entity& child, unsigned depth,
                                        Mox::PtrInterface* channel);

  // Reads an enumerator's number. One without a name is counted, and used all the same.
  std::uint32_t readEnumerator(Mox::NboAttrLog::In& in, Mox::Enumeration const& enumeration) const;

 protected:
  EntityAdapter(FlowedEntity const& flowed, Mox::Mox_BitSet flags, unsigned depth,
                LogOut const& out, Mox::PtrInterface* channel)
      : MoxNboAttrLogSa(flags, depth, out, channel), flowed_(flowed) {}

  FlowedAttribute const& attribute(Mox::AttributeId id) const { return *flowed_.find(id); }
  void changed(Mox::AttributeId id, void const* key = nullptr);
  // Returns false if some of the string is still owed.
  bool sendString(FlowedAttribute const& string);
  // Takes the child's adapter off this log, and returns it; null if it has none.
  Mox::Ptr<EntityAdapter> detachChild(Mox::Entity* child);
  // While a peer's message is applied on a connection that is not yet established, opens or closes
  // a transaction on every collection, as the sync mode asks.
  void transactBySyncMode();

 private:
  template <class, class>
  friend class FlowedCollectionOf;

  // Whether an attribute may be sent.
  enum class Gate {
    busy,     // not now
    inbound,  // the change is the peer's own
    closed,   // no, and it is not to be remembered
    held,     // not while the peer's value of this string is on its way
    open,
  };

  // For its scope, the next change that this adapter hears is the peer's own.
  class InboundScope {
   public:
    explicit InboundScope(EntityAdapter& adapter) : adapter_(adapter) {
      adapter_.flagIs(Mox::Flag::inboundApply, true);
    }
    InboundScope(InboundScope const&) = delete;
    InboundScope& operator=(InboundScope const&) = delete;
    ~InboundScope() { adapter_.flagIs(Mox::Flag::inboundApply, false); }

   private:
    EntityAdapter& adapter_;
  };

  EntityFlowOut* entityFlowOut() const { return static_cast<EntityFlowOut*>(flowOut().get()); }
  // The mode of framework/attrlog/StreamAdapter.h: whether outside a pass a change is only noted.
  bool notesChanges() const { return !flag(Mox::Flag::deferredMode); }
  Mox::NboAttrLog::MsgHeader headerFor(Mox::AttributeId id) const {
    return {.entityId = entityId(), .attrId = id};
  }
  Mox::Ptr<EntityAdapter> adapterOf(Mox::Entity& child) const;
  Mox::Mox_BitSet childFlags() const;

  // Raises the refusal of a read-only adapter where it would otherwise answer `open`.
  Gate gateFor(FlowedAttribute const& attribute);
  // A change meets the gate: answers as gateFor(), and then uses the change up. The peer's own
  // spends Flag::inboundApply; one that may be sent, and does not come from a pass, is noted for
  // the first state.
  Gate meetGate(FlowedAttribute const& attribute);
  bool yieldsToPasses() const;
  // Whether a change may be written to the log now. Inside a pass it may. Outside one, an adapter
  // that has a flow-out notes every change there; one that has none may write if the log has room,
  // the host does not force deferral, and the demuxer is not starved.
  bool mayWriteNow(FlowedAttribute const& attribute) const;
  // If not, the change is marked as owed in this flow-out, which it makes if need be; null on a log
  // without a demuxer.
  EntityFlowOut* flowOutToNote(Mox::AttributeId id);
  // Leaves the attribute to a pass, for an adapter without a flow-out: makes one that owes nothing
  // yet, and has its first pass start at this attribute. Returns it; null on a log without a
  // demuxer, where nothing can be sent later.
  EntityFlowOut* deferTo(Mox::AttributeId id);
  // Sends what is owed from `id` on, a parked place first, and returns where the next pass starts:
  // the table of "What goes next" in docs/architecture.md.
  Mox::AttributeId runPass(Mox::AttributeId id, EntityFlowOut* flowOut);
  bool sendOwed(FlowedAttribute const& attribute, EntityFlowOut& flowOut);
  void sendValue(FlowedAttribute const& value);
  void writePiece(FlowedAttribute const& string, Mox::String8::IteratorConst& position);
  void holdString(FlowedAttribute const& string);
  bool startStringOutsidePass(FlowedAttribute const& string);
  // Returns false if no entity id could be had; the flow-out is then suspended.
  bool sendChild(Mox::AttributeId collection, Mox::Entity& child);

  Mox::AttributeId openEnvelope(Mox::AttributeId id, InboundMessage& message) const;
  // A message for one of the entity's attributes, which a refusal names.
  void receiveAddressed(FlowedAttribute const& attribute, InboundMessage const& message);
  // These two return whether they changed something.
  bool receive(FlowedAttribute const& attribute, InboundMessage const& message);
  bool receivePiece(FlowedAttribute const& string, InboundMessage const& message);
  void stopSending(FlowedAttribute const& string);
  void receiveSyncMode(InboundMessage const& message);
  void bindChild(Mox::Entity& child);
  void channelModeIs(Mox::MsgChannel::Mode mode) const;

  bool isAtReplica() const;
  // Whether a replica keeps its change to the attribute against the peer's, for it is owed still.
  bool keepsUnsentChange(FlowedAttribute const& attribute, bool isOwed) const;
  // Whether a value or whole string that the peer sends stands. False if a local change is newer.
  bool admitsPeersValue(FlowedAttribute const& attribute) const;
  // The same, and then notes the arrival if it was the first state.
  bool takesPeersValue(FlowedAttribute const& attribute);
  void firstStateArrived(FlowedAttribute const& attribute);
  void doubtOtherLinks() const;
  // For when both ends have changed an attribute, or a change of a collection was lost. If the link
  // is in doubt, or the loss owes one, has a pass begin to repeat the first state on it
  // (FirstState.h).
  void considerRepeat();
  void beginRepeat();
  void askForRepeat();
  void receiveRepeatMarker();

  FlowedEntity const& flowed_;
  FirstState firstState_;
  AttributeBits lost_;  // changes that could be neither sent nor noted as owed, for want of memory
  // A peer's new child that could not be bound, and of which the reactors have yet to hear.
  Mox::Ptr<Mox::Entity> unheardChild_;
};

}  // namespace Routing::Isis

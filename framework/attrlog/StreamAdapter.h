// The bases of every stream adapter: the object that replicates one entity on one log.
//
// An adapter is in one of two modes. Without a flow-out (Flag::deferredMode) it writes each change
// at once, for as long as the log has room. With one it only notes what is owed, and the demuxer
// has that sent later, in passes.
#pragma once

#include <cstdint>

#include "framework/attrlog/Flow.h"
#include "framework/attrlog/MsgChannel.h"
#include "framework/registry/MoxAttr.h"

namespace Mox {

class MOX_EXPORT StreamAdapter : public PtrInterface::NotifieeConst {
 public:
  enum AttrTransactionType : std::uint32_t {
    transactionBegin = 0,
    transactionAbort = 1,
    transactionEnd = 2
  };
  enum SyncMode : std::uint32_t { syncModeNone = 0, syncModeInSync = 1, syncModeResync = 2 };
  // What the dispatcher knows of a message beyond its payload.
  struct DeserializationOptions {
    std::uint32_t kindCode = NboAttrLog::MsgHeader::plainKind;
  };

  // RangeException for a number that is no sync mode.
  static SyncMode SyncModeInstance(unsigned number);

  ~StreamAdapter() override;
  // A setter swallows what its reactors throw, so the failure is left with the demuxer.
  void onNotificationException() override;
  using NotifieeConst::onNotificationException;

  // Sends what is owed from this attribute on. Returns the id to go on at, or AttrId::none. The
  // base is asked for the ids below AttrId::isNondestructing, of which none travels. The demuxer
  // decides which adapter goes next; docs/architecture.md tells the whole order.
  virtual AttributeId handleAttrFlowOut(AttributeId id);
  // Discards what the flow-out has parked.
  virtual void freeResyncState(Ptr<NboAttrLog::FlowOut> const& flowOut) = 0;
  // Gives a new adapter its id and queues its entity's whole state. Writes nothing.
  virtual void moxOnInit();
  virtual void moxInstantiateSerialize();
  // Null if the adapter has no entity, or no longer.
  virtual Entity const* moxNotifierEntity() const = 0;
  virtual Entity* moxNotifierEntity() = 0;
  // Announces the entity as a root.
  virtual void doSerializeOrphan() = 0;
  // Takes one message of `bytes` bytes. Without `in` it is the peer's: it is read from the log's
  // reverse input and applied. Otherwise it is read from `in` and answered with the local value.
  virtual void handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                         unsigned bytes, Ptr<NboAttrLog::In> const& in) = 0;
  // Takes one transaction marker. The base lets go of the flow-in of a transaction that has ended.
  virtual void handleAttrTransaction(AttributeId id, AttrTransactionType type, unsigned serial);
  // Makes a flow-out of the adapter's own class. Demuxer::createFlowOut installs it.
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                             ConnectDesc const& connection, bool isUrgent,
                                             AttributeId startId) = 0;
  // Acts as if the attribute had changed. For a collection, `key` points to a key of its type.
  virtual void doNotification(AttributeId id, void* key) = 0;
  virtual void syncModeIs(SyncMode mode) { syncMode_ = mode; }
  virtual void moxDoZombieReactors(bool zombie) = 0;
  // Leaves the present log, forgetting what was owed there, for another or for none. On the new log
  // the adapter has a new id and is yet to be announced. A pin that the old peer set is cleared.
  virtual void doRemountSelf(Ptr<NboAttrLog::Out> const& out);

  // The adapter has been given an id, its own or the peer's, or has lost it.
  virtual void handleEntityIdChange() {}
  // The peer uses the id that this adapter gave up: both ends announced the entity at once.
  virtual void handleCrossedAnnouncements() {}
  // The changes that this adapter hears may stem from a first state on another log.
  virtual void handleFirstStateElsewhere() noexcept {}
  // Whether the entity's isNondestructing is as this adapter's peer has said, or is about to say.
  virtual bool followsPeersPin() const { return false; }
  // Owes again the changes that it lost for want of memory, which Demuxer::noteLostChange() tells.
  virtual void oweLostChanges() {}

  // Each of these four may be null.
  Ptr<NboAttrLog::Out> const& nboAttrLogOut() const { return out_; }
  NboAttrLog::Demuxer* streamDemuxer() const {
    return out_ ? demuxFor(out_->reverseLog().get()) : nullptr;
  }
  Ptr<NboAttrLog::FlowOut> const& flowOut() const { return flowOut_; }
  MsgChannel::Constrainer::MoxEntry* msgChannel() const { return msgChannel_.get(); }

  unsigned depth() const { return depth_; }
  SyncMode syncMode() const { return syncMode_; }
  EntityId const& entityId() const { return entityId_; }
  EntityId const& fwkKey() const { return entityId_; }
  // Whether the id is one that the peer gave out.
  bool hasUnifiedEntityId() const { return hasUnifiedEntityId_; }
  // Takes the id and enters the demuxer's table under it.
  void doEntityIdIs(EntityId const& id, NboAttrLog::Demuxer* demuxer, bool isUnified);

  // Makes sure that the entity's whole state is queued.
  void doThis();
  // Whether the running pass may go on: true at least once, and never again once it was false.
  bool continueFlowOut() const {
    bool const goesOn =
        pace_ == Pace::starting || (pace_ == Pace::running && out_ && out_->hasSufficientBuffer());
    pace_ = goesOn ? Pace::running : Pace::stopped;
    return goesOn;
  }

  // Raises InternalException if the peer may not change this attribute.
  void checkWriteBack(AttributeId id);
  // Whether the demuxer lets a read-only peer change this attribute all the same.
  bool readOnlyRemoteOk(AttributeId id) const;
  // Asks the demuxer to lift the read-only flags, or lifts them unasked if `force`.
  bool convertedToWritable(bool force);
  // Raises ReadOnlyException. The descriptor may be null.
  [[noreturn]] void doThrowReadOnly(Ptr<MoxAttr const> const& attribute) const;
  // For a message that the adapter does not know. Raises UnknownAttrException.
  [[noreturn]] void doBaseMoxNboAttrLogSaMsg(AttributeId id, DeserializationOptions options,
                                             unsigned bytes, Ptr<NboAttrLog::In> const& in) const;

  // Notes that it was the peer who made the entity nondestructing.
  void isPinnedByPeerIs(bool pinned) { isPinnedByPeer_ = pinned; }
  // The entity has left its parent: the adapter leaves its log.
  void handleEntityRemoved();

 protected:
  StreamAdapter(Mox_BitSet flags, unsigned depth, Ptr<NboAttrLog::Out> out,
                PtrInterface* msgChannel);

  // What continueFlowOut() has answered so far in the running pass.
  enum class Pace : std::uint8_t { starting, running, stopped };
  void paceIs(Pace pace) { pace_ = pace; }

 private:
  friend class NboAttrLog::Demuxer;
  template <class, class, class>
  friend class HashMap;

  HashMapLink& fwkHmNext() { return fwkHmNext_; }

  void doAssignEntityId();
  void leaveDemuxer();
  void clearPeersPin() noexcept;
  void installFlowOut(Ptr<NboAttrLog::FlowOut> flowOut);
  String8 entityName() const;

  mutable Pace pace_ = Pace::starting;
  bool hasUnifiedEntityId_ = false;
  bool isPinnedByPeer_ = false;
  EntityId entityId_;
  EntityId formerId_;
  HashMapLink fwkHmNext_;
  Ptr<NboAttrLog::Out> out_;
  Ptr<NboAttrLog::FlowOut> flowOut_;
  Ptr<MsgChannel::Constrainer::MoxEntry> msgChannel_;
  unsigned depth_;
  SyncMode syncMode_ = syncModeNone;
};

class MOX_EXPORT Entity::MoxNboAttrLogSa : public StreamAdapter {
 public:
  // Marks the adapter, for its scope, as inside a flow-out pass, provided that it has a flow-out.
  class HandlingScheduledFlowOutAnchor {
   public:
    explicit HandlingScheduledFlowOutAnchor(MoxNboAttrLogSa* adapter)
        : adapter_(adapter), wasScheduled_(adapter->flag(Flag::scheduledFlowOut)) {
      adapter->flagIs(Flag::scheduledFlowOut, static_cast<bool>(adapter->flowOut()));
      adapter->paceIs(Pace::starting);
    }
    HandlingScheduledFlowOutAnchor(HandlingScheduledFlowOutAnchor const&) = delete;
    HandlingScheduledFlowOutAnchor& operator=(HandlingScheduledFlowOutAnchor const&) = delete;
    ~HandlingScheduledFlowOutAnchor() { adapter_->flagIs(Flag::scheduledFlowOut, wasScheduled_); }

   private:
    Ptr<MoxNboAttrLogSa> adapter_;
    bool wasScheduled_;
  };

  bool isStreamAdapter() const final { return true; }
  Entity const* moxNotifierEntity() const final {
    return static_cast<Entity const*>(rawNotifier());
  }
  Entity* moxNotifierEntity() final {
    return const_cast<Entity*>(std::as_const(*this).moxNotifierEntity());
  }

  // Whether the peer is in the middle of sending this attribute, a string. If it finishes, what it
  // has sent replaces any local change.
  bool handlingFlowInFor(AttributeId id) const;
  // Whether an adapter that has a flow-out may write now, which it may only inside a pass.
  bool prepareImmediateTransmission(AttributeId /*id*/, bool /*isLogFull*/) const {
    return flag(Flag::scheduledFlowOut);
  }
  void sendTransactionMarker(AttributeId id, AttrTransactionType type, unsigned serial);
  // Hands down the state that the notification flags do not carry.
  void doFixChildFlags(MoxNboAttrLogSa& child) const;

 protected:
  using StreamAdapter::StreamAdapter;
};

}  // namespace Mox

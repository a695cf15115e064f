#include "framework/attrlog/StreamAdapter.h"

#include "framework/attrlog/Demuxer.h"

namespace Mox {

using NboAttrLog::Demuxer;
using NboAttrLog::FlowIn;
using NboAttrLog::FlowOut;

StreamAdapter::StreamAdapter(Mox_BitSet flags, unsigned depth, Ptr<NboAttrLog::Out> out,
                             PtrInterface* msgChannel)
    : out_(std::move(out)),
      msgChannel_(dynamic_cast<MsgChannel::Constrainer::MoxEntry*>(msgChannel)),
      depth_(depth) {
  Mox_BitSet own = mox_bitSet();
  own.notificationFlagsIs(flags);
  own.set(Flag::deferredMode);
  NotifieeConst::mox_bitSetIs(own);
}

StreamAdapter::~StreamAdapter() { installFlowOut(nullptr); }

StreamAdapter::SyncMode StreamAdapter::SyncModeInstance(unsigned number) {
  if (number > syncModeResync) throwRangeException("SyncMode");
  return SyncMode{number};
}

String8 StreamAdapter::entityName() const {
  return moxNotifierEntity() ? moxNotifierEntity()->briefName() : String8();
}

void StreamAdapter::onNotificationException() {
  if (Demuxer* const demuxer = streamDemuxer()) demuxer->noteFailure();
}

// Joining and leaving a log

void StreamAdapter::doAssignEntityId() {
  Demuxer* const demuxer = streamDemuxer();
  if (demuxer && !entityId_.isSet()) doEntityIdIs(demuxer->newEntityId(), demuxer, false);
}

void StreamAdapter::doEntityIdIs(EntityId const& id, Demuxer* demuxer, bool isUnified) {
  StreamAdapter const* const holder = demuxer ? demuxer->reactor(id) : nullptr;
  if (holder == this) return;
  if (holder) throwRangeException("the entity id is in use");
  Ptr<StreamAdapter> const self = this;
  EntityId const ownId = hasUnifiedEntityId_ ? EntityId() : entityId_;
  // The peer goes on sending under the id given up. Noted first, since that can lack memory, and
  // the adapter that leaves its place in the table takes it again with no room to make.
  if (demuxer && ownId.isSet()) demuxer->formerIds_[ownId] = id;
  if (entityId_.isSet()) leaveDemuxer();  // what was under way belongs to the old id
  entityId_ = id;
  hasUnifiedEntityId_ = isUnified;
  handleEntityIdChange();
  if (!demuxer) return;
  demuxer->adapters_.insert(self);
  if (ownId.isSet()) formerId_ = ownId;
}

// The caller holds a reference.
void StreamAdapter::leaveDemuxer() {
  Demuxer* const demuxer = streamDemuxer();
  if (demuxer && demuxer->reactor(entityId_) == this) demuxer->reactorDel(entityId_);
  installFlowOut(nullptr);
  entityId_ = {};
  hasUnifiedEntityId_ = false;
  handleEntityIdChange();
}

// Whole or not at all: an adapter whose state could not be queued takes an id anew next time.
void StreamAdapter::moxOnInit() {
  doAssignEntityId();
  try {
    doThis();
  } catch (...) {
    Ptr<StreamAdapter> const self = this;
    leaveDemuxer();
    throw;
  }
}

void StreamAdapter::moxInstantiateSerialize() { doAssignEntityId(); }

void StreamAdapter::doRemountSelf(Ptr<NboAttrLog::Out> const& out) {
  Ptr<StreamAdapter> const self = this;
  leaveDemuxer();
  out_ = out;
  clearPeersPin();
  doAssignEntityId();
}

// The peer can no longer take back its pin, so it is taken back here: the entity would never go.
void StreamAdapter::clearPeersPin() noexcept {
  Entity* const entity = moxNotifierEntity();
  if (!std::exchange(isPinnedByPeer_, false) || !entity) return;
  if (StreamAdapter* const heir =
          entity->findStreamAdapter([](auto const& other) { return other.followsPeersPin(); })) {
    heir->isPinnedByPeer_ = true;  // a new connection has overlapped the old one
    return;
  }
  try {
    entity->isNondestructingIs(false);
  } catch (...) {
    // The pin is gone all the same; only its notification was cut short.
  }
}

// In the middle of a removal no reactor may be called.
void StreamAdapter::handleEntityRemoved() {
  Ptr<StreamAdapter> const self = this;
  if (std::exchange(isPinnedByPeer_, false)) {
    moxNotifierEntity()->PtrInterface::isNondestructingIs(false);
  }
  doRemountSelf(nullptr);
}

// Outbound

void StreamAdapter::installFlowOut(Ptr<FlowOut> flowOut) {
  if (flowOut_) flowOut_->ticket_.leave();
  flowOut_ = std::move(flowOut);
  flagIs(Flag::deferredMode, !flowOut_);
}

void StreamAdapter::doThis() {
  Demuxer* const demuxer = streamDemuxer();
  if (!demuxer || (flowOut_ && flowOut_->owesEverything())) return;
  Ptr<FlowOut> const replacement = flowOutIs(out_, {}, false, FlowOut::startWithEverything);
  if (flowOut_) {
    for (auto it = flowOut_->pendingAbort().begin(); it; ++it) {
      replacement->pendingAbortIs(it.key());
    }
    if (flowOut_->valueIter()) replacement->pendingAbortIs(flowOut_->attrId());
    // Shows to no host: the old flow-out goes, with its place, as the new one is installed.
    freeResyncState(flowOut_);
  }
  installFlowOut(replacement);
  demuxer->enqueue(*replacement);
}

AttributeId StreamAdapter::handleAttrFlowOut(AttributeId /*id*/) { return AttrId::none; }

void Entity::MoxNboAttrLogSa::sendTransactionMarker(AttributeId id, AttrTransactionType type,
                                                    unsigned serial) {
  Ptr<NboAttrLog::Out> const& out = nboAttrLogOut();
  if (!out) return;
  NboAttrLog::MsgHeader const header{.entityId = entityId(),
                                     .attrId = id,
                                     .kindCode = NboAttrLog::MsgHeader::transactionMarkerKind};
  writeMessage(out, header, [&] { out << static_cast<unsigned>(type) << serial; });
}

void Entity::MoxNboAttrLogSa::doFixChildFlags(MoxNboAttrLogSa& child) const {
  child.flagIs(Flag::sendEnabled, flag(Flag::sendEnabled));
}

// Inbound

// An attribute that is partly sent does not count, or two ends could wait for each other for ever.
bool Entity::MoxNboAttrLogSa::handlingFlowInFor(AttributeId id) const {
  Demuxer const* const demuxer = streamDemuxer();
  FlowIn* const flowIn = demuxer ? demuxer->flowIn(entityId()) : nullptr;
  if (!flowIn || !flowIn->iter() || flowIn->aid() != id || flowIn->isInterrupted()) return false;
  return !(flowOut() && flowOut()->hasParked() && flowOut()->attrId() == id);
}

void StreamAdapter::handleAttrTransaction(AttributeId id, AttrTransactionType type,
                                          unsigned /*serial*/) {
  Demuxer* const demuxer = streamDemuxer();
  FlowIn* const flowIn = demuxer ? demuxer->flowIn(entityId_) : nullptr;
  if (!flowIn || flowIn->iter()) return;
  if (flowIn->handlingTransaction() || (type == transactionAbort && flowIn->aid() == id)) {
    demuxer->flowInDel(entityId_);
  }
}

void StreamAdapter::doBaseMoxNboAttrLogSaMsg(AttributeId id, DeserializationOptions /*options*/,
                                             unsigned /*bytes*/,
                                             Ptr<NboAttrLog::In> const& /*in*/) const {
  throw UnknownAttrException(entityName() + format(" takes no message for attribute %d", id));
}

// Read-only access

bool StreamAdapter::readOnlyRemoteOk(AttributeId id) const {
  return streamDemuxer() && streamDemuxer()->acceptsFromReadOnlyPeer(id);
}

bool StreamAdapter::convertedToWritable(bool force) {
  if (!force && !(streamDemuxer() && streamDemuxer()->mayBecomeWritable(*this))) return false;
  flagIs(Flag::readOnly, false);
  flagIs(Flag::readOnlyProxy, false);
  return true;
}

void StreamAdapter::checkWriteBack(AttributeId id) {
  if (!flag(Flag::readOnlyProxy) || readOnlyRemoteOk(id) || convertedToWritable(false)) return;
  String8 const fullName = moxNotifierEntity() ? moxNotifierEntity()->fullName() : String8();
  throwInternalException("write-update from readonly proxy: " + fullName +
                         " peerName: " + (out_ ? out_->peerName() : Name()));
}

void StreamAdapter::doThrowReadOnly(Ptr<MoxAttr const> const& attribute) const {
  throw ReadOnlyException("a change of " + (attribute ? attribute->name() : Name("an attribute")) +
                          " of " + entityName() + " was not sent: the connection is read-only");
}

}  // namespace Mox

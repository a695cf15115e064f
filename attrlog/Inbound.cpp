// What a stream adapter does with the peer's messages. Applying one calls the host's reactors,
// which may do anything, down to taking this adapter off its log.
#include <algorithm>
#include <vector>

#include "attrlog/EntityAdapter.h"
#include "attrlog/ShortNames.h"
#include "framework/core/ScopeExit.h"
#include "framework/entity/Dir.h"

namespace Routing::Isis {

using ChannelMode = Mox::MsgChannel::Mode;

// Messages

void EntityAdapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                              unsigned bytes, Ptr<In> const& in) {
  InboundMessage message{.in = in || !nboAttrLogOut() ? in : nboAttrLogOut()->reverseLog(),
                         .entity = moxNotifierEntity(),
                         .bytes = bytes,
                         .isApplied = !in};
  if (!message.in || !message.entity) return;

  Ptr<EntityAdapter> const keepAlive = this;
  std::optional<InboundScope> applying;
  if (message.isApplied) {
    if (flag(Flag::inboundApply)) Mox::throwInternalException("entity reactor is already active");
    applying.emplace(*this);
    checkWriteBack(id);
  }

  if (flowed_.hasChildren &&
      (id == AttrId::collectionEnvelope || id == -AttrId::collectionEnvelope)) {
    id = openEnvelope(id, message);
  }
  if (id == AttrId::syncMode) return receiveSyncMode(message);
  FlowedAttribute const* const attribute = flowed_.findAddressed(id);
  if (!attribute) doBaseMoxNboAttrLogSaMsg(id, options, bytes, in);
  message.isDeletion = id < 0;
  try {
    receiveAddressed(*attribute, message);
  } catch (Mox::Exception& refusal) {
    // Until this adapter hears the change, which spends the flag, a failure refuses the message.
    // After, it is a reactor's, and stands as it was thrown.
    if (flag(Flag::inboundApply)) {
      Mox::MoxAttr const* const descriptor = *attribute->descriptor;
      Mox::String8 const name = descriptor ? Mox::String8(descriptor->name())
                                           : Mox::format("attribute %d", attribute->id);
      refusal.messageIs(message.entity->briefName() + " " + name + ": " + refusal.message());
    }
    throw;
  }
}

void EntityAdapter::receiveAddressed(FlowedAttribute const& attribute,
                                     InboundMessage const& message) {
  if (!message.isApplied) return static_cast<void>(receive(attribute, message));

  bool const isFirstState = firstState_.isAwaited(attribute);
  if (!isFirstState) firstState_.changedThere(attribute);
  // With nothing changed here, the peer's value stands, and all that the first state asks is a note
  // of its arrival. This is the path of nearly every value of a full state.
  bool const isUncontested = attribute.kind == Kind::value && !firstState_.hasChangedHere();
  if (isUncontested && isFirstState) firstState_.arrived(attribute);
  bool const changes = isUncontested ? attribute.read(*this, message) : receive(attribute, message);
  // What the other links bring may be older than what it changed.
  if (changes && isFirstState) doubtOtherLinks();
  if (firstState_.isContested()) considerRepeat();
}

bool EntityAdapter::receive(FlowedAttribute const& attribute, InboundMessage const& message) {
  switch (attribute.kind) {
    case Kind::value:
      if (message.isApplied) return takesPeersValue(attribute) && attribute.read(*this, message);
      attribute.read(*this, message);
      break;
    case Kind::string:
      channelModeIs(ChannelMode::receiving);
      if (message.isApplied) return receivePiece(attribute, message);
      break;
    case Kind::collection:
      return attribute.collection->receive(*this, message);
  }
  changed(attribute.id);  // the message asks for this end's value
  return false;
}

// An envelope is two offsets from its first byte, then numbers up to the first offset, among them
// the id of the enclosed message. Returns that id, or the envelope's own if there is none.
AttributeId EntityAdapter::openEnvelope(AttributeId id, InboundMessage& message) const {
  In& in = *message.in;
  std::size_t const start = in.position();
  std::size_t const numbersEnd = start + in.nextU16();
  if (std::size_t const offset = in.nextU16()) message.entityIdAt = start + offset;

  message.requireAhead(numbersEnd);
  if (message.entityIdAt) message.requireAhead(*message.entityIdAt);
  while (in.position() < numbersEnd) {
    AttributeId const number = in.nextint();
    message.requireAhead(numbersEnd);
    FlowedAttribute const* const attribute = flowed_.findAddressed(number);
    if (attribute && attribute->collection) {
      id = number;
      in.positionIs(numbersEnd);
    }
  }
  if (id > 0) in.nextU32();
  return id;
}

std::uint32_t EntityAdapter::readEnumerator(In& in, Mox::Enumeration const& enumeration) const {
  std::uint32_t const number = in.nextU32();
  try {
    Mox::Expect const guard(Mox::Exception::rangeId);
    return enumeration.checked(number);
  } catch (Mox::RangeException const&) {
    if (Demuxer* const demuxer = streamDemuxer()) demuxer->unknownEnumsInc(1);
    return number;
  }
}

// The pieces so far leave the flow-in before anything is applied. So those of another attribute are
// dropped and never joined, and a reactor that changes the string again is not taken for the peer.
// A last piece whose string cannot be made for want of memory is taken back, to be applied anew.
bool EntityAdapter::receivePiece(FlowedAttribute const& string, InboundMessage const& message) {
  Demuxer* const demuxer = streamDemuxer();
  FlowIn* const flowIn = demuxer ? demuxer->flowIn(entityId()) : nullptr;
  auto* const parked =
      flowIn && flowIn->aid() == string.id ? moxFlowInIterator(flowIn, string.id, true) : nullptr;
  Mox::String8::Iterator pieces;
  std::int32_t const before = parked ? parked->position() : 0;
  if (message.bytes > 0) {
    if (flowIn) flowIn->isInterruptedIs(true);
    Mox::ConnectionInSizeAnchor const pieceOnly(message.in, message.bytes);
    message.in >> (parked ? *parked : pieces);  // a piece that is refused changes neither
  }
  if (parked) {
    flowIn->isInterruptedIs(false);
    if (parked->position() != 0) return false;
    pieces = std::move(*parked);
    if (flowIn->holdsChange() && entityFlowOut()) entityFlowOut()->isDirtyIs(string, false);
  }
  if (pieces.position() == 0) {
    Mox::String8 const whole = [&] {
      try {
        return pieces.string();
      } catch (std::bad_alloc const&) {
        if (parked) (*parked = std::move(pieces)).positionIs(before);
        throw;
      }
    }();
    if (flowIn) demuxer->flowInDel(entityId());
    if (!takesPeersValue(string)) return false;
    stopSending(string);
    return string.stringIs(*message.entity, whole);
  }
  if (flowIn) demuxer->flowInDel(entityId());
  if (demuxer) moxFlowInIteratorIs(demuxer->flowInIs(entityId()), string.id, std::move(pieces));
  return false;
}

// A value that is partly sent would overwrite the one that the peer has now.
void EntityAdapter::stopSending(FlowedAttribute const& string) {
  EntityFlowOut* const flowOut = entityFlowOut();
  if (!flowOut || !flowOut->valueIter() || flowOut->attrId() != string.id) return;
  if (flowOut->valueIter()->position() == 0) return;
  flowOut->pendingAbortIs(string.id);
  flowOut->valueIterIs(nullptr);
  flowOut->isDirtyIs(string, false);
}

// Gives the child's adapter the entity id that comes next in the peer's announcement. The flags
// that it takes on clear its mark as stale.
void EntityAdapter::bindChild(Mox::Entity& child) {
  LogOut const& out = nboAttrLogOut();
  if (!out || !out->reverseLog()) return;
  In& in = *out->reverseLog();
  auto const adapter = child.moxNboAttrLogSaIs(childFlags(), childDepth, out, msgChannel());
  bool const hadOwnId = adapter->entityId().isSet() && !adapter->hasUnifiedEntityId();
  adapter->doEntityIdIs(in.nextEntityId(), Mox::demuxFor(&in), true);
  // The two ends' announcements may have crossed, and with them what both had changed by then. One
  // end is enough to look into that. What they change later crosses nothing.
  if (hadOwnId && adapter->hasUnifiedEntityId() && !isAtReplica() && firstState_.isContested()) {
    firstState_.doubtAll();
  }
  if (!entityId().isSet()) in.overwriteEntityId(entityId());
}

void EntityAdapter::channelModeIs(ChannelMode mode) const {
  if (msgChannel()) msgChannel()->modeIs(mode);
}

// Transactions

void EntityAdapter::handleAttrTransaction(AttributeId id, AttrTransactionType type,
                                          unsigned serial) {
  if (id == FirstState::markerId && type == transactionAbort) return receiveRepeatMarker();
  Ptr<EntityAdapter> const keepAlive = this;
  Demuxer* const demuxer = flowed_.hasTransactions ? streamDemuxer() : nullptr;
  FlowIn* flowIn = demuxer ? demuxer->flowIn(entityId()) : nullptr;
  if (flowIn) {
    if (type == transactionEnd && flowIn->aid() == id) flowIn->handlingTransactionIs(true);
  } else if (demuxer && type == transactionBegin && !flag(Flag::syncBroadcast)) {
    flowIn = demuxer->flowInIs(entityId());
    flowIn->aidIs(id);
  }

  FlowedAttribute const* const attribute = flowed_.find(id);
  if (attribute && attribute->kind == Kind::string) {
    if (!flowIn || flowIn->aid() != id) return;
    if (type == transactionAbort || type == transactionEnd) {
      firstStateArrived(*attribute);
      moxFlowInIteratorDel(flowIn, id);
      demuxer->flowInDel(entityId());
    }
  } else if (attribute && attribute->collection && moxNotifierEntity() &&
             type != transactionAbort) {
    bool const hasSwept = attribute->collection->markOrSweep(*this, type);
    if (type == transactionEnd && firstState_.isAwaited(*attribute)) {
      if (hasSwept) doubtOtherLinks();  // a member that arrived and changed something has already
      firstStateArrived(*attribute);
    } else if (type == transactionEnd && !isAtReplica()) {
      // A replica that lost a change sends the collection whole, over what this end has sent since.
      firstState_.oweRepeat();
      considerRepeat();
    }
  }
  StreamAdapter::handleAttrTransaction(id, type, serial);
}

// Sync mode

void EntityAdapter::syncModeIs(SyncMode mode) {
  StreamAdapter::syncModeIs(mode);
  transactBySyncMode();
}

void EntityAdapter::transactBySyncMode() {
  Demuxer const* const demuxer = streamDemuxer();
  if (!flag(Flag::inboundApply) || !demuxer) return;
  if (demuxer->state() > Demuxer::State::resynchronising) return;
  AttrTransactionType const type = syncMode() == syncModeResync ? transactionBegin : transactionEnd;
  for (FlowedAttribute const& attribute : flowed_.attributes) {
    if (attribute.collection) handleAttrTransaction(attribute.id, type, 0);
  }
}

// The mode goes to every adapter that serves this entity under this id, on whichever connection.
// They are found among the entity's own, and not in every demuxer of the process, some of which
// belong to trees on other threads.
void EntityAdapter::receiveSyncMode(InboundMessage const& message) {
  SyncMode const mode = SyncModeInstance(message.in->nextU32());
  std::vector<Ptr<StreamAdapter>> serving;
  message.entity->findStreamAdapter([&](StreamAdapter& other) {
    Demuxer const* const demuxer = other.streamDemuxer();
    if (entityId().isSet() && demuxer && demuxer->reactor(entityId()) == &other &&
        std::find(serving.begin(), serving.end(), &other) == serving.end()) {
      serving.emplace_back(&other);
    }
    return false;
  });
  for (Ptr<StreamAdapter> const& adapter : serving) {
    if (message.entity != adapter->moxNotifierEntity()) continue;
    adapter->flagIs(Flag::syncBroadcast, true);
    Mox::ScopeExit const done([&] { adapter->flagIs(Flag::syncBroadcast, false); });
    adapter->syncModeIs(mode);
  }
  channelModeIs(ChannelMode::syncModeKnown);

  auto const directory = Mox::dynamicPtrCast<Mox::Dir>(message.entity->parent());
  if (mode != syncModeInSync || !directory) return;
  flagIs(Flag::inboundApply, false);
  auto const entry = directory->entry(message.entity->name());
  if (entry && entry->entity() == message.entity) entry->modeIs(ChannelMode::syncModeKnown);
}

}  // namespace Routing::Isis

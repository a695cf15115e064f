// What a stream adapter sends, and when.
#include "attrlog/EntityAdapter.h"
#include "attrlog/ShortNames.h"

namespace Routing::Isis {

using StringPosition = Mox::String8::IteratorConst;

namespace {

// Nothing here raises the two exceptions that an announcement expects, but a host's demuxer may,
// from its newEntityId(): AttrLogRecordException to have it tried again at once, up to this many
// times, and EntityIdUnavailableException to have the flow-out suspended until a later pass.
constexpr int maxAnnouncementTries = 8;

}  // namespace

// Whether and when

EntityAdapter::Gate EntityAdapter::gateFor(FlowedAttribute const& attribute) {
  if (flag(Flag::syncBroadcast)) return Gate::busy;
  if (flag(Flag::inboundApply)) return Gate::inbound;
  if (flag(Flag::muted) || flag(Flag::staleChild) || !flag(Flag::sendEnabled)) return Gate::closed;
  if (!nboAttrLogOut() || !moxNotifierEntity()) return Gate::closed;
  if (flag(Flag::readOnly) && !convertedToWritable(false)) doThrowReadOnly(*attribute.descriptor);
  // Only a string arrives in pieces, which a change here has to wait for.
  if (attribute.kind == Kind::string && handlingFlowInFor(attribute.id) &&
      !firstState_.isAwaited(attribute)) {
    return Gate::held;
  }
  return Gate::open;
}

EntityAdapter::Gate EntityAdapter::meetGate(FlowedAttribute const& attribute) {
  Gate const gate = gateFor(attribute);
  if (gate == Gate::inbound) flagIs(Flag::inboundApply, false);
  if (gate == Gate::open && !flag(Flag::scheduledFlowOut)) {
    firstState_.changedHere(attribute);
    if (firstState_.isContested()) considerRepeat();
  }
  return gate;
}

bool EntityAdapter::yieldsToPasses() const {
  return streamDemuxer() && streamDemuxer()->isStarved();
}

bool EntityAdapter::mayWriteNow(FlowedAttribute const& attribute) const {
  bool const hasRoom = nboAttrLogOut()->hasSufficientBuffer();
  if (notesChanges()) {
    // A pass asks for room after each value, but may hand any number of members to one call.
    if (attribute.collection) return prepareImmediateTransmission(attribute.id, false) && hasRoom;
    return prepareImmediateTransmission(attribute.id, !hasRoom);
  }
  return flag(Flag::scheduledFlowOut) || (hasRoom && !flag(Flag::forceDefer) && !yieldsToPasses());
}

EntityFlowOut* EntityAdapter::flowOutToNote(AttributeId id) {
  return notesChanges() ? entityFlowOut() : deferTo(id);
}

EntityFlowOut* EntityAdapter::deferTo(AttributeId id) {
  Demuxer* const demuxer = streamDemuxer();
  if (!demuxer) return nullptr;
  MOX_ASSERT(!entityFlowOut());
  demuxer->createFlowOut(this, Mox::ConnectDesc(), false, FlowOut::startWithNothing);
  entityFlowOut()->attrIdIs(id);
  return entityFlowOut();
}

// One change

void EntityAdapter::changed(AttributeId id, void const* key) {
  FlowedAttribute const* const attribute = flowed_.findAddressed(id);
  if (!attribute) return;
  if (id == AttrId::isNondestructing && moxNotifierEntity()) {
    isPinnedByPeerIs(flag(Flag::inboundApply) && moxNotifierEntity()->isNondestructing());
  }
  switch (attribute->kind) {
    case Kind::value:
      return sendValue(*attribute);
    case Kind::string:
      return static_cast<void>(sendString(*attribute));
    case Kind::collection:
      return attribute->collection->sendKey(*this, key);
  }
}

// A change that could be neither sent nor noted as owed: the next pump() owes it, since nothing
// more can be allocated now.
void EntityAdapter::onNotificationException(AttributeId id) {
  try {
    if (std::current_exception()) throw;
  } catch (std::bad_alloc const&) {
    if (FlowedAttribute const* const attribute = flowed_.findAddressed(id)) {
      lost_.set(attribute->bit);
      if (Demuxer* const demuxer = streamDemuxer()) demuxer->noteLostChange();
    }
  } catch (...) {
  }
  onNotificationException();
}

// A collection's key is not known any more. A replica sends the whole collection again, and the
// source deletes what did not come; a walk parked in it begins anew, for it may have passed the
// key. The source's own changes to it may be on their way, and would be overwritten or swept, so
// the source then repeats its first state all the same. A source that lost a key repeats its first
// state, which the replica awaits from its ask on: even in a first state, whose walk may have
// passed the key, and whose members sent again would cross what the replica has changed since.
void EntityAdapter::oweLostChanges() {
  for (FlowedAttribute const& attribute : flowed_.attributes) {
    if (!lost_.test(attribute.bit)) continue;
    EntityFlowOut* const flowOut = entityFlowOut() ? entityFlowOut() : deferTo(attribute.id);
    if (!flowOut) return;
    if (!attribute.collection) {
      flowOut->isDirtyIs(attribute, true);
    } else if (isAtReplica()) {
      flowOut->hasSyncedIs(attribute, false);
      if (flowOut->attrId() == attribute.id) flowOut->bookmarkIs({});
    } else {
      firstState_.oweRepeat();
    }
    lost_.reset(attribute.bit);
  }
}

void EntityAdapter::sendValue(FlowedAttribute const& value) {
  if (meetGate(value) != Gate::open) return;
  if (!mayWriteNow(value)) {
    if (EntityFlowOut* const flowOut = flowOutToNote(value.id)) flowOut->isDirtyIs(value, true);
    return;
  }
  LogOut const& out = nboAttrLogOut();
  MsgHeader header = headerFor(value.id);
  header.variableSize = value.fixedSize == 0 ? 1 : 0;
  header.fixedSize = value.fixedSize;
  writeMessage(out, header, [&] { value.write(*moxNotifierEntity(), out); });
  if (EntityFlowOut* const flowOut = entityFlowOut()) flowOut->isDirtyIs(value, false);
}

// Strings

void EntityAdapter::writePiece(FlowedAttribute const& string, StringPosition& position) {
  LogOut const& out = nboAttrLogOut();
  writeMessage(out, headerFor(string.id), [&] { out << position; });
}

bool EntityAdapter::sendString(FlowedAttribute const& string) {
  Gate const gate = meetGate(string);
  if (gate == Gate::held) holdString(string);
  if (gate != Gate::open) return gate != Gate::busy && gate != Gate::held;
  Ptr<EntityFlowOut> const flowOut = entityFlowOut();
  if (!flowOut) return startStringOutsidePass(string);

  // Only a pass writes here, and it has nothing else parked: it goes on at a parked place first,
  // and stops as soon as it parks one.
  if (!prepareImmediateTransmission(string.id, true)) {
    flowOut->isDirtyIs(string, true);
    return false;
  }

  // A value that is partly sent is finished even if it is out of date; the new one follows it.
  Mox::String8 const current = string.string(*moxNotifierEntity());
  StringPosition position = moxFlowOutValueDeq(flowOut);
  if (position.position() == 0) position = StringPosition(current);
  for (bool isDone = position.position() != 0 && position.eot(); !isDone; isDone = position.eot()) {
    if (!continueFlowOut() || !nboAttrLogOut()->hasRoomForMaxMessage()) {
      moxFlowOutValueEnq(flowOut, position);  // only a pass gets here, and it is at this string
      return false;
    }
    writePiece(string, position);
  }
  return position.string() == current;
}

// The change is owed, in case the peer's value does not come after all.
void EntityAdapter::holdString(FlowedAttribute const& string) {
  EntityFlowOut* const flowOut = entityFlowOut() ? entityFlowOut() : deferTo(string.id);
  if (flowOut->isDirty(string)) return;
  flowOut->isDirtyIs(string, true);
  streamDemuxer()->flowIn(entityId())->holdsChangeIs(true);
}

// Writes one piece at most, and leaves the rest to a new flow-out.
bool EntityAdapter::startStringOutsidePass(FlowedAttribute const& string) {
  StringPosition position(string.string(*moxNotifierEntity()));
  if (nboAttrLogOut()->hasRoomToStartString() && !yieldsToPasses()) {
    writePiece(string, position);
    if (position.eot()) return true;
  }
  if (EntityFlowOut* const flowOut = deferTo(string.id)) {
    flowOut->isDirtyIs(string, true);
    moxFlowOutValueEnq(flowOut, position);
  }
  return false;
}

// The flow-out pass

// Returns false if the attribute needs another call.
bool EntityAdapter::sendOwed(FlowedAttribute const& attribute, EntityFlowOut& flowOut) {
  switch (attribute.kind) {
    case Kind::value:
      if (flowOut.isDirty(attribute)) sendValue(attribute);
      return true;
    case Kind::string:
      if (!flowOut.valueIter() && !flowOut.isDirty(attribute)) return true;
      if (gateFor(attribute) != Gate::open) return false;
      flowOut.isDirtyIs(attribute, !sendString(attribute));
      return !flowOut.isDirty(attribute);
    case Kind::collection:
      break;
  }
  return attribute.collection->sendAll(*this);
}

AttributeId EntityAdapter::handleAttrFlowOut(AttributeId id) {
  Ptr<EntityFlowOut> const flowOut = entityFlowOut();
  HandlingScheduledFlowOutAnchor const insidePass(this);
  AttributeId const resume = runPass(id, flowOut.get());
  if (firstState_.needsRepeat(flowed_) && flowOut && !flowOut->hasDirtyAttributes()) beginRepeat();
  return resume;
}

AttributeId EntityAdapter::runPass(AttributeId id, EntityFlowOut* flowOut) {
  if (flowOut) {
    flowOut->isSuspendedIs(false);
    for (auto abort = flowOut->pendingAbort().begin(); abort; ++abort) {
      sendTransactionMarker(abort.key(), transactionAbort, 0);
      flowOut->pendingAbortDel(abort.key());
    }
  }
  if (id < AttrId::isNondestructing) {
    if (AttributeId const resume = StreamAdapter::handleAttrFlowOut(id)) return resume;
    id = AttrId::isNondestructing;
    if (!continueFlowOut()) return id;
  }

  FlowedAttribute const* attribute = flowed_.find(id);
  if (!attribute || !flowOut) return AttrId::none;
  // There is one place to park in, so nothing else is sent until its occupant is finished.
  if (flowOut->hasParked() && flowed_.find(flowOut->attrId())) {
    attribute = flowed_.find(flowOut->attrId());
  }

  for (;; ++attribute) {
    flowOut->attrIdIs(attribute->id);
    bool const isDone = sendOwed(*attribute, *flowOut);
    if (flowOut->isSuspended() || flowOut->hasParked()) return attribute->id;
    bool const isLast = attribute == &flowed_.attributes.back();
    if (!isLast && continueFlowOut()) continue;

    // However busy an attribute is, the others have their turn before it has its next.
    AttributeId const next = isLast ? flowed_.attributes.front().id : (attribute + 1)->id;
    if (!isDone) return flowOut->owesOtherThan(*attribute) ? next : attribute->id;
    if (isLast) return AttrId::none;
    return attribute->kind == Kind::value || flowOut->hasDirtyAttributes() ? next : AttrId::none;
  }
}

// The framework calls it only for a full send, on the flow-out that the new one replaces, so no
// pass reads what it clears; a host may call it on the flow-out in use.
void EntityAdapter::freeResyncState(Ptr<FlowOut> const& flowOut) {
  FlowedAttribute const* const attribute = flowed_.find(flowOut->attrId());
  if (!attribute) return;
  if (attribute->kind == Kind::string) flowOut->valueIterIs(nullptr);
  if (attribute->kind == Kind::collection) flowOut->bookmarkIs({});
}

// Roots

void EntityAdapter::doSerializeOrphan() {
  LogOut const out = nboAttrLogOut();
  Mox::Entity const* const entity = moxNotifierEntity();
  if (!out || !entity) return;
  writeMessage(out, {.entityId = Mox::EntityId::orphan(), .attrId = AttrId::orphan}, [&] {
    out->currentPayloadSectionIs(PayloadSection::type);
    out << Mox::TypeId{flowed_.typeName};
    out->currentPayloadSectionIs(PayloadSection::keys);
    flowed_.writeArguments(*entity, out);
    out->currentPayloadSectionIs(PayloadSection::entityId);
    out << entityId();
  });
  doThis();
}

void EntityAdapter::moxInstantiateSerialize() {
  StreamAdapter::moxInstantiateSerialize();
  if (!flowed_.hasChildren) return;
  // One member at a time, as if each had changed. A flow-out that has already sent a collection
  // in full, or that an earlier collection brings about, would take a full send for done.
  for (FlowedAttribute const& attribute : flowed_.attributes) {
    if (attribute.collection) attribute.collection->sendEach(*this);
  }
}

// The children go first, while they can still be found by the old log.
void EntityAdapter::doRemountSelf(LogOut const& out) {
  for (FlowedAttribute const& attribute : flowed_.attributes) {
    if (attribute.collection && moxNotifierEntity()) attribute.collection->detachChildren(*this);
  }
  MoxNboAttrLogSa::doRemountSelf(out);
}

// Children

Ptr<EntityAdapter> EntityAdapter::adapterOf(Mox::Entity& child) const {
  if (!nboAttrLogOut()) return nullptr;
  return Mox::dynamicPtrCast<EntityAdapter>(child.moxNboAttrLogSa(nboAttrLogOut()));
}

Mox::Mox_BitSet EntityAdapter::childFlags() const {
  Mox::Mox_BitSet flags = mox_bitSet().notificationFlags();
  for (int const own : {Flag::inboundApply, Flag::staleChild, Flag::parentOnly, Flag::parentOnly2,
                        Flag::parentOnly3, Flag::syncBroadcast}) {
    flags.reset(own);
  }
  return flags;
}

Ptr<EntityAdapter> EntityAdapter::announceChild(AttributeId collection, Mox::Mox_BitSet flags,
                                                Mox::Entity& child, unsigned depth,
                                                Mox::PtrInterface* channel) {
  LogOut const& out = nboAttrLogOut();
  bool const isNew = !adapterOf(child);
  auto adapter =
      Mox::staticPtrCast<EntityAdapter>(child.moxNboAttrLogSaIs(flags, depth, out, channel));
  if (!isNew && adapter->flag(Flag::noAnnounce)) return adapter;
  bool const isFirst = !adapter->entityId().isSet();
  try {
    if (isFirst) adapter->moxOnInit();
    MsgHeader header = headerFor(collection);
    header.kindCode = MsgHeader::childAnnouncementKind;
    writeMessage(out, header, [&] {
      adapter->flowed_.writeArguments(child, out);
      out << adapter->entityId();
    });
  } catch (std::bad_alloc const&) {
    // Whole or not at all, as a root: the state that it has queued would go unannounced.
    if (isFirst) child.moxNboAttrLogSaDel(out);
    throw;
  }
  return adapter;
}

bool EntityAdapter::sendChild(AttributeId collection, Mox::Entity& child) {
  Ptr<EntityAdapter> adapter;
  for (int tries = 1; !adapter; ++tries) {
    try {
      Mox::Expect const guard(Mox::Exception::entityIdUnavailableId);
      adapter = announceChild(collection, childFlags(), child, childDepth, msgChannel());
    } catch (Mox::AttrLogRecordException const&) {
      if (tries == maxAnnouncementTries) throw;
    } catch (Mox::EntityIdUnavailableException const&) {
      if (entityFlowOut() || deferTo(collection)) entityFlowOut()->isSuspendedIs(true);
      return false;
    }
  }
  // It hands down send-enabled, which every adapter here has: a parent without it sends no child.
  doFixChildFlags(*adapter);
  // A child's state goes with its parent's first state, in the walk of the collection, unless the
  // peer announced the child. With a repetition, a collection sent whole as a change of each key,
  // or a key sent again after the walk, the peer has that state, and would take it for changes that
  // cross its own.
  bool const passSendsIt = flag(Flag::scheduledFlowOut) && !adapter->hasUnifiedEntityId() &&
                           entityFlowOut() &&
                           entityFlowOut()->purpose() == EntityFlowOut::Purpose::firstState &&
                           !entityFlowOut()->hasSynced(attribute(collection));
  if (syncMode() == syncModeResync || passSendsIt) adapter->doThis();
  return true;
}

// Unlike adapterOf(), this also finds an adapter whose notification is switched off.
Ptr<EntityAdapter> EntityAdapter::detachChild(Mox::Entity* child) {
  if (!child || !nboAttrLogOut()) return nullptr;
  auto const sharesLog = [this](StreamAdapter const& other) {
    return other.nboAttrLogOut() == nboAttrLogOut();
  };
  Ptr<StreamAdapter> detached;
  while (StreamAdapter* const adapter = child->findStreamAdapter(sharesLog)) {
    detached = adapter;
    adapter->doRemountSelf(nullptr);
  }
  return Mox::dynamicPtrCast<EntityAdapter>(detached);
}

}  // namespace Routing::Isis

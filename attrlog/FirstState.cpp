// What a stream adapter does about the first state; FirstState.h explains the whole.
#include "attrlog/EntityAdapter.h"
#include "attrlog/ShortNames.h"

namespace Routing::Isis {

// Awaiting it

// A link that closes leaves nothing to settle on the others, but for an answer that the peer may
// have owed (Collections.h): what its two ends disagreed on went to neither's other links, and a
// new connection brings a whole first state.
void EntityAdapter::handleEntityIdChange() {
  if (hasUnifiedEntityId()) {
    firstState_.await(flowed_, false, {});
    return;
  }
  if (firstState_.hasDeletionsByPeer() && moxNotifierEntity()) {
    for (FlowedAttribute const& attribute : flowed_.attributes) {
      if (attribute.collection) attribute.collection->passOnUnanswered(*this);
    }
  }
  firstState_ = {};
}

// The peer has taken this end's id, and with that has stopped sending its first state. A repetition
// that this end has asked for comes all the same, under whichever id.
void EntityAdapter::handleCrossedAnnouncements() {
  if (!firstState_.isRepeat()) firstState_.forgo();
}

bool EntityAdapter::followsPeersPin() const {
  return hasUnifiedEntityId() && !firstState_.wasChangedHere(attribute(AttrId::isNondestructing));
}

bool EntityAdapter::isAtReplica() const {
  return streamDemuxer() && streamDemuxer()->side() == Demuxer::Side::second;
}

// What arrives may be a first state that was passed on. If it is not, the source will take the
// change as if it had come a little later.
bool EntityAdapter::keepsUnsentChange(FlowedAttribute const& attribute, bool isOwed) const {
  return isOwed && firstState_.wasChangedHere(attribute) && isAtReplica();
}

bool EntityAdapter::admitsPeersValue(FlowedAttribute const& attribute) const {
  if (firstState_.isAwaited(attribute)) return !firstState_.wasChangedHere(attribute);
  EntityFlowOut const* const flowOut = entityFlowOut();
  return !keepsUnsentChange(attribute, flowOut && flowOut->isDirty(attribute));
}

bool EntityAdapter::takesPeersValue(FlowedAttribute const& attribute) {
  bool const isAdmitted = admitsPeersValue(attribute);
  if (firstState_.isAwaited(attribute)) firstStateArrived(attribute);
  return isAdmitted;
}

void EntityAdapter::firstStateArrived(FlowedAttribute const& attribute) {
  firstState_.arrived(attribute);
  if (firstState_.isContested() || firstState_.owesRepeat()) considerRepeat();
}

// Repeating it

void EntityAdapter::doubtOtherLinks() const {
  if (!moxNotifierEntity()) return;
  moxNotifierEntity()->findStreamAdapter([this](StreamAdapter& other) {
    if (&other != this) other.handleFirstStateElsewhere();
    return false;
  });
}

void EntityAdapter::handleFirstStateElsewhere() noexcept {
  firstState_.doubt();
  try {
    if (firstState_.isContested()) considerRepeat();
  } catch (std::bad_alloc const&) {
    onNotificationException();
  }
}

void EntityAdapter::considerRepeat() {
  // The peer drops this end's first state, or its repetition, for what it has changed, and with it
  // any answer to that change which has become part of it.
  EntityFlowOut const* const flowOut = entityFlowOut();
  if (flowOut && flowOut->purpose() != EntityFlowOut::Purpose::changes) firstState_.doubtAll();
  if (!firstState_.needsRepeat(flowed_) || !streamDemuxer()) return;
  streamDemuxer()->createFlowOut(this, Mox::ConnectDesc(), false, FlowOut::startWithNothing);
}

// For a pass that has left nothing owed, so that nothing old can follow the marker.
void EntityAdapter::beginRepeat() {
  if (isAtReplica()) return askForRepeat();
  sendTransactionMarker(FirstState::markerId, transactionAbort, 0);
  firstState_.offered();
}

void EntityAdapter::askForRepeat() {
  AttributeBits unsent;
  for (FlowedAttribute const& attribute : flowed_.attributes) {
    unsent.set(attribute.bit, entityFlowOut() && entityFlowOut()->owes(attribute));
  }
  sendTransactionMarker(FirstState::markerId, transactionAbort, 0);
  firstState_.await(flowed_, true, unsent);
}

void EntityAdapter::receiveRepeatMarker() {
  doubtOtherLinks();  // of a child, only the key that the repetition changes, as it changes it
  if (isAtReplica()) {
    if (!firstState_.isAwaited()) askForRepeat();
    return;
  }
  doThis();
  if (entityFlowOut()) entityFlowOut()->purposeIs(EntityFlowOut::Purpose::repeat);
  firstState_.asked();
}

}  // namespace Routing::Isis

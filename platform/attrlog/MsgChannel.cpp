/*
 * Gives each thread one current constrainer, and lets an anchor put an entity id and parent in
 * force on it for the length of a scope.
 */
#include "framework/attrlog/MsgChannel.h"

namespace Mox {
namespace {

// A plain pointer: the thread does not keep its constrainer alive.
constinit thread_local MsgChannel::Constrainer* threadConstrainer = nullptr;

}  // namespace

MsgChannel::Constrainer* MsgChannel::constrainer() { return threadConstrainer; }

void MsgChannel::constrainerIs(Constrainer* constrainer) { threadConstrainer = constrainer; }

MsgChannel::DeserializingEidAnchor::DeserializingEidAnchor(EntityId const& id, Entity* parent)
    : constrainer_(constrainer()) {
  if (!constrainer_) return;
  // Read before it is overwritten, so nested anchors unwind in turn: B set inside A gives way to A
  // again.
  outerId_ = constrainer_->deserializingEid();
  constrainer_->deserializingEidIs(id);
  outerParent_ = constrainer_->deserializingInParent();
  constrainer_->deserializingInParentIs(parent);
}

MsgChannel::DeserializingEidAnchor::~DeserializingEidAnchor() {
  if (!constrainer_) return;
  constrainer_->deserializingEidIs(outerId_);
  constrainer_->deserializingInParentIs(outerParent_);
}

}  // namespace Mox

/*
 * Works out what a flow-out still has to send, from one word of bits and from the dirty keys that
 * a collection reports. bitsAtStart encodes the starting state, and the queries read the same
 * encoding.
 */
#include "attrlog/EntityFlowOut.h"

#include <algorithm>

namespace Routing::Isis {

AttributeBits EntityFlowOut::bitsAtStart(FlowedEntity const& entity, Mox::AttributeId startId) {
  AttributeBits owed;
  for (FlowedAttribute const& attribute : entity.attributes) {
    owed.set(attribute.bit, static_cast<unsigned>(startId) <= static_cast<unsigned>(attribute.id));
  }
  // The xor flips the collections' bits alone: an owed collection goes from 1 to 0, and one below
  // the start id from 0 to 1.
  return owed.word() ^ entity.collectionBits.word();
}

bool EntityFlowOut::hasDirtyAttributes() const {
  auto const hasDirtyKeys = [this](FlowedAttribute const& attribute) {
    return attribute.collection && attribute.collection->hasDirtyKeys(*this);
  };
  return FlowOut::hasDirtyAttributes() || bits_ != entity_.collectionBits ||
         std::any_of(entity_.attributes.begin(), entity_.attributes.end(), hasDirtyKeys);
}

bool EntityFlowOut::owes(FlowedAttribute const& attribute) const {
  if (attribute.kind != FlowedAttribute::Kind::collection) return isDirty(attribute);
  return !hasSynced(attribute) || attribute.collection->hasDirtyKeys(*this);
}

bool EntityFlowOut::owesOtherThan(FlowedAttribute const& attribute) const {
  return std::any_of(entity_.attributes.begin(), entity_.attributes.end(),
                     [&](auto const& other) { return &other != &attribute && owes(other); });
}

}  // namespace Routing::Isis

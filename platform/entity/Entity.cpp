/*
 * Ties an entity to its parent and to the reactors on it, and names it by its path. A change of
 * parent first retires the adapters that serve the entity as a child, then calls handleParent.
 * Both names are built by recursion up the chain of parents. The base versions of the adapter
 * functions replicate nothing: lookups return null and creation throws.
 */
#include "framework/entity/Entity.h"

#include "framework/attrlog/StreamAdapter.h"
#include "framework/registry/MoxType.h"
#include "platform/entity/EntityReference.h"

namespace Mox {

namespace {

// Only a stream adapter answers isStreamAdapter() with true, and it cannot answer otherwise, so
// the answer is the type test. A dynamic_cast here cost more than the rest of attaching a reactor.
Entity::MoxNboAttrLogSa* asStreamAdapter(PtrInterface::NotifieeConst* principal) {
  if (!principal || !principal->isStreamAdapter()) return nullptr;
  return static_cast<Entity::MoxNboAttrLogSa*>(principal);
}

}  // namespace

Entity::MoxNboAttrLogSa* streamAdapterBehind(PtrInterface::NotifieeConst const& reactor) {
  return asStreamAdapter(reactor.moxRawReactor());
}

bool joinsAtHead(PtrInterface::NotifieeConst const& reactor) {
  return asStreamAdapter(reactor.moxReactor().get()) != nullptr;
}

// The loop reads the head of the list anew each turn, so dropNotifier has to take that reactor off
// the list.
Entity::~Entity() {
  while (weakReactors_) weakReactors_->dropNotifier();
  forgetReferenceTo(this);
}

void Entity::parentIs(Ptr<Entity> const& parent) {
  if (parent == parent_) return;
  // The calls below may drop the last other reference, and this object is still in use until
  // handleParent returns.
  Ptr<Entity> const keepAlive = this;
  // An entity that had no parent has nothing to retire. The new parent is already in place while
  // the adapters go.
  if (std::exchange(parent_, parent.get())) retireStreamAdapters();
  handleParent(parent);
}

// An adapter that serves this entity as a root does not depend on the parent, and stays.
void Entity::retireStreamAdapters() {
  auto const servesChild = [](StreamAdapter const& adapter) {
    return adapter.nboAttrLogOut() && adapter.depth() > 0;
  };
  // Searches afresh each time, since a removal may change the set of adapters. handleEntityRemoved
  // remounts the adapter on a null log, so it no longer matches and the loop ends.
  while (StreamAdapter* const adapter = findStreamAdapter(servesChild)) {
    adapter->handleEntityRemoved();
  }
}

Ptr<MoxAttr const> Entity::parentAttr() const {
  // The attribute is looked up in the parent's type, since it is the parent that holds this entity
  // under it.
  return parent_ ? parent_->fwkType()->attrWithId(parentAttrId()) : nullptr;
}

// With the parent's path "/a", attribute "child" and component "b" the result is "/a/child/b". An
// orphan id leaves out the attribute and gives "/a/b", and without a parent the result is "/b".
String8 Entity::pathOf(String8 parentsPath, String8 const& component) const {
  if (parent_ && parentAttrId() != AttrId::orphan) {
    parentsPath += "/" + parent_->attributeString(parentAttrId());
  }
  return parentsPath + "/" + component;
}

String8 Entity::fullName() const {
  return pathOf(parent_ ? parent_->fullName() : String8(), pathComponent());
}

String8 Entity::briefName() const {
  // Each level clips its own component, so a long name high up is shortened too.
  return pathOf(parent_ ? parent_->briefName() : String8(), clipped(pathComponent()));
}

String8 Entity::attributeString(AttributeId id) const {
  switch (id) {
    case AttrId::name:
      return "name";
    case AttrId::zeroReferences:
      return "zeroReferences";
    case AttrId::isNondestructing:
      return "isNondestructing";
    case AttrId::moxNboAttrLogSaForMsgChannel:
      return "moxNboAttrLogSaForMsgChannel";
    case AttrId::moxHasAttrLogInterface:
      return "moxHasAttrLogInterface";
    default:
      // Other ids are shown by number, so the call gives a usable text for any id.
      return format("attribute(%d)", id);
  }
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const {
  // Forwards to the overload for a mutable entity, so the two give the same answer.
  return const_cast<Entity*>(this)->moxNboAttrLogSa(out);
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& /*out*/) {
  return nullptr;
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSaForMsgChannel(
    Ptr<MoxNboAttrLogSa> const& /*sa*/) const {
  return nullptr;
}

ValidPtr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSaIs(Mox_BitSet /*flags*/,
                                                            unsigned /*depth*/,
                                                            Ptr<NboAttrLog::Out> const& /*out*/,
                                                            PtrInterface* /*msgChannel*/) {
  // Unlike the lookups, a request to create an adapter cannot be answered with null here, so it
  // fails with the entity's path.
  throw TypeException(fullName() + " cannot be replicated");
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& /*out*/) {
  return nullptr;
}

}  // namespace Mox

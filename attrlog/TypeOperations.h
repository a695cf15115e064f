// What the type object of an entity does for the log.
#pragma once

#include "attrlog/Collections.h"

namespace Routing::Isis {

// Makes an entity from the constructor arguments in its announcement.
template <EntityType E>
Mox::Ptr<E> entityFromLog(Mox::NboAttrLog::In& in) {
  return std::apply([](auto const&... arguments) { return Mox::makePtr<E>(arguments...); },
                    readArguments<E>(in));
}

// Announces a child in the collection that `Row` describes on the log of its parent, an E.
template <EntityType E, class Row>
void announceOnParentsLog(Mox::PtrInterface* object, LogOut const& out) {
  auto* const child = dynamic_cast<typename Row::Type*>(object);
  if (!child) {
    throw Mox::TypeException(
        Mox::format("expected a child of type %s", nameOf<typename Row::Type>));
  }
  auto const parent = Mox::dynamicPtrCast<E>(child->parent());
  if (!parent) {
    Mox::throwInternalException(child->fullName() + " has no parent of type " + nameOf<E>);
  }
  auto const adapter =
      out ? Mox::dynamicPtrCast<EntityAdapter>(parent->moxNboAttrLogSa(out)) : nullptr;
  if (!adapter) Mox::throwInternalException(parent->fullName() + " has no adapter on that log");

  Mox::Mox_BitSet flags = adapter->mox_bitSet().notificationFlags();
  flags.reset(Mox::Flag::parentOnly);
  adapter->announceChild(Row::id, flags, *child, EntityAdapter::childDepth, adapter->msgChannel());
}

}  // namespace Routing::Isis

// How an entity finds, makes and drops its stream adapters. It keeps no pointer to them: they are
// found through their reactors, which stand at the head of its reactor list.
#include "attrlog/StreamAdapters.h"

#include "attrlog/FlowedEntityOf.h"

namespace Routing::Isis {
namespace {

using Adapter = Mox::Entity::MoxNboAttrLogSa;
using Mox::Ptr;
using Mox::NboAttrLog::Demuxer;
using Mox::NboAttrLog::Out;

Demuxer* demuxerOf(Out const* out) {
  return out ? Mox::demuxFor(out->reverseLog().get()) : nullptr;
}

bool isConnected(Adapter const& adapter) {
  LogOut const& out = adapter.nboAttrLogOut();
  return out && out->reverseLog() && out->reverseLog()->isConnected();
}

// A null log asks for an adapter that has none, or for a connected one with the peer's own id.
template <class Reactors>
Adapter* findAdapter(Mox::Entity const& entity, Reactors const& reactors, Out const* out) {
  for (auto const& reactor : reactors) {
    Adapter* const adapter = Mox::streamAdapterBehind(reactor);
    if (!adapter) continue;
    if (adapter->nboAttrLogOut() == out) return adapter;
    if (!out) {
      if (adapter->hasUnifiedEntityId() && isConnected(*adapter)) return adapter;
      continue;
    }
    Demuxer const* const demuxer = demuxerOf(out);
    if (!demuxer) return nullptr;
    if (!adapter->entityId().isSet()) continue;
    Mox::StreamAdapter* const sameId = demuxer->reactor(adapter->entityId());
    if (sameId && sameId->moxNotifierEntity() == &entity) return static_cast<Adapter*>(sameId);
  }
  return nullptr;
}

template <class Reactors>
Adapter* findChannelPartner(Reactors const& reactors, Adapter const& given) {
  for (auto const& reactor : reactors) {
    Adapter* const other = Mox::streamAdapterBehind(reactor);
    if (!other || other == &given || !other->entityId().isSet() || !isConnected(*other)) continue;
    if (other->msgChannel() == given.msgChannel()) return other;
    if (!given.msgChannel() && other->hasUnifiedEntityId()) return other;
  }
  return nullptr;
}

template <class E>
Ptr<Adapter> findOrMakeAdapter(E& entity, Mox::Mox_BitSet flags, unsigned depth,
                               Mox::ValidPtr<Out> const& out, Mox::PtrInterface* channel) {
  using OwnAdapter = typename E::MoxNboAttrLogSa;
  if (Ptr<Adapter> found = entity.moxNboAttrLogSa(out)) {
    if (dynamic_cast<OwnAdapter*>(found.get())) {
      Mox::Mox_BitSet merged = found->mox_bitSet();
      merged.notificationFlagsIs(flags);
      found->mox_bitSetIs(merged);
      return found;
    }
    entity.moxNboAttrLogSaDel(out);
  }
  return Mox::makePtr<OwnAdapter>(flags, &entity, depth, out, channel);
}

Ptr<Adapter> dropAdapter(Mox::Entity& entity, Ptr<Out const> const& out) {
  Demuxer* const demuxer = demuxerOf(out.get());
  Ptr<Adapter> adapter = demuxer ? entity.moxNboAttrLogSa(out) : nullptr;
  if (adapter) demuxer->reactorDel(adapter->entityId());
  return adapter;
}

}  // namespace

#define PATTERN "attrlog/Definitions.inc"
#include "model/schema/EachEntity.def"

}  // namespace Routing::Isis

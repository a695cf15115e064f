#pragma once

#include <type_traits>
#include <vector>

#include "attrlog/FlowedEntity.h"

namespace Routing::Isis {

template <class Map, class Key = KeyOf<typename Map::Member>>
using FlagMapLike =
    std::conditional_t<std::is_base_of_v<Mox::RbTreeMapGeneric, Map>,
                       Mox::RbTreeMap<Mox::FlagRecord<Mox::RbTreeMapMember, Key>, Key, bool>,
                       Mox::HashMap<Mox::FlagRecord<Mox::HashMapMember, Key>, Key, bool>>;

// The keys of a collection that have yet to be sent, in a map that is walked in the same order. A
// key's flag is false if its member came after the full walk had begun, which then passes it over.
template <class Map>
struct DirtyKeys : FlagMapLike<Map> {
  // They go out in batches, each of the keys that were dirty when it began. So a key waits for one
  // batch at most, whatever is changed meanwhile. The next to go stands last.
  std::vector<Mox::Ptr<typename FlagMapLike<Map>::Member const>> batch;
  // The collection's change counter, as the parked walk last saw it.
  std::uint32_t walkedVersion = 0;
};

// Selects the dirty keys of one collection.
template <Mox::AttributeId id>
struct CollectionId {};

// The base of E::MoxNboAttrLogSa::FlowOut, which holds the dirty bits and the dirty keys.
class MOX_EXPORT EntityFlowOut : public Mox::NboAttrLog::FlowOut {
 public:
  // What it was made to send. Later changes join it in any case.
  enum class Purpose : std::uint8_t { changes, firstState, repeat };

  Purpose purpose() const { return purpose_; }
  void purposeIs(Purpose purpose) { purpose_ = purpose; }

  bool hasDirtyAttributes() const final;
  bool owes(FlowedAttribute const& attribute) const;
  bool owesOtherThan(FlowedAttribute const& attribute) const;

  // Whether a value or a string is owed. A collection's bit means another thing: ask owes().
  bool isDirty(FlowedAttribute const& attribute) const { return bits_.test(bitOf(attribute)); }
  void isDirtyIs(FlowedAttribute const& attribute, bool dirty) {
    bits_.set(bitOf(attribute), dirty);
  }
  // Whether a collection has been sent in full.
  bool hasSynced(FlowedAttribute const& collection) const {
    return bits_.test(bitOfCollection(collection));
  }
  void hasSyncedIs(FlowedAttribute const& collection, bool synced = true) {
    bits_.set(bitOfCollection(collection), synced);
  }

 protected:
  EntityFlowOut(FlowedEntity const& entity, AttributeBits& bits, LogOut const& out,
                Mox::Ptr<Mox::StreamAdapter> const& adapter, Mox::ConnectDesc const& connection,
                bool isUrgent, Mox::AttributeId startId)
      : FlowOut(out, adapter, connection, isUrgent, startId),
        entity_(entity),
        bits_(bits),
        purpose_(owesEverything() ? Purpose::firstState : Purpose::changes) {}

  // Every attribute from the start id on is owed. A negative id counts as a very large one.
  static AttributeBits bitsAtStart(FlowedEntity const& entity, Mox::AttributeId startId);

 private:
  static int bitOf(FlowedAttribute const& attribute) {
    MOX_ASSERT(attribute.kind != FlowedAttribute::Kind::collection);
    return attribute.bit;
  }
  static int bitOfCollection(FlowedAttribute const& collection) {
    MOX_ASSERT(collection.kind == FlowedAttribute::Kind::collection);
    return collection.bit;
  }

  FlowedEntity const& entity_;
  // For a collection a set bit says that it has been sent in full; for any other attribute, that it
  // is owed. So a flow-out that owes nothing has the bits of the collections set.
  AttributeBits& bits_;
  Purpose purpose_;
};

}  // namespace Routing::Isis

// The rows of the six entities. The first is isNondestructing; the entity's own follow.
#pragma once

#include "model/entities/Entities.h"
#include "model/values/ValueSchema.h"

namespace Routing::Isis {

// These pick one function out of the overloads that share a collection's name.
template <class E, class Map>
constexpr auto allMembers(Map const& (E::*members)() const) {
  return members;
}
template <class Key, class E, class Removed>
constexpr auto removalByKey(Removed (E::*removal)(Key const&)) {
  return removal;
}

// Where the row with this id stands among an entity's rows. For any other id, past them all.
constexpr std::size_t rowIndexOf(Mox::AttributeId id) {
  if (id == Mox::AttrId::isNondestructing) return 0;
  if (id < Mox::AttrId::firstOfEntity) return SIZE_MAX;
  return static_cast<std::size_t>(id - Mox::AttrId::firstOfEntity) + 1;
}

template <EntityType E>
constexpr bool hasDenseIds() {
  std::size_t index = 0;
  return countRows<E>([&](auto row) { return rowIndexOf(row.id) != index++; }) == 0;
}

#define PATTERN "model/entities/EntitySchema.inc"
#include "model/schema/EachEntity.def"

template <EntityType E>
inline constexpr std::size_t rowCountOf = countRows<E>([](auto) { return true; });
template <EntityType E>
inline constexpr bool hasChildren = countRows<E>([](auto row) {
                                      return row.kind == RowKind::children;
                                    }) > 0;

// Whether E can be the member of a collection.
template <class E>
concept KeyedEntity = EntityType<E> && requires(E const& entity) {
  entity.fwkKey();
};

}  // namespace Routing::Isis

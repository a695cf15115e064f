#pragma once

#include <array>

#include "framework/registry/MoxAttr.h"
#include "model/entities/EntitySchema.h"

namespace Routing::Isis {

// The registered descriptor of each attribute of E, looked up once while the library loads. If the
// schema was not registered by then, all stay null, so whoever reads one must cope with null.
template <EntityType E>
struct MOX_EXPORT DescriptorCache {
  // The attributes that every entity has, then its own, then the alias of its key if it has one.
  static constexpr std::size_t inherited = 3;
  static constexpr std::size_t size = inherited + (rowCountOf<E> - 1) + (KeyedEntity<E> ? 1 : 0);

  static constexpr std::size_t slotOf(Mox::AttributeId rowId) {
    return rowIndexOf(rowId) == 0 ? 0 : inherited + rowIndexOf(rowId) - 1;
  }

  static constexpr std::array<char const*, size> names() {
    std::array<char const*, size> result{"isNondestructing", "moxNboAttrLogSaForMsgChannel",
                                         "moxHasAttrLogInterface"};
    forEachRow<E>([&](auto row) { result[slotOf(row.id)] = row.name; });
    if (KeyedEntity<E>) result.back() = "fwkKey";
    return result;
  }

  static inline constinit std::array<Mox::MoxAttr const*, size> entries{};
};

}  // namespace Routing::Isis

// The rows of the 14 value types. Ids count up from 2.
#pragma once

#include "model/Rows.h"
#include "model/values/StructuredValues.h"

namespace Routing::Isis {

// Each use of RANGE becomes one specialization whose bounds are read through the type's own
// members; the numbers min and max go unused here. withRows() hands the rows to use in a single
// call and returns its result, so a consumer receives them as one pack, in id order.
#define RANGE(Type, minName, min, maxName, max)                                  \
  template <>                                                                    \
  struct TypeSchema<Type> {                                                      \
    static constexpr auto withRows(auto use) {                                   \
      return use(Row<RowKind::argument, 2, unsigned, &Type::value>{"value"},     \
                 Row<RowKind::constant, 3, unsigned, &Type::minName>{#minName},  \
                 Row<RowKind::constant, 4, unsigned, &Type::maxName>{#maxName}); \
    }                                                                            \
  };
#include "model/schema/Ranges.def"

// A name has no attribute of its own. This one is the built-in string's.
template <StringValue T>
struct TypeSchema<T> {
  // The StringValue constraint selects this one definition, so a type that satisfies it needs no
  // specialization of its own.
  static constexpr auto withRows(auto use) {
    return use(Row<RowKind::argument, Mox::AttrId::stringValue, Mox::String8, &T::value>{"value"});
  }
};

template <>
struct TypeSchema<PrefixSegment> {
  static constexpr auto withRows(auto use) {
    using T = PrefixSegment;
    // Ids run on across the row kinds: the constant takes 3, so index has id 4 although it is only
    // the second argument.
    return use(Row<RowKind::argument, 2, Loris::IpGenPrefix, &T::prefix_>{"prefix"},
               Row<RowKind::constant, 3, unsigned, &T::indexInvalid>{"indexInvalid"},
               Row<RowKind::argument, 4, unsigned, &T::index_>{"index"},
               Row<RowKind::field, 5, bool, &T::isValue_>{"isValue"},
               Row<RowKind::field, 6, bool, &T::isNode_>{"isNode"},
               Row<RowKind::field, 7, bool, &T::isProxyNode_>{"isProxyNode"},
               Row<RowKind::field, 8, bool, &T::isNoPhp_>{"isNoPhp"},
               Row<RowKind::field, 9, bool, &T::isExplicitNull_>{"isExplicitNull"});
  }
};

template <>
struct TypeSchema<SpfThrottleTimer> {
  static constexpr auto withRows(auto use) {
    using T = SpfThrottleTimer;
    // The value type carries the unit, milliseconds for ids 2 and 3 but seconds for id 4, so equal
    // numbers there are not equal times.
    return use(Row<RowKind::argument, 2, SpfIntervalMsec, &T::spfStartInt_>{"spfStartInt"},
               Row<RowKind::argument, 3, SpfIntervalMsec, &T::spfHoldInt_>{"spfHoldInt"},
               Row<RowKind::argument, 4, SpfIntervalSec, &T::spfMaxWaitInt_>{"spfMaxWaitInt"});
  }
};

template <>
struct TypeSchema<Redistribute> {
  static constexpr auto withRows(auto use) {
    using T = Redistribute;
    // Only proto is an argument; routeMap is a plain field, yet takes the next id.
    return use(Row<RowKind::argument, 2, Rib::RouteProto, &T::proto_>{"proto"},
               Row<RowKind::field, 3, Mox::String8, &T::routeMap_>{"routeMap"});
  }
};

}  // namespace Routing::Isis

#pragma once

#include <type_traits>

#include "framework/net/RoutingTypes.h"
#include "model/values/SimpleValues.h"

namespace Routing::Isis {

// Reads a value of any type off the log and, unlike the log readers of the simple value types,
// holds it to its type's limits.
template <class T>
T readChecked(Mox::NboAttrLog::In& in) {
  if constexpr (std::is_same_v<T, bool>) {
    return in.nextbool();
  } else if constexpr (std::is_same_v<T, Rib::RouteProto>) {
    return Rib::RouteProtoInstance(in.nextU32());
  } else if constexpr (std::is_same_v<T, unsigned> || IntegerValue<T>) {
    return T(in.nextU32());
  } else if constexpr (std::is_base_of_v<Mox::String8, T> || StringValue<T>) {
    return T(in.nextString());
  } else {
    return T(&in, Mox::StreamBogon());
  }
}

}  // namespace Routing::Isis

// The stream adapters of the six entities, E::MoxNboAttrLogSa. They give the engine, EntityAdapter,
// a name for each attribute. A host that uses Mox::LogEndpoint never needs to see them.
#pragma once

#include <concepts>

#include "attrlog/EntityAdapter.h"
#include "framework/entity/ReactorAdapter.h"

namespace Routing::Isis {

#define PATTERN "attrlog/StreamAdapter.inc"
#include "model/schema/EachEntity.def"

}  // namespace Routing::Isis

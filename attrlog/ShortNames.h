// The short names that the engine's .cpp files use. No header includes it, so that they stay out of
// the files that include the engine's headers.
#pragma once

#include "attrlog/FlowedEntity.h"

namespace Routing::Isis {

namespace AttrId = Mox::AttrId;
namespace Flag = Mox::Flag;
using namespace Mox::NboAttrLog;
using Kind = FlowedAttribute::Kind;
using Mox::AttributeId;
using Mox::Ptr;

}  // namespace Routing::Isis

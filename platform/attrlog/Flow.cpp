/*
 * Sets up the state of one adapter's outgoing flow and tells whether changes are still pending on
 * it.
 */
#include "framework/attrlog/Flow.h"

#include "framework/attrlog/StreamAdapter.h"

namespace Mox::NboAttrLog {

FlowOut::FlowOut(Ptr<Out> out, Ptr<StreamAdapter> const& adapter, ConnectDesc connection,
                 bool isUrgent, AttributeId startId)
    : out_(std::move(out)),
      ticket_(adapter.get()),
      connection_(std::move(connection)),
      attrId_(startId),
      isUrgent_(isUrgent),
      owesEverything_(startId == startWithEverything) {}

// While this holds, runPass() keeps the flow-out even after a pass returns AttrId::none.
bool FlowOut::hasDirtyAttributes() const { return hasParked() || !pendingAborts_.empty(); }

}  // namespace Mox::NboAttrLog

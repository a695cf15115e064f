#pragma once

#include "framework/collections/WaitQueue.h"
#include "framework/generic/GenericIf.h"

namespace Mox {

// Delivers the deferred changes of the wrappers that were given it through GenericIf::actsmIs.
//
// No change is lost, but changes are coalesced. If one attribute of an entity has changed, its
// listeners hear of it once. If several have, they hear of every plain attribute and of the
// collections that changed. A wrapper that is released while it is pending is forgotten.
class MOX_EXPORT ActivitySm final : public PtrInterface {
 public:
  bool hasPending() const { return !pending_.empty(); }

  // Delivers what is pending now. What the listeners change meanwhile waits for the next call; but
  // a wrapper that tells of every attribute reads each as it comes to it, and so may tell of such a
  // change in this call as well. What a listener throws passes once its wrapper is done, and the
  // wrappers after it stay pending.
  void dispatch();

 private:
  friend class GenericIf;

  WaitQueue<GenericIf> pending_;
};

}  // namespace Mox

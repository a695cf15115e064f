#pragma once

#include "framework/core/Exception.h"
#include "framework/core/Ptr.h"

namespace Mox {

// A Ptr that refuses, with a RangeException, to be built from null.
template <class T>
class ValidPtr : public Ptr<T> {
 public:
  ValidPtr(Ptr<T> pointer) : Ptr<T>(std::move(pointer)) {
    if (!*this) throwRangeException("null ValidPtr");
  }
};

}  // namespace Mox

// The type objects. Each hands its work to the floor below that knows how.
#pragma once

#include "framework/registry/MoxType.h"
#include "model/entities/EntitySchema.h"
#include "registration/Registration.h"

namespace Routing::Isis {

template <class T>
Mox::MoxType* baseTypeOf() {
  if constexpr (EntityType<T>) {
    return Mox::Entity::_fwkType();
  } else if constexpr (StringValue<T>) {
    return Mox::Builtin<Mox::String8>::_fwkType();
  } else {
    return nullptr;
  }
}

// The one object of the class `TypeObject`, made by the first call. It takes no lock: all first
// calls are made while the library loads.
template <class TypeObject>
Mox::MoxType* theTypeObject() {
  static constinit Mox::MoxType* instance = nullptr;
  if (instance) [[likely]] {
    return instance;
  }
  moxInitIsis();
  if (instance) return instance;  // registration has come through here, and made it
  instance = new TypeObject;
  instance->isNondestructingIs(true);
  instance->immortalize();
  if (instance->baseType()) instance->baseType()->derivedTypeQEnq(instance);
  return instance;
}

}  // namespace Routing::Isis

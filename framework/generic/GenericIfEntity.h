#pragma once

#include "framework/generic/GenericIf.h"

namespace Mox {

// The base of the wrapper of an entity. The entity is its notifier, so it keeps the entity alive.
// Without one it refuses requests and walks with TypeException.
class MOX_EXPORT GenericIfEntity : public GenericIf {
 public:
  // Serves the reads of name, moxHasAttrLogInterface and fwkKey.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& arg,
                             Ptr<GenericIf> const& val) override;
  String8 strRep() const override { return valueToStrepOfRawPtr(obj()); }

  // Null in a wrapper without an entity.
  Entity const* obj() const { return static_cast<Entity const*>(rawNotifier()); }
  Entity* obj() { return const_cast<Entity*>(std::as_const(*this).obj()); }

 protected:
  using GenericIf::GenericIf;

  [[noreturn]] void throwNoEntity() const;
};

}  // namespace Mox

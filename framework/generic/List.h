#pragma once

#include <initializer_list>

#include "framework/collections/LinkQueue.h"
#include "framework/generic/GenericIf.h"

namespace Mox {

// Constructor arguments, each in its wrapper.
class MOX_EXPORT GenericIf::List : public LinkedQueue<Ptr<GenericIf>> {
 public:
  using LinkedQueue<Ptr<GenericIf>>::LinkedQueue;

  static MoxType* _fwkType();
};

// The wrapper in which an argument list is passed.
class MOX_EXPORT GenericIf::List_ final : public GenericIf {
 public:
  explicit List_(List list = {}, bool isConst = false)
      : GenericIf(isConst), list_(std::move(list)) {}

  MoxType* type() const override { return List::_fwkType(); }
  void* voidPtrIs(Ptr<MoxType const> const& type) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override { return makePtr<List_>(list_, isConst()); }

 private:
  List list_;
};

inline Ptr<GenericIf> argumentList(std::initializer_list<Ptr<GenericIf>> arguments) {
  return makePtr<GenericIf::List_>(GenericIf::List(arguments));
}

}  // namespace Mox

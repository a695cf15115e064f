#pragma once

#include <utility>

#include "framework/generic/GenericIf.h"

namespace Mox {

// The wrapper of a built-in, address or routing value.
template <class T>
class GenericIfBuiltin final : public GenericIf {
 public:
  GenericIfBuiltin(T val, bool isConst) : GenericIf(isConst), val_(std::move(val)) {}

  MoxType* type() const override { return typeOf<T>(); }

  void* voidPtrIs(Ptr<MoxType const> const& type) const override {
    if (type != typeOf<T>()) throw TypeException("BuiltinType");
    return const_cast<T*>(&val_);
  }

  // Its one attribute is the value itself.
  String8 attributeString(AttributeId id) const override {
    if (id != AttrId::builtinVal) throw UnknownAttrException("Builtin_GenericIf");
    return "val";
  }

  AttributeId attributeId(String8 const& name) const override {
    if (name.view() != "val") throw UnknownAttrException("Builtin_GenericIf");
    return AttrId::builtinVal;
  }

  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& arg,
                             Ptr<GenericIf> const& val) override {
    bool const readsVal = op.attributeId == AttrId::builtinVal && op.opId == AttributeOp::read;
    return readsVal && !arg ? clone() : GenericIf::attributeOp(op, arg, val);
  }

  String8 strRep() const override { return strepOf(val_); }

  using GenericIf::clone;
  Ptr<GenericIf> clone() override { return makePtr<GenericIfBuiltin>(val_, isConst()); }

 private:
  T val_;
};

}  // namespace Mox

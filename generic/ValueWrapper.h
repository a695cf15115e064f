// The generic wrapper of the 22 value types and enumerations. It holds a copy of its own.
#pragma once

#include <optional>

#include "generic/Request.h"

namespace Routing::Isis {

template <class T>
class ValueWrapper final : public Mox::GenericIf {
 public:
  ValueWrapper(T value, bool isConst) : GenericIf(isConst), heldValue_(std::move(value)) {
    NotifieeConst::isRegisteredNotifieeIs(true);
  }

  static Wrapped GenericIf_Is(T value, bool isConst) {
    return Mox::makePtr<ValueWrapper>(std::move(value), isConst);
  }

  // An empty list gives the default. The value is checked last, by its own constructor.
  static Wrapped genericIfListConstructor(GenericIf const* arguments) {
    List const& list = listIn(arguments);
    if (list.empty()) return GenericIf_Is(T(), false);
    return GenericIf_Is(std::make_from_tuple<T>(argumentsFrom<T>(list, nameOf<T>)), false);
  }

  Mox::MoxType* type() const override { return Mox::typeOf<T>(); }

  void* voidPtrIs(Mox::Ptr<Mox::MoxType const> const& wanted) const override {
    if (wanted != type()) throwTypeException(nameOf<T>);
    return const_cast<T*>(&heldValue_);
  }

  Mox::AttributeId attributeId(Mox::String8 const& name) const override {
    if constexpr (std::is_enum_v<T>) {
      if (name.view() == "value") return Mox::AttrId::enumValue;
    } else if (auto const attribute = type()->attr(name)) {
      return attribute->id();
    }
    return GenericIf::attributeId(name);
  }

  Wrapped attributeOp(Op const& op, WrappedConst const& arg, Wrapped const& val) override {
    if constexpr (std::is_enum_v<T>) {
      // Callers rely on getting a writable copy, whatever the operation.
      if (op.attributeId != Mox::AttrId::enumValue) throwUnknownAttrException(nameOf<T>);
      return GenericIf_Is(heldValue_, false);
    } else {
      refuseIfConst(op);
      constexpr auto firstId = static_cast<unsigned>(std::get<0>(argumentRowsOf<T>).id);
      if (auto const row = static_cast<unsigned>(op.attributeId) - firstId;
          row < serversOf<T>.size()) {
        return serversOf<T>[row](&heldValue_, *this, op, arg, val);
      }
      if (op.attributeId == Mox::AttrId::self) {
        if (auto const answer = compare(op.opId, arg.get())) return Mox::wrap(*answer, isConst());
      }
      return GenericIf::attributeOp(op, arg, val);
    }
  }

  Mox::String8 strRep() const override { return Mox::strepOf(heldValue_); }

  // Checks nothing, and notifies nobody: isConst guards only attribute requests.
  void valIs(T value) { heldValue_ = std::move(value); }

  using GenericIf::clone;
  Wrapped clone() override { return GenericIf_Is(heldValue_, isConst()); }

 private:
  // Empty if T has no such comparison.
  std::optional<bool> compare(Op::OpId op, GenericIf const* arg) const {
    auto const other = [&] { return unwrap<T>(arg, "moxOpArg"); };
    if (op == Op::isDefault) return heldValue_ == T();
    if (op == Op::equal) return heldValue_ == other();
    if (op == Op::notEqual) return heldValue_ != other();
    if constexpr (SimpleValue<T>) {
      if (op == Op::greater) return heldValue_ > other();
      if (op == Op::less) return heldValue_ < other();
      if (op == Op::greaterOrEqual) return heldValue_ >= other();
      if (op == Op::lessOrEqual) return heldValue_ <= other();
    }
    return std::nullopt;
  }

  T heldValue_;
};

}  // namespace Routing::Isis

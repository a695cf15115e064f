// The type objects of the value types and enumerations, and their accessors.
#include "generic/ValueWrapper.h"
#include "registration/TypeObject.h"

namespace Routing::Isis {
namespace {

// Wraps a value that is given by address, as an argument list or as text. An enumeration cannot be
// made from an argument list, so that call goes to the refusal in MoxType.
template <class T>
class ValueType final : public Mox::MoxType {
  using Wrapper = ValueWrapper<T>;

 public:
  ValueType() : MoxType(nameOf<T>, nullptr, baseTypeOf<T>(), {}) {}

  Wrapped genericIf(void const* value, bool isConst) const override {
    // A null address stands for the default value, which is what MoxType's overload for nullptr
    // asks for.
    return Wrapper::GenericIf_Is(value ? *static_cast<T const*>(value) : T(), isConst);
  }

  Wrapped genericIf(Mox::GenericIf const* arguments, bool isConst) const override {
    if constexpr (std::is_enum_v<T>) {
      return MoxType::genericIf(arguments, isConst);
    } else {
      return Wrapper::genericIfListConstructor(arguments);
    }
  }

  Wrapped genericIf(Mox::String8 const& text, bool isConst) const override {
    return Wrapper::GenericIf_Is(Mox::strepToValue<T>(text), isConst);
  }
};

}  // namespace

// The name is a parameter because an enumeration cannot have members: its accessor is a free
// function, that of a class a static member.
#define ACCESSOR(name, Type) \
  Mox::MoxType* name() { return theTypeObject<ValueType<Type>>(); }

// Expands to nothing, as only the enumerations themselves need an accessor.
#define ENUMERATOR(name, number)
#define ENUMERATION(Type, ...) ACCESSOR(_fwkType_##Type, Type)
#include "model/schema/Enumerators.def"

// The limits go unused here; the table serves only as a list of types.
#define RANGE(Type, minName, min, maxName, max) ACCESSOR(Type::_fwkType, Type)
#define LENGTH(Type, maxBytes) ACCESSOR(Type::_fwkType, Type)
#include "model/schema/Ranges.def"

ACCESSOR(PrefixSegment::_fwkType, PrefixSegment)
ACCESSOR(SpfThrottleTimer::_fwkType, SpfThrottleTimer)
ACCESSOR(Redistribute::_fwkType, Redistribute)

#undef ACCESSOR

}  // namespace Routing::Isis

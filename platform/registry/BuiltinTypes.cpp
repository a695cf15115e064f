// The type objects of the framework's own types and of the address and routing types.
#include "framework/generic/GenericIfBuiltin.h"
#include "framework/generic/List.h"
#include "framework/net/Loris.h"
#include "framework/net/RoutingTypes.h"

namespace Mox {
namespace {

constexpr MoxAttr::AttrFlags readOnly{0x1, 0};

// `Wrapper` is built from a T and the const flag.
template <class T, class Wrapper = GenericIfBuiltin<T>>
class BuiltinType final : public MoxType {
 public:
  using MoxType::genericIf;
  using MoxType::MoxType;

  // A null value asks for a wrapper around a default T. Any other pointer must lead to a T, as the
  // cast cannot check it.
  Ptr<GenericIf> genericIf(void const* value, bool isConst) const override {
    if (!value) return makePtr<Wrapper>(T(), isConst);
    return makePtr<Wrapper>(*static_cast<T const*>(value), isConst);
  }

  Ptr<GenericIf> genericIf(String8 const& text, bool isConst) const override {
    // Decided at compile time, so strepToValue is not even instantiated for a list.
    if constexpr (std::is_same_v<T, GenericIf::List>) {
      return MoxType::genericIf(text, isConst);  // its text does not tell the elements' types
    } else {
      return makePtr<Wrapper>(strepToValue<T>(text), isConst);
    }
  }
};

template <class Class>
MoxType* newType(String8 const& fullName, std::size_t size, MoxType* base = nullptr) {
  // Keeps what follows the last colon, so Mox::Name becomes Name. For a name without a colon, such
  // as U32, rfind returns npos, adding 1 wraps to 0 and the whole name is kept.
  Name const name = fullName.substr(fullName.view().rfind(':') + 1);
  auto const type = makePtr<Class>(name, nullptr, base, MoxType::MoxTypeFlags{});
  type->isNondestructingIs(true);
  type->sizeIs(static_cast<unsigned>(size));
  if (base) base->derivedTypeQEnq(type);
  MoxType::typeNodeIs(type.get(), fullName);
  // The pointer returned holds no reference of its own. Each caller finishes setting up the type
  // and then calls immortalize on it.
  return type.get();
}

void addAttribute(MoxType* owner, char const* name, AttributeId id, MoxType* type) {
  owner->attributeQEnq(makePtr<MoxAttr>(MoxAttr::Description{
      .name = name, .id = id, .owner = owner, .type = type, .flags = readOnly}));
}

template <class T, class Wrapper>
MoxType* newValueType(char const* fullName) {
  MoxType* const type = newType<BuiltinType<T, Wrapper>>(fullName, sizeof(T));
  type->isValueIs(true);
  type->hasGenericIfSupportIs(true);
  if constexpr (std::is_enum_v<T>) {
    type->isEnumTypeIs(true);
    for (auto const& [name, number] : enumerationOf(T{}).enumerators) {
      // Each enumerator becomes an attribute of the enum, with its number as the id. The type is
      // handed on directly: asking valueType for it here would re-enter the initialisation of the
      // static variable that is waiting for this function.
      addAttribute(type, name, static_cast<AttributeId>(number), type);
    }
  } else if constexpr (std::is_same_v<T, String8>) {
    addAttribute(type, "value", AttrId::stringValue, type);
  }
  type->immortalize();
  return type;
}

template <class T, class Wrapper = GenericIfBuiltin<T>>
MoxType* valueType(char const* fullName) {
  // There is one such variable for each pair of T and Wrapper, and the language initialises it
  // once even if threads race for it. The name matters only in the call that does so, so a T must
  // be given the same name wherever it is asked for.
  static MoxType* const type = newValueType<T, Wrapper>(fullName);
  return type;
}

MoxType* newEntityType() {
  // Asking for the base makes it first if need be, so the order in which types are requested does
  // not matter. The same goes for the attribute types below.
  MoxType* const type = newType<MoxType>("Mox::Entity", sizeof(Entity), PtrInterface::_fwkType());
  type->isEntityIs(true);
  addAttribute(type, "name", AttrId::name, Name::_fwkType());
  addAttribute(type, "moxNboAttrLogSaForMsgChannel", AttrId::moxNboAttrLogSaForMsgChannel,
               PtrInterface::_fwkType());
  type->immortalize();
  return type;
}

}  // namespace

template <>
MoxType* Builtin<bool>::_fwkType() {
  return valueType<bool>("bool");
}
template <>
MoxType* Builtin<unsigned>::_fwkType() {
  return valueType<unsigned>("U32");
}
template <>
MoxType* Builtin<String8>::_fwkType() {
  return valueType<String8>("Mox::String");
}
MoxType* Name::_fwkType() { return valueType<Name>("Mox::Name"); }
// The one type here with a wrapper of its own, List_, in place of GenericIfBuiltin.
MoxType* GenericIf::List::_fwkType() { return valueType<List, List_>("Mox::GenericIf::List"); }

MoxType* PtrInterface::_fwkType() {
  // Does not go through valueType, which would set the value flags and build wrappers from a T;
  // this type is a plain MoxType with neither.
  static MoxType* const type = [] {
    MoxType* const made = newType<MoxType>("Mox::PtrInterface", sizeof(PtrInterface));
    made->immortalize();
    return made;
  }();
  return type;
}
MoxType* PtrInterface::fwkType() const { return _fwkType(); }

MoxType* Entity::_fwkType() {
  static MoxType* const type = newEntityType();
  return type;
}
MoxType* Entity::fwkType() const { return _fwkType(); }

}  // namespace Mox

using Mox::MoxType;
using Mox::valueType;

MoxType* Loris::IpAddr::_fwkType() { return valueType<IpAddr>("Loris::IpAddr"); }
MoxType* Loris::IpGenPrefix::_fwkType() { return valueType<IpGenPrefix>("Loris::IpGenPrefix"); }
MoxType* L3::VrfName::_fwkType() { return valueType<VrfName>("L3::VrfName"); }

namespace Routing {

MoxType* Rib::_fwkType_RouteProto() { return valueType<RouteProto>("Routing::Rib::RouteProto"); }
MoxType* Isis::_fwkType_Level() { return valueType<Level>("Routing::Isis::Level"); }
MoxType* Isis::SystemId::_fwkType() { return valueType<SystemId>("Routing::Isis::SystemId"); }
MoxType* Isis::AreaId::_fwkType() { return valueType<AreaId>("Routing::Isis::AreaId"); }

}  // namespace Routing

namespace {

template <class... Types>
void makeTypeObjects() {
  (Mox::typeOf<Types>(), ...);
}

// So that each can be found by name before anything has asked for it.
[[gnu::constructor]] void makeBuiltinTypeObjects() {
  // Runs when the program or library is loaded, possibly before static objects elsewhere are
  // initialised, so what it reaches must not depend on them; the types themselves are
  // function-local statics, made on demand. Mox::PtrInterface is not listed because Entity brings
  // it in as its base. A type left out of both routes exists only once something asks for it.
  makeTypeObjects<bool, unsigned, Mox::String8, Mox::Name, Mox::GenericIf::List, Mox::Entity,
                  Loris::IpAddr, Loris::IpGenPrefix, L3::VrfName, Routing::Rib::RouteProto,
                  Routing::Isis::Level, Routing::Isis::SystemId, Routing::Isis::AreaId>();
}

}  // namespace

// The type objects of the entities, their accessors, and the factories.
#include "attrlog/TypeOperations.h"
#include "generic/EntityWrapper.h"
#include "registration/TypeObject.h"

namespace Routing::Isis {
namespace {

using Mox::Ptr;

template <class E>
inline constexpr std::nullptr_t factoryOf = nullptr;
template <>
inline constexpr auto factoryOf<Config> = &configFactory;
template <>
inline constexpr auto factoryOf<Status> = &statusFactory;
template <>
inline constexpr auto factoryOf<IntfConfig> = &intfConfigFactory;

template <class E>
class EntityTypeObject final : public Mox::MoxType {
  using Wrapper = EntityWrapper<E>;

  static constexpr bool hasFactory = !std::is_null_pointer_v<decltype(factoryOf<E>)>;

 public:
  EntityTypeObject() : MoxType(nameOf<E>, nullptr, baseTypeOf<E>(), {}) {}

  Ptr<Mox::Entity> newEntity(Mox::Name const& name, Mox::Dir* directory) const override {
    if constexpr (hasFactory) {
      return factoryOf<E>(name);
    } else {
      return MoxType::newEntity(name, directory);
    }
  }

  Ptr<Mox::Entity> newEntity(Ptr<Mox::NboAttrLog::In> const& in, Mox::Mox_BitSet /*flags*/,
                             unsigned /*depth*/, PtrInterface* /*msgChannel*/) const override {
    return entityFromLog<E>(*in);
  }

  void childAttrLogIs(Ptr<Mox::MoxAttr const> const& collection, Ptr<PtrInterface> const& child,
                      LogOut const& out) const override {
    bool isOwn = false;
    forEachRow<E>([&]<class Row>([[maybe_unused]] Row row) {
      if constexpr (Row::kind == RowKind::children) {
        if (!collection || collection->name().view() != row.name) return;
        announceOnParentsLog<E, Row>(child.get(), out);
        isOwn = true;
      }
    });
    if (!isOwn) baseType()->childAttrLogIs(collection, child, out);
  }

  using MoxType::genericIf;
  Wrapped genericIf(Mox::GenericIf const* arguments, bool isConst) const override {
    if constexpr (hasFactory) {
      auto const entity = std::apply(factoryOf<E>, argumentsFrom<E>(listIn(arguments), nameOf<E>));
      return Wrapper::GenericIf_Is(entity, false);
    } else {
      return MoxType::genericIf(arguments, isConst);
    }
  }

  Wrapped genericIf(Mox::String8 const& text, bool isConst) const override {
    return Wrapper::GenericIf_Is(Mox::strepToValue<Ptr<E>>(text), isConst);
  }

  Wrapped genericIf_(PtrInterface* object, bool isConst) const override {
    return Wrapper::GenericIf_Is(dynamic_cast<E*>(object), isConst);
  }
};

}  // namespace

#define ACCESSOR(Entity) \
  Mox::MoxType* Entity::_fwkType() { return theTypeObject<EntityTypeObject<Entity>>(); }
ACCESSOR(InstanceConfig)
ACCESSOR(InstanceStatus)
ACCESSOR(IntfConfig)
ACCESSOR(IntfStatus)
ACCESSOR(Config)
ACCESSOR(Status)
#undef ACCESSOR

Ptr<Config> configFactory(Mox::Name name) { return Mox::makePtr<Config>(std::move(name)); }

Ptr<Status> statusFactory(Mox::Name name) { return Mox::makePtr<Status>(std::move(name)); }

Ptr<IntfConfig> intfConfigFactory(Mox::Name name) {
  return Mox::makePtr<IntfConfig>(std::move(name));
}

}  // namespace Routing::Isis

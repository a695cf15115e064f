// The type objects of the entities, their accessors, and the factories.
#include "attrlog/TypeOperations.h"
#include "generic/EntityWrapper.h"
#include "registration/TypeObject.h"

namespace Routing::Isis {
namespace {

using Mox::Ptr;

// Whether an entity can be made from a name or an argument list is settled at compile time by
// MadeByFactory. Without it, the calls go to MoxType, which refuses them.
template <class E>
class EntityTypeObject : public Mox::MoxType {
  using Wrapper = EntityWrapper<E>;

 public:
  EntityTypeObject() : MoxType(nameOf<E>, nullptr, baseTypeOf<E>(), {}) {}

  Ptr<Mox::Entity> newEntity(Mox::Name const& name, Mox::Dir* directory) const override {
    if constexpr (MadeByFactory<E>) {
      return factoryOf<E>(name);
    } else {
      return MoxType::newEntity(name, directory);
    }
  }

  Ptr<Mox::Entity> newEntity(Ptr<Mox::NboAttrLog::In> const& in, Mox::Mox_BitSet /*flags*/,
                             unsigned /*depth*/, PtrInterface* /*msgChannel*/) const override {
    return entityFromLog<E>(*in);
  }

  using MoxType::genericIf;
  // The using declaration is needed because an override here hides all of the base's overloads of
  // that name.
  Wrapped genericIf(Mox::GenericIf const* arguments, bool isConst) const override {
    if constexpr (MadeByFactory<E>) {
      return Wrapper::genericIfListConstructor(arguments);
    } else {
      return MoxType::genericIf(arguments, isConst);
    }
  }

  Wrapped genericIf(Mox::String8 const& text, bool isConst) const override {
    return Wrapper::GenericIf_Is(Mox::strepToValue<Ptr<E>>(text), isConst);
  }

  Wrapped genericIf_(PtrInterface* object, bool isConst) const override {
    // An object of another class turns into null in the cast, and that null is what the wrapper
    // gets.
    return Wrapper::GenericIf_Is(dynamic_cast<E*>(object), isConst);
  }
};

// The type object of a root, which announces a child on request.
template <class E>
class RootTypeObject final : public EntityTypeObject<E> {
 public:
  // Looks for the row of children that has the collection's name, and announces the child as that
  // row's type.
  void childAttrLogIs(Ptr<Mox::MoxAttr const> const& collection,
                      Ptr<Mox::PtrInterface> const& child, LogOut const& out) const override {
    bool isOwn = false;
    forEachRow<E>([&]<class Row>([[maybe_unused]] Row row) {
      if constexpr (Row::kind == RowKind::children) {
        // Leaves the lambda for this row only; the walk goes on to the next one.
        if (!collection || collection->name().view() != row.name) return;
        announceOnParentsLog<E, Row>(child.get(), out);
        isOwn = true;
      }
    });
    // A null collection, or a name that is none of this root's own, is left to the base type. The
    // `this->` is required, since the base class depends on E.
    if (!isOwn) this->baseType()->childAttrLogIs(collection, child, out);
  }
};

// An entity without children gets no override of childAttrLogIs, so the refusal in MoxType stands
// for it.
template <class E>
using TypeObjectOf = std::conditional_t<hasChildren<E>, RootTypeObject<E>, EntityTypeObject<E>>;

}  // namespace

// The first call of an accessor may run the whole registration before it returns. Later calls just
// return the same object.
#define ACCESSOR(Entity) \
  Mox::MoxType* Entity::_fwkType() { return theTypeObject<TypeObjectOf<Entity>>(); }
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

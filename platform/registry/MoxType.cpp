/*
 * Keeps what is known of one type, and a process-wide map from full names to type objects.
 * Operations that need the concrete type refuse here with a TypeException, and a derived type
 * object overrides those that it supports. The remaining overloads of genericIf convert their
 * argument and pass it to one of the virtual ones. Attributes are kept twice, by name in the scope
 * and in order in the queue, and attributeQEnq updates both.
 */
#include "framework/registry/MoxType.h"

#include <map>

#include "framework/generic/GenericIf.h"

namespace Mox {
namespace {

// Written only while a library loads. Never destroyed, like the types in it.
std::map<Name, MoxType*>& typesByFullName() {
  // Made on first use, so it exists whichever static initializer asks for it first.
  static auto* const types = new std::map<Name, MoxType*>;
  return *types;
}

}  // namespace

// The full name equals the short one until typeNodeIs sets it. Both it and the scope's description
// are copied from name_, which therefore has to be initialized ahead of them.
MoxType::MoxType(Name name, MoxType* scopeType, MoxType* baseType, MoxTypeFlags const& flags)
    : name_(std::move(name)),
      fullName_(name_),
      scopeType_(scopeType),
      baseType_(baseType),
      flags_(flags),
      attrScope_(makePtr<MoxAttr>(MoxAttr::Description{.name = name_, .owner = this})) {}

MoxType::~MoxType() = default;

void MoxType::immortalize() const {
  PtrInterface::immortalize();
  name_.immortalize();
  fullName_.immortalize();
  for (auto const* names : {&constructorArgNames_, &constructorArgTypes_}) {
    for (Name const& name : *names) name.immortalize();
  }
  attrScope_->immortalize();
  for (auto entry = attributes_.begin(); entry; ++entry) {
    Ptr<MoxAttributeQ const> const queued = entry.member();
    queued->immortalize();
    queued->value()->immortalize();  // also one that attrDel took out of the scope
  }
}

MoxType* MoxType::typeNode(Name const& fullName) {
  auto const entry = typesByFullName().find(fullName);
  return entry == typesByFullName().end() ? nullptr : entry->second;
}

void MoxType::typeNodeIs(MoxType const* type, Name const& fullName) {
  // A second type given the same full name takes the first one's place in the map.
  typesByFullName().insert_or_assign(fullName, const_cast<MoxType*>(type));
  type->fullName_ = fullName;
  // An immortal type has been through immortalize already, which reached only the name it had
  // then.
  if (type->isImmortal()) fullName.immortalize();
}

// Always throws, so callers that owe a result need no return after it. A type with the full name T
// gives "T cannot be made from a name".
void MoxType::refuse(char const* what) const {
  throw TypeException(format("%s %s", fullName_.charPtr(), what));
}

Ptr<Entity> MoxType::newEntity(Name const& /*name*/, Dir* /*directory*/) const {
  refuse("cannot be made from a name");
}

Ptr<Entity> MoxType::newEntity(Ptr<NboAttrLog::In> const& /*in*/, Mox_BitSet /*flags*/,
                               unsigned /*depth*/, PtrInterface* /*msgChannel*/) const {
  refuse("cannot be made from a log");
}

void MoxType::childAttrLogIs(Ptr<MoxAttr const> const& /*collection*/,
                             Ptr<PtrInterface> const& /*child*/,
                             Ptr<NboAttrLog::Out> const& /*out*/) const {
  refuse("has no such collection of children");
}

Ptr<GenericIf> MoxType::genericIf(void const* /*value*/, bool /*isConst*/) const {
  refuse("is not a value type");
}

Ptr<GenericIf> MoxType::genericIf(GenericIf const* /*arguments*/, bool /*isConst*/) const {
  refuse("cannot be made from an argument list");
}

Ptr<GenericIf> MoxType::genericIf(String8 const& /*text*/, bool /*isConst*/) const {
  refuse("cannot be read from text");
}

Ptr<GenericIf> MoxType::genericIf_(PtrInterface* /*object*/, bool /*isConst*/) const {
  refuse("has no entity wrapper");
}

Ptr<GenericIf> MoxType::genericIf(char const* text, bool isConst) const {
  // The explicit String8 selects the virtual overload for text; the bare pointer would select this
  // one again.
  return genericIf(String8(text), isConst);
}

Ptr<GenericIf> MoxType::genericIf(std::nullptr_t, bool isConst) const {
  // The cast selects the overload for an address, where a bare nullptr would come back here
  // without end.
  return genericIf(static_cast<void const*>(nullptr), isConst);
}

Ptr<GenericIf> MoxType::genericIf(Ptr<Entity> const& entity, bool isConst) {
  return genericIf(entity.get(), isConst);
}

Ptr<GenericIf> MoxType::genericIf(PtrInterface* object, bool isConst) {
  // The object's own type makes the wrapper. A null object gives a null wrapper.
  return object ? object->fwkType()->genericIf_(object, isConst) : nullptr;
}

void MoxType::derivedTypeQEnq(Ptr<MoxType> const& type) { derivedTypes_.push_back(type.get()); }

void MoxType::constructorArgNameQEnq(Name const& name) { constructorArgNames_.push_back(name); }

void MoxType::constructorArgTypeQEnq(Name const& type) { constructorArgTypes_.push_back(type); }

// Searches in queue order, so the first of two attributes with one id is returned, and null if
// there is none.
Ptr<MoxAttr const> MoxType::attrWithId(AttributeId id) const {
  for (Ptr<MoxAttr> const& attribute : attributes_) {
    if (attribute->id() == id) return attribute;
  }
  return nullptr;
}

void MoxType::attributeQEnq(Ptr<MoxAttr> const& attribute) {
  // A type may declare again what it inherited: the old attribute of that name leaves the queue,
  // and the new one goes in at the end.
  if (Ptr<MoxAttr> const old = attrScope_->attr(attribute->name())) attributes_.del(old);
  attrScope_->attrIs(attribute);
  attributes_.enq(attribute);
}

void MoxType::typeFlagsDoEmbeddedWriteConstraints() {
  if (isValue() && isEntity()) refuse("cannot be both a value and an entity");
}

void forcePointerAccessH(void const* pointerToMember) {
  // Emits no instruction, but the compiler must assume that the pointed-to value is read here, so
  // it has to keep the function that the value refers to.
  asm volatile("" : : "r"(pointerToMember) : "memory");
}

}  // namespace Mox

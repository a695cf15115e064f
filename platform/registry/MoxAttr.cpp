/*
 * Holds the description of one attribute and the members nested in it. A type's scope is such an
 * attribute too, and so is a collection of children. Members are found by name, and immortalize
 * passes down through all of them.
 */
#include "framework/registry/MoxAttr.h"

#include "framework/registry/MoxType.h"

namespace Mox {

MoxAttr::MoxAttr(Description description) : description_(std::move(description)) {}

void MoxAttr::immortalize() const {
  PtrInterface::immortalize();
  description_.name.immortalize();
  description_.keyName.immortalize();
  for (auto const* names : {&description_.constructorArgNames, &description_.constructorArgTypes}) {
    for (Name const& name : *names) name.immortalize();
  }
  if (description_.keyAttr) description_.keyAttr->immortalize();
  for (Ptr<MoxAttr const> const& member : members_) member->immortalize();
}

// Copies the description alone and puts in the new owner; the members stay behind. A derived type
// thus gets its own attribute, and the base's keeps its owner.
Ptr<MoxAttr> MoxAttr::copyFor(MoxType* derivedType) const {
  auto copy = makePtr<MoxAttr>(description_);
  copy->description_.owner = derivedType;
  return copy;
}

void MoxAttr::constructorArgTypeQEnq(Name const& type) {
  description_.constructorArgTypes.push_back(type);
}

void MoxAttr::constructorArgNameQEnq(Name const& name) {
  description_.constructorArgNames.push_back(name);
}

void MoxAttr::attrIs(Ptr<MoxAttr> const& attribute) {
  // Taken out first, so that the newcomer replaces a member of the same name.
  members_.remove(attribute->name());
  members_.insert(attribute);
}

Ptr<MoxAttr> MoxAttr::attrIs(Name const& name, Ptr<MoxType> const& memberType, MoxAttr* keyAttr,
                             AttrFlags const& flags, AttributeId id) {
  // The new member takes the owner of the attribute that it goes into, so one made in a type's
  // scope belongs to that type.
  auto collection = makePtr<MoxAttr>(Description{.name = name,
                                                 .id = id,
                                                 .owner = description_.owner,
                                                 .type = memberType.get(),
                                                 .flags = flags,
                                                 .keyAttr = keyAttr});
  attrIs(collection);
  return collection;
}

}  // namespace Mox

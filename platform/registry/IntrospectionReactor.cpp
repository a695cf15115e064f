/*
 * Passes the steps of a type's description, from the opening of a name space or type to the close
 * of its scope, to the current handler, and drops them while there is none. One reactor, made on
 * first use, serves the whole process. defNoninstantiatingAttr does more than pass on: it makes an
 * attribute, gives it to its owner and then reports it.
 */
#include "framework/registry/IntrospectionReactor.h"

namespace Mox {

// Immortal, like the types that it describes.
Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  // The initializer of a function's static runs once, even if threads race to it. Only a raw
  // pointer is static, so nothing is destroyed at exit.
  static auto* const reactor = [] {
    auto* const made = new IntrospectionReactor;
    made->immortalize();
    return made;
  }();
  return reactor;
}

// The handler is held while it runs, since it may replace itself.

void IntrospectionReactor::handleNameSpace(char const* name) {
  if (auto const held = handler_) held->onNameSpace(name);
}

void IntrospectionReactor::handleType(Ptr<MoxType const> const& type,
                                      Ptr<MoxType const> const& base) {
  if (auto const held = handler_) held->onType(*type, base.get());
}

void IntrospectionReactor::handleAttr(Ptr<MoxAttr> const& attribute) {
  if (auto const held = handler_) held->onAttr(*attribute);
}

void IntrospectionReactor::handleAttrContextExit() {
  if (auto const held = handler_) held->onAttrContextExit();
}

void IntrospectionReactor::handleScopeExit() {
  if (auto const held = handler_) held->onScopeExit();
}

Ptr<MoxAttr> IntrospectionReactor::defNoninstantiatingAttr(
    Ptr<MoxType> const& owner, Name const& name, Ptr<MoxType> const& type,
    Ptr<MoxType> const& keyType, MoxAttr::AttrFlags const& flags,
    MoxAttr::MoxAttrIntrospectionFlags introspectionFlags, AttributeId id) {
  auto attribute = makePtr<MoxAttr>(MoxAttr::Description{.name = name,
                                                         .id = id,
                                                         .owner = owner.get(),
                                                         .type = type.get(),
                                                         .flags = flags,
                                                         .introspectionFlags = introspectionFlags,
                                                         .keyType = keyType.get()});
  // Queued before the handler hears of it, so a handler that looks at the owner already finds the
  // attribute there.
  owner->attributeQEnq(attribute);
  handleAttr(attribute);
  handleAttrContextExit();
  return attribute;
}

}  // namespace Mox

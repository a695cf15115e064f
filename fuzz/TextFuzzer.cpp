// Any text into the text entry point of each of the 28 types. It may be refused, but what parses
// must print, and parse again to an equal value.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <model/Isis>
#include <vector>

namespace {

using namespace Routing::Isis;
using Mox::GenericIf;
using Mox::Ptr;

// One entity of each type. Printing a reference is what makes it possible to read one.
std::vector<Ptr<Mox::Entity>> printedEntities() {
  auto const config = configFactory("config");
  auto const status = statusFactory("status");
  std::vector<Ptr<Mox::Entity>> entities{config,
                                         config->instanceConfigIs("core", "default"),
                                         config->intfConfigIs("Ethernet1"),
                                         status,
                                         status->instanceStatusIs("core"),
                                         status->intfStatusIs("Ethernet1")};
  for (auto const& entity : entities) Mox::valueToStrepOfRawPtr(entity.get());
  return entities;
}

template <class T>
bool holdTheSame(GenericIf const& a, GenericIf const& b) {
  if constexpr (std::derived_from<T, Mox::Entity>) {
    return a.voidPtrIs(T::_fwkType()) == b.voidPtrIs(T::_fwkType());
  } else {
    return a.as<T>() == b.as<T>();
  }
}

template <class T>
void roundTrip(Mox::String8 const& text) {
  Mox::MoxType const& type = *Mox::typeOf<T>();
  Ptr<GenericIf> value;
  try {
    value = type.genericIf(text, true);
  } catch (Mox::Exception const&) {
    return;
  }
  if (holdTheSame<T>(*value, *type.genericIf(value->strRep(), true))) return;
  std::cerr << type.fullName() << ": " << value->strRep() << " reads back as something else\n";
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  static auto const entities = printedEntities();
  Mox::String8 const text(std::string_view(reinterpret_cast<char const*>(data), size));
#define MODEL_TYPE(Type) roundTrip<Type>(text);
#include "model/schema/Types.def"
  return 0;
}

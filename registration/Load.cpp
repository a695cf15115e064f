// What happens when the library is loaded. This is its only static initialization.
#include <array>
#include <string_view>

#include "framework/registry/MoxType.h"
#include "model/entities/DescriptorCache.h"
#include "registration/Registration.h"

namespace Routing::Isis {
namespace {

template <class T>
void bind() {
  Mox::MoxType const* const type = Mox::typeOf<T>();
  Mox::MoxType::typeNodeIs(type, fullNameOf<T>);
  if constexpr (EntityType<T>) {
    constexpr auto names = DescriptorCache<T>::names();
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
      DescriptorCache<T>::entries[slot] = type->attr(names[slot]).get();
    }
  }
}

// The first accessor normally runs the registration. If every one was refused, the last call is one
// more chance for the schema, though no longer for the descriptor cache.
[[gnu::constructor]] void load() {
#define MODEL_TYPE(Type) bind<Type>();
#include "model/schema/Types.def"
  moxInitIsis();
}

constexpr std::array fullNames{
#define MODEL_TYPE(Type) std::string_view(fullNameOf<Type>),
#include "model/schema/Types.def"
};

constexpr std::size_t sectionSize = [] {
  std::size_t size = 0;
  for (std::string_view const name : fullNames) size += name.size() + 1;
  return size;
}();

// Tells tools which types a library holds without loading it: their names, each with its NUL, in
// the reverse of model order.
[[gnu::used, gnu::retain, gnu::section(".mox.type")]] constexpr auto typeNameSection = [] {
  std::array<char, sectionSize> section{};
  std::size_t end = sectionSize;
  for (std::string_view const name : fullNames) {
    end -= name.size() + 1;
    name.copy(&section[end], name.size());
  }
  return section;
}();

}  // namespace
}  // namespace Routing::Isis

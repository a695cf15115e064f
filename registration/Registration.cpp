// Describes the model to the type registry, by walking the model's own tables.
#include "registration/Registration.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/registry/IntrospectionReactor.h"
#include "registration/TypeObject.h"

namespace Routing::Isis {
namespace {

using Mox::AttributeId;
using Mox::IntrospectionReactor;
using Mox::MoxAttr;
using Mox::MoxType;
using Mox::Ptr;
using Mox::typeOf;

// The flags of each category of attribute. What their bits mean is the framework's business.
struct Category {
  MoxAttr::AttrFlags flags;
  MoxAttr::MoxAttrIntrospectionFlags introspectionFlags = 0;
};

constexpr Category enumerator{{0x20001, 0x40200400}};
constexpr Category keyAlias{{0x200001, 0x400}};
constexpr Category attrLogInterface{{0x22001, 0x400}, 8};

// The flags of children stand after the switch so that every path returns. As there is no default
// label, a compiler can warn about a kind that is left out.
constexpr Category categoryOf(RowKind kind) {
  switch (kind) {
    case RowKind::inherited:
      return {{0x2043, 0x1000000}};
    case RowKind::argument:
      return {{0x220109, 0x40000400}, 2};
    case RowKind::field:
      return {{0x220107, 0x400}, 2};
    case RowKind::constant:
      return {{0x220001, 0x40000410}};
    case RowKind::attribute:
      return {{0x220143, 0x1000400}, 2};
    case RowKind::values:
      return {{0x1a20143, 0x1000400}};
    case RowKind::children:
      break;
  }
  return {{0x9a20143, 0x11000400}};
}

constexpr int keyedContainer = 34;
constexpr int instantiatedByParent = 0;

// A model type has no full name yet while it is registered.
template <class T>
Mox::Name typeText() {
  // Types outside the model have a null fullNameOf, so their type object is asked instead.
  if constexpr (fullNameOf<T> != nullptr) {
    return fullNameOf<T>;
  } else {
    return typeOf<T>()->fullName();
  }
}

// To a type, or to a collection of children.
template <class T, class Target>
void addConstructorArguments(Target& target) {
  // Each argument adds to both lists, so its name and its type have the same index.
  forEachArgument<T>([&]<class Row>(Row row) {
    target.constructorArgNameQEnq(row.name);
    target.constructorArgTypeQEnq(typeText<typename Row::Type>());
  });
}

// The description of one type, from the opening of its scope to its close.
class TypeDescription {
 public:
  // The handler hears of the type, then of its attributes, then of the close of its scope. The
  // attribute "value" is looked up only once addAttributes has had the chance to make it.
  template <class T>
  static void of(IntrospectionReactor& reactor) {
    MoxType& type = *typeOf<T>();
    reactor.handleType(&type, type.baseType());
    type.sizeIs(sizeof(T));
    EntityType<T> ? type.isEntityIs(true) : type.isValueIs(true);
    type.isEnumTypeIs(std::is_enum_v<T>);
    type.hasGenericIfSupportIs(true);
    TypeDescription(reactor, type).addAttributes<T>();
    if (std::is_enum_v<T> || SimpleValue<T>) type.valAttrIs(type.attrScope().attr("value").get());
    // theTypeObject has done this before, when the object was still bare. This call reaches the
    // names and attributes added since.
    type.immortalize();
    reactor.handleScopeExit();
  }

 private:
  TypeDescription(IntrospectionReactor& reactor, MoxType& type) : reactor_(reactor), type_(type) {}

  template <class T>
  void addAttributes() {
    if constexpr (std::is_enum_v<T>) {
      for (auto const& [name, number] : enumerationOf(T{}).enumerators) {
        // An enumerator becomes an attribute of the enumeration's own type, with its number as the
        // id: number 3 gets id 3.
        define(name, static_cast<AttributeId>(number), &type_, enumerator);
      }
    } else {
      addConstructorArguments<T>(type_);
      // Comes before the type's own rows, so that a row with an inherited name replaces the copy
      // and not the other way round.
      inherit();
      // A string value adds no rows: it has its constructor arguments and what it inherits from
      // String8.
      if constexpr (!StringValue<T>) forEachRow<T>([&](auto row) { addRow(row); });
      if constexpr (KeyedEntity<T>) {
        define("fwkKey", Mox::AttrId::fwkKey, typeOf<KeyOf<T>>(), keyAlias);
      }
    }
  }

  template <class Row>
  void addRow(Row row) {
    using T = typename Row::Type;
    if constexpr (Row::isCollection) {
      addCollection<T>(row.name, Row::id, categoryOf(Row::kind));
    } else {
      define(row.name, Row::id, typeOf<T>(), categoryOf(Row::kind));
    }
    // Done within the walk, so that this attribute stands in the queue directly after the
    // inherited row.
    if constexpr (Row::kind == RowKind::inherited) {
      define("moxHasAttrLogInterface", Mox::AttrId::moxHasAttrLogInterface, typeOf<bool>(),
             attrLogInterface);
    }
  }

  template <class Member>
  void addCollection(char const* name, AttributeId id, Category category) {
    MoxAttr& scope = type_.attrScope();
    scope.attrDel(name);
    // Puts the collection into the scope alone; announce below adds it to the queue. The key
    // attribute is looked up by name in this same scope.
    Ptr<MoxAttr> const collection = scope.attrIs(
        name, typeOf<Member>(), scope.attr(keyNameOf<Member>).get(), category.flags, id);
    collection->keyTypeIs(typeOf<KeyOf<Member>>());
    if constexpr (EntityType<Member>) addConstructorArguments<Member>(*collection);
    collection->keyNameIs(keyNameOf<Member>);
    if constexpr (EntityType<Member>) collection->instantiationModeIs(instantiatedByParent);
    collection->containerKindIs(keyedContainer);
    // Comes last, since the handler is given the collection at once and should find its key,
    // arguments and container kind set.
    announce(collection);
  }

  void inherit() {
    if (!type_.baseType()) return;
    for (Ptr<MoxAttr> const& attribute : type_.baseType()->attributeQ()) {
      // Takes only what the base has by now; attributes that it gets later do not follow.
      announce(attribute->copyFor(&type_));
    }
  }

  // For attributes that are made here: the same steps, in the same order, as
  // defNoninstantiatingAttr takes for its own.
  void announce(Ptr<MoxAttr> const& attribute) {
    type_.attributeQEnq(attribute);
    reactor_.handleAttr(attribute);
    reactor_.handleAttrContextExit();
  }

  void define(char const* name, AttributeId id, MoxType* type, Category category) {
    // The null is the key type, which addCollection sets for collections.
    reactor_.defNoninstantiatingAttr(&type_, name, type, nullptr, category.flags,
                                     category.introspectionFlags, id);
  }

  IntrospectionReactor& reactor_;
  MoxType& type_;
};

// Asking for the type makes its object. The operators of Ptr<T> are not called here; taking their
// addresses instantiates them, and forcePointerAccessH keeps the compiler from dropping them.
template <class T>
void makeTypeObject() {
  typeOf<T>();
  if constexpr (EntityType<T>) {
    auto const dereference = &Ptr<T>::operator*;
    auto const arrow = &Ptr<T>::operator->;
    Mox::forcePointerAccessH(&dereference);
    Mox::forcePointerAccessH(&arrow);
  }
}

// Reduces a type to a name and two plain function pointers, so that moxInitIsis can loop over
// types at run time.
struct ModelType {
  std::string_view name;
  void (*make)();
  void (*describe)(IntrospectionReactor& reactor);
};

constexpr std::array inModelOrder{
#define MODEL_TYPE(Type) ModelType{#Type, &makeTypeObject<Type>, &TypeDescription::of<Type>},
#include "model/schema/Types.def"
};

// A sorted copy, made at compile time. The original keeps its order, which the descriptions
// follow.
constexpr auto inNameOrder = [] {
  auto types = inModelOrder;
  std::sort(types.begin(), types.end(),
            [](auto const& a, auto const& b) { return a.name < b.name; });
  return types;
}();

// Set without running any code, so an accessor called during another static initialization already
// finds it false.
constinit bool hasBegun = false;

}  // namespace

void moxInitIsis() {
  if (hasBegun) return;
  Ptr<IntrospectionReactor> const reactor = IntrospectionReactor::global();
  if (!reactor->handler() || !reactor->handler()->enabled()) return;
  hasBegun = true;  // first, since every accessor whose object is missing calls back here

  // All objects are made before the first is described, since a description can refer to types
  // that come later in model order. Each missing object calls moxInitIsis again, which returns at
  // once because of hasBegun, and is then made by theTypeObject.
  for (ModelType const& type : inNameOrder) type.make();
  makeTypeObject<Mox::Entity>();
  makeTypeObject<Mox::String8>();

  reactor->handleNameSpace("Routing");
  reactor->handleNameSpace("Isis");
  for (ModelType const& type : inModelOrder) type.describe(*reactor);
  // One exit for each of the two name spaces, the inner one first.
  reactor->handleScopeExit();
  reactor->handleScopeExit();
}

}  // namespace Routing::Isis

#include "model/entities/DescriptorCache.h"
#include "tests/support/Messages.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

using Mox::MoxType;

// An entity's descriptors are cached for every attribute that its type object lists, but `name`.
template <class T>
void checkTypeObject() {
  MoxType* const type = Mox::typeOf<T>();
  EXPECT_EQ(MoxType::typeNode(fullNameOf<T>), type);
  EXPECT_TRUE(type->isNondestructing() && type->size() == sizeof(T)) << type->name();
  if constexpr (EntityType<T>) {
    using Cache = DescriptorCache<T>;
    for (std::size_t slot = 0; slot < Cache::size; ++slot) {
      Mox::MoxAttr const* const entry = Cache::entries[slot];
      EXPECT_TRUE(entry && entry == type->attr(Cache::names()[slot])) << Cache::names()[slot];
    }
    EXPECT_EQ(Cache::size + 1, type->attributeQ().size()) << type->name();
  }
}

TEST(TypeObjects, ALinkedHostFindsThemAllRegistered) {
#define MODEL_TYPE(Type) checkTypeObject<Type>();
#include "model/schema/Types.def"

  EXPECT_EQ(Metric().fwkType(), Metric::_fwkType());
  EXPECT_EQ(Ptr<Mox::Entity>(statusFactory(""))->fwkType(), Status::_fwkType());
  EXPECT_THAT(Mox::Builtin<String8>::_fwkType()->derivedTypeQ(),
              ElementsAre(InstanceName::_fwkType(), IsisHostname::_fwkType()));
  EXPECT_EQ(MoxType::typeNode("Loris::IpAddr"), Loris::IpAddr::_fwkType());
  EXPECT_TRUE(MoxType::typeNode("Mox::Entity")->isEntity());
  EXPECT_EQ(MoxType::typeNode("Metric"), nullptr);
  EXPECT_EQ(IntfConfig::_fwkType()->attr("metrics"), nullptr);
  EXPECT_TRUE(IntfConfig::_fwkType()->attr("metric")->isWritable());
  EXPECT_FALSE(InstanceConfig::_fwkType()->attr("vrfName")->isWritable());
}

TEST(TypeObjects, ThreeEntitiesCanBeMadeFromAName) {
  for (MoxType const* type : {Config::_fwkType(), Status::_fwkType(), IntfConfig::_fwkType()}) {
    auto const entity = type->newEntity("n", nullptr);
    EXPECT_TRUE(entity->fwkType() == type && entity->name() == "n" && entity->references() == 1);
    EXPECT_NE(entity, type->newEntity("n", nullptr));
  }
  for (MoxType const* type : {InstanceConfig::_fwkType(), InstanceStatus::_fwkType(),
                              IntfStatus::_fwkType(), Metric::_fwkType()}) {
    EXPECT_THAT(REFUSAL(TypeException, type->newEntity("n", nullptr)),
                HasSubstr(text(type->name())));
  }
}

TEST(TypeObjects, EntitiesFromTheLogHaveTheirKeysChecked) {
  auto const fromLog = [](MoxType const* type, Bytes const& keys) {
    return type->newEntity(makePtr<Mox::NboAttrLog::In>(keys), {}, 0, nullptr);
  };
  MoxType const* const instance = InstanceConfig::_fwkType();
  auto const core = Mox::dynamicPtrCast<InstanceConfig>(fromLog(instance, encode("core", "red")));
  EXPECT_TRUE(core->instanceName() == "core" && core->vrfName() == "red");
  EXPECT_EQ(fromLog(IntfStatus::_fwkType(), encode(repeated(300)))->name(), repeated(300));
  EXPECT_EQ(REFUSAL(RangeException, fromLog(instance, encode(repeated(101)))),
            "InstanceName::bytes > 100 not allowed");
  EXPECT_EQ(REFUSAL(RangeException, fromLog(instance, encode(repeated(100), repeated(101)))),
            "VrfName::bytes > 100 not allowed");
}

TEST(TypeObjects, AFlagThatChangesIsCheckedOnce) {
  struct Counting : MoxType {
    Counting() : MoxType("T", nullptr, nullptr, {}) {}
    void typeFlagsDoEmbeddedWriteConstraints() override {
      ++checks;
      MoxType::typeFlagsDoEmbeddedWriteConstraints();
    }
    int checks = 0;
  } type;
  type.isEntityIs(true);
  type.isEntityIs(true);
  type.isEnumTypeIs(true);
  type.hasGenericIfSupportIs(true);
  EXPECT_EQ(type.checks, 3);
  EXPECT_TRUE(type.typeFlags().first == 0x10 && type.typeFlags().second == 0x28000000);
  EXPECT_NE(REFUSAL(TypeException, type.isValueIs(true)), accepted);
  EXPECT_TRUE(!type.isValue() && type.typeFlags().first == 0x10);

  Counting value;
  value.isValueIs(true);
  EXPECT_NE(REFUSAL(TypeException, value.isEntityIs(true)), accepted);
  EXPECT_TRUE(value.isValue() && !value.isEntity());
}

// Each replaces the collection of its name that the scope held before.
TEST(TypeObjects, AScopeHoldsTheCollectionThatItMakes) {
  MoxType type("T", nullptr, nullptr, {});
  Mox::MoxAttr& scope = type.attrScope();
  for (Mox::AttributeId const id : {300, 301}) {
    Ptr<Mox::MoxAttr> const made =
        scope.attrIs("members", Mox::typeOf<unsigned>(), nullptr, {}, id);
    EXPECT_TRUE(scope.attr("members") == made && made->id() == id);
  }
}

}  // namespace
}  // namespace Testing

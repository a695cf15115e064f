#include "model/entities/Entities.h"

#include "framework/core/Assert.h"
#include "model/entities/Collection.h"

namespace Routing::Isis {
namespace {

// Returns whether that was a change.
template <class T, class Value>
bool store(T& attribute, Value&& value) {
  if (attribute == value) return false;
  attribute = std::forward<Value>(value);
  return true;
}

template <class E>
Mox::String8 attributeStringOf(E const& entity, Mox::AttributeId id) {
  static constexpr auto names = tableOf<E>([](auto row) { return row.name; });
  std::size_t const index = rowIndexOf(id);
  return index < names.size() ? names[index] : entity.Mox::Entity::attributeString(id);
}

}  // namespace

InstanceConfig::InstanceConfig(InstanceName instanceName, L3::VrfName vrfName)
    : instanceName_(std::move(instanceName)), vrfName_(std::move(vrfName)) {}
InstanceStatus::InstanceStatus(InstanceName instanceName)
    : instanceName_(std::move(instanceName)) {}
IntfConfig::IntfConfig(Mox::Name name) : Entity(std::move(name)) {}
IntfStatus::IntfStatus(Mox::Name name) : Entity(std::move(name)) {}
Config::Config(Mox::Name name) : Entity(std::move(name)) {}
Status::Status(Mox::Name name) : Entity(std::move(name)) {}

#define PATTERN "model/entities/Definitions.inc"
#include "model/schema/EachEntity.def"

}  // namespace Routing::Isis

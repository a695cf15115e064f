// The two trees:
//
//   Config ─┬─ instanceConfig: InstanceConfig      Status ─┬─ instanceStatus: InstanceStatus
//           └─ intfConfig:     IntfConfig                  └─ intfStatus:     IntfStatus
//
// model/schema/ lists what each entity holds. Members.inc states the operations that every row
// gives it, Reactors.inc the callbacks, and framework/entity/Notification.h how those are called.
// Nothing here takes a lock: use a tree from one thread at a time.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "framework/collections/HashMap.h"
#include "framework/collections/RbTreeMap.h"
#include "framework/collections/Records.h"
#include "framework/entity/Notification.h"
#include "model/values/Enumerations.h"
#include "model/values/StructuredValues.h"

namespace Routing::Isis {

// A value no larger than its alignment, one number or pointer as a name is, is passed by value;
// anything larger by reference.
template <class T>
using PassedAs = std::conditional_t<sizeof(T) == alignof(T), T, T const&>;

// The type of the key of a collection's member.
template <class Member>
using KeyOf = std::remove_cvref_t<decltype(std::declval<Member const&>().fwkKey())>;

// The latest key of one collection whose change a generic wrapper has yet to deliver, and how many
// such changes there were.
template <class Key>
struct PendingKey {
  Key key{};
  std::uint8_t count = 0;
};

// The two instance entities have an empty name(); instanceName() is their key.

class MOX_EXPORT InstanceConfig : public Mox::Entity {
 public:
  InstanceConfig(InstanceName instanceName, L3::VrfName vrfName);
  InstanceName const& fwkKey() const { return instanceName_; }

#define ENTITY InstanceConfig
#include "model/entities/Members.inc"

  Mox::String8 pathComponent() const override { return instanceName_.value(); }
};

class MOX_EXPORT InstanceStatus : public Mox::Entity {
 public:
  explicit InstanceStatus(InstanceName instanceName);
  InstanceName const& fwkKey() const { return instanceName_; }

#define ENTITY InstanceStatus
#include "model/entities/Members.inc"

  Mox::String8 pathComponent() const override { return instanceName_.value(); }
};

class MOX_EXPORT IntfConfig : public Mox::Entity {
 public:
  explicit IntfConfig(Mox::Name name);
  Mox::Name const& fwkKey() const { return storedName(); }

#define ENTITY IntfConfig
#include "model/entities/Members.inc"
};

class MOX_EXPORT IntfStatus : public Mox::Entity {
 public:
  explicit IntfStatus(Mox::Name name);
  Mox::Name const& fwkKey() const { return storedName(); }

#define ENTITY IntfStatus
#include "model/entities/Members.inc"
};

// A root that is destroyed first removes its children one by one, and its reactors hear of each.
// They may use the root meanwhile, but must not keep a reference to it: that fails an assertion.

class MOX_EXPORT Config : public Mox::Entity {
 public:
  explicit Config(Mox::Name name);

#define ENTITY Config
#include "model/entities/Members.inc"
};

class MOX_EXPORT Status : public Mox::Entity {
 public:
  explicit Status(Mox::Name name);

#define ENTITY Status
#include "model/entities/Members.inc"
};

#define PATTERN "model/entities/Reactors.inc"
#include "model/schema/EachEntity.def"

// Each call makes a new entity without parent, whatever names are in use.
MOX_EXPORT Mox::Ptr<Config> configFactory(Mox::Name name);
MOX_EXPORT Mox::Ptr<Status> statusFactory(Mox::Name name);
MOX_EXPORT Mox::Ptr<IntfConfig> intfConfigFactory(Mox::Name name);

}  // namespace Routing::Isis

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "framework/collections/HashMap.h"
#include "framework/core/AttributeId.h"
#include "framework/core/String8.h"

namespace Mox {

// The description of an attribute, a constant, an enumerator or a collection. It is also a scope
// of further attributes: a type keeps its own in one.
class MOX_EXPORT MoxAttr : public HashMapMember {
 public:
  struct AttrFlags {
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    bool operator==(AttrFlags const&) const = default;
  };
  using MoxAttrIntrospectionFlags = unsigned;

  struct Description {
    Name name;
    AttributeId id = AttrId::none;
    MoxType* owner = nullptr;
    MoxType* type = nullptr;  // of a collection, the type of its members
    AttrFlags flags = {};
    MoxAttrIntrospectionFlags introspectionFlags = 0;

    // Only collections have the rest.
    MoxType* keyType = nullptr;
    Name keyName = {};
    Ptr<MoxAttr const> keyAttr = {};
    int containerKind = 0;
    std::optional<int> instantiationMode = {};  // of children only, like their arguments below
    std::vector<Name> constructorArgNames = {};
    std::vector<Name> constructorArgTypes = {};
  };

  explicit MoxAttr(Description description);

  // Makes the description immortal, with its names and the attributes of its scope.
  void immortalize() const;

  Description const& description() const { return description_; }
  Name const& name() const { return description_.name; }
  Name const& fwkKey() const { return description_.name; }
  AttributeId id() const { return description_.id; }
  MoxType* type() const { return description_.type; }
  bool isCollection() const { return description_.keyType != nullptr; }
  bool isConstant() const { return (description_.flags.second & constantBit) != 0; }
  bool isWritable() const { return (description_.flags.first & writableBit) != 0; }

  // A new description like this one, for a type that inherits the attribute.
  Ptr<MoxAttr> copyFor(MoxType* derivedType) const;
  void keyTypeIs(MoxType* type) { description_.keyType = type; }
  void containerKindIs(int kind) { description_.containerKind = kind; }
  void instantiationModeIs(int mode) { description_.instantiationMode = mode; }
  void keyNameIs(Name const& name) { description_.keyName = name; }
  void constructorArgTypeQEnq(Name const& type);
  void constructorArgNameQEnq(Name const& name);

  // The scope. The lookups and attrDel return null if it holds no attribute of that name.
  Ptr<MoxAttr> attr(Name const& name) { return members_[name]; }
  Ptr<MoxAttr const> attr(Name const& name) const { return members_[name]; }
  Ptr<MoxAttr> attrDel(Name const& name) { return members_.remove(name); }
  // Both replace an attribute of the same name.
  void attrIs(Ptr<MoxAttr> const& attribute);
  Ptr<MoxAttr> attrIs(Name const& name, Ptr<MoxType> const& memberType, MoxAttr* keyAttr,
                      AttrFlags const& flags, AttributeId id);

 private:
  static constexpr std::uint32_t writableBit = 0x2;   // of the first word
  static constexpr std::uint32_t constantBit = 0x10;  // of the second

  Description description_;
  HashMap<MoxAttr, Name, MoxAttr> members_;
};

}  // namespace Mox

#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "framework/collections/LinkQueue.h"
#include "framework/entity/Entity.h"
#include "framework/registry/MoxAttr.h"

namespace Mox {

class Dir;
class GenericIf;
namespace NboAttrLog {
class In;
}

// A type object: all that is known of one type at run time, and the way to make and to wrap its
// values. Each type has one, which lives until the process ends and is immortal, so that every
// thread may use it; compare them by address.
class MOX_EXPORT MoxType : public PtrInterface {
 public:
  struct MoxTypeFlags {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
  };
  using AttributeQ = LinkQueue<Ptr<MoxAttr>>;
  using MoxAttributeQ = AttributeQ::Entry;  // one attribute in the queue

  MoxType(Name name, MoxType* scopeType, MoxType* baseType, MoxTypeFlags const& flags);
  ~MoxType() override;

  // Makes the type object immortal with all that it holds: its attributes, their entries in the
  // queue and every name. Called once the type has all its attributes, and again after any more
  // are added; an attribute that leaves afterwards is never freed.
  void immortalize() const;

  // The registry. Finds a type by its full name, such as "Routing::Isis::Metric"; null if none.
  static MoxType* typeNode(Name const& fullName);
  static void typeNodeIs(MoxType const* type, Name const& fullName);

  // A type serves those of these operations that make sense for it. The others raise TypeException.

  // A new entity without parent, from its name or from constructor arguments on a log.
  virtual Ptr<Entity> newEntity(Name const& name, Dir* directory) const;
  virtual Ptr<Entity> newEntity(Ptr<NboAttrLog::In> const& in, Mox_BitSet flags, unsigned depth,
                                PtrInterface* msgChannel) const;
  // Announces a child, held in that collection of an entity of this type, on its parent's log.
  virtual void childAttrLogIs(Ptr<MoxAttr const> const& collection, Ptr<PtrInterface> const& child,
                              Ptr<NboAttrLog::Out> const& out) const;
  // Wraps a copy of a value of exactly this type, or of its default if the pointer is null.
  virtual Ptr<GenericIf> genericIf(void const* value, bool isConst) const;
  // Wraps a new value or root built from a GenericIf::List_. The result is never const.
  virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool isConst) const;
  // Wraps the value that a text form denotes.
  virtual Ptr<GenericIf> genericIf(String8 const& text, bool isConst) const;
  // Wraps an entity. An object of another type gives a wrapper without one.
  virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const;

  // Without these, a literal would be taken for the address of a value, and nullptr for anything.
  Ptr<GenericIf> genericIf(char const* text, bool isConst) const;
  Ptr<GenericIf> genericIf(std::nullptr_t, bool isConst) const;
  // Wraps an entity through its own type object. Null is wrapped as null.
  static Ptr<GenericIf> genericIf(PtrInterface* object, bool isConst);
  static Ptr<GenericIf> genericIf(Ptr<Entity> const& entity, bool isConst);

  Name const& name() const { return name_; }
  Name const& fullName() const { return fullName_; }
  MoxType* scopeType() const { return scopeType_; }
  MoxType* baseType() const { return baseType_; }
  std::vector<MoxType*> const& derivedTypeQ() const { return derivedTypes_; }
  void derivedTypeQEnq(Ptr<MoxType> const& type);

  unsigned size() const { return size_; }
  void sizeIs(unsigned bytes) { size_ = bytes; }

  MoxTypeFlags typeFlags() const { return flags_; }
  bool isValue() const { return (flags_.first & isValueBit) != 0; }
  bool isEnumType() const { return (flags_.first & isEnumTypeBit) != 0; }
  bool isEntity() const { return (flags_.second & isEntityBit) != 0; }
  bool hasGenericIfSupport() const { return (flags_.second & genericIfBit) != 0; }
  void isValueIs(bool value) { typeFlagIs(flags_.first, isValueBit, value); }
  void isEnumTypeIs(bool value) { typeFlagIs(flags_.first, isEnumTypeBit, value); }
  void isEntityIs(bool value) { typeFlagIs(flags_.second, isEntityBit, value); }
  void hasGenericIfSupportIs(bool value) { typeFlagIs(flags_.second, genericIfBit, value); }

  std::vector<Name> const& constructorArgNameQ() const { return constructorArgNames_; }
  std::vector<Name> const& constructorArgTypeQ() const { return constructorArgTypes_; }
  void constructorArgNameQEnq(Name const& name);
  void constructorArgTypeQEnq(Name const& type);

  // The attributes, by name and in order. Both lookups return null if there is none.
  MoxAttr& attrScope() const { return *attrScope_; }
  Ptr<MoxAttr const> attr(Name const& name) const { return attrScope_->attr(name); }
  Ptr<MoxAttr const> attrWithId(AttributeId id) const;
  AttributeQ const& attributeQ() const { return attributes_; }
  // Enters the attribute in both. One of the same name leaves them.
  void attributeQEnq(Ptr<MoxAttr> const& attribute);

  // The attribute that is the whole of a single-valued type, if any.
  MoxAttr* valAttr() const { return valAttr_; }
  void valAttrIs(MoxAttr* attribute) const { valAttr_ = attribute; }

 protected:
  // Called after every change of a flag. Refuses a type that is both a value and an entity.
  virtual void typeFlagsDoEmbeddedWriteConstraints();

 private:
  static constexpr std::uint32_t isValueBit = 1U << 0;  // of the first word
  static constexpr std::uint32_t isEnumTypeBit = 1U << 4;
  static constexpr std::uint32_t isEntityBit = 1U << 27;  // of the second
  static constexpr std::uint32_t genericIfBit = 1U << 29;

  // A change that the check refuses is undone.
  void typeFlagIs(std::uint32_t& word, std::uint32_t bit, bool value) {
    if (((word & bit) != 0) == value) return;
    word ^= bit;
    try {
      typeFlagsDoEmbeddedWriteConstraints();
    } catch (...) {
      word ^= bit;
      throw;
    }
  }
  [[noreturn]] void refuse(char const* what) const;

  Name name_;
  mutable Name fullName_;
  MoxType* scopeType_;
  MoxType* baseType_;
  MoxTypeFlags flags_;
  unsigned size_ = 0;
  std::vector<MoxType*> derivedTypes_;
  std::vector<Name> constructorArgNames_;
  std::vector<Name> constructorArgTypes_;
  Ptr<MoxAttr> attrScope_;
  AttributeQ attributes_;
  mutable MoxAttr* valAttr_ = nullptr;
};

// The type objects of bool, unsigned and String8.
template <class T>
struct MOX_EXPORT Builtin {
  static MoxType* _fwkType();
};
template <>
MoxType* Builtin<bool>::_fwkType();
template <>
MoxType* Builtin<unsigned>::_fwkType();
template <>
MoxType* Builtin<String8>::_fwkType();

// The type object of any type. An enumeration offers its own as _fwkTypeOf(E).
template <class T>
MoxType* typeOf() {
  if constexpr (std::is_enum_v<T>) {
    return _fwkTypeOf(T{});
  } else if constexpr (requires { T::_fwkType(); }) {
    return T::_fwkType();
  } else {
    return Builtin<T>::_fwkType();
  }
}

// Given the address of a pointer to an inline member, keeps that member in the binary, where a
// debugger can call it.
MOX_EXPORT void forcePointerAccessH(void const* pointerToMember);

}  // namespace Mox

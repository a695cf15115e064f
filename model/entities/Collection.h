// The operations on the collections of the entities, written once for all ten.
#pragma once

#include "model/entities/EntitySchema.h"

namespace Routing::Isis {

// One collection of one entity, for the length of one operation.
//
// Reactors may do anything, so they are told last, and are given the key of a member that the
// operation holds rather than the caller's own.
template <class E, class Map, class KeyParam>
class Collection {
 public:
  using Member = typename Map::Member;
  using Key = KeyOf<Member>;

  Collection(E& owner, Mox::AttributeId id, Map& members, void (E::*notify)(KeyParam))
      : owner_(owner), id_(id), members_(members), notify_(notify) {}

  // Values

  template <class Value>
  Mox::Ptr<Member> newValue(Value const& value) const {
    auto record = Mox::makePtr<Member>(value);
    members_.remove(record->fwkKey());
    members_.insert(record);
    return record;
  }

  template <class Value>
  void valueIs(Value const& value) const {
    Mox::Ptr<Member> record = members_[value.fwkKey()];
    if (!record) {
      record = newValue(value);
    } else if (record->value() != value) {
      record->valueIs(value);
    } else {
      return;
    }
    announce(*record);
  }

  // Children

  template <class... More>
  Mox::Ptr<Member> newChild(Key const& key, More const&... more) const {
    if (members_[key]) Mox::throwNameInUseException(Mox::strepOf(key) + " is in use");
    return addChild(Mox::makePtr<Member>(key, more...));
  }

  template <class... More>
  Mox::Ptr<Member> childIs(Key const& key, More const&... more) const {
    if (Member* const existing = members_[key]) {
      std::apply([&](auto /*key*/, auto... rows) { (requireSame(*existing, rows, more), ...); },
                 argumentRowsOf<Member>);
      return existing;
    }
    Mox::Ptr<Member> child = addChild(Mox::makePtr<Member>(key, more...));
    announce(*child);
    return child;
  }

  // For the owner's destructor, out of which nothing may be thrown.
  void removeAllAtDeath() const noexcept {
    for (auto at = members_.begin(); at; ++at) {
      try {
        remove(at);
      } catch (...) {
        // The child is gone all the same; only its notification was cut short.
      }
    }
  }

  // For the children that reactors have added to a dying owner.
  void orphanAll() const noexcept {
    for (Mox::Ptr<Member> const& child : members_) child->parentIs(nullptr);
  }

  // Both kinds. The removals return null if there is no such member.

  Mox::Ptr<Member> remove(Key const& key) const {
    Mox::Ptr<Member> member = members_.remove(key);
    if (!member) return nullptr;
    if constexpr (EntityType<Member>) member->parentIs(nullptr);
    announce(*member);
    return member;
  }

  Mox::Ptr<Member> remove(typename Map::Iterator const& at) const {
    return at ? remove(at.key()) : nullptr;
  }

  void removeAll() const {
    Mox::Ptr<E> const keepAlive = &owner_;
    for (auto at = members_.begin(); at; ++at) remove(at);
  }

 private:
  void announce(Member const& member) const { (owner_.*notify_)(member.fwkKey()); }

  Mox::Ptr<Member> addChild(Mox::Ptr<Member> child) const {
    child->parentAttrIdIs(id_);
    members_.insert(child);
    child->parentIs(&owner_);
    return child;
  }

  template <class ArgumentRow, class Argument>
  static void requireSame(Member const& child, ArgumentRow row, Argument const& given) {
    Argument const current = std::invoke(row.get, child);
    if (current == given) return;
    Mox::throwNameInUseException(
        "Reinstantiating the entity with name " + Mox::strepOf(child.name()) +
        " where constructor parameter attribute _" + row.name + " has a different value of " +
        Mox::strepOf(given) + " than the current value of " + Mox::strepOf(current) +
        " not allowed");
  }

  E& owner_;
  Mox::AttributeId id_;
  Map& members_;
  void (E::*notify_)(KeyParam);
};

// A copy of the value in a record, or the type's default if there is no record.
template <class Record>
typename Record::Value valueOrDefault(Record const* record) {
  return record ? record->value() : typename Record::Value();
}

}  // namespace Routing::Isis

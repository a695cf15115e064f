// Members that let a map hold plain values. `Links` is HashMapMember or RbTreeMapMember.
#pragma once

#include <utility>

#include "framework/core/Ptr.h"

namespace Mox {

// A value that carries its own key, which it offers as fwkKey(). A collection derives a record of
// its own from it, so that its map and iterators are its own too.
template <class Links, class T>
class ValueRecord : public Links {
 public:
  using Value = T;

  explicit ValueRecord(T value) : value_(std::move(value)) {}

  auto const& fwkKey() const { return value_.fwkKey(); }
  T const& value() const { return value_; }

 protected:
  // For the owner of the collection, which tells of the change. The key must stay what it is.
  void valueIs(T const& value) { value_ = value; }

 private:
  T value_;
};

// A key and a flag.
template <class Links, class Key>
class FlagRecord final : public Links {
 public:
  using Value = bool;

  FlagRecord(Key key, bool flag) : key_(std::move(key)), flag_(flag) {}

  Key const& fwkKey() const { return key_; }
  bool value() const { return flag_; }
  void valueIs(bool flag) { flag_ = flag; }

 private:
  Key key_;
  bool flag_;
};

// Adds a record for a key that a map of FlagRecords lacks.
template <class Map, class Key>
Ptr<typename Map::Member> newFlag(Map& flags, Key const& key, bool flag) {
  auto record = makePtr<typename Map::Member>(key, flag);
  flags.insert(record);
  return record;
}

// Afterwards the key is present, whatever the flag.
template <class Map, class Key>
void flagIs(Map& flags, Key const& key, bool flag) {
  if (auto* const record = flags[key]) {
    record->valueIs(flag);
  } else {
    newFlag(flags, key, flag);
  }
}

// Returns the flag of the removed key, or false if it was absent.
template <class Map, class Key>
bool flagDel(Map& flags, Key const& key) {
  auto const record = flags.remove(key);
  return record && record->value();
}

}  // namespace Mox

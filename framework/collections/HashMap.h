// An intrusive hash map of counted members.
//
// Members are visited by ascending bit-reversed hash, equal hashes in key order. A bucket is the
// top bits of that same number, so the order does not depend on the number of buckets, and a walk
// can be resumed at a key after any change, growth included.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "framework/collections/BaseCollection.h"
#include "framework/core/Assert.h"

namespace Mox {

// Moves bit i to bit 31 - i.
MOX_EXPORT std::uint32_t bitReverse(std::uint32_t x) noexcept;

// A bucket, or a member's link to the next member of its bucket.
using HashMapLink = Ptr<PtrInterface>;

// All that the engine knows about one type of map.
class HashMapVTableGeneric {
 public:
  virtual std::uint32_t hash(PtrInterface const* member) const = 0;  // reversed
  virtual bool keyEquals(void const* key, PtrInterface const* member) const = 0;
  virtual bool keyLessThan(void const* key, PtrInterface const* member) const = 0;
  virtual HashMapLink& link(PtrInterface* member) const = 0;

 protected:
  ~HashMapVTableGeneric() = default;
};

// The engine, compiled once for all maps. Every hash that it is given is reversed.
class MOX_EXPORT HashMapGeneric : public BaseCollection {
 public:
  std::uint32_t bucketCount() const { return std::uint32_t{1} << bucketBits_; }

 protected:
  using VTable = HashMapVTableGeneric;
  enum class Bound { atOrAfter, after };

  HashMapGeneric() = default;
  ~HashMapGeneric();

  std::uint32_t bucketOf(std::uint32_t hash) const {
    return static_cast<std::uint32_t>((std::uint64_t{hash} << bucketBits_) >> 32);
  }
  PtrInterface* chainOf(std::uint32_t hash) const { return buckets_[bucketOf(hash)].get(); }

  PtrInterface* findNextG(VTable const& table, std::uint32_t hash, void const* key,
                          Bound bound) const;
  // The first member in this bucket or a later one.
  PtrInterface* findNextBucketG(std::uint32_t bucket) const;
  // Makes room for one more member. If that fails, nothing has changed.
  void maybeGrowG(VTable const& table);
  void insertMemberG(VTable const& table, void const* key, HashMapLink member) noexcept;
  void deleteMemberG(VTable const& table, PtrInterface* member) noexcept;
  void emptyAllBucketsG(VTable const& table) noexcept;

 private:
  // The link that leads to the first member of the key's bucket beyond the bound.
  HashMapLink& linkTo(VTable const& table, std::uint32_t hash, void const* key, Bound bound) const;

  HashMapLink onlyBucket_;  // so that an empty map allocates nothing
  std::uint32_t bucketBits_ = 0;
  HashMapLink* buckets_ = &onlyBucket_;
};

// A Node offers fwkKey() and, to the map at least, fwkHmNext(). A Key is a number, or offers
// hash(), == and <. The map holds one reference to each member.
template <class Node, class Key, class Value>
class HashMap : public HashMapGeneric {
 public:
  using Member = Node;
  using IteratorConst = MemberIterator<HashMap, Node, Key>;
  using Iterator = MemberIterator<HashMap, Node, Key, Node>;

  HashMap() = default;
  ~HashMap() { emptyAllBucketsG(moxVTable()); }

  // Null if no member has the key. Takes no reference.
  Node* operator[](Key const& key) const {
    Node* member = asNode(chainOf(reversedHash(key)));
    while (member && !(member->fwkKey() == key)) member = asNode(member->fwkHmNext().get());
    return member;
  }

  // No member may have the new one's key.
  void insert(Ptr<Node> const& t) {
    MOX_ASSERT(t->fwkHmNext() == 0);
    maybeGrowG(moxVTable());
    insertMemberG(moxVTable(), &t->fwkKey(), t);
  }

  // Unlinks the member with that key and hands over the reference to it; null if there is none.
  Ptr<Node> remove(Key const& key) {
    Ptr<Node> member = (*this)[key];
    if (member) deleteMemberG(moxVTable(), member.get());
    return member;
  }

  IteratorConst begin() const { return IteratorConst(this); }
  IteratorConst end() const { return {}; }
  Iterator begin() { return Iterator(this); }
  Iterator end() { return {}; }

 private:
  friend BaseIteratorConst<HashMap, Node, Key>;

  struct HashMapVTable final : HashMapVTableGeneric {
    std::uint32_t hash(PtrInterface const* member) const override {
      return reversedHash(keyOf(member));
    }
    bool keyEquals(void const* key, PtrInterface const* member) const override {
      return *static_cast<Key const*>(key) == keyOf(member);
    }
    bool keyLessThan(void const* key, PtrInterface const* member) const override {
      return *static_cast<Key const*>(key) < keyOf(member);
    }
    HashMapLink& link(PtrInterface* member) const override { return asNode(member)->fwkHmNext(); }
  };

  static VTable const& moxVTable() {
    static constexpr HashMapVTable table{};
    return table;
  }
  static Node* asNode(PtrInterface* member) { return static_cast<Node*>(member); }
  static Key const& keyOf(PtrInterface const* member) {
    return static_cast<Node const*>(member)->fwkKey();
  }
  static std::uint32_t reversedHash(Key const& key) {
    if constexpr (std::is_scalar_v<Key>) {
      return bitReverse(static_cast<std::uint32_t>(key));
    } else {
      return bitReverse(key.hash());
    }
  }

  Node* first() const { return asNode(findNextBucketG(0)); }
  Node* next(Node& member) const {
    if (member.fwkHmNext()) return asNode(member.fwkHmNext().get());
    return asNode(findNextBucketG(bucketOf(reversedHash(member.fwkKey())) + 1));
  }
  Node* lowerBound(Key const& key) const {
    return asNode(findNextG(moxVTable(), reversedHash(key), &key, Bound::atOrAfter));
  }
  Node* upperBound(Key const& key) const {
    return asNode(findNextG(moxVTable(), reversedHash(key), &key, Bound::after));
  }
};

// A base for members that do not declare the link themselves.
class MOX_EXPORT HashMapMember : public PtrInterface {
 private:
  template <class, class, class>
  friend class HashMap;

  HashMapLink& fwkHmNext() { return fwkHmNext_; }

  HashMapLink fwkHmNext_;
};

}  // namespace Mox

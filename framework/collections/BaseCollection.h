// What all intrusive collections share, and the one iterator that serves the keyed ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "framework/core/Ptr.h"

namespace Mox {

class MOX_EXPORT BaseCollection {
 public:
  BaseCollection(BaseCollection const&) = delete;
  BaseCollection& operator=(BaseCollection const&) = delete;

  // The change counter: it moves with every insertion and every removal.
  std::uint32_t version() const { return version_; }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 protected:
  explicit BaseCollection(std::uint32_t version = 0) : version_(version) {}
  ~BaseCollection() = default;

  void countLinked() { sizeIs(size_ + 1); }
  void countUnlinked() { sizeIs(size_ - 1); }
  void sizeIs(std::uint32_t size) {
    ++version_;
    size_ = size;
  }
  void versionIs(std::uint32_t version) { version_ = version; }

 private:
  std::uint32_t version_;
  std::uint32_t size_ = 0;
};

// Walks a collection of counted, keyed members in the collection's own order.
//
// The collection may change in any way between two steps. The iterator holds a reference to the
// member it stands on, so that member stays readable after its removal, and a step after a change
// goes to the first member behind its key. It must not step once the collection is gone.
//
// A Collection offers first(), next(member), lowerBound(key) and upperBound(key). What the walk
// hands out is the business of MemberIterator, below.
template <class Collection, class Node, class Key>
class BaseIteratorConst {
 public:
  explicit operator bool() const { return static_cast<bool>(current_); }
  Key const& key() const { return current_->fwkKey(); }

  // Whether it stands on a member whose key is not the key type's default.
  bool hasBookmark() const { return current_ && key() != Key(); }

  // At the end it stays at the end.
  void advance() {
    if (!current_) return;
    bool const isInStep = version_ == collection_->version();
    moveTo(isInStep ? collection_->next(*current_) : collection_->upperBound(key()));
  }

  bool operator==(BaseIteratorConst const& other) const { return current_ == other.current_; }

 protected:
  // At the end.
  BaseIteratorConst() = default;
  // At the start member, or at the first if it is null. A null collection counts as empty.
  explicit BaseIteratorConst(Collection const* collection, Node const* start = nullptr)
      : collection_(collection) {
    if (collection) moveTo(start ? const_cast<Node*>(start) : collection->first());
  }
  // At the first member that does not come before the key.
  BaseIteratorConst(Collection const* collection, Key const& key) : collection_(collection) {
    moveTo(collection->lowerBound(key));
  }

  Node* current() const { return current_.get(); }

 private:
  void moveTo(Node* member) {
    version_ = collection_->version();
    current_ = member;
  }

  Collection const* collection_ = nullptr;
  Ptr<Node> current_;
  std::uint32_t version_ = 0;
};

// A record holds a value for the collection's owner, which alone may change it.
template <class Node>
concept IsRecord = requires {
  typename Node::Value;
};

// The IteratorConst (Member is Node const) or the Iterator (Member is Node) of a collection. The
// Iterator is made from a collection that may be changed, and is an IteratorConst as well.
//
// It hands out members as const as the collection, and records always as const: a record stands
// for the value in it, and any other member for itself, as a counted pointer of its own, so that
// what it yields may outlive the iterator.
template <class Collection, class Node, class Key, class Member = Node const>
class MemberIterator
    : public std::conditional_t<std::is_const_v<Member>, BaseIteratorConst<Collection, Node, Key>,
                                MemberIterator<Collection, Node, Key, Node const>> {
  using Base = std::conditional_t<std::is_const_v<Member>, BaseIteratorConst<Collection, Node, Key>,
                                  MemberIterator<Collection, Node, Key, Node const>>;
  using Held = std::conditional_t<IsRecord<Node>, Node const, Member>;
  using Owner = std::conditional_t<std::is_const_v<Member>, Collection const, Collection>;

  static decltype(auto) valueOf(Held* member) {
    if constexpr (IsRecord<Node>) {
      return member->value();
    } else {
      return Ptr<Held>(member);
    }
  }

 public:
  using iterator_category = std::input_iterator_tag;
  using difference_type = std::ptrdiff_t;
  using reference = decltype(valueOf(nullptr));
  using value_type = std::remove_cvref_t<reference>;
  using pointer = std::conditional_t<IsRecord<Node>, std::remove_reference_t<reference>*, Held*>;

  MemberIterator() = default;
  explicit MemberIterator(Owner* collection, Node const* start = nullptr)
      : Base(collection, start) {}
  MemberIterator(Owner* collection, Key const& key) : Base(collection, key) {}

  // Null at the end.
  Ptr<Held> member() const { return this->current(); }
  reference operator*() const { return valueOf(this->current()); }
  pointer operator->() const {
    if constexpr (IsRecord<Node>) {
      return &valueOf(this->current());
    } else {
      return this->current();
    }
  }

  MemberIterator& operator++() {
    this->advance();
    return *this;
  }
  MemberIterator operator++(int) {
    MemberIterator before = *this;
    this->advance();
    return before;
  }
};

// What an owner lends of a collection that it alone changes: it may be counted and walked, and
// the walk hands out members as mutable as the owner.
template <class Collection>
class MembersView {
 public:
  explicit MembersView(Collection& collection) : collection_(collection) {}

  std::uint32_t size() const { return collection_.size(); }
  bool empty() const { return collection_.empty(); }
  typename Collection::Iterator begin() const {
    return typename Collection::Iterator(&collection_);
  }
  typename Collection::Iterator end() const { return {}; }

 private:
  Collection& collection_;
};

}  // namespace Mox

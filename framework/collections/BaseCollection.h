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
// A Collection offers first(), next(member), lowerBound(key) and upperBound(key).
template <class Collection, class Node, class Key>
class BaseIteratorConst {
  // A record stands for the value in it; any other member stands for itself.
  static decltype(auto) valueOf(Ptr<Node> const& member) {
    if constexpr (requires { typename Node::Value; }) {
      return member->value();
    } else {
      return member;
    }
  }

 public:
  using iterator_category = std::input_iterator_tag;
  using difference_type = std::ptrdiff_t;
  using reference = decltype(valueOf(std::declval<Ptr<Node> const&>()));
  using value_type = std::remove_cvref_t<reference>;
  using pointer = std::add_pointer_t<reference>;

  // At the end.
  BaseIteratorConst() = default;
  // At the start member, or at the first if it is null. A null collection counts as empty.
  explicit BaseIteratorConst(Collection const* collection, Node* start = nullptr)
      : collection_(collection) {
    if (collection) moveTo(start ? start : collection->first());
  }
  // At the first member that does not come before the key.
  BaseIteratorConst(Collection const* collection, Key const& key) : collection_(collection) {
    moveTo(collection->lowerBound(key));
  }

  explicit operator bool() const { return static_cast<bool>(current_); }
  // Null at the end.
  Ptr<Node> const& member() const { return current_; }
  Key const& key() const { return current_->fwkKey(); }
  reference operator*() const { return valueOf(current_); }
  pointer operator->() const { return &valueOf(current_); }

  // Whether it stands on a member whose key is not the key type's default.
  bool hasBookmark() const { return current_ && key() != Key(); }

  // At the end it stays at the end.
  void advance() {
    if (!current_) return;
    bool const isInStep = version_ == collection_->version();
    moveTo(isInStep ? collection_->next(*current_) : collection_->upperBound(key()));
  }
  BaseIteratorConst& operator++() {
    advance();
    return *this;
  }
  BaseIteratorConst operator++(int) {
    BaseIteratorConst before = *this;
    advance();
    return before;
  }

  bool operator==(BaseIteratorConst const& other) const { return current_ == other.current_; }

 private:
  void moveTo(Node* member) {
    version_ = collection_->version();
    current_ = member;
  }

  Collection const* collection_ = nullptr;
  Ptr<Node> current_;
  std::uint32_t version_ = 0;
};

}  // namespace Mox

// The reactor list of an entity, and the snapshot from which a change is delivered.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "framework/collections/BaseCollection.h"

namespace Mox {

// A singly linked list that owns nothing: a member unlinks itself before it goes. T offers the
// field `T* lrNext_` to the list, and is in one list at most.
template <class T>
class ListRaw : public BaseCollection {
 public:
  // Only for walks during which the list cannot change. Otherwise take a SnapshotIterator.
  class LrIterator {
   public:
    explicit LrIterator(T* member) : member_(member) {}
    T& operator*() const { return *member_; }
    void operator++() { member_ = member_->lrNext_; }
    bool operator==(LrIterator const&) const = default;

   private:
    T* member_;
  };

  ListRaw() = default;
  ~ListRaw() {
    while (head_) head_ = std::exchange(head_->lrNext_, nullptr);
  }

  void linkAtHead(T& member) {
    member.lrNext_ = std::exchange(head_, &member);
    if (!tail_) tail_ = &member;
    countLinked();
  }

  void linkAtTail(T& member) {
    member.lrNext_ = nullptr;
    (tail_ ? tail_->lrNext_ : head_) = &member;
    tail_ = &member;
    countLinked();
  }

  // Does nothing if the member is not in the list.
  void unlink(T const& member) {
    T* previous = nullptr;
    for (T* at = head_; at; previous = std::exchange(at, at->lrNext_)) {
      if (at != &member) continue;
      (previous ? previous->lrNext_ : head_) = at->lrNext_;
      if (at == tail_) tail_ = previous;
      return countUnlinked();
    }
  }

  LrIterator begin() const { return LrIterator(head_); }
  LrIterator end() const { return LrIterator(nullptr); }

 private:
  T* head_ = nullptr;
  T* tail_ = nullptr;
};

// The members that a list had at one moment, each kept alive until the position has passed it.
// A step skips the members that nobody else holds any more.
template <class T>
class SnapshotIterator {
 public:
  static constexpr std::uint32_t inlineCapacity = 8;  // a longer list costs one allocation

  explicit SnapshotIterator(ListRaw<T> const* list)
      : spilled_(list->size() > inlineCapacity ? new T*[list->size()] : nullptr),
        at_(spilled_ ? spilled_.get() : inline_.data()),
        end_(at_) {
    for (T& member : *list) {
      // One that is being destroyed has yet to reach the base that unlinks it.
      if (!member.isBeingDestroyed()) *end_++ = Ptr<T>(&member).release();
    }
  }
  SnapshotIterator(SnapshotIterator const&) = delete;
  SnapshotIterator& operator=(SnapshotIterator const&) = delete;
  ~SnapshotIterator() {
    while (at_ != end_) releaseCurrent();
  }

  explicit operator bool() const { return at_ != end_; }
  T& operator*() const { return **at_; }

  void advance() {
    do {
      releaseCurrent();
    } while (at_ != end_ && (*at_)->references() == 1);
  }

 private:
  void releaseCurrent() { Ptr<T>::adopt(*at_++).reset(); }

  std::array<T*, inlineCapacity> inline_;
  std::unique_ptr<T*[]> spilled_;
  T** at_;  // [at_, end_) each hold a reference
  T** end_;
};

}  // namespace Mox

#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "framework/collections/BaseCollection.h"

namespace Mox {

// Values in the order of their arrival. Each entry is keyed by a serial number, by which an
// iterator finds its place again after a change. The numbers may wrap around.
template <class T>
class LinkQueue : public BaseCollection {
 public:
  using Key = std::uint32_t;

  class Entry final : public PtrInterface {
   public:
    using Value = T;

    Entry(Key key, T value) : key_(key), value_(std::move(value)) {}

    Key const& fwkQkey() const { return key_; }
    Key const& fwkKey() const { return fwkQkey(); }  // as the iterator knows a member's key
    T const& value() const { return value_; }

   private:
    friend LinkQueue;

    Key key_;
    T value_;
    Ptr<Entry> next_;
  };

  using IteratorConst = MemberIterator<LinkQueue, Entry, Key>;

  LinkQueue() = default;
  explicit LinkQueue(Key firstKey) : nextKey_(firstKey) {}
  LinkQueue(std::initializer_list<T> values) : LinkQueue() {
    for (T const& value : values) enq(value);
  }
  // New entries with the same values, at version 0.
  // NOLINTNEXTLINE(bugprone-copy-constructor-init): the base starts afresh on purpose
  LinkQueue(LinkQueue const& other) : LinkQueue() {
    for (T const& value : other) enq(value);
    versionIs(0);
  }
  LinkQueue& operator=(LinkQueue const&) = delete;
  ~LinkQueue() { deleteAll(); }

  void enq(T value) {
    Ptr<Entry>& link = tail_ ? tail_->next_ : head_;
    link = makePtr<Entry>(nextKey_++, std::move(value));
    tail_ = link.get();
    countLinked();
  }

  // Removes the first entry with this value, if any.
  void del(T const& value) {
    Entry* previous = nullptr;
    for (Ptr<Entry>* link = &head_; *link; link = &previous->next_) {
      if ((*link)->value_ == value) {
        if (*link == tail_) tail_ = previous;
        *link = std::move((*link)->next_);
        return countUnlinked();
      }
      previous = link->get();
    }
  }

  // Each link is cut before its entry is released, so a long queue needs no deep stack.
  void deleteAll() {
    while (head_) head_ = std::move(head_->next_);
    tail_ = nullptr;
    sizeIs(0);
  }

  IteratorConst begin() const { return IteratorConst(this, head_.get()); }
  IteratorConst end() const { return {}; }

 private:
  friend BaseIteratorConst<LinkQueue, Entry, Key>;

  Entry* first() const { return head_.get(); }
  Entry* next(Entry& entry) const { return entry.next_.get(); }
  Entry* upperBound(Key key) const { return lowerBound(key + 1); }
  Entry* lowerBound(Key key) const {
    Entry* entry = first();
    while (entry && static_cast<std::int32_t>(entry->fwkQkey() - key) < 0) entry = next(*entry);
    return entry;
  }

  Ptr<Entry> head_;
  Entry* tail_ = nullptr;
  Key nextKey_ = 0;
};

// The queue of a GenericIf::List, under the name by which the generic interface knows it.
template <class T>
using LinkedQueue = LinkQueue<T>;

}  // namespace Mox

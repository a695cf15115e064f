// An intrusive ordered map of counted members: a red-black tree.
#pragma once

#include <array>
#include <cstddef>

#include "framework/collections/BaseCollection.h"

namespace Mox {

// The tree links. They count no references; the map holds one for each member.
class MOX_EXPORT RbTreeMapMember : public PtrInterface {
 public:
  RbTreeMapMember* left() const { return children_[0]; }
  RbTreeMapMember* right() const { return children_[1]; }
  bool isRed() const { return isRed_; }

 private:
  friend class RbTreeMapGeneric;

  bool isRed_ = false;
  RbTreeMapMember* parent_ = nullptr;
  std::array<RbTreeMapMember*, 2> children_{};
};

// The engine, compiled once for all maps. It keeps the balance and never looks at a key.
class MOX_EXPORT RbTreeMapGeneric : public BaseCollection {
 public:
  RbTreeMapMember* root() const { return root_; }

 protected:
  using Link = RbTreeMapMember;

  RbTreeMapGeneric() : BaseCollection(1) {}
  ~RbTreeMapGeneric();

  static Link* leftmost(Link* subtree);
  static Link* successor(Link const& member);

  // The parent lacks a child on that side. A null parent makes the member the root.
  void memberNewChild(Link* parent, Ptr<Link> member, bool isLeft) noexcept;
  void memberReplace(Link& old, Ptr<Link> member) noexcept;
  void _memberDelG(Link& member) noexcept;

 private:
  using Side = std::size_t;  // an index into children_

  static Side sideOf(Link const& member);
  static void attach(Link& parent, Side side, Link* child);
  static void release(Link& member);
  static void releaseSubtree(Link* subtree);
  void transplant(Link const& old, Link* replacement);
  void takePlaceOf(Link const& old, Link& member);
  void rotateDown(Link& member, Side side);
  void rebalanceAfterInsert(Link* member);
  void rebalanceAfterRemove(Link* parent, Side side);

  Link* root_ = nullptr;
};

// A Node derives from RbTreeMapMember and offers fwkKey(). A Key offers == and <.
template <class Node, class Key, class Value>
class RbTreeMap : public RbTreeMapGeneric {
 public:
  using Member = Node;
  using IteratorConst = MemberIterator<RbTreeMap, Node, Key>;
  using Iterator = MemberIterator<RbTreeMap, Node, Key, Node>;

  // Null if no member has the key. Takes no reference.
  Node* operator[](Key const& key) const {
    Node* const member = lowerBound(key);
    return member && member->fwkKey() == key ? member : nullptr;
  }

  // A member with the same key is replaced.
  void insert(Ptr<Node> const& member) {
    Key const& key = member->fwkKey();
    Link* parent = nullptr;
    bool isLeft = true;
    for (Link* at = root(); at; at = isLeft ? at->left() : at->right()) {
      if (key == keyOf(at)) return memberReplace(*at, member);
      parent = at;
      isLeft = key < keyOf(at);
    }
    memberNewChild(parent, member, isLeft);
  }

  // Unlinks the member with that key and hands over the reference to it; null if there is none.
  Ptr<Node> remove(Key const& key) {
    Ptr<Node> member = (*this)[key];
    if (member) _memberDelG(*member);
    return member;
  }

  IteratorConst begin() const { return IteratorConst(this); }
  IteratorConst end() const { return {}; }
  Iterator begin() { return Iterator(this); }
  Iterator end() { return {}; }

 private:
  friend BaseIteratorConst<RbTreeMap, Node, Key>;

  static Key const& keyOf(Link const* member) { return static_cast<Node const*>(member)->fwkKey(); }

  Node* first() const { return static_cast<Node*>(leftmost(root())); }
  Node* next(Node& member) const { return static_cast<Node*>(successor(member)); }
  Node* lowerBound(Key const& key) const {
    return firstWhere([&](Key const& candidate) { return !(candidate < key); });
  }
  Node* upperBound(Key const& key) const {
    return firstWhere([&](Key const& candidate) { return key < candidate; });
  }

  // `holds` is false for the keys up to some point and true from there on.
  template <class Predicate>
  Node* firstWhere(Predicate holds) const {
    Link* best = nullptr;
    for (Link* at = root(); at; at = at == best ? at->left() : at->right()) {
      if (holds(keyOf(at))) best = at;
    }
    return static_cast<Node*>(best);
  }
};

}  // namespace Mox

// The two rules of a red-black tree: no red member has a red child, and every way down from a
// member passes the same number of black ones. Mirror cases are written once, in terms of a side.
#include "framework/collections/RbTreeMap.h"

namespace Mox {
namespace {

constexpr std::size_t left = 0;
constexpr std::size_t right = 1;

constexpr std::size_t opposite(std::size_t side) { return 1 - side; }

bool isRed(RbTreeMapMember const* member) { return member && member->isRed(); }

}  // namespace

RbTreeMapGeneric::~RbTreeMapGeneric() { releaseSubtree(root_); }

RbTreeMapMember* RbTreeMapGeneric::leftmost(Link* subtree) {
  while (subtree && subtree->left()) subtree = subtree->left();
  return subtree;
}

RbTreeMapMember* RbTreeMapGeneric::successor(Link const& member) {
  if (member.right()) return leftmost(member.right());
  Link const* at = &member;
  while (at->parent_ && sideOf(*at) == right) at = at->parent_;
  return at->parent_;
}

void RbTreeMapGeneric::memberNewChild(Link* parent, Ptr<Link> member, bool isLeft) noexcept {
  Link* const added = member.release();
  added->isRed_ = true;
  if (parent) {
    attach(*parent, isLeft ? left : right, added);
  } else {
    root_ = added;
  }
  rebalanceAfterInsert(added);
  countLinked();
}

void RbTreeMapGeneric::memberReplace(Link& old, Ptr<Link> member) noexcept {
  if (member == &old) return;
  takePlaceOf(old, *member.release());
  sizeIs(size());
  release(old);
}

void RbTreeMapGeneric::_memberDelG(Link& member) noexcept {
  // What is cut out has one child at most: the member, or the successor that then takes its place.
  Link* const successor = member.left() ? leftmost(member.right()) : nullptr;
  Link& cut = successor ? *successor : member;
  Link* const child = cut.left() ? cut.left() : cut.right();
  Link* parent = cut.parent_;
  Side const side = parent ? sideOf(cut) : left;
  bool const wasBlack = !cut.isRed_;

  transplant(cut, child);
  if (&cut != &member) {
    takePlaceOf(member, cut);
    if (parent == &member) parent = &cut;
  }
  if (child) {
    child->isRed_ = false;  // an only child is red, and makes up for its black parent
  } else if (wasBlack) {
    rebalanceAfterRemove(parent, side);
  }
  countUnlinked();
  release(member);
}

RbTreeMapGeneric::Side RbTreeMapGeneric::sideOf(Link const& member) {
  return member.parent_->left() == &member ? left : right;
}

void RbTreeMapGeneric::attach(Link& parent, Side side, Link* child) {
  parent.children_[side] = child;
  if (child) child->parent_ = &parent;
}

void RbTreeMapGeneric::release(Link& member) {
  member.parent_ = nullptr;
  member.children_ = {};
  member.referencesDec();
}

// As deep as the tree is high, which is at most twice the logarithm of its size.
void RbTreeMapGeneric::releaseSubtree(Link* subtree) {
  if (!subtree) return;
  releaseSubtree(subtree->right());
  releaseSubtree(subtree->left());
  release(*subtree);
}

// Hangs the replacement, which may be null, where `old` hangs.
void RbTreeMapGeneric::transplant(Link const& old, Link* replacement) {
  if (old.parent_) return attach(*old.parent_, sideOf(old), replacement);
  root_ = replacement;
  if (replacement) replacement->parent_ = nullptr;
}

void RbTreeMapGeneric::takePlaceOf(Link const& old, Link& member) {
  transplant(old, &member);
  attach(member, left, old.left());
  attach(member, right, old.right());
  member.isRed_ = old.isRed_;
}

// The member goes down to `side`, and its child from the other side comes up.
void RbTreeMapGeneric::rotateDown(Link& member, Side side) {
  Link& rising = *member.children_[opposite(side)];
  attach(member, opposite(side), rising.children_[side]);
  transplant(member, &rising);
  attach(rising, side, &member);
}

void RbTreeMapGeneric::rebalanceAfterInsert(Link* member) {
  while (isRed(member->parent_)) {
    Link* parent = member->parent_;
    Link& grandparent = *parent->parent_;
    Side const side = sideOf(*parent);
    Link* const uncle = grandparent.children_[opposite(side)];
    grandparent.isRed_ = true;
    if (isRed(uncle)) {
      parent->isRed_ = uncle->isRed_ = false;
      member = &grandparent;
      continue;
    }
    if (sideOf(*member) != side) {
      rotateDown(*parent, side);
      parent = member;
    }
    parent->isRed_ = false;
    rotateDown(grandparent, opposite(side));
    break;
  }
  root_->isRed_ = false;
}

// The ways down the given side of `parent` are one black member short.
void RbTreeMapGeneric::rebalanceAfterRemove(Link* parent, Side side) {
  while (parent) {
    Side const far = opposite(side);
    Link* sibling = parent->children_[far];
    if (sibling->isRed_) {
      std::swap(sibling->isRed_, parent->isRed_);
      rotateDown(*parent, side);
      sibling = parent->children_[far];
    }
    if (isRed(sibling->left()) || isRed(sibling->right())) {
      if (!isRed(sibling->children_[far])) {
        rotateDown(*sibling, far);
        sibling = parent->children_[far];
      }
      sibling->isRed_ = std::exchange(parent->isRed_, false);
      sibling->children_[far]->isRed_ = false;
      return rotateDown(*parent, side);
    }
    sibling->isRed_ = true;
    if (std::exchange(parent->isRed_, false)) return;
    if (parent->parent_) side = sideOf(*parent);
    parent = parent->parent_;
  }
}

}  // namespace Mox

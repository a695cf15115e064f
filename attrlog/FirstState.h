// Keeps the changes that cross an entity's first state.
//
// The end that announces an entity goes on to send all of it. That first state may be older than
// what the other end has changed since the announcement. So that end notes its changes, and while
// the first state of an attribute is awaited, it neither overwrites nor sweeps what was noted.
//
// The middle of a chain passes a first state on as plain changes, and the next end cannot tell that
// they are old. So an end is in doubt about a link if a first state has come in by another, and
// both ends of the link have changed one attribute. The first state is then repeated on that link,
// from the source to the replica, and again the replica's changes hold:
//
//   source                               replica
//   in doubt, and owes nothing   offer ►
//                                ◄ ask   was offered it, or is in doubt; awaits it from here on
//   sends the whole entity             ►
//
// This class is what one adapter knows of all that. FirstState.cpp has what the adapter does.
#pragma once

#include <any>
#include <map>
#include <vector>

#include "attrlog/FlowedEntity.h"

namespace Routing::Isis {

class FirstState {
 public:
  // The offer and the request are both an abort marker for this attribute id.
  static constexpr Mox::AttributeId markerId = Mox::AttrId::none;

  // What is known of the keys of an awaited collection.
  enum class Note {
    unconfirmed,  // was here at the begin marker, and has not arrived since
    changedHere,
  };
  template <class Key>
  using Notes = std::map<Key, Note>;

  // Awaiting

  bool isAwaited() const { return awaited_.word() != 0; }
  bool isAwaited(FlowedAttribute const& attribute) const { return awaited_.test(attribute.bit); }
  bool isRepeat() const { return isRepeat_; }

  // Starts afresh, with these attributes as changed here already.
  void await(FlowedEntity const& entity, bool isRepeat, AttributeBits changedHere) {
    *this = {};
    awaited_ = entity.attributeBits;
    isRepeat_ = isRepeat;
    changedHere_ = changedHere;
  }

  void arrived(FlowedAttribute const& attribute) {
    awaited_.reset(attribute.bit);
    if (!isAwaited()) notes_ = {};
  }

  // Null unless the collection is awaited.
  template <class Key>
  Notes<Key>* notesOn(FlowedAttribute const& collection) {
    if (!isAwaited(collection)) return nullptr;
    if (notes_.size() <= collection.bit) notes_.resize(collection.bit + 1U);
    std::any& notes = notes_[collection.bit];
    return notes.has_value() ? std::any_cast<Notes<Key>>(&notes) : &notes.emplace<Notes<Key>>();
  }

  // Who has changed what, a first state aside

  void changedHere(FlowedAttribute const& attribute) { changedHere_.set(attribute.bit); }
  void changedThere(FlowedAttribute const& attribute) { changedThere_.set(attribute.bit); }
  bool wasChangedHere(FlowedAttribute const& attribute) const {
    return changedHere_.test(attribute.bit);
  }
  bool hasChangedHere() const { return changedHere_.word() != 0; }
  bool hasPeerWritten() const { return changedThere_.word() != 0; }
  bool isContested() const { return (changedHere_.word() & changedThere_.word()) != 0; }

  // Repeating

  void doubt() { isInDoubt_ = true; }
  bool needsRepeat() const { return isInDoubt_ && isContested() && !isAwaited() && !isOffered_; }
  // The repetition will settle all that went before.
  void offered() {
    *this = {};
    isOffered_ = true;
  }
  void asked() { isOffered_ = false; }

 private:
  AttributeBits awaited_;
  AttributeBits changedHere_;
  AttributeBits changedThere_;
  bool isRepeat_ = false;
  bool isInDoubt_ = false;
  bool isOffered_ = false;
  std::vector<std::any> notes_;  // by the collection's bit
};

}  // namespace Routing::Isis

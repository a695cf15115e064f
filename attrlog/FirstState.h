// Keeps the changes that cross an entity's first state.
//
// The end that announces an entity goes on to send all of it. That first state may be older than
// what the other end has changed since the announcement. So that end notes its changes, and while
// the first state of an attribute is awaited, it neither overwrites nor sweeps what was noted.
//
// The middle of a chain passes a first state on as plain changes, and the next end cannot tell that
// they are old. So an end is in doubt about a link if a first state has come in by another and
// changed something. If both ends of a link in doubt have changed one attribute, it is contested,
// and the first state is repeated on that link, from the source to the replica. Again the
// replica's changes hold:
//
//   source                               replica
//   in doubt, and owes nothing   offer ►
//                                ◄ ask   was offered it, or is in doubt; awaits it from here on
//   sends the whole entity             ►
//
// A collection of children, whose repetition would announce every child, is doubted by key. A new
// child of the peer under a doubted key is announced back, and passed on beyond the peer; only the
// peer's deletion of a child that the first state left, or a child made again from other arguments
// in place of one that the peer did not announce, leaves every attribute in doubt (Collections.h).
//
// This class is what one adapter knows of all that, and it does two jobs. It awaits a first state,
// and it keeps a lasting record of who has changed what, which with the doubt decides a repetition.
// FirstState.cpp has most of what the adapter does. docs/architecture.md tells the whole, and
// docs/log-format.md gives the offer and the ask. These are all the places that consult it:
//
//   awaiting    EntityAdapter::handleEntityIdChange begins it for a unified id, and
//               handleCrossedAnnouncements ends it, which the endpoint's dispatch calls for a
//               message to an id that the adapter gave up (platform/attrlog/LogEndpoint.cpp).
//   arrival     receiveAddressed (Inbound.cpp) for a value, takesPeersValue for a value or a
//               whole string, and handleAttrTransaction (Inbound.cpp) at a string's end or abort
//               and at a collection's end marker.
//   holding     takesPeersValue for a value or a string; FlowedCollectionOf::admits, markStale and
//               isStale (Collections.h) for a key. gateFor (Outbound.cpp) lets a change here to a
//               string go ahead of the peer's pieces only while its first state is awaited.
//   the record  meetGate (Outbound.cpp) notes a change here, FlowedCollectionOf::send its key;
//               receiveAddressed (Inbound.cpp) notes a change there.
//   doubt       doubtOtherLinks and handleFirstStateElsewhere; the receiving paths above, when a
//               first state changes something; for a child's key, FlowedCollectionOf::receive
//               and markOrSweep (Collections.h), and the peer's change of such a key in
//               FlowedCollectionOf::weighDoubt, until send has written the answer to it;
//               isAnnouncedBack, which passes on this end's child announced back, in a first state
//               only where another link's peer made it in place of one. Of all attributes:
//               weighDoubt, for the peer's deletion or child made again above; bindChild
//               (Inbound.cpp), when two announcements of a child cross; considerRepeat, while this
//               end's own first state or a repetition of it is under way (EntityFlowOut::Purpose);
//               doubt, without memory to note a key.
//   closing     handleEntityIdChange has FlowedCollectionOf::passOnUnanswered pass on a key
//               whose child the peer deleted and this end announced since, which receive and send
//               note.
//   repeating   handleAttrFlowOut (Outbound.cpp) begins one after a pass that leaves nothing owed;
//               beginRepeat, askForRepeat and receiveRepeatMarker; sendChild (Outbound.cpp) queues
//               a child's state only with the walk of its parent's first state. oweLostChanges
//               (Outbound.cpp) and handleAttrTransaction (Inbound.cpp) owe one for a collection
//               whose change was lost.
//   the pin     followsPeersPin, which StreamAdapter::clearPeersPin asks
//               (platform/attrlog/StreamAdapter.cpp).
//
// The hooks that the framework calls are declared in framework/attrlog/StreamAdapter.h.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "attrlog/FlowedEntity.h"

namespace Routing::Isis {

class FirstState {
 public:
  // The offer and the ask are both an abort marker for this attribute id.
  static constexpr Mox::AttributeId markerId = Mox::AttrId::none;

  // What is known of the keys of an awaited collection.
  enum class Note {
    unconfirmed,  // was here at the begin marker, and has not arrived since
    changedHere,
  };
  template <class Key>
  using Notes = std::map<Key, Note>;

  // The first job: awaiting a first state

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

  // The peer has stopped sending it. The record of who has changed what, and the doubt, stay.
  void forgo() {
    awaited_ = {};
    isRepeat_ = false;
    if (keys_) keys_->awaited = {};
  }

  void arrived(FlowedAttribute const& attribute) {
    awaited_.reset(attribute.bit);
    // Only to free them: notesOn() has none to give once the collection has arrived.
    if (!isAwaited() && keys_) keys_->awaited = {};
  }

  // Null unless the collection is awaited.
  template <class Key>
  Notes<Key>* notesOn(FlowedAttribute const& collection) {
    if (!isAwaited(collection)) return nullptr;
    std::any& notes = slotOf(keys().awaited, collection);
    return notes.has_value() ? std::any_cast<Notes<Key>>(&notes) : &notes.emplace<Notes<Key>>();
  }

  // A change here to an awaited collection that could not be noted for want of memory: while a
  // collection is awaited, every member of it that this end holds counts as changed here.
  void unnoted() { isUnnoted_ = true; }
  bool isUnnoted() const { return isUnnoted_; }

  // The second job: who has changed what, a first state aside, and whether to repeat it

  void changedHere(FlowedAttribute const& attribute) { changedHere_.set(attribute.bit); }
  void changedThere(FlowedAttribute const& attribute) { changedThere_.set(attribute.bit); }
  bool wasChangedHere(FlowedAttribute const& attribute) const {
    return changedHere_.test(attribute.bit);
  }
  bool hasChangedHere() const { return changedHere_.word() != 0; }
  bool isContested() const { return (changedHere_.word() & changedThere_.word()) != 0; }

  // What comes by this link may be old: of any attribute but a collection of children.
  void doubt() { isInDoubt_ = true; }
  // Of a collection of children, what comes under this key, whose child a first state made here or
  // deleted. Without memory for it, every attribute.
  template <class Key>
  void doubt(FlowedAttribute const& children, Key const& key, bool isMade) noexcept {
    try {
      std::any& slot = slotOf(keys().doubted, children);
      auto& made = slot.has_value() ? *std::any_cast<std::map<Key, bool>>(&slot)
                                    : slot.emplace<std::map<Key, bool>>();
      made.insert_or_assign(key, isMade);
    } catch (std::bad_alloc const&) {
      doubtAll();
    }
  }
  // Whether the key is doubted, and if so, whether the first state left a child under it. A key
  // that the peer has announced again, and has been answered, is doubted no more.
  template <class Key>
  std::optional<bool> doubtOf(FlowedAttribute const& children, Key const& key) const {
    auto const* const made = doubtsOf<Key>(children);
    if (!made) return {};
    auto const found = made->find(key);
    if (found == made->end()) return {};
    return found->second;
  }
  bool hasDoubtedKeys() const { return keys_ && !keys_->doubted.empty(); }
  template <class Key>
  void undoubt(FlowedAttribute const& children, Key const& key) {
    if (auto* const made = doubtsOf<Key>(children)) made->erase(key);
  }
  // Of a collection of children, a key whose child the peer deleted outside a first state, and
  // has not made again since. The deletion may be an older one that the peer passed on, and a
  // child that this end then announces there may cross it beyond the peer, which answers that
  // child only if it doubts the key (Collections.h). True once this end has announced one.
  template <class Key>
  void deletedByPeer(FlowedAttribute const& children, Key const& key, bool isAnnounced) {
    if (!isAnnounced) {
      std::any& slot = slotOf(keys().deletedByPeer, children);
      if (!slot.has_value()) slot.emplace<std::map<Key, bool>>();
    }
    auto* const keys = deletionsOf<Key>(children);
    if (!keys) return;
    if (!isAnnounced) {
      keys->insert_or_assign(key, false);
    } else if (auto const found = keys->find(key); found != keys->end()) {
      found->second = true;
    }
  }
  template <class Key>
  void madeByPeer(FlowedAttribute const& children, Key const& key) {
    if (auto* const keys = deletionsOf<Key>(children)) keys->erase(key);
  }
  bool hasDeletionsByPeer() const { return keys_ && !keys_->deletedByPeer.empty(); }
  template <class Key>
  std::map<Key, bool> const* deletedByPeer(FlowedAttribute const& children) const {
    return deletionsOf<Key>(children);
  }
  // The two ends may have dropped each other's state, of any attribute.
  void doubtAll() { isInDoubtOfAll_ = true; }
  // A collection is known to differ at the two ends, at a key that is not known: a change of it was
  // lost for want of memory, here or at the peer.
  void oweRepeat() { owesRepeat_ = true; }
  bool owesRepeat() const { return owesRepeat_; }
  bool needsRepeat(FlowedEntity const& entity) const {
    auto const weighed =
        isInDoubtOfAll_ ? entity.attributeBits.word() : ~entity.childrenBits.word();
    bool const isWeighedContested = (changedHere_.word() & changedThere_.word() & weighed) != 0;
    return (((isInDoubt_ || isInDoubtOfAll_) && isWeighedContested) || owesRepeat_) &&
           !isAwaited() && !isOffered_;
  }
  // The repetition will settle all that went before: from the offer, or without one from the ask.
  void offered() {
    *this = {};
    isOffered_ = true;
  }
  void asked() {
    if (!isOffered_) *this = {};
    isOffered_ = false;
  }

 private:
  // What is noted of collections' keys, each by the collection's bit.
  struct Keys {
    std::vector<std::any> awaited;        // the first job: Notes<Key>
    std::vector<std::any> doubted;        // the second: std::map<Key, bool>
    std::vector<std::any> deletedByPeer;  // the second: std::map<Key, bool>
  };
  Keys& keys() {
    if (!keys_) keys_ = std::make_unique<Keys>();
    return *keys_;
  }
  static std::any& slotOf(std::vector<std::any>& slots, FlowedAttribute const& children) {
    if (slots.size() <= children.bit) slots.resize(children.bit + 1U);
    return slots[children.bit];
  }
  // Null where no key of the collection is noted.
  template <class Key>
  static std::map<Key, bool>* noted(std::vector<std::any>& slots, FlowedAttribute const& children) {
    if (slots.size() <= children.bit) return nullptr;
    return std::any_cast<std::map<Key, bool>>(&slots[children.bit]);
  }
  template <class Key>
  std::map<Key, bool>* doubtsOf(FlowedAttribute const& children) const {
    return keys_ ? noted<Key>(keys_->doubted, children) : nullptr;
  }
  template <class Key>
  std::map<Key, bool>* deletionsOf(FlowedAttribute const& children) const {
    return keys_ ? noted<Key>(keys_->deletedByPeer, children) : nullptr;
  }

  AttributeBits awaited_;        // the first job
  AttributeBits changedHere_;    // the second
  AttributeBits changedThere_;   // the second
  bool isRepeat_ = false;        // the first
  bool isUnnoted_ = false;       // the first
  bool isInDoubt_ = false;       // the second
  bool isInDoubtOfAll_ = false;  // the second
  bool isOffered_ = false;       // the second
  bool owesRepeat_ = false;      // the second
  std::unique_ptr<Keys> keys_;   // made only where a key is first noted
};

}  // namespace Routing::Isis

// How a collection travels, written once for all ten.
//
// A flow-out that owes it whole, as one that sends the whole entity does, sends it in full once,
// between a begin and an end marker, and then key by key. The receiver marks every member at the
// first and deletes at the second those that did not arrive in between. A value travels whole. A
// child is only announced, and has its own adapter.
#pragma once

#include <algorithm>

#include "attrlog/EntityAdapter.h"
#include "model/values/ReadChecked.h"

namespace Routing::Isis {

// Reads what an announcement carries: the arguments of the entity's constructor.
template <EntityType E>
auto readArguments(Mox::NboAttrLog::In& in) {
  return produceArguments<E>([&]<class Row>(Row) { return readChecked<typename Row::Type>(in); });
}

// The FlowedCollection of the collection that `Row` describes in an E.
template <class E, class Row>
class FlowedCollectionOf final : public FlowedCollection {
  static constexpr bool holdsChildren = Row::kind == RowKind::children;

  using Item = typename Row::Type;  // a value or a child
  using Key = KeyOf<Item>;
  using Map = std::remove_cvref_t<std::invoke_result_t<decltype(Row::get), E const&>>;
  using Member = typename Map::Member;  // the value's record, or the child
  using FlowOut = typename E::MoxNboAttrLogSa::FlowOut;
  using Note = FirstState::Note;
  using Gate = EntityAdapter::Gate;
  using Transaction = Mox::StreamAdapter::AttrTransactionType;

 public:
  void sendKey(EntityAdapter& adapter, void const* key) const override {
    if (adapter.moxNotifierEntity()) sendPresentState(adapter, *static_cast<Key const*>(key));
  }

  void sendMember(EntityAdapter& adapter, void const* key, void const* member) const override {
    send(adapter, *static_cast<Key const*>(key), static_cast<Item const*>(member));
  }

  void sendEach(EntityAdapter& adapter) const override {
    if (adapter.gateFor(adapter.attribute(Row::id)) != Gate::open) return;
    for (auto at = membersOf(adapter).begin(); at; ++at) send(adapter, at.key(), itemOf(at));
  }

  bool sendAll(EntityAdapter& adapter) const override {
    FlowedAttribute const& collection = adapter.attribute(Row::id);
    if (Gate const gate = adapter.gateFor(collection); gate != Gate::open) {
      return gate != Gate::busy;
    }
    Mox::Ptr<EntityFlowOut> const flowOut = adapter.entityFlowOut();
    if (!flowOut) {
      sendEach(adapter);
      return true;
    }
    if (flowOut->hasParked() && flowOut->attrId() != Row::id) return false;

    if (!flowOut->hasSynced(collection) &&
        (flowOut->moxDataBits() & flowOut->skipWholeCollections) == 0) {
      if (auto const result = walkMembers(adapter, flowOut)) return *result;
    }
    if (flowOut->attrId() != Row::id) return true;
    if (!flowOut->hasSynced(collection)) endTransaction(adapter, *flowOut);
    return walkDirtyKeys(adapter, *flowOut);
  }

  bool hasDirtyKeys(EntityFlowOut const& flowOut) const override {
    return !dirtyKeysOf(const_cast<EntityFlowOut&>(flowOut)).empty();
  }

  bool receive(EntityAdapter& adapter, InboundMessage const& message) const override {
    E& entity = static_cast<E&>(*message.entity);
    Map const& members = membersOf(adapter);
    if (message.isDeletion) {
      Key const key = readChecked<Key>(*message.in);
      if (!message.isApplied) {
        sendKey(adapter, &key);
        return false;
      }
      bool isDoubted = false;
      if constexpr (holdsChildren) isDoubted = weighDoubt(adapter, key, true);
      if (!admits(adapter, key)) return false;
      bool const changes = members[key] != nullptr;
      if constexpr (holdsChildren) {
        if (changes && isFirstState(adapter)) doubtOtherLinks(adapter, key, false);
        if (changes && !isFirstState(adapter)) {
          adapter.firstState_.deletedByPeer(adapter.attribute(Row::id), key, false);
        }
        if (isDoubted) forgoAnswer(adapter, key);
      }
      (entity.*Row::del)(key);
      return changes && !holdsChildren;  // a child's key is doubted above
    }
    if constexpr (holdsChildren) {
      receiveChild(adapter, entity, message);
      return false;  // it doubts the key where it changes it
    } else {
      Item const value = readChecked<Item>(*message.in);
      if (!message.isApplied) {
        sendKey(adapter, &value.fwkKey());
        return false;
      }
      if (!admits(adapter, value.fwkKey())) return false;
      Member const* const record = members[value.fwkKey()];
      bool const changes = !record || record->value() != value;
      if (changes) (entity.*Row::set)(value);
      // A reactor may have removed it again already.
      if (Member* const kept = members[value.fwkKey()]) kept->moxMarkedForDeletionIs(false);
      return changes;
    }
  }

  // One walk is enough: what reactors add meanwhile is not stale, and the walk goes on behind the
  // member that it stood on, whatever they remove.
  bool markOrSweep(EntityAdapter& adapter, Transaction type) const override {
    Mox::Ptr<E> const entity = static_cast<E*>(adapter.moxNotifierEntity());
    bool hasSwept = false;
    // Once a reactor has ended the connection, every child would look stale.
    for (auto at = membersOf(adapter).begin(); at && adapter.nboAttrLogOut(); ++at) {
      if (type == Transaction::transactionBegin) {
        markStale(adapter, *at.member());
      } else if (type == Transaction::transactionEnd && isStale(adapter, *at.member())) {
        if constexpr (holdsChildren) {
          if (isFirstState(adapter)) doubtOtherLinks(adapter, at.key(), false);
        }
        EntityAdapter::InboundScope const applying(adapter);
        ((*entity).*Row::del)(at.key());
        hasSwept = !holdsChildren;
      }
    }
    return hasSwept;
  }

  void detachChildren(EntityAdapter& adapter) const override {
    if constexpr (holdsChildren) {
      for (Mox::Ptr<Item const> const& child : membersOf(adapter)) {
        adapter.detachChild(const_cast<Item*>(child.get()));
      }
    }
  }

  // The link closes, and with it any answer that the peer owes to a child that this end announced
  // under a key whose child the peer had deleted: that deletion may have been an older one, passed
  // on beyond this end, where it crossed the child. A new connection's first state finds the child
  // here and answers nothing, so this end passes its state of the key on now, to the link whose
  // peer announced the child: that is where it crossed. On the others this end's child went after
  // the deletion, and sent again it could cross what their peers have changed since. Without memory
  // for that, the link has lost a change of the collection.
  void passOnUnanswered(EntityAdapter const& adapter) const override {
    if constexpr (holdsChildren) {
      auto const* const keys = adapter.firstState_.deletedByPeer<Key>(adapter.attribute(Row::id));
      if (!keys) return;
      for (auto const& [key, isAnnounced] : *keys) {
        Item const* const child = membersOf(adapter)[key];
        if (isAnnounced && child) echoOnOtherLinks(adapter, key, child);
      }
    }
  }

 private:
  static Map const& membersOf(EntityAdapter const& adapter) {
    return (static_cast<E const*>(adapter.moxNotifierEntity())->*Row::get)();
  }

  static auto& dirtyKeysOf(EntityFlowOut& flowOut) {
    return static_cast<FlowOut&>(flowOut).dirtyKeys(CollectionId<Row::id>());
  }

  // Null unless the collection's first state is awaited.
  static FirstState::Notes<Key>* notesOf(EntityAdapter& adapter) {
    return adapter.firstState_.notesOn<Key>(adapter.attribute(Row::id));
  }

  static Item const* itemOf(Member const* member) {
    if constexpr (holdsChildren) {
      return member;
    } else {
      return member ? &member->value() : nullptr;
    }
  }
  // Only at a member.
  static Item const* itemOf(typename Map::IteratorConst const& at) { return at.operator->(); }

  // Outbound

  // Sends the item, or the key's deletion if it is null. Returns false if the key is owed instead.
  static bool send(EntityAdapter& adapter, Key const& key, Item const* item) {
    FlowedAttribute const& collection = adapter.attribute(Row::id);
    bool const isLate = joinsDuringWalk(adapter);
    if (isLate) walkSaw(adapter);
    if (adapter.meetGate(collection) != Gate::open) return true;
    noteChangedHere(adapter, key);

    bool const mayWrite = adapter.mayWriteNow(collection);
    bool const isWritten = mayWrite && write(adapter, key, item);
    if constexpr (holdsChildren) {
      // Announced back, the peer's child is answered once that is written. Only a pass sends it,
      // with room and under the id that it has, so nothing can show that check. hasDoubtedKeys()
      // first: each child of a full state, which doubts no key, spares a lookup.
      if (isWritten && item && adapter.firstState_.hasDoubtedKeys() &&
          adapter.firstState_.doubtOf(collection, key) && isPeers(adapter, *item)) {
        adapter.firstState_.undoubt(collection, key);
      }
      // Under a key whose child the peer deleted, a child is this end's: the peer's drops the note.
      auto const* const deleted = adapter.firstState_.deletedByPeer<Key>(collection);
      if (isWritten && item && deleted && deleted->contains(key)) {
        adapter.firstState_.deletedByPeer(collection, key, true);
      }
    }
    if (EntityFlowOut* const flowOut =
            mayWrite ? adapter.entityFlowOut() : adapter.flowOutToNote(Row::id)) {
      if (!isWritten) {
        if (isLate || !dirtyKeysOf(*flowOut)[key]) Mox::flagIs(dirtyKeysOf(*flowOut), key, !isLate);
      } else if (adapter.notesChanges()) {
        dirtyKeysOf(*flowOut).remove(key);
      }
    }
    return isWritten;
  }

  // Without memory for the note, the change is lost and owed as such (oweLostChanges), and its key
  // is not known: every member that this end holds is kept against the first state instead.
  static void noteChangedHere(EntityAdapter& adapter, Key const& key) {
    try {
      if (auto* const notes = notesOf(adapter)) (*notes)[key] = Note::changedHere;
    } catch (std::bad_alloc const&) {
      adapter.firstState_.unnoted();
      throw;
    }
  }

  // Whether the change at hand inserts or removes a member while the full walk is parked.
  static bool joinsDuringWalk(EntityAdapter const& adapter) {
    EntityFlowOut* const flowOut = adapter.entityFlowOut();
    if (!flowOut || !flowOut->bookmark() || flowOut->attrId() != Row::id) return false;
    return dirtyKeysOf(*flowOut).walkedVersion != membersOf(adapter).version();
  }

  // The walk takes note of the change, so that the next is measured against it.
  static void walkSaw(EntityAdapter const& adapter) {
    dirtyKeysOf(*adapter.entityFlowOut()).walkedVersion = membersOf(adapter).version();
  }

  static bool sendPresentState(EntityAdapter& adapter, Key const& key) {
    return send(adapter, key, itemOf(membersOf(adapter)[key]));
  }

  static bool write(EntityAdapter& adapter, Key const& key, Item const* item) {
    LogOut const& out = adapter.nboAttrLogOut();
    if (!item) {
      writeMessage(out, adapter.headerFor(-Row::id), [&] { out << key; });
    } else if constexpr (holdsChildren) {
      return adapter.sendChild(Row::id, const_cast<Item&>(*item));
    } else {
      writeMessage(out, adapter.headerFor(Row::id), [&] { out << *item; });
    }
    return true;
  }

  static void endTransaction(EntityAdapter& adapter, EntityFlowOut& flowOut) {
    adapter.sendTransactionMarker(Row::id, Transaction::transactionEnd, 0);
    flowOut.hasSyncedIs(adapter.attribute(Row::id));
  }

  // Sends the members from the bookmark on. If it has to stop, returns the result for sendAll.
  // It never goes past a member that was not written: the end marker would delete the peer's copy.
  // Only those that came after it began are left to the dirty keys, or it might never end. A walk
  // that lacks memory is parked too: begun anew, it would announce its children again, and send
  // the state of those that have sent theirs over what the peer has changed since.
  static std::optional<bool> walkMembers(EntityAdapter& adapter,
                                         Mox::Ptr<EntityFlowOut> const& flowOut) {
    using Mox::NboAttrLog::moxFlowOutBookmarkDeq;
    Map const& members = membersOf(adapter);
    if (!flowOut->bookmark()) {
      adapter.sendTransactionMarker(Row::id, Transaction::transactionBegin, 0);
    }
    auto at = flowOut->bookmark()
                  ? typename Map::IteratorConst(&members, moxFlowOutBookmarkDeq<Key>(flowOut))
                  : members.begin();
    auto& dirtyKeys = dirtyKeysOf(*flowOut);
    auto const park = [&] {
      flowOut->attrIdIs(Row::id);
      moxFlowOutBookmarkEnq(flowOut, at.key());
      dirtyKeys.walkedVersion = members.version();
    };
    while (at) {
      if (auto const* const dirty = dirtyKeys[at.key()]; dirty && !dirty->value()) {
        ++at;
        continue;
      }
      // Without room the key would become dirty, and be taken for a local change. A child that can
      // get no entity id suspends the flow-out, and send() answers false.
      bool isSent = false;
      try {
        isSent =
            adapter.nboAttrLogOut()->hasSufficientBuffer() && send(adapter, at.key(), itemOf(at));
      } catch (std::bad_alloc const&) {
        park();
        throw;
      }
      if (isSent) {
        dirtyKeys.remove(at.key());
        ++at;
      }
      if (adapter.continueFlowOut() && isSent) continue;
      if (!at) {
        endTransaction(adapter, *flowOut);
        return dirtyKeys.empty();
      }
      park();
      return false;
    }
    return std::nullopt;
  }

  static bool walkDirtyKeys(EntityAdapter& adapter, EntityFlowOut& flowOut) {
    auto& keys = dirtyKeysOf(flowOut);
    while (!keys.empty()) {
      if (!adapter.continueFlowOut()) return false;
      if (keys.batch.empty()) {
        for (auto at = keys.begin(); at; ++at) keys.batch.push_back(at.member());
        std::reverse(keys.batch.begin(), keys.batch.end());
      }
      // A child that can get no entity id suspends the flow-out, and send() answers false.
      if (Key const& key = keys.batch.back()->fwkKey(); keys[key]) {
        if (!sendPresentState(adapter, key)) return false;
        keys.remove(key);
      }
      keys.batch.pop_back();
    }
    return true;
  }

  // Inbound

  static bool isFirstState(EntityAdapter const& adapter) {
    return adapter.firstState_.isAwaited(adapter.attribute(Row::id));
  }

  // A first state that makes or deletes a child here leaves its key in doubt on the other links:
  // the change goes on to their peers, and may cross what they change meanwhile.
  static void doubtOtherLinks(EntityAdapter const& adapter, Key const& key, bool isMade) {
    adapter.moxNotifierEntity()->findStreamAdapter([&](Mox::StreamAdapter& other) {
      if (&other == &adapter) return false;  // before the cast, for most entities have one link
      if (auto* const link = dynamic_cast<EntityAdapter*>(&other)) {
        link->firstState_.doubt(link->attribute(Row::id), key, isMade);
      }
      return false;
    });
  }

  // The peer's change of a doubted key may have crossed the one passed on. A new child of the peer
  // is announced back once it is taken: the peer finds it, or answers with its own state of the key
  // if it has changed that since, as for a retired id. One member, where a repetition would
  // announce every child. The key is doubted until that answer is written (send). A deletion of a
  // child that was swept here leaves both ends without it, but the peer may make it again before
  // the sweep reaches it. A deletion of a child that the first state left here may be of an older
  // one, and leave the peer with this end's; a child made again from other arguments, in place of
  // one that the peer did not announce, may leave each end with the other's. Only a repetition
  // settles those: the link doubts every attribute. Returns whether the key was doubted.
  static bool weighDoubt(EntityAdapter& adapter, Key const& key, bool isDeletion,
                         bool replaces = false) {
    auto const isMade = adapter.firstState_.doubtOf(adapter.attribute(Row::id), key);
    if (!isMade) return false;
    if (isDeletion || replaces) {
      if (*isMade || replaces) adapter.firstState_.doubtAll();
      return true;
    }
    oweKey(adapter, key);
    return true;
  }

  // The peer has deleted a doubted key's child. An answer still owed would now send the peer its
  // own deletion back, which it cannot tell from a change here, over the child it may have made
  // since. The deletion was weighed as doubted, which settles what the answer would have.
  static void forgoAnswer(EntityAdapter const& adapter, Key const& key) {
    if (EntityFlowOut* const flowOut = adapter.entityFlowOut()) dirtyKeysOf(*flowOut).remove(key);
  }

  // Whether the peer announced the child, which the answer to it announces back.
  static bool isPeers(EntityAdapter const& adapter, Item const& child) {
    Mox::Ptr<EntityAdapter> const own = adapter.adapterOf(const_cast<Item&>(child));
    return own && own->hasUnifiedEntityId();
  }

  // The peer announces this end's own child back: it doubts the key, which may have crossed an
  // older change passed on beyond this end too. So this end's state of the key goes on to the other
  // links. A first state, or its repetition, announces every child under the id it has, and answers
  // nothing: passed on, this end's state could cross what the next peer has changed since. But for
  // a child that another link's peer made here in place of one of other arguments: the repetition
  // then answers its announcement, and the ends of that link may each hold the other's child.
  static bool isAnnouncedBack(EntityAdapter const& adapter, Item& child, Mox::EntityId const& id) {
    Mox::Ptr<EntityAdapter> const own = adapter.adapterOf(child);
    if (!own || own->entityId() != id || own->hasUnifiedEntityId()) return false;
    return !isFirstState(adapter) || isMadeInPlaceElsewhere(child);
  }

  // Whether another link's peer announced the child in place of one of other arguments here. Only
  // an adapter that the peer's announcement bound has the flag, and this link's is this end's own.
  static bool isMadeInPlaceElsewhere(Item const& child) {
    return child.findStreamAdapter([](Mox::StreamAdapter& other) {
      return other.flag(Mox::Flag::madeInPlace);
    }) != nullptr;
  }

  // Given a child, only to the link whose peer announced it. Without memory to note it, a link owes
  // the whole collection, as for a change here.
  static void echoOnOtherLinks(EntityAdapter const& adapter, Key const& key,
                               Item const* madeThere = nullptr) {
    adapter.moxNotifierEntity()->findStreamAdapter([&](Mox::StreamAdapter& other) {
      auto* const link = dynamic_cast<EntityAdapter*>(&other);
      if (!link || link == &adapter) return false;
      if (madeThere && !isPeers(*link, *madeThere)) return false;
      try {
        oweKey(*link, key);
      } catch (std::bad_alloc const&) {
        link->onNotificationException(Row::id);
      }
      return false;
    });
  }

  // This end's state of the key goes to the peer with the next pass, as an owed change does.
  static void oweKey(EntityAdapter& adapter, Key const& key) {
    EntityFlowOut* const flowOut =
        adapter.entityFlowOut() ? adapter.entityFlowOut() : adapter.deferTo(Row::id);
    if (flowOut) Mox::flagIs(dirtyKeysOf(*flowOut), key, true);
  }

  static bool isOwedByReplica(EntityAdapter const& adapter, Key const& key) {
    EntityFlowOut* const flowOut = adapter.entityFlowOut();
    return adapter.keepsUnsentChange(adapter.attribute(Row::id),
                                     flowOut && dirtyKeysOf(*flowOut)[key]);
  }

  // After a change here that could not be noted (noteChangedHere), a member held here.
  static bool isKeptUnnoted(EntityAdapter const& adapter, Key const& key) {
    return adapter.firstState_.isUnnoted() && membersOf(adapter)[key] != nullptr;
  }

  // What EntityAdapter::takesPeersValue is to a value. It also confirms the key.
  static bool admits(EntityAdapter& adapter, Key const& key) {
    if (isOwedByReplica(adapter, key)) return false;
    auto* const notes = notesOf(adapter);
    if (!notes) return true;
    if (isKeptUnnoted(adapter, key)) return false;
    auto const note = notes->find(key);
    if (note == notes->end()) return true;
    if (note->second == Note::changedHere) return false;
    notes->erase(note);
    return true;
  }

  // The same for an announcement, whose id is checked first against the child that is there.
  static bool admitsChild(EntityAdapter& adapter, Key const& key, Mox::EntityId const& id,
                          Item const* there) {
    auto* const demuxer = adapter.streamDemuxer();
    if (!demuxer) return admits(adapter, key);
    if (!demuxer->isRetired(id)) demuxer->checkAnnouncedId(id, there);
    if (admits(adapter, key)) return true;
    demuxer->retire(id);
    return false;
  }

  static bool isRetired(EntityAdapter const& adapter, Mox::EntityId const& id) {
    auto const* const demuxer = adapter.streamDemuxer();
    return demuxer && demuxer->isRetired(id);
  }

  // The child is found or made, and its adapter bound to the announced id before any reactor hears
  // of a new one; if binding fails, they hear of it once the message given again binds it. A child
  // that was made from other arguments is deleted first. A reactor's failure meanwhile is the
  // host's, and is raised as it stands once the child does.
  static void receiveChild(EntityAdapter& adapter, E& entity, InboundMessage const& message) {
    Mox::NboAttrLog::In& in = *message.in;
    auto const arguments = readArguments<Item>(in);
    Key const& key = std::get<0>(arguments);
    if (message.entityIdAt) {
      message.requireAhead(*message.entityIdAt);
      in.positionIs(*message.entityIdAt);
    }
    if (!message.isApplied) {
      sendPresentState(adapter, key);
      return;
    }

    Mox::EntityId const id = in.peekEntityId();
    Item* const there = membersOf(adapter)[key];
    bool const replaces = there && !isMadeFrom(*there, arguments);
    if (adapter.firstState_.hasDoubtedKeys()) {  // each child of a full state spares a lookup
      // In place of the peer's own child, a new one crosses nothing of this end's.
      weighDoubt(adapter, key, false, replaces && !isPeers(adapter, *there));
    }
    if (!admitsChild(adapter, key, id, there)) return;
    adapter.firstState_.madeByPeer(adapter.attribute(Row::id), key);
    if (isRetired(adapter, id)) {
      // What was sent under that id has been skipped, so this end's child, or none, takes its
      // place. That goes out as a change here would, lost for want of memory too: given again, the
      // message would find the key changed here, and be dropped. It goes to this peer alone, and
      // nothing here has changed, so even in a first state the other links have nothing to doubt.
      adapter.flagIs(Mox::Flag::inboundApply, false);
      adapter.detachChild(there);
      try {
        sendPresentState(adapter, key);
      } catch (std::bad_alloc const&) {
        adapter.onNotificationException(Row::id);
      }
      return;
    }
    std::exception_ptr failure;  // the first, of a reactor or of the change itself
    auto const noting = [&](auto change) {
      try {
        change();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    };
    auto const raise = [&] {
      if (failure) std::rethrow_exception(failure);
    };
    if (replaces) {
      noting([&] { (entity.*Row::del)(key); });
      if (membersOf(adapter)[key] || !admits(adapter, key)) {  // a reactor's answer is newer
        if (auto* const demuxer = adapter.streamDemuxer()) demuxer->retire(id);
        if (isFirstState(adapter))
          doubtOtherLinks(adapter, key, membersOf(adapter)[key] != nullptr);
        raise();
        return;
      }
    }
    Mox::Ptr<Item> const found = replaces ? nullptr : there;
    if (found) {
      if (auto* const demuxer = adapter.streamDemuxer()) {
        demuxer->checkEphemeralEntityDeletion(found.get(), id, true);
      }
      if (isAnnouncedBack(adapter, *found, id)) echoOnOtherLinks(adapter, key);
      adapter.bindChild(*found);
      found->moxMarkedForDeletionIs(false);
    }
    bool const isNew = !found || adapter.unheardChild_.get() == found.get();
    if (isNew) {
      EntityAdapter::InboundScope const applying(adapter);  // a deletion may have spent the first
      Mox::MsgChannel::DeserializingEidAnchor const announced(id, &entity);
      noting([&] {
        if (!found) {
          Mox::Ptr<Item> const child = std::apply(
              [&](auto const&... each) { return (entity.*Row::make)(each...); }, arguments);
          try {
            adapter.bindChild(*child);
            if (replaces) {
              if (Mox::Ptr<EntityAdapter> const own = adapter.adapterOf(*child)) {
                own->flagIs(Mox::Flag::madeInPlace, true);
              }
            }
          } catch (...) {
            // They wait for the message given again: this link could not record their answers.
            adapter.unheardChild_ = child;
            throw;
          }
        }
        adapter.unheardChild_ = nullptr;
        (entity.*Row::notify)(key);
      });
    }
    adapter.channelModeIs(Mox::MsgChannel::Mode::receiving);
    if (isNew && isFirstState(adapter)) doubtOtherLinks(adapter, key, true);
    raise();
  }

  // Whether announcing these arguments finds the child rather than clashing with it.
  static bool isMadeFrom(Item const& child, auto const& arguments) {
    return produceArguments<Item>([&]<class Argument>(Argument row) {
             return std::invoke(row.get, child);
           }) == arguments;
  }

  // A value is marked in its record, a child in its adapter. A first state keeps its marks in the
  // notes instead, where they neither silence a child nor meet those of another link.
  static void markStale(EntityAdapter& adapter, Member const& member) {
    if (auto* const notes = notesOf(adapter)) {
      notes->try_emplace(member.fwkKey(), Note::unconfirmed);
    } else if constexpr (holdsChildren) {
      if (auto const own = adapter.adapterOf(const_cast<Member&>(member))) {
        own->flagIs(Mox::Flag::staleChild, true);
      }
    } else {
      member.moxMarkedForDeletionIs(true);
    }
  }

  // A child without an adapter is stale too.
  static bool isStale(EntityAdapter& adapter, Member const& member) {
    if (auto const* const notes = notesOf(adapter)) {
      auto const note = notes->find(member.fwkKey());
      return note != notes->end() && note->second == Note::unconfirmed &&
             !isOwedByReplica(adapter, member.fwkKey()) && !isKeptUnnoted(adapter, member.fwkKey());
    }
    if constexpr (holdsChildren) {
      auto const own = adapter.adapterOf(const_cast<Member&>(member));
      return !own || own->flag(Mox::Flag::staleChild);
    } else {
      return member.moxMarkedForDeletion();
    }
  }
};

}  // namespace Routing::Isis

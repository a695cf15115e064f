// Change notification: how reactors join an entity, and the pass that tells them of one change.
//
// A pass runs on the thread of the change and is over when the changing operation returns. It
// calls the stream adapters first, the newest in front, and then the other reactors in the order in
// which they attached. Whatever the callbacks do meanwhile:
//   - a reactor attached during the pass does not hear this change;
//   - a reactor detached during the pass still hears it, unless its last reference has gone too;
//   - a change made by a callback is delivered in full before the pass goes on;
//   - a callback that throws gets onNotificationException(), and the pass goes on. If that throws
//     as well, the pass ends and the exception reaches the caller, with the change made;
//   - the entity lives until the pass has ended.
// With up to eight reactors a pass allocates nothing.
#pragma once

#include <typeinfo>

#include "framework/collections/ListRaw.h"
#include "framework/core/Exception.h"
#include "framework/entity/Entity.h"

namespace Mox {

template <class Reactor, class Callback>
[[gnu::flatten]] void notifyReactors(Entity const& entity, ListRaw<Reactor> const& reactors,
                                     AttributeId id, Callback callback) {
  if (reactors.empty()) return;
  Ptr<Entity const> const keepAlive(&entity);
  auto const tell = [&](Reactor& reactor) {
    try {
      Expect const guard(Exception::anyId);
      callback(reactor);
    } catch (...) {
      reactor.onNotificationException(id);
    }
  };
  // The usual case needs no snapshot.
  if (Reactor& first = *reactors.begin(); reactors.size() == 1 && !first.isBeingDestroyed()) {
    return tell(*Ptr<Reactor>(&first));
  }
  for (SnapshotIterator snapshot(&reactors); snapshot; snapshot.advance()) tell(*snapshot);
}

// The base of E::NotifieeConst, which is `Reactor`. A reactor is in its notifier's list exactly
// while it is registered and has a notifier.
template <class E, class Reactor>
class EntityReactor : public Entity::NotifieeConst {
 public:
  void isRegisteredNotifieeIs(bool registered) const override {
    if (registered == isRegisteredNotifiee()) return;
    leaveList();
    Entity::NotifieeConst::isRegisteredNotifieeIs(registered);
    joinList();
  }

  // Anything but an E counts as no notifier.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override {
    E const* const next = asE(notifier.get());
    if (next == entity()) return;
    Ptr<E const> const previous = entity();  // its destruction must find this reactor settled
    leaveList();
    entityNotifierIs(next);
    joinList();
  }

  Ptr<E const> notifier() const { return entity(); }

 protected:
  // For ~Reactor, since the list holds Reactors.
  void leaveList() const {
    if (isListed()) entity()->reactors_.unlink(self());
  }

 private:
  friend class ListRaw<Reactor>;

  // The notifier is nearly always an E itself, which typeid tells for less than a dynamic_cast.
  static E const* asE(PtrInterface const* notifier) {
    if (notifier && typeid(*notifier) == typeid(E)) return static_cast<E const*>(notifier);
    return dynamic_cast<E const*>(notifier);
  }
  E const* entity() const { return static_cast<E const*>(rawNotifier()); }
  Reactor& self() const { return const_cast<Reactor&>(static_cast<Reactor const&>(*this)); }
  bool isListed() const { return isRegisteredNotifiee() && entity(); }

  void joinList() const {
    if (!isListed()) return;
    if (joinsAtHead(*this)) {
      entity()->reactors_.linkAtHead(self());
    } else {
      entity()->reactors_.linkAtTail(self());
    }
  }

  Reactor* lrNext_ = nullptr;
};

}  // namespace Mox

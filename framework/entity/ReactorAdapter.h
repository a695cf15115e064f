// A stream adapter or a generic wrapper cannot derive from its entity's reactor class, so it owns
// a small reactor that does, and that passes every callback on. These two halves keep the pair in
// step. The owner holds the entity and the adapter; the adapter holds nothing.
#pragma once

#include <utility>

#include "framework/entity/Entity.h"

namespace Mox {

// `Notifiee` is the entity's reactor class.
template <class Notifiee>
class ReactorAdapter : public Notifiee {
 public:
  using Owner = PtrInterface::NotifieeConst;

  ReactorAdapter(Ptr<Entity const> const& entity, Owner* owner) : owner_(owner) {
    Notifiee::isRegisteredNotifieeIs(true);
    Notifiee::notifierIs(entity);
    this->isWeakReferenceIs(true);
  }

  void hasNotificationActiveIs(bool active) override {
    if (active == this->hasNotificationActive()) return;
    Notifiee::hasNotificationActiveIs(active);
    if (owner_ && !this->moxMarkedForDeletion()) owner_->hasNotificationActiveIs(active);
  }

  Owner* moxRawReactor() const final { return owner_; }

  using Notifiee::onNotificationException;
  void onNotificationException(AttributeId id) override {
    if (owner_) owner_->onNotificationException(id);
  }

  void onZeroReferences() override {
    if (owner_) owner_->onZeroReferences();
    hasNotificationActiveIs(false);
  }

  // The mark changes last, so that becoming a zombie silences the owner too, while coming back
  // leaves the owner as it is.
  virtual void moxDoZombieReactors(bool zombie) {
    if (zombie == this->moxMarkedForDeletion()) return;
    if (this->rawNotifier()) hasNotificationActiveIs(!zombie);
    this->moxMarkedForDeletionIs(zombie);
  }

  Ptr<Owner> moxReactorAdapter() const { return owner_; }
  void moxReactorAdapterIs(Ptr<Owner> const& owner) { owner_ = owner.get(); }

 private:
  Owner* owner_;  // null once the owner has gone
};

// Adds the owner's half to `Base`, a reactor class that declares moxDoZombieReactors.
template <class Base, class Notifiee>
class ReactorAdapterOwner : public Base {
 public:
  void hasNotificationActiveIs(bool active) override {
    if (active == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(active);
    adapter_->hasNotificationActiveIs(active);
  }

  // A pass may hold the adapter a little longer; it then does nothing.
  ~ReactorAdapterOwner() override {
    if (!adapter_) return;
    adapter_->notifierIs(nullptr);
    adapter_->moxReactorAdapterIs(nullptr);
  }

  // Releasing the old entity may destroy it, and the reactors that hear that may release this.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override {
    Ptr<PtrInterface const> const keepAlive = this;
    adapter_->notifierIs(notifier);
    Base::notifierIs(adapter_->rawNotifier());  // which is null for an entity of another type
    this->isRegisteredNotifieeIs(false);
  }

  void moxDoZombieReactors(bool zombie) override {
    if (zombie == this->moxMarkedForDeletion()) return;
    adapter_->moxDoZombieReactors(zombie);
    this->moxMarkedForDeletionIs(zombie);
  }

 protected:
  using Base::Base;

  // For the constructor of the final class, with the adapter that it has made on the entity.
  void listenThrough(Ptr<ReactorAdapter<Notifiee>> adapter, Ptr<Entity const> const& entity) {
    adapter_ = std::move(adapter);
    Base::notifierIs(entity);
  }

  ReactorAdapter<Notifiee>& adapter() const { return *adapter_; }

 private:
  Ptr<ReactorAdapter<Notifiee>> adapter_;
};

}  // namespace Mox

/*
 * Ties a reactor to the object it listens to in one of two ways: a strong reactor holds a counted
 * reference, and a weak one is linked into a list that starts in the entity. A change of notifier
 * or of strength first runs dropNotifier under the old settings, then holdNotifier under the new
 * ones.
 */
#include "framework/entity/Notifiee.h"

#include "framework/entity/Entity.h"

namespace Mox {

// Switching off records whether the reactor was registered, so that switching on restores the
// registration only if there was one.
void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(active);
  if (!active) {
    flagIs(Flag::reRegister, isRegistered_);
    isRegisteredNotifieeIs(false);
  } else if (flag(Flag::reRegister)) {
    isRegisteredNotifieeIs(true);
  }
}

Name PtrInterface::NotifieeConst::name() const {
  auto const* const entity = dynamic_cast<Entity const*>(notifier_);
  return entity ? entity->name() : Name();
}

// Here and below the old notifier is held to the end, so that its destruction, which may call this
// reactor, finds everything settled.
void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  replaceNotifier(notifier.get(), false);
}

void PtrInterface::NotifieeConst::entityNotifierIs(Entity const* entity) {
  replaceNotifier(entity, true);
}

void PtrInterface::NotifieeConst::replaceNotifier(PtrInterface const* notifier, bool isEntity) {
  if (notifier == notifier_) return;
  Ptr<PtrInterface const> const previous = notifier_;
  if (notifier_) dropNotifier();
  notifier_ = notifier;
  isNotifierEntity_ = isEntity;
  if (notifier_) holdNotifier();
}

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
  if (weak == isWeak_) return;
  Ptr<PtrInterface const> const notifier = notifier_;
  if (notifier) dropNotifier();
  // Changed between the two calls, since dropNotifier must undo the kind of hold that was taken.
  // That call also cleared notifier_, hence the assignment below.
  isWeak_ = weak;
  notifier_ = notifier.get();
  if (notifier) holdNotifier();
}

void PtrInterface::NotifieeConst::holdNotifier() noexcept {
  if (!isWeak_) return notifier_->referencesInc();
  auto const* const entity = isNotifierEntity_ ? static_cast<Entity const*>(notifier_)
                                               : dynamic_cast<Entity const*>(notifier_);
  if (!entity) return;
  // linkToWeak_ is the address of whichever pointer leads here, the list head or a neighbour's
  // nextWeak_, so dropNotifier can unlink without walking the list.
  linkToWeak_ = &entity->weakReactors_;
  nextWeak_ = std::exchange(entity->weakReactors_, this);
  if (nextWeak_) nextWeak_->linkToWeak_ = &nextWeak_;
}

void PtrInterface::NotifieeConst::dropNotifier() noexcept {
  PtrInterface const* const notifier = std::exchange(notifier_, nullptr);
  if (!isWeak_) {
    notifier->referencesDec();
  } else if (linkToWeak_) {
    if (nextWeak_) nextWeak_->linkToWeak_ = linkToWeak_;
    *std::exchange(linkToWeak_, nullptr) = std::exchange(nextWeak_, nullptr);
  }
}

}  // namespace Mox

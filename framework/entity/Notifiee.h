#pragma once

#include <cstdint>

#include "framework/core/AttributeId.h"
#include "framework/core/BitSet.h"
#include "framework/core/Ptr.h"
#include "framework/core/String8.h"

namespace Mox {

class Entity;

// Positions in a reactor's flag word. All but `reRegister` concern stream adapters.
namespace Flag {

inline constexpr int readOnly = 2;           // local changes are refused
inline constexpr int readOnlyProxy = 3;      // the peer's write-backs are refused
inline constexpr int inboundApply = 4;       // the next change heard is the peer's own; one-shot
inline constexpr int staleChild = 5;         // not yet announced again in the open transaction
inline constexpr int weakReference = 6;      // the adapter does not keep its entity alive
inline constexpr int madeInPlace = 7;        // its child replaced one of other arguments
inline constexpr int muted = 8;              // changes are neither sent nor remembered
inline constexpr int parentOnly = 10;        // never handed to a child
inline constexpr int parentOnly2 = 11;       // the same
inline constexpr int parentOnly3 = 12;       // the same
inline constexpr int syncBroadcast = 13;     // a new sync mode is being handed round
inline constexpr int reRegister = 19;        // was registered when notification went off
inline constexpr int deferredMode = 20;      // has no flow-out
inline constexpr int scheduledFlowOut = 22;  // inside a flow-out pass
inline constexpr int noAnnounce = 25;        // an existing child is not announced again
inline constexpr int sendEnabled = 26;
inline constexpr int forceDefer = 27;  // changes wait for a pass even when the log has room

}  // namespace Flag

// The base of every reactor: an object that hears the changes of one other, its notifier.
//
// A reactor keeps its notifier alive unless it is a weak reference. A weak reactor whose entity
// has gone has no notifier.
class MOX_EXPORT PtrInterface::NotifieeConst : public PtrInterface {
 public:
  class Mox_BitSet : public BitSet<29, std::uint32_t> {
   public:
    using BitSet::BitSet;

    // The bits that a caller chooses. The others describe the reactor's own state.
    static constexpr std::uint32_t notificationBitMask() { return 0xFA8FFFFF; }
    constexpr Mox_BitSet notificationFlags() const { return word() & notificationBitMask(); }
    constexpr void notificationFlagsIs(Mox_BitSet flags) {
      wordIs((word() & ~notificationBitMask()) | flags.notificationFlags().word());
    }
  };

  static constexpr bool mayBeImmortal = false;

  // Switching off unregisters the reactor; switching on registers it again if it was before.
  void hasNotificationActiveIs(bool active) override;
  ~NotifieeConst() override {
    if (notifier_) dropNotifier();
  }

  // The object on whose behalf this reactor listens: itself, unless it is another's adapter.
  virtual Ptr<NotifieeConst> moxReactor() const { return moxRawReactor(); }
  virtual NotifieeConst* moxRawReactor() const { return const_cast<NotifieeConst*>(this); }
  // True only for a Mox::Entity::MoxNboAttrLogSa, which is what callers take it to mean.
  virtual bool isStreamAdapter() const { return false; }
  virtual void isRegisteredNotifieeIs(bool registered) const { isRegistered_ = registered; }
  virtual void mox_bitSetIs(Mox_BitSet flags) { flags_ = flags; }
  // The name of the notifier; empty if there is none.
  virtual Name name() const;
  virtual void notifierIs(Ptr<PtrInterface const> const& notifier);

  // A callback of this reactor has thrown; std::current_exception() is what it threw. By default
  // the second form calls the first, which ignores it.
  virtual void onNotificationException() {}
  virtual void onNotificationException(AttributeId /*id*/) { onNotificationException(); }
  virtual void onZeroReferences() {}

  bool isRegisteredNotifiee() const { return isRegistered_; }
  bool isWeakReference() const { return isWeak_; }
  void isWeakReferenceIs(bool weak);
  PtrInterface const* rawNotifier() const { return notifier_; }

  Mox_BitSet mox_bitSet() const { return flags_; }
  bool flag(int position) const { return flags_.test(position); }
  void flagIs(int position, bool value) { flags_.set(position, value); }

 protected:
  NotifieeConst() { countBitsIs(notificationActiveBit, true); }

  // What notifierIs() does, for a notifier that is known to be an entity, which a weak reference
  // then finds without a type test.
  void entityNotifierIs(Entity const* entity);

 private:
  friend class Mox::Entity;

  void replaceNotifier(PtrInterface const* notifier, bool isEntity);
  void holdNotifier() noexcept;
  void dropNotifier() noexcept;

  Mox_BitSet flags_ = 1U << Flag::sendEnabled;
  PtrInterface const* notifier_ = nullptr;
  // The weak reactors of an entity form a list, so that its destructor can tell them.
  NotifieeConst* nextWeak_ = nullptr;
  NotifieeConst** linkToWeak_ = nullptr;
  bool isWeak_ = false;
  bool isNotifierEntity_ = false;
  mutable bool isRegistered_ = false;
};

class MOX_EXPORT PtrInterface::Notifiee : public PtrInterface::NotifieeConst {};

using Mox_BitSet = PtrInterface::NotifieeConst::Mox_BitSet;

}  // namespace Mox

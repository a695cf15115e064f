// Counted objects. An object is born with one reference, which Mox::makePtr hands to its creator,
// and is destroyed by the release of its last.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/Export.h"

namespace Mox {

class MoxType;

// The count word and the allocator of counted objects.
class MOX_EXPORT VFPtrInterface {
 public:
  // While set, references are counted atomically, so that one tree's objects may be shared by
  // threads. Nothing else becomes safe to share. What lives as long as the process is shared by
  // all threads in any case, since it is not counted at all (see immortalize).
  static bool enableThreadSafePointers;

  // NOLINTNEXTLINE(misc-new-delete-overloads): its partner is the sized form below
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;

  VFPtrInterface(VFPtrInterface const&) = delete;
  VFPtrInterface& operator=(VFPtrInterface const&) = delete;

  // The count word holds the references in its low bits and three flags above them.
  static constexpr std::uint32_t referenceMask = 0x1FFFFFFF;
  static constexpr std::uint32_t notificationActiveBit = 1U << 29;
  static constexpr std::uint32_t beingDestroyedBit = 1U << 30;
  static constexpr std::uint32_t markedForDeletionBit = 1U << 31;
  // Every bit set: no counted object comes near it, and a release never finds it zero.
  static constexpr std::uint32_t immortalWord = 0xFFFFFFFF;

  std::uint32_t countWord() const { return countWord_; }
  std::uint32_t references() const { return countWord_ & referenceMask; }
  // From the release of the last reference on, whatever is taken and released meanwhile.
  bool isBeingDestroyed() const { return (countWord_ & beingDestroyedBit) != 0; }

  [[gnu::always_inline]] void referencesInc(unsigned /*unused*/ = 0) const noexcept {
    increment(countWord_);
  }
  // The same, for an object that cannot be immortal.
  [[gnu::always_inline]] void mortalReferencesInc() const noexcept { increment(countWord_, false); }

  // An immortal object is never counted again and never destroyed, so any thread may take and drop
  // references to it without a lock. This is for what lives as long as the process, such as type
  // objects; the thread that makes one calls this before anything else can reach it.
  void immortalize() const noexcept {
    if (!isImmortal()) countWord_ = immortalWord;
  }
  bool isImmortal() const noexcept { return isImmortal(countWord_); }
  // False in a class whose objects all belong to a tree: Ptr counts them without asking.
  static constexpr bool mayBeImmortal = true;

  // Adds one to a count, as the switch above asks, unless it asks and finds an immortal. String
  // data is counted by these too.
  [[gnu::always_inline]] static void increment(std::uint32_t& count, bool asks = true) noexcept {
    if (enableThreadSafePointers) {
      incrementAtomically(count);
    } else if (!asks || !isImmortal(count)) [[likely]] {
      ++count;
    }
  }
  static bool isImmortal(std::uint32_t count) noexcept { return count == immortalWord; }

 protected:
  VFPtrInterface() = default;
  ~VFPtrInterface() = default;

  // An immortal's word stays as it is, and keeps it alive.
  [[gnu::always_inline]] std::uint32_t decrement(bool asks = true) const noexcept {
    if (enableThreadSafePointers) return decrementAtomically(countWord_);
    if (asks && isImmortal()) [[unlikely]] {
      return countWord_;
    }
    return --countWord_;
  }

  void countBitsIs(std::uint32_t bits, bool set) const {
    if (isImmortal()) return;
    countWord_ = set ? countWord_ | bits : countWord_ & ~bits;
  }

 private:
  // Out of line, which keeps the usual case small enough to be inlined everywhere. Both leave the
  // count of an immortal as it is.
  [[gnu::cold]] static std::uint32_t incrementAtomically(std::uint32_t& count) noexcept;
  [[gnu::cold]] static std::uint32_t decrementAtomically(std::uint32_t& count) noexcept;

  mutable std::uint32_t countWord_ = 1;
};

class MOX_EXPORT PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;
  class Notifiee;

  static MoxType* _fwkType();

  virtual void hasNotificationActiveIs(bool active) { countBitsIs(notificationActiveBit, active); }
  virtual unsigned moxAuditErrors(unsigned /*depth*/) const { return 0; }
  virtual unsigned auditErrors(unsigned depth) const {
    return static_cast<int>(depth) < 0 ? 0 : moxAuditErrors(depth);
  }
  // A nondestructing object outlives its references. Clearing the state with none left destroys it.
  virtual void isNondestructingIs(bool nondestructing);
  virtual void zeroReferencesIs(bool /*zero*/) {}
  virtual MoxType* fwkType() const;
  virtual ~PtrInterface() = default;

  bool hasNotificationActive() const { return (countWord() & notificationActiveBit) != 0; }
  bool isNondestructing() const {
    return isImmortal() || (countWord() & topByte) == nondestructingBias;
  }
  bool moxMarkedForDeletion() const { return (countWord() & markedForDeletionBit) != 0; }
  void moxMarkedForDeletionIs(bool marked) const { countBitsIs(markedForDeletionBit, marked); }

  // Drops a reference and returns what still keeps the object alive; at 0 it is gone.
  std::uint32_t referencesDec(unsigned /*unused*/ = 0) const noexcept { return release(true); }
  // The same, for an object that cannot be immortal.
  std::uint32_t mortalReferencesDec() const noexcept { return release(false); }

 protected:
  PtrInterface() = default;

 private:
  static constexpr std::uint32_t keepsAlive = referenceMask | beingDestroyedBit;
  static constexpr std::uint32_t topByte = 0xFF000000;
  static constexpr std::uint32_t nondestructingBias = 0x1F000000;  // references that nobody holds

  [[gnu::always_inline]] std::uint32_t release(bool asks) const noexcept {
    std::uint32_t const left = decrement(asks) & keepsAlive;
    if (left == 0) handleZeroRef();
    return left;
  }
  void handleZeroRef() const noexcept;
};

}  // namespace Mox

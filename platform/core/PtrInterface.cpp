#include "framework/core/PtrInterface.h"

#include <atomic>
#include <new>

namespace Mox {

bool VFPtrInterface::enableThreadSafePointers = false;

// NOLINTNEXTLINE(misc-new-delete-overloads): its partner is the sized form below
void* VFPtrInterface::operator new(std::size_t size) { return ::operator new(size); }

void VFPtrInterface::operator delete(void* memory, std::size_t /*size*/) noexcept {
  ::operator delete(memory);
}

// An object becomes immortal before it is shared, so a load ahead of the change tells it apart.

std::uint32_t VFPtrInterface::incrementAtomically(std::uint32_t& count) noexcept {
  std::atomic_ref const word(count);
  std::uint32_t const old = word.load(std::memory_order_relaxed);
  return isImmortal(old) ? old : word.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t VFPtrInterface::decrementAtomically(std::uint32_t& count) noexcept {
  std::atomic_ref const word(count);
  std::uint32_t const old = word.load(std::memory_order_relaxed);
  return isImmortal(old) ? old : word.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

void PtrInterface::isNondestructingIs(bool nondestructing) {
  countBitsIs(nondestructingBias, nondestructing);
  if ((countWord() & keepsAlive) == 0) handleZeroRef();
}

// The mark keeps a reference that is taken and dropped during destruction from starting another.
void PtrInterface::handleZeroRef() const noexcept {
  countBitsIs(beingDestroyedBit, true);
  delete this;
}

}  // namespace Mox

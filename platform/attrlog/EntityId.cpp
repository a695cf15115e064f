#include "framework/attrlog/EntityId.h"

#include <sys/random.h>

#include <chrono>

namespace Mox {
namespace {

// Early in a boot the kernel may have nothing random yet. The clock has to do then.
std::uint64_t drawSecret() {
  auto secret =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  [[maybe_unused]] auto const bytes = getrandom(&secret, sizeof secret, GRND_NONBLOCK);
  return secret;
}

}  // namespace

// The top half of the product with a random odd number: two ids collide no more often than by
// chance, whoever chose them.
std::uint32_t EntityId::hash() const {
  static std::uint64_t const multiplier = drawSecret() | 1;
  return static_cast<std::uint32_t>(((std::uint64_t{second} << 32 | first) * multiplier) >> 32);
}

}  // namespace Mox

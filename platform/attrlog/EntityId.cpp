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

std::uint32_t EntityId::hash() const {
  static std::uint64_t const secret = drawSecret();
  std::uint64_t x = (std::uint64_t{second} << 32 | first) ^ secret;
  x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCD;
  x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53;
  return static_cast<std::uint32_t>(x >> 32);
}

}  // namespace Mox

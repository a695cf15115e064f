#pragma once

#include "framework/core/Export.h"

namespace Mox {

[[noreturn]] MOX_EXPORT void assertionFailed(char const* condition, char const* file, int line);

}  // namespace Mox

// A precondition that no input can break, only a wrong caller. Checked in every build.
#define MOX_ASSERT(condition) \
  ((condition) ? void() : ::Mox::assertionFailed(#condition, __FILE__, __LINE__))

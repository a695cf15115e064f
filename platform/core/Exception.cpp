/*
 * Builds exceptions that record whether their ids were expected, offers functions that throw the
 * common kinds, and ends the process on a failed assertion.
 */
#include "framework/core/Exception.h"

#include <cstdio>
#include <cstdlib>

namespace Mox {

[[gnu::tls_model("initial-exec")]] constinit thread_local Exception::IdBitArray Expect::expected;

// Whether it was expected is settled here once, not when it is caught.
Exception::Exception(String8 message, IdBitArray ids) noexcept
    : message_(std::move(message)), ids_(ids), wasExpected_(Expect::covers(ids)) {}

Exception::~Exception() = default;

void throwRangeException(char const* message) { throw RangeException(message); }
void throwRangeException(String8 const& message) { throw RangeException(message); }
void throwNameInUseException(String8 const& message) { throw NameInUseException(message); }
void throwInternalException(String8 const& message) { throw InternalException(message); }

// Does not throw, so no handler can carry on after a broken condition.
void assertionFailed(char const* condition, char const* file, int line) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace Mox

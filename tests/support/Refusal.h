#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "framework/core/Exception.h"

namespace Testing {

using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using Lines = std::vector<std::string>;

inline constexpr char const* accepted = "(accepted)";

// The message of the Exception that the action raises, or `accepted`.
template <class Exception, class Action>
std::string refusalOf(Action action) {
  try {
    action();
  } catch (Exception const& refusal) {
    return refusal.what();
  }
  return accepted;
}

inline Mox::String8 repeated(std::size_t count, char c = 'x') {
  return Mox::String8(std::string(count, c));
}

inline std::string text(Mox::String8 const& string) { return std::string(string.view()); }

}  // namespace Testing

#define REFUSAL(Exception, ...) \
  ::Testing::refusalOf<Mox::Exception>([&] { static_cast<void>(__VA_ARGS__); })

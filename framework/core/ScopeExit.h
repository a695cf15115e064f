#pragma once

#include <utility>

namespace Mox {

// Runs an action when the scope ends, however it ends. The action must not throw.
template <class Action>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(ScopeExit const&) = delete;
  ScopeExit& operator=(ScopeExit const&) = delete;
  ~ScopeExit() { action_(); }

 private:
  Action action_;
};

}  // namespace Mox

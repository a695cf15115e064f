// How a change gets from a wrapper to its listeners, at once or through a dispatcher.
#include <algorithm>
#include <exception>
#include <vector>

#include "framework/core/ScopeExit.h"
#include "framework/generic/ActivitySm.h"

namespace Mox {

struct GenericIf::Audience {
  using Listeners = std::vector<Ptr<Listener>>;

  explicit Audience(GenericIf* wrapper) : ticket(wrapper) {}

  // Replaced and never changed, so that a delivery can hold on to the one it started with.
  std::shared_ptr<Listeners const> listeners;
  Ptr<ActivitySm> dispatcher;
  WaitQueue<GenericIf>::Ticket ticket;
  AttributeId pendingId = AttrId::none;
  bool passesNextChange = false;
  std::exception_ptr* heldFailure = nullptr;  // set while a deferred delivery runs

  template <class Edit>
  void editListeners(Edit edit) {
    auto edited = std::make_shared<Listeners>(listeners ? *listeners : Listeners());
    edit(*edited);
    listeners = std::move(edited);
  }
};

void GenericIf::AudienceDeleter::operator()(Audience* audience) const noexcept { delete audience; }

GenericIf::Audience& GenericIf::audience() {
  if (!audience_) audience_.reset(new Audience(this));
  return *audience_;
}

// Listeners

void GenericIf::listenerIs(Ptr<Listener> const& listener) {
  ValidPtr<Listener> const added = listener;
  audience().editListeners([&](Audience::Listeners& listeners) {
    if (std::count(listeners.begin(), listeners.end(), added) == 0) listeners.push_back(added);
  });
}

void GenericIf::listenerDel(Ptr<Listener> const& listener) {
  if (!hasListeners()) return;
  audience_->editListeners(
      [&](Audience::Listeners& listeners) { std::erase(listeners, listener); });
}

bool GenericIf::hasListeners() const {
  return audience_ && audience_->listeners && !audience_->listeners->empty();
}

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) {
  if (!hasListeners()) return;
  audience_->passesNextChange = false;  // what a listener changes is new
  Ptr<GenericIf> const keepAlive = this;
  auto const listeners = audience_->listeners;
  std::exception_ptr firstFailure;
  for (Ptr<Listener> const& listener : *listeners) {
    try {
      listener->onAttribute(*this, id, key);
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (!firstFailure) return;
  if (!audience_->heldFailure) std::rethrow_exception(firstFailure);
  if (!*audience_->heldFailure) *audience_->heldFailure = firstFailure;
}

// Deferral

ActivitySm* GenericIf::actsm() const { return audience_ ? audience_->dispatcher.get() : nullptr; }

void GenericIf::actsmIs(Ptr<ActivitySm> const& dispatcher) {
  if (dispatcher ? dispatcher == actsm() : !audience_) return;
  audience().dispatcher = dispatcher;
  if (pendingAttrId() != AttrId::none) deliverPending();
}

AttributeId GenericIf::pendingAttrId() const {
  return audience_ ? audience_->pendingId : AttrId::none;
}

void GenericIf::pendingAttrIdIs(AttributeId id) { audience().pendingId = id; }

void GenericIf::redispatch() { audience().passesNextChange = true; }

bool GenericIf::moxOnAttribute(AttributeId id, std::uint8_t* keyCount) {
  if (!audience_) return false;
  Audience& state = *audience_;
  bool const defers = !std::exchange(state.passesNextChange, false) && state.dispatcher;
  // A key that is delivered at once has still displaced any that was waiting.
  if (keyCount && (defers || *keyCount > 0) && *keyCount < UINT8_MAX) ++*keyCount;
  if (!defers) return false;

  if (state.pendingId == AttrId::none) {
    state.pendingId = id;
  } else if (state.pendingId != id && state.pendingId != replayWhole) {
    state.pendingId = replay;
  }
  if (!state.ticket.isQueued()) state.dispatcher->pending_.pushBack(state.ticket);
  return true;
}

// What a listener throws is held until the end, or it would cut a replay short for them all.
void GenericIf::deliverPending() {
  Ptr<GenericIf> const keepAlive = this;
  Audience& state = audience();
  state.ticket.leave();
  redispatch();
  std::exception_ptr listenersFailure;
  ScopeExit const done([&state, outer = std::exchange(state.heldFailure, &listenersFailure)] {
    state.heldFailure = outer;
    state.passesNextChange = false;
  });
  try {
    handleNotification();
  } catch (...) {
    state.pendingId = replayWhole;  // there is no telling what was left out
    if (state.dispatcher) state.dispatcher->pending_.pushBack(state.ticket);
    throw;
  }
  if (listenersFailure) std::rethrow_exception(listenersFailure);
}

void ActivitySm::dispatch() {
  Ptr<ActivitySm> const keepAlive = this;
  WaitQueue<GenericIf> due;
  due.takeAllOf(pending_);
  // After an exception, those that are still due come first.
  ScopeExit const requeue([&] {
    due.takeAllOf(pending_);
    pending_.takeAllOf(due);
  });
  while (GenericIf* const wrapper = due.front()) wrapper->deliverPending();
}

}  // namespace Mox

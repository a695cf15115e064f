/*
 * Checks when and how changes to an entity reach the listeners of its wrapper. Without a
 * dispatcher the listener is called inside the entity's setter; once actsmIs has set one, changes
 * wait until dispatch and may be merged. The recorder turns what it hears into a string, and
 * taking that string empties it, so an expectation covers just what came since the last one.
 */
#include <functional>

#include "tests/generic/Requests.h"

namespace Testing {
namespace {

// Writes ids separated by blanks, each followed by its key's text if there is one, as in "259
// 263'::/0'". The action runs after the id is recorded, so an id is kept even when the action
// throws.
struct Recorder : GenericIf::Listener {
  void onAttribute(GenericIf&, AttributeId id, Ptr<GenericIf const> const& key) override {
    heard += (heard.empty() ? "" : " ") + std::to_string(id) + (key ? text(key->strRep()) : "");
    if (action) action(id);
  }
  std::string take() { return std::exchange(heard, ""); }

  std::string heard;
  std::function<void(AttributeId)> action;
};

struct Delivery : testing::Test {
  Delivery() { wrapper->listenerIs(listener); }

  std::string dispatch() {
    dispatcher->dispatch();
    return listener->take();
  }

  // What is heard when changes to more than one attribute are pending: the plain ids together,
  // whichever of them changed.
  static constexpr char const* plainAttributes = "258 259 260 261 262";

  Ptr<IntfStatus> intf = makePtr<IntfStatus>("Ethernet1");
  Wrapped wrapper = wrapEntity(intf);
  Ptr<Recorder> listener = makePtr<Recorder>();
  Ptr<Mox::ActivitySm> dispatcher = makePtr<Mox::ActivitySm>();
};

TEST_F(Delivery, ComesInsideTheSetter) {
  // The fixture has already added this listener; adding it again must not make it hear things
  // twice.
  wrapper->listenerIs(listener);
  intf->configValidIs(true);
  intf->srNodeSegmentsIs(segment("::/0"));
  intf->srNodeSegmentsDel("::/0");
  for (bool const state : {true, false}) intf->isNondestructingIs(state);
  // Adding and deleting the segment are told separately, and isNondestructing is not told.
  EXPECT_EQ(listener->take(), "259 263'::/0' 263'::/0'");
  wrapper->listenerDel(listener);
  intf->configValidIs(false);
  EXPECT_EQ(listener->take(), "");
}

TEST_F(Delivery, EndsWhileTheWrapperIsSilencedOrElsewhere) {
  auto const hears = [&] {
    // Flipping the current value makes each call a real change.
    intf->configValidIs(!intf->configValid());
    return listener->take() == "259";
  };
  wrapper->hasNotificationActiveIs(false);
  EXPECT_FALSE(hears());
  wrapper->hasNotificationActiveIs(true);
  EXPECT_TRUE(hears());
  // The wrapper lets go of its entity when given one of another type, which leaves the fixture's
  // reference as the only one.
  wrapper->notifierIs(configFactory("of another type"));
  EXPECT_TRUE(!hears() && intf->references() == 1 && wrapper->strRep() == "None");
}

TEST_F(Delivery, AListenerMayThrowOrReleaseTheWrapper) {
  auto const second = makePtr<Recorder>();
  wrapper->listenerIs(second);
  listener->action = [&](AttributeId) {
    wrapper = nullptr;
    throw std::runtime_error("contained by the setter");
  };
  intf->configValidIs(true);
  intf->configValidIs(false);
  // The second listener still hears the change during which the wrapper was released, but not the
  // next one.
  EXPECT_TRUE(second->take() == "259" && intf->references() == 1);
}

TEST_F(Delivery, DeferredChangesAreCoalescedAndNoneIsLost) {
  wrapper->actsmIs(dispatcher);
  for (bool const state : {true, false}) intf->configValidIs(state);
  EXPECT_TRUE(listener->heard.empty() && dispatcher->hasPending());
  // Two changes give one delivery, even though the value is back where it began.
  EXPECT_EQ(dispatch(), "259");
  EXPECT_EQ(dispatch(), "");

  intf->srNodeSegmentsIs(segment("::/0"));
  EXPECT_EQ(dispatch(), "263'::/0'");
  for (unsigned index = 0; index < 256; ++index) intf->srNodeSegmentsIs(segment("::/0", index));
  // A single change to a collection is told with its key; after several, the key is left out, even
  // if they all concern the same one.
  EXPECT_EQ(dispatch(), "263");

  intf->configValidIs(true);
  intf->srV6NodeSegmentsIs(segment("::/1"));
  EXPECT_EQ(dispatch(), plainAttributes + std::string(" 264'::/1'"));

  intf->configValidIs(false);
  // Taking the dispatcher away delivers what was pending at once.
  wrapper->actsmIs(nullptr);
  EXPECT_TRUE(listener->take() == "259" && !dispatcher->hasPending());
}

// A listener never hears of a pin, so a pin leaves nothing pending and changes no later delivery.
TEST_F(Delivery, APinIsNeitherToldNorDeferred) {
  wrapper->actsmIs(dispatcher);
  request(wrapper, Mox::AttrId::isNondestructing, Op::write, {}, Mox::wrap(true));
  EXPECT_TRUE(intf->isNondestructing() && !dispatcher->hasPending());
  request(wrapper, Mox::AttrId::isNondestructing, Op::write, {}, Mox::wrap(false));
  intf->configValidIs(true);
  // Had the pins counted as a pending change, the whole list of plain ids would be heard here.
  EXPECT_EQ(dispatch(), "259");
}

TEST_F(Delivery, WhatAListenerChangesWaitsForTheNextDispatch) {
  wrapper->actsmIs(dispatcher);
  // This change is made while a dispatch is running and is kept for the following one, so a
  // listener that changes its entity cannot keep one dispatch going for ever.
  listener->action = [&](AttributeId) { intf->instanceValidIs(true); };
  for (unsigned const index : {1U, 2U}) intf->srNodeSegmentsIs(segment("::/0", index));
  EXPECT_EQ(dispatch(), "263");
  EXPECT_EQ(dispatch(), "258");
}

TEST_F(Delivery, AListenerThatThrowsKeepsNothingFromAReplay) {
  Wrapped const next = wrapper->clone();
  auto const nextListener = makePtr<Recorder>();
  next->listenerIs(nextListener);
  for (Wrapped const& each : {wrapper, next}) each->actsmIs(dispatcher);
  listener->action = [](AttributeId id) { Mox::throwRangeException(Mox::format("%d", id)); };
  intf->configValidIs(true);
  intf->instanceValidIs(true);
  // The first exception, for 258, comes out of dispatch, but only after the listener has been
  // offered the other ids as well. The other wrapper's delivery is not lost either.
  EXPECT_EQ(REFUSAL(RangeException, dispatcher->dispatch()), "258");
  EXPECT_EQ(listener->take(), plainAttributes);
  EXPECT_EQ(dispatch(), "");
  EXPECT_EQ(nextListener->take(), plainAttributes);
}

TEST_F(Delivery, AWrapperReleasedWhilePendingIsNotCalled) {
  Wrapped next = wrapper->clone();
  next->listenerIs(listener);
  for (Wrapped const& each : {wrapper, next}) each->actsmIs(dispatcher);
  listener->action = [&](AttributeId) { wrapper = next = nullptr; };
  intf->configValidIs(true);
  intf->instanceValidIs(true);
  // Both wrappers share this listener. Releasing them on the first id ends the delivery under way
  // and cancels the one still pending.
  EXPECT_EQ(dispatch(), "258");
  EXPECT_FALSE(dispatcher->hasPending());
}

}  // namespace
}  // namespace Testing

// How adapters are found, switched, moved and released.
#include "tests/attrlog/Bench.h"

namespace Testing {
namespace {

TEST(Adapter, ThereIsOneForEachLogAndOnlyItsNotificationFlagsChange) {
  Bench first;
  Bench second;
  auto const intf = intfConfigFactory("Ethernet1");
  // A lookup creates nothing: before the first mount there is no adapter to find.
  EXPECT_EQ(intf->moxNboAttrLogSa(first.out()), nullptr);
  auto const one = first.mount(intf);
  auto const two = second.mount(intf);
  EXPECT_EQ(std::as_const(*intf).moxNboAttrLogSa(first.out()), one);
  // Asking again for a log that already has an adapter returns that adapter, and does not replace
  // it.
  EXPECT_EQ(intf->moxNboAttrLogSaIs(0xFFFFFFFF, 0, second.out(), nullptr), two);
  // Although all 32 bits were passed, bits 20, 21, 22, 24 and 26 are clear in the constant: they
  // are set only if one of the two named flags is among them.
  EXPECT_EQ(two->mox_bitSet(), 0xFA8FFFFFU | flags({Flag::deferredMode, Flag::sendEnabled}).word());
  EXPECT_EQ(REFUSAL(RangeException, intf->moxNboAttrLogSaIs({}, 0, nullptr, nullptr)),
            "null ValidPtr");

  EXPECT_EQ(intf->moxNboAttrLogSaDel(first.out()), one);
  // The log has let go of the adapter as well, so the test's own pointer is the last reference.
  EXPECT_TRUE(first.reactors().empty() && one->references() == 1);
}

// Taken off the log, it sends nothing more, not even what it owed.
TEST(Adapter, TakenOffItsDemuxerItDropsWhatItOwes) {
  Bench log;
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = log.mount(intf, flags({Flag::forceDefer}));
  intf->metricIs(Metric(20));
  // Something must be owed at this point, or the final check would hold without proving anything.
  ASSERT_TRUE(adapter->flowOut());
  EXPECT_EQ(log.reactorDel(adapter->entityId()), adapter);
  EXPECT_TRUE(!adapter->flowOut() && log.drain().empty());
}

TEST(Adapter, TheDemuxersOfTheProcessAreListedTheOldestFirst) {
  auto const listed = [] { return Mox::globalNboAttrLogDemuxerManager().nboDemuxerIterator(); };
  // Other demuxers may already exist in the process, so positions are counted from here: with none
  // before, older is at 0 and newer at 1.
  std::size_t const before = listed().size();
  {
    Bench older;
    Bench newer;
    auto const all = listed();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_TRUE(all[before] == &older && all[before + 1] == &newer);
  }
  EXPECT_EQ(listed().size(), before);
}

TEST(Adapter, AndThePeersPinGoWithTheirDemuxer) {
  auto const intf = intfConfigFactory("Ethernet1");
  // Keeps the log alive after its bench is gone, so that the last lookup still has a log to ask
  // for.
  Ptr<Out> out;
  {
    Bench log;
    log.writeBack(log.mount(intf), 6, true);
    out = log.out();
  }
  EXPECT_FALSE(intf->isNondestructing() || intf->moxNboAttrLogSa(out));
}

TEST(Adapter, ALogWithoutDemuxerIsOnlyFoundAtTheHeadOfTheList) {
  auto const bare = makePtr<Out>();
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = intf->moxNboAttrLogSaIs({}, 0, bare, nullptr);
  EXPECT_EQ(intf->moxNboAttrLogSa(bare), adapter);
  // Deletion does not find the adapter, even while a lookup still does.
  EXPECT_EQ(intf->moxNboAttrLogSaDel(bare), nullptr);
  Bench log;
  // The new adapter takes the head of the entity's list, which hides the bare log's adapter behind
  // it.
  log.mount(intf);
  EXPECT_EQ(intf->moxNboAttrLogSa(bare), nullptr);
}

// An adapter whose notification is inactive has left the entity's list, but its log's demuxer still
// finds it, under the id of the entity's adapter on another log: each demuxer counts its own ids.
TEST(Adapter, OutOfTheListIsFoundByItsDemuxerUnderTheIdOfAnother) {
  Bench first;
  Bench second;
  auto const intf = intfConfigFactory("Ethernet1");
  auto const one = first.mount(intf);
  auto const two = second.mount(intf);
  // The rest depends on this: the id of the adapter still in the list is what finds the other in
  // the second demuxer.
  ASSERT_EQ(one->entityId(), two->entityId());
  two->hasNotificationActiveIs(false);
  EXPECT_EQ(intf->moxNboAttrLogSa(second.out()), two);
  // Now the list is empty and offers no id to try, so the second adapter is not found, though its
  // demuxer has not released it.
  one->hasNotificationActiveIs(false);
  EXPECT_EQ(intf->moxNboAttrLogSa(second.out()), nullptr);
}

TEST(Adapter, IsFoundByItsChannelOrByThePeersId) {
  Bench first;
  Bench second;
  Bench third;
  auto const channel = makePtr<Mox::MsgChannel::Constrainer::MoxEntry>();
  auto const intf = intfConfigFactory("Ethernet1");
  auto const one = first.mount(intf, {}, channel.get());
  auto const two = second.mount(intf, {}, channel.get());
  auto const without = third.mount(intf);
  // The search skips the adapter it is given and returns the other one on the same channel.
  EXPECT_EQ(intf->moxNboAttrLogSaForMsgChannel(two), one);
  EXPECT_FALSE(intf->moxNboAttrLogSaForMsgChannel(without) || intf->moxNboAttrLogSa(nullptr));

  // Once an adapter carries an id given out by the peer, it is found without a shared channel, and
  // even for a null log.
  one->doEntityIdIs(peersId(1), &first, true);
  EXPECT_TRUE(intf->moxNboAttrLogSaForMsgChannel(without) == one &&
              intf->moxNboAttrLogSa(nullptr) == one);
  // A disconnected reverse log rules the adapter out in both ways, although its channel still
  // matches.
  first.out()->reverseLog()->isConnectedIs(false);
  EXPECT_FALSE(intf->moxNboAttrLogSaForMsgChannel(two) || intf->moxNboAttrLogSa(nullptr));
}

TEST(Adapter, AndItsReactorAreSwitchedTogether) {
  Bench log;
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = log.mount(intf);
  // Flipping the value makes each call a real change, and sent() empties the output, so the count
  // covers that one change.
  auto const hears = [&] {
    intf->passiveIs(!intf->passive());
    return log.sent().size() == 1;
  };
  adapter->hasNotificationActiveIs(false);
  EXPECT_FALSE(hears());
  adapter->hasNotificationActiveIs(true);
  EXPECT_TRUE(hears());

  adapter->moxDoZombieReactors(true);
  EXPECT_TRUE(!hears() && adapter->moxMarkedForDeletion());
  adapter->moxDoZombieReactors(false);
  // The reactor hears again, but the notification flag stays off, which is why it is switched on
  // again before the next step.
  EXPECT_TRUE(hears() && !adapter->hasNotificationActive());

  adapter->hasNotificationActiveIs(true);
  intf->zeroReferencesIs(true);
  EXPECT_FALSE(hears() || adapter->hasNotificationActive());
}

TEST(Adapter, AWeakOneCountsNoReferenceAndSurvivesItsEntity) {
  Bench log;
  auto config = configFactory("isis");
  auto const adapter = log.mount(config, flags({Flag::weakReference}));
  // The one reference is the test's own, so clearing config below destroys the entity while its
  // adapter lives on.
  EXPECT_EQ(config->references(), 1U);
  adapter->doThis();
  config = nullptr;

  EXPECT_EQ(adapter->notifier(), nullptr);
  // Each of these calls now meets an adapter without an entity. They must return quietly and leave
  // nothing to send.
  adapter->onIsNondestructing();
  adapter->onIntfConfig("Ethernet1");
  adapter->doSerializeOrphan();
  adapter->moxInstantiateSerialize();
  adapter->handleAttrTransaction(259, end, 0);
  log.writeBack(adapter, 259, "Ethernet1", peersId(1));
  EXPECT_THAT(log.drain(), IsEmpty());
  adapter->doRemountSelf(nullptr);
}

TEST(Adapter, WithoutDemuxerOrReverseInputItDoesWhatItCan) {
  // A buffer of one byte: the first change still goes out whole, and the later ones are held back.
  // No demuxer runs them afterwards, so only 20 is ever seen.
  auto const bare = makePtr<Out>(1U);
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = intf->moxNboAttrLogSaIs({}, 0, bare, nullptr);
  intf->metricIs(Metric(20));
  intf->metricIs(Metric(30));
  intf->authKeyL1Is("k");
  adapter->flagIs(Flag::deferredMode, false);
  intf->metricIs(Metric(40));
  // There is neither an input argument nor a reverse log to read from, and the call must cope with
  // that.
  adapter->handleAttrDeserialization(264, {}, 4, nullptr);
  adapter->handleAttrTransaction(287, begin, 0);
  EXPECT_EQ(adapter->handleAttrFlowOut(264), 0);
  EXPECT_THAT(linesOf(bare->unsent()), ElementsAre(message(264, 20U)));
}

TEST(Adapter, AfterARootIsRemountedNoChildWritesToTheOldLog) {
  Bench old;
  Bench next;
  Bench unrelated;
  auto const config = configFactory("isis");
  auto const adapter = old.mount(config);
  auto const intf = config->intfConfigIs("Ethernet1");
  // An adapter of another log on the same child. The remount must leave it where it is.
  unrelated.mount(intf)->doEntityIdIs(peersId(1), &unrelated, true);
  // This child's adapter has left its entity's list, yet the remount has to take it off the old
  // log too, as the check for no reactors shows.
  config->intfConfigIs("Ethernet2")->moxNboAttrLogSa(old.out())->hasNotificationActiveIs(false);
  // Discards what the setup sent, so that anything drained later comes from after the remount.
  old.sent();

  adapter->doRemountSelf(next.out());
  EXPECT_EQ(next.reactor(adapter->entityId()), adapter.get());
  intf->metricIs(Metric(20));
  // The child's change reaches neither log: it is off the old one, and the new one gets nothing
  // until the tree is serialized, which then carries the 20.
  EXPECT_TRUE(old.drain().empty() && old.reactors().empty() && next.drain().empty());
  adapter->doSerializeOrphan();
  EXPECT_THAT(next.drain(), testing::Contains(message(264, 20U)));

  adapter->doRemountSelf(nullptr);
  intf->metricIs(Metric(30));
  // The unrelated log has heard both changes, 20 and 30, whatever happened to the root's adapter.
  EXPECT_TRUE(next.drain().empty() && unrelated.sent().size() == 2);
}

TEST(FlowDeathTest, OnlyOneThingCanBeParked) {
  using namespace Mox::NboAttrLog;
  auto const flow = makePtr<FlowOut>(nullptr, nullptr, Mox::ConnectDesc(), false, 0);
  EXPECT_EQ(moxFlowOutBookmarkDeq<Name>(flow), "");
  moxFlowOutBookmarkEnq(flow, Name("key"));
  // The death runs in a child process, so here the flow still holds "key", which the next line
  // takes out.
  EXPECT_DEATH(moxFlowOutBookmarkEnq(flow, Name("other")), "!rsc->bookmark");
  EXPECT_TRUE(moxFlowOutBookmarkDeq<Name>(flow) == "key" && !flow->bookmark());

  FlowIn flowIn({});
  // With true there is nothing parked to return. With false an iterator is set up and the flow
  // notes attribute 287, so parking one for 289 dies below.
  EXPECT_EQ(moxFlowInIterator(&flowIn, 287, true), nullptr);
  EXPECT_TRUE(moxFlowInIterator(&flowIn, 287, false) && flowIn.aid() == 287);
  EXPECT_DEATH(moxFlowInIteratorIs(&flowIn, 289, String8::Iterator()), "!rrc->iter");
}

}  // namespace
}  // namespace Testing

/*
 * Drives the receiving side of an attribute log by hand, and checks the entity, its adapter and
 * the messages that go out in answer. The fixtures mount one entity on a Bench and feed its
 * adapter. A write-back brings a change of the peer's, which is applied and not echoed, whereas an
 * ask for a value, member or child is answered with the present state and applies nothing.
 * log.sent() takes out what it returns, so a check sees only what has gone since the last call. A
 * negative attribute id deletes, and begin and end enclose a collection that is sent anew.
 */
#include "tests/attrlog/Bench.h"
#include "tests/support/Link.h"
#include "tests/support/Reactors.h"

namespace Testing {
namespace {

using ChannelMode = Mox::MsgChannel::Mode;
using Channel = Mox::MsgChannel::Constrainer::MoxEntry;

template <class E>
struct Mounted : testing::Test {
  explicit Mounted(Ptr<E> const& subject) : entity(subject) {}

  Bench log;
  // A channel of the test's own, so that a test can read the mode that an incoming message leaves
  // it in.
  Ptr<Channel> channel = makePtr<Channel>();
  Ptr<E> entity;
  // Must stay the last member: its initializer uses the log, the entity and the channel, and
  // members are initialized in the order of their declaration.
  Ptr<typename E::MoxNboAttrLogSa> adapter = log.mount(entity, {}, channel.get());
};

struct InboundValue : Mounted<IntfConfig> {
  InboundValue() : Mounted(intfConfigFactory("Ethernet1")) {}
};

// The clamp acts only above 63. The 20 therefore passes without a message, while the 100 is
// applied and at once answered with 63.
TEST_F(InboundValue, AWriteBackIsAppliedAndNotEchoedButAReactorsAnswerIs) {
  auto const clamp = attach<OnMetric>(entity, Hold::weak, [&] {
    if (entity->metric() > Metric(63)) entity->metricIs(Metric(63));
  });
  log.writeBack(adapter, 264, 20U);
  EXPECT_TRUE(entity->metric() == Metric(20) && log.sent().empty());
  // If the silence meant for a write-back outlived one that changes nothing, the local change to
  // 30 below would be swallowed.
  log.writeBack(adapter, 264, 20U);  // which changes nothing, and leaves the next change alone
  entity->metricIs(Metric(30));
  log.writeBack(adapter, 264, 100U);
  EXPECT_THAT(log.sent(), ElementsAre(message(264, 30U), message(264, 63U)));
}

// The ask brings 20, yet the answer is 10, the metric that the interface has. The string is asked
// for without an input, and comes back empty as a single last piece at offset 0. The input is
// still checked, which is why a metric of 0 is refused even here.
TEST_F(InboundValue, AMessageWithAnInputIsAnsweredAndNotApplied) {
  Bench::ask(adapter, 264, 20U);
  Bench::ask(adapter, 287);
  EXPECT_THAT(log.sent(), ElementsAre(message(264, 10U), message(287, piece(0, true, ""))));
  EXPECT_EQ(channel->mode(), ChannelMode::receiving);
  EXPECT_THAT(REFUSAL(RangeException, Bench::ask(adapter, 264, 0U)), HasSubstr("Metric::value"));
}

TEST_F(InboundValue, ARefusalChangesNothing) {
  std::string const before = dump(*entity);
  auto const refusal = [&](AttributeId id, auto const&... items) {
    return REFUSAL(Exception, log.writeBack(adapter, id, items...));
  };
  EXPECT_EQ(refusal(264, 0U),
            "/Ethernet1 metric: Metric::value < Metric::isisMetricMin or > Metric::isisMetricMax "
            "not allowed");
  EXPECT_EQ(refusal(258, repeated(101)),
            "/Ethernet1 instanceName: InstanceName::bytes > 100 not allowed");
  // Two bytes are fewer than a metric takes up, so the read runs off the end before anything is
  // assigned.
  EXPECT_EQ(refusal(264, raw(0, 0)), "/Ethernet1 metric: read past the end of the message");
  EXPECT_EQ(refusal(135, 3U), "SyncMode");
  // A negative id deletes from a collection, and the metric is none, so -264 has no message.
  // INT32_MIN has no positive counterpart in 32 bits, so it must be refused without being negated.
  for (AttributeId const id : {265, -264, 144, INT32_MIN}) {
    EXPECT_THAT(refusal(id, 1U), HasSubstr("no message for attribute " + std::to_string(id)));
  }
  adapter->flagIs(Flag::readOnlyProxy, true);
  EXPECT_EQ(refusal(264, 20U), "write-update from readonly proxy: /Ethernet1 peerName: peer");

  // The proxy flag is still set. That the text is now about the active reactor shows that this
  // condition is tested first.
  adapter->flagIs(Flag::inboundApply, true);
  EXPECT_EQ(refusal(264, 20U), "entity reactor is already active");
  adapter->flagIs(Flag::inboundApply, false);
  EXPECT_EQ(dump(*entity), before);
  entity->passiveIs(true);  // a refusal takes no change that follows it for the peer's
  EXPECT_THAT(log.sent(), ElementsAre(message(272, true)));
}

// Only md5 is a known value here. The 7 and the 0 make up the count of two, and are stored as they
// came.
TEST_F(InboundValue, AnUnknownEnumeratorIsCountedAndStored) {
  log.writeBack(adapter, 285, 2U);
  log.writeBack(adapter, 288, 7U);
  log.writeBack(adapter, 282, 0U);
  EXPECT_TRUE(entity->authModeL1() == md5 && entity->authModeL2() == 7 &&
              entity->circuitType() == 0);
  EXPECT_EQ(log.unknownEnums(), 2U);
}

// A piece carries its offset, whether it is the last, and its text. One at offset 0 starts over,
// which drops "forgotten"; "ab" then fills offsets 0 and 1, so "cd" has to come at 2. The reactor
// hears nothing until the last piece is there.
TEST_F(InboundValue, AStringIsAppliedOnceItIsWhole) {
  Lines heard;
  auto const reactor = attach<OnAuthKey>(entity, Hold::weak, [&] {
    heard.push_back(text(entity->authKeyL1()));
    // Only the first call answers. The assignment notifies this reactor again, and without the
    // test of the size it would go on answering itself.
    if (heard.size() == 1) entity->authKeyL1Is("the reactor's");
  });
  log.writeBack(adapter, 287, piece(0, false, "forgotten"));
  log.writeBack(adapter, 287, piece(0, false, "ab"));
  EXPECT_TRUE(adapter->handlingFlowInFor(287) && !adapter->handlingFlowInFor(289));
  log.writeBack(adapter, 287, piece(2, true, "cd"));
  // Without an input the write-back empties the string, which is the third thing heard.
  log.writeBack(adapter, 287);
  EXPECT_THAT(heard, ElementsAre("abcd", "the reactor's", ""));
  EXPECT_THAT(log.sent(), ElementsAre(message(287, piece(0, true, "the reactor's"))));
  EXPECT_EQ(log.flowIn(adapter->entityId()), nullptr);
}

TEST_F(InboundValue, PiecesThatDoNotBelongTogetherAreNeverJoined) {
  // Starts the string with "ab", lets the interruption happen, and returns how the next piece is
  // received. Since "ab" comes at offset 0, no case inherits pieces from the one before.
  auto const after = [&](auto interruption, AttributeId id, Bytes const& next) {
    log.writeBack(adapter, 287, piece(0, false, "ab"));
    interruption();
    return REFUSAL(RangeException, log.writeBack(adapter, id, next));
  };
  // In turn: a piece for another attribute, a gap between offset 2 and 3, an empty piece that is
  // not the last, and an abort of the string itself.
  EXPECT_NE(after([] {}, 289, piece(2, true, "cd")), accepted);
  EXPECT_NE(after([] {}, 287, piece(3, true, "cd")), accepted);
  EXPECT_NE(after([] {}, 287, piece(2, false, "")), accepted);
  EXPECT_NE(
      after([&] { adapter->handleAttrTransaction(287, abort, 0); }, 287, piece(2, true, "cd")),
      accepted);
  EXPECT_TRUE(entity->authKeyL1().empty() && entity->authKeyL2().empty());
  // An abort for another attribute leaves the begun string alone, so "cd" still completes it.
  EXPECT_EQ(
      after([&] { adapter->handleAttrTransaction(289, abort, 0); }, 287, piece(2, true, "cd")),
      accepted);
  EXPECT_EQ(entity->authKeyL1(), "abcd");
}

// The twin is the same entity on another log and takes the mode over, though the message came in
// on the first. The stranger is another entity and keeps its 0.
TEST_F(InboundValue, SyncModeReachesEveryAdapterOfTheEntityUnderThatId) {
  Bench sameId;
  Bench otherEntity;
  auto const twin = sameId.mount(entity);
  auto const stranger = otherEntity.mount(intfConfigFactory("Ethernet2"));
  auto const directory = makePtr<Mox::Dir>("mounts");
  auto const entry = directory->entryIs(entity);
  EXPECT_NE(REFUSAL(NameInUseException, directory->entryIs(entity)), accepted);

  log.writeBack(adapter, 135, 2U);
  EXPECT_TRUE(adapter->syncMode() == 2 && twin->syncMode() == 2 && stranger->syncMode() == 0);
  EXPECT_FALSE(twin->flag(Flag::syncBroadcast));
  EXPECT_TRUE(channel->mode() == ChannelMode::syncModeKnown && entry->mode() == ChannelMode::idle);
  Bench::ask(adapter, 135, 1U);
  EXPECT_EQ(entry->mode(), ChannelMode::syncModeKnown);
}

// Starts with the members 1, 2 and 3. Their own messages are taken out of the log here, so that
// the tests see only later ones.
struct InboundMembers : Mounted<InstanceConfig> {
  InboundMembers() : Mounted(makePtr<InstanceConfig>("core", "red")) {
    for (int const proto : {1, 2, 3}) entity->redistributeConfigIs(redistribute(proto));
    log.sent();
  }
  // Gives the keys in the order in which the collection is walked, which is not sorted: 1, 2 and 3
  // read "213".
  std::string keys() const {
    std::string result;
    for (Redistribute const& entry : entity->redistributeConfig()) {
      result += std::to_string(entry.proto());
    }
    return result;
  }
};

// An end without a begin sweeps nothing. After the begin, 1 and 4 arrive, and the abort neither
// sweeps nor closes the transaction: the end that follows still removes 2 and 3. The write-back
// under -292 then removes 4, the one for the absent 9 does nothing, and 1 is left.
TEST_F(InboundMembers, AnEndMarkerDeletesWhatDidNotArriveSinceTheBegin) {
  adapter->handleAttrTransaction(292, end, 0);
  EXPECT_EQ(keys(), "213");
  adapter->handleAttrTransaction(292, begin, 0);
  log.writeBack(adapter, 292, redistribute(1));
  log.writeBack(adapter, 292, redistribute(4));
  adapter->handleAttrTransaction(292, abort, 0);
  EXPECT_EQ(keys(), "4213");
  adapter->handleAttrTransaction(292, end, 0);
  log.writeBack(adapter, -292, 4);
  log.writeBack(adapter, -292, 9);
  EXPECT_EQ(keys(), "1");
  EXPECT_TRUE(log.sent().empty() && !log.flowIn(adapter->entityId()));
}

// The local 5 is sent although a transaction is open. An ask is answered by what the entity holds,
// whatever its sign: 9 is absent and is answered with a deletion, 1 is present and is answered
// with the member.
TEST_F(InboundMembers, AnOpenTransactionSwallowsNoLocalChange) {
  adapter->handleAttrTransaction(292, begin, 0);
  entity->redistributeConfigIs(redistribute(5));
  Bench::ask(adapter, 292, redistribute(9));
  Bench::ask(adapter, -292, 1);
  EXPECT_THAT(log.sent(), ElementsAre(message(292, 5, ""), message(-292, 9), message(292, 1, "")));
}

// The reactor deletes a member as soon as it arrives, so it is gone again before its mark can be
// cleared. Clearing by position instead of by key would then spare a neighbour, which would
// outlive the end marker.
TEST_F(InboundMembers, OnlyTheMemberThatArrivedLosesItsMark) {
  auto const veto = attach<OnRedistribute>(
      entity, Hold::weak, [&](int key) { entity->redistributeConfigDel(RouteProto{key}); });
  adapter->handleAttrTransaction(292, begin, 0);
  log.writeBack(adapter, 292, redistribute(4));  // it would stand before the others
  log.writeBack(adapter, 292, redistribute(7));  // and this one after them
  adapter->handleAttrTransaction(292, end, 0);
  EXPECT_EQ(keys(), "");
}

// A reactor that adds members in answer to a deletion may move the others about; every stale one
// is swept all the same.
TEST_F(InboundMembers, AnEndMarkerSweepsEveryStaleMemberWhateverReactorsAdd) {
  auto const adder = attach<OnRedistribute>(entity, Hold::weak, [&](int key) {
    // An absent key yields an entry with another proto, so this holds only for a deletion. The
    // additions notify the reactor too, but find their key present and go no deeper.
    if (entity->redistributeConfig(RouteProto{key}).proto() != RouteProto{key}) {
      for (int added = 10; added < 60; ++added) entity->redistributeConfigIs(redistribute(added));
    }
  });
  adapter->handleAttrTransaction(292, begin, 0);
  adapter->handleAttrTransaction(292, end, 0);
  // The members 10 to 59 come in during the sweep and were not there at the begin, so they stay.
  // Adding them again at a later deletion does not raise the number.
  EXPECT_EQ(entity->redistributeConfig().size(), 50U);
  for (int const stale : {1, 2, 3}) {
    EXPECT_FALSE(std::as_const(*entity).redistributeConfig()[RouteProto{stale}]) << stale;
  }
}

TEST_F(InboundMembers, SyncModeOpensAndClosesTransactionsUntilTheConnectionIsEstablished) {
  // Mode 2 comes first, then the single member 2, then mode 1. If the modes act as begin and end,
  // 1 and 3 are swept between them.
  auto const resync = [&] {
    log.writeBack(adapter, 135, 2U);
    EXPECT_EQ(log.flowIn(adapter->entityId()), nullptr);
    log.writeBack(adapter, 292, redistribute(2));
    log.writeBack(adapter, 135, 1U);
    return keys();
  };
  log.stateIs(Demuxer::State::established);
  EXPECT_EQ(resync(), "213");
  log.stateIs(Demuxer::State::resynchronising);
  EXPECT_EQ(resync(), "2");
}

struct InboundChildren : Mounted<Config> {
  InboundChildren() : Mounted(configFactory("isis")) {}

  // Reads the id from the child's adapter on this bench's log, and so shows which id an
  // announcement has bound.
  EntityId idOf(Ptr<Mox::Entity> const& child) const {
    return child->moxNboAttrLogSa(log.out())->entityId();
  }
};

TEST_F(InboundChildren, AnAnnouncementMakesOrFindsTheChildAndBindsItSilently) {
  Mox::MsgChannel::Constrainer constrainer;
  Mox::MsgChannel::constrainerIs(&constrainer);
  // Runs inside the write-back, the only time at which the constrainer names the id and the parent
  // being read. The second announcement finds the child and adds nothing, so it does not come
  // here.
  auto const reactor = attach<OnIntfConfig>(entity, Hold::weak, [&](Name const&) {
    EXPECT_TRUE(constrainer.deserializingEid() == peersId(1) &&
                entity == constrainer.deserializingInParent());
  });
  log.writeBack(adapter, 259, "Ethernet1", peersId(1));
  // The constrainer is a local object behind a static pointer, which must not outlast it.
  Mox::MsgChannel::constrainerIs(nullptr);
  EXPECT_EQ(constrainer.deserializingInParent(), nullptr);

  auto const intf = entity->intfConfig("Ethernet1");
  EXPECT_EQ(idOf(intf), peersId(1));
  // Announcing the child again clears this mark, and moves the child from the first id to the
  // second, leaving the first free.
  intf->moxMarkedForDeletionIs(true);
  log.writeBack(adapter, 259, "Ethernet1", peersId(2));
  EXPECT_TRUE(idOf(intf) == peersId(2) && !log.reactor(peersId(1)) &&
              !intf->moxMarkedForDeletion());
  EXPECT_EQ(channel->mode(), ChannelMode::receiving);
  EXPECT_THAT(log.drain(), IsEmpty());
}

TEST_F(InboundChildren, AnotherVrfReplacesTheInstanceButOnlyInAWriteBack) {
  log.writeBack(adapter, 258, "core", "red", peersId(1));
  // Held here so that the old instance can still be looked at once it has been replaced and has
  // lost its parent.
  auto const red = entity->instanceConfig("core");
  Bench::ask(adapter, 258, "core", "blue");
  EXPECT_THAT(log.sent(), ElementsAre(message(258, "core", "red", peersId(1))));

  log.writeBack(adapter, 258, "core", "blue", peersId(2));
  auto const blue = entity->instanceConfig("core");
  EXPECT_TRUE(blue->vrfName() == "blue" && idOf(blue) == peersId(2) && !red->parent());
  log.writeBack(adapter, -258, "core");
  EXPECT_TRUE(entity->instanceConfig().empty() && log.sent().empty());
}

// A reactor may take the adapter off its log while the peer's child replaces one of other
// arguments. The new child is made all the same, and bound to nothing.
TEST_F(InboundChildren, ReplacesAChildThoughAReactorEndsTheLogMeanwhile) {
  log.writeBack(adapter, 258, "core", "red", peersId(1));
  auto const unmount = attach<OnInstanceConfig>(entity, Hold::weak, [&](InstanceName const& key) {
    // The instance is missing only between the removal of the red one and the making of the blue
    // one, so the adapter leaves its log exactly there.
    if (!entity->instanceConfig(key)) adapter->doRemountSelf(nullptr);
  });
  log.writeBack(adapter, 258, "core", "blue", peersId(2));
  ASSERT_TRUE(entity->instanceConfig("core"));
  EXPECT_EQ(entity->instanceConfig("core")->vrfName(), "blue");
  EXPECT_FALSE(log.reactor(peersId(2)));
}

TEST_F(InboundChildren, AnAnswerThatFailsIsNotTakenForAnotherVrf) {
  // Made while the adapter is muted, the instance is not announced. The ask has to give it an id
  // first, and the hook below makes that fail.
  adapter->flagIs(Flag::muted, true);
  auto const core = entity->instanceConfigIs("core", "red");
  adapter->flagIs(Flag::muted, false);
  log.beforeNewId = [] { Mox::throwNameInUseException("no id"); };
  EXPECT_EQ(REFUSAL(NameInUseException, Bench::ask(adapter, 258, "core", "red")), "no id");
  // The failure has the type of a name already in use. Taking it for a clash of arguments would
  // replace the instance, which would then have no parent.
  EXPECT_TRUE(core->parent());
  log.beforeNewId = nullptr;
  entity->intfConfigIs("Ethernet1");
  // The interface's announcement is the only message, so the failed answer has left nothing behind
  // in the log.
  EXPECT_THAT(log.sent(), ElementsAre(testing::StartsWith(message(259, "Ethernet1"))));
}

// The source replaces an instance with one of another VRF. A reactor of the replica answers the
// removal of the old one by making an instance of its own and removing it again, which the replica
// has yet to send: that answer is newer, and the source's instance is not made.
TEST(InboundChild, GivesWayToAReactorsAnswerThatTheReplicaHasYetToSend) {
  struct Answer : Config::Notifiee {
    using Notifiee::onInstanceConfig;
    void onInstanceConfig(InstanceName key) override {
      // The order matters: hasAnswered is set only when the instance is missing, so an
      // announcement does not use up the one answer. It is set before the calls below, whose own
      // notifications would otherwise answer again.
      if (notifier()->instanceConfig(key) || std::exchange(hasAnswered, true)) return;
      notifier()->instanceConfigIs(key, "green");
      notifier()->instanceConfigDel(key);
    }
    bool hasAnswered = false;
  };
  auto const config = configFactory("isis");
  config->instanceConfigIs("core", "red");
  Link link({.forceDefer = true}, {.forceDefer = true});
  auto const mirror = Mox::dynamicPtrCast<Config>(link.mirror(config));
  auto const answer = attach<Answer>(mirror, Hold::strong);
  config->instanceConfigDel("core");
  config->instanceConfigIs("core", "blue");  // which goes as one announcement
  link.settle();
  EXPECT_TRUE(answer->hasAnswered);
  EXPECT_FALSE(mirror->instanceConfig("core"));
  EXPECT_EQ(dump(*mirror), dump(*config));
}

TEST_F(InboundChildren, ABadAnnouncementMakesNothing) {
  log.writeBack(adapter, 259, "Ethernet1", peersId(1));
  log.writeBack(adapter, 258, "core", "red", peersId(2));
  // The last two ids are in use, one by the adapter itself and one by Ethernet1.
  for (EntityId const id : {EntityId{2, 0x80000000}, EntityId{1, 0}, EntityId{99, 0},
                            adapter->entityId(), peersId(1)}) {
    EXPECT_THAT(REFUSAL(RangeException, log.writeBack(adapter, 259, "Ethernet2", id)),
                HasSubstr("entity id"));
  }
  // Nor does it replace a child made from other arguments under an id that another child holds.
  EXPECT_THAT(REFUSAL(RangeException, log.writeBack(adapter, 258, "core", "blue", peersId(1))),
              HasSubstr("entity id"));
  EXPECT_NE(REFUSAL(RangeException, log.writeBack(adapter, 259, "Ethernet2")), accepted);
  EXPECT_EQ(REFUSAL(RangeException, log.writeBack(adapter, 258, "core", repeated(101), peersId(3))),
            "/isis instanceConfig: VrfName::bytes > 100 not allowed");
  EXPECT_EQ(entity->intfConfig().size(), 1U);
  ASSERT_TRUE(entity->instanceConfig("core"));
  EXPECT_EQ(entity->instanceConfig("core")->vrfName(), "red");
}

TEST_F(InboundChildren, AnEndMarkerDeletesThoseNotAnnouncedAgain) {
  log.writeBack(adapter, 259, "again", peersId(1));
  log.writeBack(adapter, 259, "stale", peersId(2));
  // A child that has no adapter on the log has no id either, and the end marker must sweep it just
  // the same.
  entity->newIntfConfig("without adapter");
  adapter->handleAttrTransaction(259, begin, 0);
  log.writeBack(adapter, 259, "again", peersId(1));
  log.writeBack(adapter, 259, "new", peersId(3));
  adapter->handleAttrTransaction(259, end, 0);
  EXPECT_TRUE(entity->intfConfig().size() == 2 && entity->intfConfig("again") &&
              entity->intfConfig("new"));
  EXPECT_TRUE(log.sent().empty() && !log.reactor(peersId(2)));
}

// An envelope starts with two offsets of two bytes each, counted from its own start: where the
// list of attribute numbers ends, and where the entity id stands, with 0 for directly after the
// arguments.
TEST_F(InboundChildren, AnEnvelopeIsOpenedAndItsOffsetsAreChecked) {
  auto const offsets = [](int numbersEnd, int entityIdAt) {
    return raw(0, numbersEnd, 0, entityIdAt);
  };
  // Three numbers of four bytes after the four bytes of offsets end at 16. The 7 is unknown and
  // passed over, and 259, the first known one, decides, so an interface is made and not an
  // instance.
  log.writeBack(adapter, 144, offsets(16, 0), 7, 259, 258, 0U, "a", peersId(1));
  // The number ends at 8, the 0U at 12 and the string at 17. The three bytes that follow are
  // skipped, because the id is said to stand at 20.
  log.writeBack(adapter, 144, offsets(8, 20), 259, 0U, "b", raw(9, 9, 9), peersId(2));
  EXPECT_TRUE(idOf(entity->intfConfig("a")) == peersId(1) &&
              idOf(entity->intfConfig("b")) == peersId(2));
  log.writeBack(adapter, -144, offsets(8, 0), -259, "a");
  EXPECT_THAT(REFUSAL(UnknownAttrException, log.writeBack(adapter, 144, offsets(8, 0), 7, 0U)),
              HasSubstr("144"));

  // The list may not end within the offsets (2), within a number (6) or past the message (200).
  // The id may not stand before the end of the arguments, which is 17 here, nor past the message.
  for (Bytes const& bad : {offsets(2, 0), offsets(6, 0), offsets(200, 0), offsets(8, 2),
                           offsets(8, 14), offsets(8, 200)}) {
    EXPECT_THAT(REFUSAL(RangeException, log.writeBack(adapter, 144, bad, 259, 0U, "c", peersId(3))),
                HasSubstr("envelope"));
  }
  EXPECT_EQ(entity->intfConfig().size(), 1U);
}

TEST(InboundRoot, WithoutAnIdOfItsOwnItOverwritesTheChildsInTheInput) {
  Bench log;
  auto const adapter = statusFactory("isis")->moxNboAttrLogSaIs({}, 0, log.out(), nullptr);
  log.writeBack(adapter, 258, "core", peersId(1));
  In& in = *log.out()->reverseLog();
  // The id is the last thing in the message and takes eight bytes, so this goes back to its start
  // and reads it again, now as the null id. The child is bound under the peer's id all the same.
  in.positionIs(in.position() - 8);
  EXPECT_TRUE(log.reactor(peersId(1)) && in.nextEntityId() == EntityId());
}

// The interface has no adapter and nothing announces it while the root is being built, so closing
// the transactions sweeps it.
TEST(InboundRoot, BuiltWhileAMessageIsAppliedItClosesItsTransactions) {
  Bench log;
  auto const config = configFactory("isis");
  config->intfConfigIs("without adapter");
  config->moxNboAttrLogSaIs(flags({Flag::inboundApply}), 0, log.out(), nullptr);
  EXPECT_TRUE(config->intfConfig().empty());
}

}  // namespace
}  // namespace Testing

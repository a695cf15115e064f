// Changes that cross an entity's first state, on one link and along a chain.
#include "tests/support/Messages.h"
#include "tests/support/Reactors.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

// Every case runs with the replica's changes written at once, and with them deferred.
struct FirstState : testing::TestWithParam<bool> {
  FirstState() { connect(); }

  void connect(LogEndpoint::Options const& ofSource = {}, LogEndpoint::Options ofReplica = {}) {
    ofReplica.forceDefer = GetParam();
    link.emplace(ofSource, ofReplica);
    link->source->rootIs(config);
    link->replica->rootIs(mirror);
  }
  void carryBack() { carryBack(*link); }
  static void carryBack(Link& on) {
    on.replica->pump();
    Link::carry(*on.replica, *on.source);
  }
  // The source sends all that it has, and nothing goes back.
  void carryDown() {
    do {
      link->source->pump();
    } while (Link::carry(*link->source, *link->replica) > 0);
  }
  // Settles the link, and returns what the source has sent meanwhile.
  Lines settleHearingSource() {
    Lines heard;
    for (bool isIdle = false; !isIdle;) {
      bool const sourceWorks = link->source->pump();
      bool const replicaWorks = link->replica->pump();
      Bytes const there = outputOf(*link->source);
      Bytes const back = outputOf(*link->replica);
      for (std::string& line : linesOf(there)) heard.push_back(std::move(line));
      link->replica->giveInput(there);
      link->source->giveInput(back);
      isIdle = !sourceWorks && !replicaWorks && there.empty() && back.empty();
    }
    return heard;
  }
  // On a link of small pieces, a new interface whose key takes many.
  Ptr<IntfConfig> sendLongKey() {
    connect({.bufferBytes = 200});
    auto const intf = config->intfConfigIs("Ethernet1");
    intf->authModeL1Is(md5);  // the attribute before the key
    intf->authKeyL1Is(repeated(1000));
    return intf;
  }
  // Carries the first state until the replica has the attribute before the key, and then steps.
  void carryIntoLongKey(unsigned steps) {
    link->carryUntil([&] {
      auto const mirrored = mirror->intfConfig("Ethernet1");
      return mirrored && mirrored->authModeL1() == md5;
    });
    for (unsigned step = 0; step < steps; ++step) link->step();
  }
  // Settles the link, and compares the trees of both ends.
  testing::AssertionResult endsEqual() {
    link->settle();
    std::string const here = dump(*config);
    std::string const there = dump(*mirror);
    if (here == there) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the source has\n" << here << "the replica\n" << there;
  }

  Ptr<Config> config = configFactory("isis");
  Ptr<Config> mirror = configFactory("isis");
  std::optional<Link> link;
};

TEST_P(FirstState, DoesNotSweepAChildThatAReactorHasMade) {
  auto const status = statusFactory("status");
  auto const mirroredStatus = statusFactory("status");
  auto const reactor = attach<OnIntfConfig>(mirror, Hold::weak, [&](Name const& key) {
    mirroredStatus->intfStatusIs(key)->configValidIs(true);
  });
  config->intfConfigIs("Ethernet1");
  link->source->rootIs(status);
  link->replica->rootIs(mirroredStatus);
  link->settle();
  ASSERT_TRUE(status->intfStatus("Ethernet1"));
  EXPECT_TRUE(status->intfStatus("Ethernet1")->configValid());
  EXPECT_EQ(dump(*mirroredStatus), dump(*status));
}

TEST_P(FirstState, DoesNotOverwriteAReactorsAnswerButLaterChangesDo) {
  link->settle();
  auto const intf = config->intfConfigIs("Ethernet1");
  intf->metricIs(Metric(20));
  link->carryUntil([&] { return mirror->intfConfig("Ethernet1"); });
  auto const mirrored = mirror->intfConfig("Ethernet1");
  auto const copier =
      attach<OnMetric>(mirrored, Hold::weak, [&] { mirrored->metricV6Is(mirrored->metric()); });
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(intf->metricV6(), Metric(20));

  intf->metricV6Is(Metric(30));
  EXPECT_TRUE(link->settle() == 0 && mirrored->metricV6() == Metric(30));
}

TEST_P(FirstState, KeepsWhatAReactorAddsToAnInstanceThatWasJustAnnounced) {
  struct Adder : Config::Notifiee {
    using Notifiee::onInstanceConfig;
    void onInstanceConfig(InstanceName key) override {
      if (auto const instance = notifier()->instanceConfig(key)) {
        instance->srPrefixSegmentsIs(segment("10.0.0.0/8", 5));
      }
    }
  };
  link->settle();
  auto const adder = attach<Adder>(mirror, Hold::strong);
  auto const core = config->instanceConfigIs("core", "red");
  core->srPrefixSegmentsIs(segment("11.0.0.0/8"));
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(core->srPrefixSegments("10.0.0.0/8").index(), 5U);
}

TEST_P(FirstState, LeavesTheKeysThatWereChangedAndBringsTheOthersInLine) {
  auto const core = config->instanceConfigIs("core", "red");
  for (char const* prefix : {"1.0.0.0/8", "2.0.0.0/8", "3.0.0.0/8"}) {
    core->srPrefixSegmentsIs(segment(prefix));
  }
  auto const stale = mirror->instanceConfigIs("core", "red");
  for (char const* prefix : {"2.0.0.0/8", "4.0.0.0/8"}) stale->srPrefixSegmentsIs(segment(prefix));
  core->shutdownIs(true);
  link->carryUntil([&] { return stale->shutdown(); });

  stale->srPrefixSegmentsIs(segment("1.0.0.0/8", 7));
  stale->srPrefixSegmentsDel("2.0.0.0/8");
  stale->srPrefixSegmentsIs(segment("5.0.0.0/8"));
  EXPECT_TRUE(endsEqual());
  EXPECT_THAT(std::vector(core->srPrefixSegments().begin(), core->srPrefixSegments().end()),
              ElementsAre(segment("1.0.0.0/8", 7), segment("3.0.0.0/8"), segment("5.0.0.0/8")));
}

TEST_P(FirstState, MayNameAChildThatTheReplicaHasMadeAndDeletedAgain) {
  Link::carry(*link->source, *link->replica);  // the root's announcement alone
  auto const kept = mirror->intfConfigIs("kept");
  mirror->intfConfigIs("gone");
  carryBack();
  link->source->pump();
  mirror->intfConfigDel("gone");
  kept->metricIs(Metric(20));
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(config->intfConfig().size(), 1U);
  EXPECT_EQ(kept->metric(), Metric(20));
}

TEST_P(FirstState, GivesWayToAnInstanceThatAReactorBringsBack) {
  struct Keeper : Config::Notifiee {
    using Notifiee::onInstanceConfig;
    void onInstanceConfig(InstanceName key) override { notifier()->instanceConfigIs(key, "blue"); }
  };
  config->instanceConfigIs("core", "red");
  mirror->instanceConfigIs("core", "blue");
  auto const keeper = attach<Keeper>(mirror, Hold::strong);
  ASSERT_TRUE(endsEqual());
  EXPECT_EQ(config->instanceConfig("core")->vrfName(), "blue");
}

TEST_P(FirstState, OfALongStringIsNotFollowedByAnEcho) {
  auto const intf = sendLongKey();
  auto const mirrored = mirror->intfConfigIs("Ethernet1");
  carryIntoLongKey(2);

  mirrored->authKeyL1Is("first");
  carryBack();
  while (link->source->pump()) Link::carry(*link->source, *link->replica);
  mirrored->authKeyL1Is("second");
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(intf->authKeyL1(), "second");
}

// A change made here while the pieces of a string's first state arrive is newer than all of them.
// The source's next change is newer still.
TEST_P(FirstState, OfALongStringGivesWayToAChangeMadeWhileItArrives) {
  auto const intf = sendLongKey();
  carryIntoLongKey(1);
  auto const mirrored = mirror->intfConfig("Ethernet1");

  mirrored->authKeyL1Is("mine");
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(intf->authKeyL1(), "mine");
  intf->authKeyL1Is("theirs");
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(mirrored->authKeyL1(), "theirs");
}

// The replica's long string arrives whole before the source's pass has reached it. The source still
// sends the string as part of its first state, or the replica would await it for ever and keep out
// the source's next change.
TEST_P(FirstState, SendsAStringThatThePeersPiecesHaveChanged) {
  connect({.bufferBytes = 200}, {.bufferBytes = 200});
  auto const intf = config->intfConfigIs("Ethernet1");
  link->carryUntil([&] { return mirror->intfConfig("Ethernet1"); });
  auto const mirrored = mirror->intfConfig("Ethernet1");
  mirrored->authKeyL1Is(repeated(300));
  for (int round = 0; round < 100 && intf->authKeyL1().bytes() == 0; ++round) carryBack();
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(intf->authKeyL1(), repeated(300));
  intf->authKeyL1Is("later");
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(mirrored->authKeyL1(), "later");
}

TEST_P(FirstState, DoesNotHideTheSourcesAnswerToAWriteBack) {
  link->settle();
  auto const intf = config->intfConfigIs("Ethernet1");
  auto const clamp = attach<OnMetric>(intf, Hold::weak, [&] { intf->metricIs(Metric(63)); });
  Link::carry(*link->source, *link->replica);
  mirror->intfConfig("Ethernet1")->metricIs(Metric(100));
  carryBack();
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(intf->metric(), Metric(63));
}

// The source's host changes a value that the replica has changed while the child's first state
// was under way, before the pass has reached it. The replica keeps its own against the first state,
// so the child is sent again.
TEST_P(FirstState, IsRepeatedForAChangeHereToAValueThatTheReplicaChangedMeanwhile) {
  connect({.bufferBytes = 100});
  link->settle();
  auto const intf = config->intfConfigIs("Ethernet1");
  link->carryUntil([&] { return mirror->intfConfig("Ethernet1"); });
  mirror->intfConfig("Ethernet1")->metricIs(Metric(20));
  carryBack();
  intf->metricIs(Metric(30));
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(intf->metric(), Metric(30));
}

// The replica has yet to send a new member when the source offers to repeat. The member is not in
// the repetition, and the end marker does not sweep it.
TEST_P(FirstState, ThatIsRepeatedKeepsAMemberThatTheReplicaHasYetToSend) {
  connect({.bufferBytes = 100});
  link->settle();
  auto const core = config->instanceConfigIs("core", "red");
  link->carryUntil([&] { return mirror->instanceConfig("core"); });
  auto const mirrored = mirror->instanceConfig("core");
  mirrored->maxEcmpV4Is(2);
  carryBack();
  core->maxEcmpV4Is(3);
  mirrored->srPrefixSegmentsIs(segment("10.0.0.0/8"));
  carryDown();                                 // to the offer
  Link::carry(*link->replica, *link->source);  // the ask
  carryDown();                                 // the repetition, before the replica's pump
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(core->maxEcmpV4(), 3U);
  EXPECT_EQ(core->srPrefixSegments().size(), 1U);
}

TEST_P(FirstState, IsNotAwaitedFromAnEndThatMadeTheSameChild) {
  link->settle();
  auto const here = config->intfConfigIs("Loopback0");
  auto const there = mirror->intfConfigIs("Loopback0");
  there->passiveIs(true);
  carryBack();  // before the source has sent any state
  here->priorityIs(Priority(1));
  EXPECT_TRUE(endsEqual());
  there->metricIs(Metric(20));
  link->settle();
  here->metricIs(Metric(30));
  EXPECT_TRUE(endsEqual());
  EXPECT_EQ(there->metric(), Metric(30));
}

// Each end takes the other's announcement of the child, and with it stops sending its own first
// state, which a small buffer has cut short. The replica's change made after that does not keep out
// the source's later one.
TEST_P(FirstState, CutShortByCrossedAnnouncementsKeepsOutNoLaterChange) {
  connect({.bufferBytes = 100});
  link->settle();
  auto const here = config->intfConfigIs("Loopback0");
  auto const there = mirror->intfConfigIs("Loopback0");
  link->exchange();
  there->passiveIs(true);
  carryBack();
  here->passiveIs(false);
  EXPECT_TRUE(endsEqual());
  EXPECT_FALSE(there->passive());
}

// The replica's first state of a child that it has made takes many passes. A change from the
// source that comes meanwhile contests nothing, and is not answered with a repetition.
TEST_P(FirstState, IsNotRepeatedForTheSourcesChangeToAChildThatTheReplicaMade) {
  connect({}, {.bufferBytes = 60});
  link->settle();
  mirror->intfConfigIs("Ethernet1");
  carryBack();
  config->intfConfig("Ethernet1")->metricIs(Metric(30));
  EXPECT_THAT(settleHearingSource(), ElementsAre(message(264, 30U)));
  EXPECT_EQ(dump(*mirror), dump(*config));
}

// Both ends have added to the collection, but the replica's child was announced by the replica
// alone: no announcements crossed, and nothing is repeated.
TEST_P(FirstState, IsNotRepeatedForAParentThatBothEndsHaveAddedTo) {
  link->settle();
  config->intfConfigIs("Ethernet1");
  link->settle();
  mirror->intfConfigIs("Ethernet2");
  EXPECT_THAT(settleHearingSource(), Not(testing::Contains("abort 0")));
  EXPECT_EQ(dump(*mirror), dump(*config));
}

TEST_P(FirstState, IsNotRepeatedLongAfterAnnouncementsHaveCrossed) {
  config->intfConfigIs("Loopback0");
  connect();
  Link::carry(*link->source, *link->replica);  // the root's announcement alone
  mirror->intfConfigIs("Loopback0");
  link->source->pump();
  carryBack();
  EXPECT_TRUE(endsEqual());

  mirror->intfConfigIs("Ethernet1");
  link->settle();
  config->intfConfigIs("Ethernet2");
  EXPECT_EQ(link->settle(), 0U);
  EXPECT_EQ(dump(*mirror), dump(*config));
}

// The source takes the replica's new instance, and then makes it anew, which a pass announces under
// a new id. The replica finds its own instance under that id, but no announcements crossed, and it
// asks for nothing.
TEST_P(FirstState, IsNotAskedForByAReplicaWhoseChildTheSourceHasMadeAnew) {
  connect({.forceDefer = true});
  link->settle();
  mirror->instanceConfigIs("core", "red");
  carryBack();
  config->instanceConfigDel("core");
  config->instanceConfigIs("core", "red")->maxEcmpV4Is(2);
  EXPECT_EQ(link->settle(), 0U);
  EXPECT_EQ(dump(*mirror), dump(*config));
}

// Each end takes the other's announcement for the first state of its own. The source sees that
// they have crossed, and its tree is repeated to the replica, which then announces the child anew.
// Until then each end sends under the id that the other gave.
TEST_P(FirstState, OfAChildThatBothEndsMadeAtOnceIsTheSourcesAtBothEnds) {
  link->settle();
  for (char const* name : {"Ethernet1", "Ethernet2"}) {
    config->intfConfigIs(name)->metricIs(Metric(30));
    mirror->intfConfigIs(name)->passiveIs(true);
  }
  link->exchange();
  config->intfConfig("Ethernet2")->metricIs(Metric(40));
  ASSERT_TRUE(endsEqual());
  EXPECT_EQ(mirror->intfConfig("Ethernet1")->metric(), Metric(30));
  EXPECT_EQ(mirror->intfConfig("Ethernet2")->metric(), Metric(40));
}

// What the leaf changed while the middle was cut off is lost. The middle passes the source's state
// on, and the leaf's next change crosses that.
TEST_P(FirstState, ThatIsPassedOnDoesNotOverwriteALeafsChange) {
  using Change = void (*)(Config&, unsigned);
  Change const changes[] = {
      [](Config& tree, unsigned n) { tree.instanceConfig("core")->maxEcmpV4Is(n); },
      [](Config& tree, unsigned n) {
        tree.instanceConfig("core")->srPrefixSegmentsIs(segment("10.0.0.0/8", n));
      }};
  config->instanceConfigIs("core", "red");
  for (unsigned const hops : {1U, 2U}) {
    for (Change const change : changes) {
      link->settle();
      std::array<Link, 2> onward{Link({}, {.forceDefer = GetParam()}), Link()};
      Ptr<Config> leaf = mirror;
      for (unsigned hop = 0; hop < hops; ++hop) leaf = onward[hop].mirror(leaf);

      link.reset();
      change(*leaf, 10 * hops + 1);
      settle(std::array{&onward[0], &onward[1]});
      connect();
      link->settle();
      if (hops == 2) Link::carry(*onward[0].source, *onward[0].replica);
      change(*leaf, 10 * hops + 2);
      std::string const written = dump(*leaf);
      settle(std::array{&*link, &onward[0], &onward[1]});
      EXPECT_THAT((Lines{dump(*config), dump(*mirror), dump(*leaf)}), testing::Each(written));
    }
  }
}

// The middle changes a string while its first state arrives again, and keeps its own. Nothing else
// of the interface has changed, so the leaf's later change of the string contests nothing.
TEST_P(FirstState, ThatFindsAStringChangedHereLeavesTheOtherLinksInNoDoubt) {
  auto const before = config->intfConfigIs("Ethernet0");
  auto const intf = config->intfConfigIs("Ethernet1");
  link->settle();
  Link onward({}, {.forceDefer = GetParam()});
  Ptr<Config> const leaf = onward.mirror(mirror);

  link.reset();
  before->metricIs(Metric(30));
  intf->authKeyL1Is(repeated(1000));
  connect({.bufferBytes = 200});
  link->carryUntil([&] { return mirror->intfConfig("Ethernet0")->metric() == Metric(30); });
  mirror->intfConfig("Ethernet1")->authKeyL1Is("middle");
  settle(std::array{&*link, &onward});
  ASSERT_EQ(leaf->intfConfig("Ethernet1")->authKeyL1(), "middle");

  leaf->intfConfig("Ethernet1")->authKeyL1Is("leaf");
  onward.replica->pump();
  Link::carry(*onward.replica, *onward.source);
  onward.source->pump();
  EXPECT_THAT(linesOf(outputOf(*onward.source)), Not(testing::Contains("abort 0")));
  settle(std::array{&*link, &onward});
  EXPECT_THAT((Lines{dump(*config), dump(*mirror)}), testing::Each(dump(*leaf)));
  EXPECT_EQ(intf->authKeyL1(), "leaf");
}

// The replica's new first state has made the instance there, or swept it, and passed that on to a
// leaf. The leaf makes an instance of its own, deletes it and makes another. The replica has taken
// all but the last when it answers the first, and that answer crosses the last, which holds.
TEST_P(FirstState, ThatIsPassedOnDoesNotUndoALeafsChildMadeAgain) {
  for (bool const isMade : {false, true}) {
    config->instanceConfigDel("core");
    if (isMade) config->instanceConfigIs("core", "red");
    link->settle();
    Link onward({}, {.forceDefer = GetParam()});
    Ptr<Config> const leaf = onward.mirror(mirror);
    link.reset();
    if (isMade) {
      mirror->instanceConfigDel("core");
    } else {
      mirror->instanceConfigIs("core", "red");
    }
    onward.settle();
    connect();
    settle(std::array{&*link, &onward});

    if (isMade) {
      leaf->instanceConfigDel("core");
      carryBack(onward);
    }
    leaf->instanceConfigIs("core", "red");
    carryBack(onward);
    leaf->instanceConfigDel("core");
    carryBack(onward);
    leaf->instanceConfigIs("core", "red");
    std::string const written = dump(*leaf);
    onward.replica->pump();
    onward.source->pump();
    Link::carry(*onward.source, *onward.replica);
    settle(std::array{&*link, &onward});
    EXPECT_THAT((Lines{dump(*config), dump(*mirror), dump(*leaf)}), testing::Each(written))
        << (isMade ? "made" : "swept");
  }
}

INSTANTIATE_TEST_SUITE_P(Deferred, FirstState, testing::Bool());

}  // namespace
}  // namespace Testing

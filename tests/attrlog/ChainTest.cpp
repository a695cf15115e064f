// What a change costs along a chain of endpoints A → B → C.
#include <functional>
#include <map>

#include "tests/support/Hosts.h"
#include "tests/support/Messages.h"
#include "tests/support/Reactors.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

inline String8 named(char const* prefix, unsigned number) {
  return Mox::format("%s%u", prefix, number);
}

// Both trees, with as many interfaces each, mirrored from A to C. When the link from A to B has
// come back, its first state has found B equal, and nothing has changed there.
struct Chain {
  Chain(unsigned interfaces, bool hasRestarted, LogEndpoint::Options const& ofLeaf = {})
      : bc({}, ofLeaf) {
    for (unsigned n = 0; n < interfaces; ++n) {
      a->intfConfigIs(named("Ethernet", n));
      as->intfStatusIs(named("Ethernet", n));
    }
    b = ab.mirror(a);
    bs = ab.mirror(as);
    c = bc.mirror(b);
    cs = bc.mirror(bs);
    if (!hasRestarted) return;
    connectAb();
    settle();
  }

  void cutAb() {
    ab.source.reset();
    ab.replica.reset();
  }
  // A new connection, on which A's first state goes to B once the link is stepped.
  void connectAb() {
    ab.source.emplace(LogEndpoint::Role::source, LogEndpoint::Options());
    ab.replica.emplace(LogEndpoint::Role::replica, LogEndpoint::Options());
    ab.source->rootIs(a);
    ab.source->rootIs(as);
    ab.replica->rootIs(b);
    ab.replica->rootIs(bs);
  }

  std::size_t settle() { return Testing::settle(std::array{&ab, &bc}); }
  bool endsEqual() const {
    return dump(*a) == dump(*b) && dump(*b) == dump(*c) && dump(*as) == dump(*bs) &&
           dump(*bs) == dump(*cs);
  }

  Ptr<Config> a = configFactory("isis");
  Ptr<Status> as = statusFactory("status");
  Link ab, bc;
  Ptr<Config> b, c;
  Ptr<Status> bs, cs;
};

// A change's bytes on both links, for each order of the two ends' changes: the same for a tree of
// a hundred interfaces as for one of a thousand.
TEST(Chain, AChangeAtEitherEndCostsNoMoreInALargerTree) {
  using Change = void (*)(Chain&, unsigned step);  // each step of a chain has another number
  struct Case {
    char const* name;
    std::vector<Change> changes;
  };
  Change const aAdds = [](Chain& chain, unsigned n) { chain.a->intfConfigIs(named("a", n)); };
  Change const cAdds = [](Chain& chain, unsigned n) { chain.c->intfConfigIs(named("c", n)); };
  Case const cases[] = {
      {"both add in turns", {aAdds, cAdds}},
      {"one adds, the other deletes and adds again",
       {aAdds, [](Chain& chain, unsigned) { chain.c->intfConfigIs("Loopback0"); },
        [](Chain& chain, unsigned) { chain.c->intfConfigDel("Loopback0"); }}},
      {"additions beside metric changes",
       {aAdds,
        [](Chain& chain, unsigned n) {
          chain.c->intfConfig("Ethernet1")->metricIs(Metric(20 + n));
        },
        cAdds,
        [](Chain& chain, unsigned n) {
          chain.a->intfConfig("Ethernet1")->metricIs(Metric(40 + n));
        }}},
      {"both add to the Status tree",
       {[](Chain& chain, unsigned n) { chain.as->intfStatusIs(named("a", n)); },
        [](Chain& chain, unsigned n) { chain.cs->intfStatusIs(named("c", n)); }}},
  };
  for (bool const hasRestarted : {false, true}) {
    std::map<char const*, std::vector<std::size_t>> costs[2];
    for (std::size_t const size : {0U, 1U}) {
      Chain chain(size == 0 ? 100 : 1000, hasRestarted);
      unsigned step = 0;
      for (Case const& each : cases) {
        for (unsigned round = 0; round < 3; ++round, ++step) {
          for (Change const change : each.changes) {
            change(chain, step);
            costs[size][each.name].push_back(chain.settle());
          }
        }
      }
      EXPECT_TRUE(chain.endsEqual());
    }
    for (Case const& each : cases) {
      EXPECT_EQ(costs[0][each.name], costs[1][each.name])
          << each.name << (hasRestarted ? ", restarted" : "");
    }
  }
}

// C's change while A was cut off is lost to A's first state, which B passes on. But C's long
// string, begun before that reaches C, is kept: C has yet to send most of it.
TEST(Chain, KeepsALeafsLongStringThatCrossesAFirstStatePassedOn) {
  Chain chain(2, false);
  chain.cutAb();
  auto const intf = chain.c->intfConfig("Ethernet1");
  intf->authKeyL1Is("first");
  chain.bc.settle();
  chain.connectAb();
  chain.ab.settle();
  intf->authKeyL1Is(repeated(100'000));
  Link::carry(*chain.bc.replica, *chain.bc.source);  // one piece
  Link::carry(*chain.bc.source, *chain.bc.replica);  // A's older value
  chain.settle();
  EXPECT_TRUE(chain.endsEqual());
  EXPECT_EQ(text(chain.a->intfConfig("Ethernet1")->authKeyL1()).size(), 100'000U);
}

// A and C add one interface at once, and their announcements cross at B. C hears from B that the
// announcements have crossed after its own change, which it has yet to send, and that change still
// holds against A's older state that B passes on.
TEST(Chain, KeepsALeafsUnsentChangeOnceAnnouncementsHaveCrossed) {
  Chain chain(0, false, {.forceDefer = true});
  chain.a->intfConfigIs("Ethernet1");
  chain.c->intfConfigIs("Ethernet1");
  chain.ab.step();
  chain.bc.replica->pump();
  Bytes const toLeaf = outputOf(*chain.bc.source);
  chain.bc.source->giveInput(outputOf(*chain.bc.replica));
  chain.bc.replica->giveInput(toLeaf);
  chain.cutAb();
  auto const intf = chain.c->intfConfig("Ethernet1");
  intf->metricIs(Metric(20));
  chain.bc.replica->pump();
  Link::carry(*chain.bc.replica, *chain.bc.source);
  intf->metricIs(Metric(30));
  chain.connectAb();
  chain.ab.settle();
  chain.bc.source->pump();
  Link::carry(*chain.bc.source, *chain.bc.replica);  // before C sends its change
  chain.settle();
  EXPECT_TRUE(chain.endsEqual());
  EXPECT_EQ(chain.a->intfConfig("Ethernet1")->metric(), Metric(30));
}

// What the two ends of one link have sent.
struct Heard {
  Lines fromSource, fromReplica;
};

// Runs every link of the chain until all are idle, and hears the link to this host meanwhile.
Heard settleHearing(Hosts& hosts, unsigned host) {
  Heard heard;
  for (bool isIdle = false; !isIdle;) {
    isIdle = true;
    for (unsigned each = 1; each < hosts.hosts.size(); ++each) {
      Link& link = *hosts[each].upstream;
      bool const sourceWorks = link.source->pump();
      bool const replicaWorks = link.replica->pump();
      Bytes const there = outputOf(*link.source);
      Bytes const back = outputOf(*link.replica);
      if (each == host) {
        std::ranges::copy(linesOf(there), std::back_inserter(heard.fromSource));
        std::ranges::copy(linesOf(back), std::back_inserter(heard.fromReplica));
      }
      link.replica->giveInput(there);
      link.source->giveInput(back);
      isIdle &= !sourceWorks && !replicaWorks && there.empty() && back.empty();
    }
  }
  return heard;
}

// Hosts 0 → 1 → 2, whose links are idle. Both ends of the link beyond add an instance. The source
// and the middle announce one interface at once, so the source offers to repeat the tree, and the
// middle asks, which it has yet to carry up. Hearing the offer has put the link beyond in doubt,
// where the tree is repeated at once.
void offerARepetitionToTheMiddle(Hosts& hosts, std::function<void()> const& meanwhile) {
  hosts[0].config->instanceConfigIs("a", "red");
  hosts.settle();
  hosts[2].config->instanceConfigIs("c", "red");
  hosts.settle();
  Link& ab = *hosts[1].upstream;
  hosts[0].config->intfConfigIs("Loopback0");
  hosts[1].config->intfConfigIs("Loopback0");
  ab.exchange();
  meanwhile();
  do {
    ab.source->pump();
  } while (Link::carry(*ab.source, *ab.replica) > 0);
  hosts[2].upstream->settle();
}

// Hosts 0 → 1 → 2, whose links have come up one by one. The source and the middle delete one member
// of a collection at once, while the middle awaits a repetition: the source's deletion crosses the
// middle's ask. It finds nothing to delete, so the link beyond, whose ends have both changed the
// collection since it was last repeated, is not repeated.
TEST(Chain, ADeletionThatFindsNothingInARepetitionRepeatsNothingBeyond) {
  struct Case {
    char const* name;
    void (*story)(Hosts&);  // up to the source's deletion, which waits
  };
  Case const cases[] = {
      // The middle deletes the interface before it hears the offer.
      {"an interface",
       [](Hosts& hosts) {
         offerARepetitionToTheMiddle(hosts, [&] { hosts[1].config->intfConfigDel("x"); });
         Link& bc = *hosts[2].upstream;
         hosts[2].config->intfConfigIs("c2");
         bc.settle();
         hosts[1].config->intfConfigIs("b2");
         bc.settle();
         hosts[0].config->intfConfigDel("x");
       }},
      // The leaf's instance has gone up the chain, so its first state leaves the middle in doubt of
      // the source. Both change one value of it, and the middle deletes the segment before it asks.
      {"a segment",
       [](Hosts& hosts) {
         auto const edge = hosts[2].config->instanceConfigIs("edge", "red");
         for (char const* prefix : {"1.0.0.0/8", "2.0.0.0/8", "3.0.0.0/8"}) {
           edge->srPrefixSegmentsIs(segment(prefix));
         }
         hosts.settle();
         auto const at = [&](unsigned host) { return hosts[host].config->instanceConfig("edge"); };
         at(0)->maxEcmpV4Is(1);
         hosts.settle();
         at(1)->maxEcmpV4Is(2);
         at(1)->srPrefixSegmentsDel("2.0.0.0/8");
         edge->srPrefixSegmentsIs(segment("9.0.0.0/8"));
         hosts[2].upstream->settle();
         hosts[1].upstream->replica->pump();  // the ask, which waits
         at(0)->srPrefixSegmentsDel("2.0.0.0/8");
       }},
  };
  for (Case const& each : cases) {
    Hosts hosts({0, 1});
    hosts[0].config->intfConfigIs("x");
    for (unsigned host : {1U, 2U}) {
      hosts.connect(host);
      hosts.settle();
    }
    each.story(hosts);
    hosts[1].upstream->replica->giveInput(outputOf(*hosts[1].upstream->source));
    EXPECT_THAT(settleHearing(hosts, 2).fromSource, Not(testing::Contains("abort 0"))) << each.name;
    EXPECT_THAT(hosts.differing(), testing::IsEmpty()) << each.name;
  }
}

Ptr<IntfStatus> segmented(Hosts& hosts, unsigned host) {
  return hosts[host].status->intfStatus("Ethernet1");
}

// Hosts 0 → 1 → 2, whose links have come up one by one, share the Status of an interface of thirty
// segments. Both ends of the link beyond have changed one of its values, and the source another
// while the link to it was cut. The link comes up again in small pieces: the source's change puts
// the link beyond in doubt, which repeats the interface at once, and the leaf's ask puts the middle
// in doubt of the source while the source's walk of the segments is parked.
void restartWhileTheLinkBeyondIsContested(Hosts& hosts) {
  hosts[0].status->intfStatusIs("Ethernet1");
  for (unsigned n = 0; n < 30; ++n) {
    segmented(hosts, 0)->srNodeSegmentsIs(segment(Mox::format("10.0.0.%u/32", n).charPtr()));
  }
  for (unsigned host : {1U, 2U}) {
    hosts.connect(host);
    hosts.settle();
  }
  segmented(hosts, 0)->configValidIs(true);
  hosts.settle();
  segmented(hosts, 2)->configValidIs(false);
  hosts.settle();
  hosts.cut(1);
  segmented(hosts, 0)->activeCircuitTypeIs(level1And2);
  hosts.connect(1, {.bufferBytes = 300});
  hosts[1].upstream->carryUntil(
      [&] { return segmented(hosts, 1)->activeCircuitType() == level1And2; });
  hosts[2].upstream->settle();
}

// The source and the middle each add a segment. The walk leaves the source's to follow it, which
// contests the segments while the rest of the first state is on its way. Nothing arrives after
// that, and the middle asks for a repetition as soon as it has.
TEST(Chain, AMiddleInDoubtAsksOnceTheFirstStateHasArrived) {
  Hosts hosts({0, 1});
  restartWhileTheLinkBeyondIsContested(hosts);
  segmented(hosts, 0)->srNodeSegmentsIs(segment("10.0.1.0/32"));
  segmented(hosts, 1)->srNodeSegmentsIs(segment("10.0.2.0/32"));
  Link& ab = *hosts[1].upstream;
  do {  // the middle's segment waits: heard sooner, it would have the source offer
    ab.source->pump();
  } while (Link::carry(*ab.source, *ab.replica) > 0);
  EXPECT_THAT(settleHearing(hosts, 1).fromReplica, testing::Contains("abort 0"));
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// As above, and the middle adds another segment after its ask, which reaches the source while it
// repeats the interface. That repetition settles what the two had changed before: the source offers
// no second one.
TEST(Chain, AMiddlesChangeAfterItsAskCostsNoSecondRepetition) {
  Hosts hosts({0, 1});
  restartWhileTheLinkBeyondIsContested(hosts);
  segmented(hosts, 0)->srNodeSegmentsIs(segment("10.0.1.0/32"));
  segmented(hosts, 1)->srNodeSegmentsIs(segment("10.0.2.0/32"));
  Link& ab = *hosts[1].upstream;
  do {
    ab.source->pump();
  } while (Link::carry(*ab.source, *ab.replica) > 0);
  ab.replica->pump();  // the ask
  segmented(hosts, 1)->srNodeSegmentsIs(segment("10.0.3.0/32"));
  Heard const heard = settleHearing(hosts, 1);
  EXPECT_EQ(std::ranges::count(heard.fromReplica, "abort 0"), 1);
  EXPECT_EQ(std::ranges::count(heard.fromSource, "abort 0"), 0);
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// Hosts 0 → 1 → 2, whose links have come up one by one. Both ends of the link beyond add an
// instance, and then the link to the source is cut.
void cutTheSourceOffAfterTheLinkBeyondHasChanged(Hosts& hosts) {
  for (unsigned host : {1U, 2U}) {
    hosts.connect(host);
    hosts.settle();
  }
  hosts[0].config->instanceConfigIs("a", "red");
  hosts.settle();
  hosts[2].config->instanceConfigIs("c", "red");
  hosts.settle();
  hosts.cut(1);
}

// A tree of thirty interfaces and ten instances.
void fillForManyPasses(Config& tree) {
  for (unsigned n = 0; n < 30; ++n) {
    tree.intfConfigIs(named("Ethernet", n));
    if (n < 10) tree.instanceConfigIs(InstanceName(named("i", n)), "red");
  }
}

// Hosts 0 → 1 → 2, after cutTheSourceOffAfterTheLinkBeyondHasChanged. The source makes an instance
// in one VRF, and the middle the same in another; then the link to the source comes back. Its first
// state replaces the middle's instance, and the middle's reactor answers that deletion, once. The
// link beyond has carried nothing of it yet.
void restartUnderAReactorAtTheMiddle(Hosts& hosts, std::function<void(Config&)> const& answer) {
  cutTheSourceOffAfterTheLinkBeyondHasChanged(hosts);
  hosts[0].config->instanceConfigIs("core", "red");
  hosts[1].config->instanceConfigIs("core", "blue");
  hosts.settle();
  bool hasAnswered = false;
  auto const reactor = attach<OnInstanceConfig>(hosts[1].config, Hold::strong, [&](auto& key) {
    if (key == "core" && !std::exchange(hasAnswered, true)) answer(*hosts[1].config);
  });
  hosts.connect(1);
  hosts.settleAlone(1);
}

// The middle's reactor brings its own instance back in place of the one that the source's first
// state brings. That has changed the middle under that key, which the link beyond now doubts: the
// leaf's new instance costs no repetition, but its deletion of the reactor's may be of an older
// one, and the tree is repeated there.
TEST(Chain, ARestartWhoseChildAReactorReplacesAtTheMiddleLeavesItsKeyInDoubtBeyond) {
  Hosts hosts({0, 1});
  restartUnderAReactorAtTheMiddle(hosts,
                                  [](Config& middle) { middle.instanceConfigIs("core", "blue"); });
  hosts.settle();
  hosts[2].config->instanceConfigIs("d", "red");
  EXPECT_THAT(settleHearing(hosts, 2).fromSource, Not(testing::Contains("abort 0")));
  hosts[2].config->instanceConfigDel("core");
  EXPECT_THAT(settleHearing(hosts, 2).fromSource, testing::Contains("abort 0"));
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_EQ(hosts[0].config->instanceConfig("core"), nullptr);
}

// The middle's reactor brings its own instance back for a moment, and lets it go. That leaves the
// key as a sweep would: the leaf's deletion of its instance, which crosses the middle's, leaves
// both ends without one, and repeats nothing.
TEST(Chain, ARestartWhoseChildAReactorTakesBackAtTheMiddleRepeatsNothingBeyond) {
  Hosts hosts({0, 1});
  restartUnderAReactorAtTheMiddle(hosts, [](Config& middle) {
    middle.instanceConfigIs("core", "blue");
    middle.instanceConfigDel("core");
  });
  hosts[2].config->instanceConfigDel("core");
  EXPECT_THAT(settleHearing(hosts, 2).fromSource, Not(testing::Contains("abort 0")));
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_EQ(hosts[0].config->instanceConfig("core"), nullptr);
}

// The source and the middle announce one interface at once. The middle takes the source's id, and
// the source's whole first state arrives before the source hears of the middle's. The link beyond
// puts the middle in doubt, and the middle asks for a repetition, which comes under the id that
// the middle gave up. It is still a repetition: a change that the middle makes meanwhile holds.
TEST(Chain, ARepetitionUnderAnIdGivenUpHoldsTheMiddlesChange) {
  Hosts hosts({0, 1});
  for (unsigned host : {1U, 2U}) {
    hosts.connect(host);
    hosts.settle();
  }
  Link& ab = *hosts[1].upstream;
  Link& bc = *hosts[2].upstream;
  auto const source = hosts[0].config->intfConfigIs("Loopback0");
  auto const middle = hosts[1].config->intfConfigIs("Loopback0");
  source->metricIs(Metric(30));
  ab.replica->pump();  // the middle's announcement, which waits
  bc.settle();
  hosts[2].config->intfConfig("Loopback0")->metricIs(Metric(20));
  bc.settle();
  do {
    ab.source->pump();
  } while (Link::carry(*ab.source, *ab.replica) > 0);
  bc.settle();  // the metric contested there is repeated, which puts the middle in doubt
  middle->passiveIs(true);
  source->passiveIs(true);
  ab.source->pump();
  Link::carry(*ab.source, *ab.replica);
  ab.replica->pump();
  Link::carry(*ab.replica, *ab.source);  // the announcement, the change and the ask
  ab.source->pump();
  middle->priorityIs(Priority(1));
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_EQ(source->priority(), Priority(1));
}

// The source and the middle make one interface at once, and their announcements cross: each takes
// the other's id, and the source repeats its first state, which announces the interface under the
// id that the middle gave up. Neither changes anything at the middle: the link beyond hears of the
// interface once, and the leaf's deletion of it later repeats nothing.
TEST(Chain, AnnouncementsThatCrossAtTheMiddleChangeNothingBeyond) {
  Hosts hosts({0, 1});
  for (unsigned host : {1U, 2U}) {
    hosts.connect(host);
    hosts.settle();
  }
  hosts[0].config->intfConfigIs("Both");
  hosts[1].config->intfConfigIs("Both");
  hosts[1].upstream->exchange();
  EXPECT_THAT(settleHearing(hosts, 2).fromSource,
              testing::Contains(testing::StartsWith("259 ")).Times(1));
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  hosts[2].config->intfConfigDel("Both");
  EXPECT_THAT(settleHearing(hosts, 2).fromSource, Not(testing::Contains("abort 0")));
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// The middle and the source change one value of the interface, and each hears the other's change:
// the source while its walk is parked, so it offers to repeat the interface once that is through,
// and the middle after the first state, so it asks before it hears the offer. It asks once.
TEST(Chain, AMiddleThatHasAskedDoesNotAskAgainForTheOfferThatCrossedIt) {
  Hosts hosts({0, 1});
  restartWhileTheLinkBeyondIsContested(hosts);
  segmented(hosts, 1)->addressConfiguredIs(addressFamilyIPv6);
  segmented(hosts, 0)->addressConfiguredIs(addressFamilyIPv4);
  Link& ab = *hosts[1].upstream;
  Lines fromMiddle;
  while (std::ranges::count(fromMiddle, "abort 0") == 0) {  // a byte at a time
    ab.source->pump();
    ASSERT_GT(Link::carry(*ab.source, *ab.replica, 1), 0U);
    ab.replica->pump();
    Bytes const back = outputOf(*ab.replica);
    std::ranges::copy(linesOf(back), std::back_inserter(fromMiddle));
    ab.source->giveInput(back);
  }
  std::ranges::copy(settleHearing(hosts, 1).fromReplica, std::back_inserter(fromMiddle));
  EXPECT_EQ(std::ranges::count(fromMiddle, "abort 0"), 1);
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// The source's first state, after the link to it has come up again, makes an instance at the
// middle, which the leaf then deletes: it may have deleted an older one, so the middle offers to
// repeat the tree on the link beyond. Before the leaf hears the offer, the first state brings an
// interface that the leaf announces at once too, and the crossing puts the middle in doubt again.
// It offers no more until the leaf has asked.
TEST(Chain, AMiddleThatHasOfferedOffersNoMoreUntilTheLeafAsks) {
  Hosts hosts({0, 1});
  fillForManyPasses(*hosts[0].config);
  cutTheSourceOffAfterTheLinkBeyondHasChanged(hosts);
  hosts[0].config->instanceConfigIs("a2", "red");
  hosts[0].config->intfConfigIs("e2");
  hosts.connect(1, {.bufferBytes = 300});
  Link& ab = *hosts[1].upstream;
  Link& bc = *hosts[2].upstream;
  auto const carryDownUntilTheMiddleHas = [&](auto has) {
    while (!has(*hosts[1].config)) {
      ab.source->pump();
      ASSERT_GT(Link::carry(*ab.source, *ab.replica), 0U);
    }
  };
  Bytes toLeaf;
  auto const hearTheMiddle = [&] {
    bc.source->pump();
    Bytes const more = outputOf(*bc.source);
    toLeaf.insert(toLeaf.end(), more.begin(), more.end());
  };
  carryDownUntilTheMiddleHas([](Config const& tree) { return tree.instanceConfig("a2"); });
  ASSERT_FALSE(hosts[1].config->intfConfig("e2"));
  bc.settle();
  hosts[2].config->instanceConfigDel("a2");
  bc.replica->pump();
  Link::carry(*bc.replica, *bc.source);
  hearTheMiddle();  // the offer
  hosts[2].config->intfConfigIs("e2");
  bc.replica->pump();
  carryDownUntilTheMiddleHas([](Config const& tree) { return tree.intfConfig("e2"); });
  hearTheMiddle();
  Link::carry(*bc.replica, *bc.source);
  hearTheMiddle();
  EXPECT_EQ(std::ranges::count(linesOf(toLeaf), "abort 0"), 1);
  bc.replica->giveInput(toLeaf);
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// Both ends of the link beyond have changed a value, a collection of values and the root's pin. A
// restart that finds every end equal doubts nothing, so nothing goes beyond. One whose first state
// makes or sweeps an instance at the middle doubts only that instance's key there, and the change
// goes on alone: nothing is repeated.
TEST(Chain, ARestartRepeatsNothingBeyondForWhatItLeavesAsItWas) {
  struct Case {
    char const* name;
    void (*whileCut)(Config& root);
  };
  Case const cases[] = {
      {"nothing", [](Config&) {}},
      {"an instance made", [](Config& root) { root.instanceConfigIs("a", "red"); }},
      {"an instance deleted", [](Config& root) { root.instanceConfigDel("old"); }},
  };
  for (Case const& each : cases) {
    Hosts hosts({0, 1});
    auto const core = hosts[0].config->instanceConfigIs("core", "red");
    hosts[0].config->instanceConfigIs("old", "red");
    for (unsigned host : {1U, 2U}) {
      hosts.connect(host);
      hosts.settle();
    }
    core->srPrefixSegmentsIs(segment("10.0.0.0/8"));
    core->maxEcmpV4Is(1);
    hosts[1].config->isNondestructingIs(true);
    hosts.settle();
    auto const far = hosts[2].config->instanceConfig("core");
    far->srPrefixSegmentsIs(segment("11.0.0.0/8"));
    far->maxEcmpV4Is(2);
    hosts[2].config->isNondestructingIs(false);
    hosts.settle();
    hosts.cut(1);
    each.whileCut(*hosts[0].config);
    hosts.connect(1);
    Lines const beyond = settleHearing(hosts, 2).fromSource;
    EXPECT_THAT(beyond, Not(testing::Contains("abort 0"))) << each.name;
    if (&each == &cases[0]) {
      EXPECT_THAT(beyond, testing::IsEmpty());
    }
    EXPECT_THAT(hosts.differing(), testing::IsEmpty()) << each.name;
  }
}

void fill(Hosts::Host& host, unsigned interfaces) {
  for (unsigned n = 0; n < interfaces; ++n) {
    host.config->intfConfigIs(named("Ethernet", n));
    host.status->intfStatusIs(named("Ethernet", n));
  }
}

// Fills the root with this many interfaces, and brings every link up at once.
void connectTogether(Hosts& hosts, unsigned interfaces) {
  fill(hosts[0], interfaces);
  for (unsigned host = 1; host < hosts.hosts.size(); ++host) hosts.connect(host);
  hosts.settle();
}

// B makes an instance while A's first state comes to it, and A makes one too, so A repeats that
// state and announces B's instance back. B passes it on to C, whose first state from B has brought
// the instance already: a tree of a hundred interfaces in small pieces keeps that first state under
// way. C's change to the instance meanwhile holds against what B passes on.
TEST(Chain, KeepsALeafsChangeToAChildThatTheRootAnnouncesBack) {
  Hosts hosts({0, 1});
  connectTogether(hosts, 100);
  hosts.connect(1, {.bufferBytes = 300});
  hosts.connect(2, {.bufferBytes = 300});
  hosts.send(1, true);  // A's announcement of the root
  hosts[1].config->instanceConfigIs("middle", "red")->maxEcmpV4Is(2);
  hosts.send(1, false);
  hosts[0].config->instanceConfigIs("root", "red");
  Link& leaf = *hosts[2].upstream;
  leaf.carryUntil([&] {
    auto const there = hosts[2].config->instanceConfig("middle");
    return there && there->maxEcmpV4() == 2;
  });
  hosts[1].upstream->settle();
  hosts[2].config->instanceConfig("middle")->maxEcmpV4Is(3);
  do {
    leaf.source->pump();
  } while (Link::carry(*leaf.source, *leaf.replica) > 0);  // before C's change goes up
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_EQ(hosts[0].config->instanceConfig("middle")->maxEcmpV4(), 3U);
}

// A chain of four. A deleted an instance while cut off, so its first state swept it at B, which
// doubts that key. C then makes the instance anew, and its link to D restarts: C's first state
// brings D the instance, and goes on through a hundred interfaces in small pieces. B answers C's
// instance, which C passes on to D as the announcement alone, after its walk has passed the
// instance. D's change to the instance meanwhile holds.
TEST(Chain, KeepsALeafsChangeToAChildThatIsPassedOnAfterTheWalkOfAFirstState) {
  Hosts hosts({0, 1, 2});
  fill(hosts[0], 100);
  hosts[0].config->instanceConfigIs("leaf", "red");
  for (unsigned host : {1U, 2U, 3U}) hosts.connect(host);
  hosts.settle();
  hosts.cut(1);
  hosts[0].config->instanceConfigDel("leaf");
  hosts.connect(1);
  hosts.settle();
  hosts[2].config->instanceConfigIs("leaf", "red")->maxEcmpV4Is(2);
  hosts.connect(3, {.bufferBytes = 300});
  hosts[3].upstream->carryUntil([&] {
    auto const there = hosts[3].config->instanceConfig("leaf");
    return there && there->maxEcmpV4() == 2;
  });
  hosts[2].upstream->settle();  // B's answer, which C passes on
  hosts[3].config->instanceConfig("leaf")->maxEcmpV4Is(3);
  Link& leaf = *hosts[3].upstream;
  do {
    leaf.source->pump();
  } while (Link::carry(*leaf.source, *leaf.replica) > 0);  // before D's change goes up
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_EQ(hosts[0].config->instanceConfig("leaf")->maxEcmpV4(), 3U);
}

// A chain of four. The far end's instance reaches host 1 but not the root, whose new first state
// sweeps it while the root deletes an interface. Those deletions go down the chain, and cross the
// far end's next instance.
void restartWithChangesUnderWay(Hosts& hosts, std::function<void()> const& settle, bool onStatus) {
  auto const make = [&](char const* name) {
    if (onStatus) {
      hosts[3].status->instanceStatusIs(name);
    } else {
      hosts[3].config->instanceConfigIs(name, "red");
    }
  };
  for (unsigned host : {1U, 2U, 3U}) hosts.connect(host);
  settle();
  make("near");
  hosts.send(3, false);
  hosts.send(2, false);
  hosts.connect(1);
  if (onStatus) {
    hosts[0].status->intfStatusDel("Ethernet0");
  } else {
    hosts[0].config->intfConfigDel("Ethernet0");
  }
  make("far");
  hosts.send(3, false);
  settle();
  make("farther");
  settle();
}

// A restart or a cut that finds every end equal leaves no doubt, and links that come up together,
// or a restart with changes under way, doubt only the children that the first state changed. What a
// change costs afterwards on every link is the same in a tree of a thousand interfaces as in one of
// a hundred, and a link that comes up carries the tree once, as a fresh one does.
TEST(Chain, AChangeAfterARestartOrACutCostsNoMoreInALargerTree) {
  using Settle = std::function<void()>;
  struct Case {
    char const* name;
    std::vector<unsigned> sources;  // for each host but the first
    void (*story)(Hosts&, Settle const&);
  };
  // Host 0 is the root; each story settles after each step.
  Case const cases[] = {
      {"links that come up together",
       {0, 1},
       [](Hosts& hosts, Settle const& settle) {
         hosts.connect(1);
         hosts.connect(2);
         settle();
         hosts[2].config->intfConfigIs("c");
         settle();
         hosts[0].config->intfConfigIs("a");
         settle();
         hosts[2].status->intfStatusIs("c");
         settle();
         hosts[0].status->intfStatusIs("a");
         settle();
       }},
      {"a restart while every end is equal",
       {0, 1},
       [](Hosts& hosts, Settle const& settle) {
         for (unsigned host : {1U, 2U, 1U}) {
           hosts.connect(host);
           settle();
         }
         hosts[2].config->instanceConfigIs("c", "red");
         settle();
         hosts[0].config->instanceConfigIs("a", "red");
         settle();
         hosts.connect(1);
         settle();
         hosts[2].status->instanceStatusIs("c");
         settle();
         hosts[0].status->instanceStatusIs("a");
         settle();
         hosts.connect(1);
         settle();
       }},
      {"a star whose leaves have changed",
       {0, 0},
       [](Hosts& hosts, Settle const& settle) {
         hosts.connect(1);
         hosts.connect(2);
         settle();
         hosts[1].config->intfConfigDel("Ethernet3");
         hosts[2].config->intfConfigIs("l2");
         settle();
         hosts.connect(1);
         settle();
       }},
      {"a cut",
       {0, 1},
       [](Hosts& hosts, Settle const& settle) {
         hosts.connect(1);
         settle();
         hosts.connect(2);
         settle();
         hosts[2].config->intfConfigIs("Leaf");
         hosts[0].config->intfConfigIs("Core");
         settle();
         hosts.cut(2);
         settle();
         hosts[1].config->intfConfigIs("Middle");
         settle();
       }},
      {"a leaf that makes anew what a restart swept, and then remakes it",
       {0, 1},
       [](Hosts& hosts, Settle const& settle) {
         hosts.connect(1);
         hosts.connect(2, {}, {.forceDefer = true});
         settle();
         hosts.cut(1);
         hosts[1].config->instanceConfigIs("c", "red");
         settle();
         hosts.connect(1);
         settle();
         hosts[2].config->instanceConfigIs("c", "red");
         hosts.send(2, false);
         hosts[2].config->instanceConfigDel("c");
         hosts[2].config->instanceConfigIs("c", "blue");
         hosts.send(2, false);
         settle();
       }},
      {"a restart that sweeps what a leaf deletes meanwhile",
       {0, 1},
       [](Hosts& hosts, Settle const& settle) {
         hosts.connect(1);
         hosts.connect(2);
         settle();
         hosts.cut(1);
         hosts[0].config->intfConfigDel("Ethernet3");
         hosts.connect(1);
         hosts.settleAlone(1);
         hosts[2].config->intfConfigDel("Ethernet3");
         settle();
         hosts[2].config->intfConfigIs("c");
         settle();
       }},
      {"a restart with changes under way",
       {0, 1, 2},
       [](Hosts& hosts, Settle const& settle) {
         restartWithChangesUnderWay(hosts, settle, false);
       }},
      {"a restart with changes under way, on the Status tree",
       {0, 1, 2},
       [](Hosts& hosts, Settle const& settle) { restartWithChangesUnderWay(hosts, settle, true); }},
  };
  std::size_t trees[2];  // what a link that comes up carries
  for (unsigned const size : {0U, 1U}) {
    Hosts fresh({0});
    fill(fresh[0], size == 0 ? 100 : 1000);
    fresh.connect(1);
    trees[size] = fresh.settle()[1];
  }
  for (Case const& each : cases) {
    Lines costs[2];
    for (unsigned const size : {0U, 1U}) {
      Hosts hosts(each.sources);
      fill(hosts[0], size == 0 ? 100 : 1000);
      unsigned step = 0;
      each.story(hosts, [&] {
        std::vector<std::size_t> const carried = hosts.settle();
        for (unsigned host = 1; host < carried.size(); ++host) {
          bool const isNew = std::exchange(hosts[host].isNew, false);
          auto const bytes = static_cast<long>(carried[host]);
          costs[size].push_back(std::string(
              Mox::format("step %u, link to %u: %s%ld", step, host, isNew ? "the tree and " : "",
                          isNew ? bytes - static_cast<long>(trees[size]) : bytes)
                  .view()));
        }
        ++step;
      });
      EXPECT_THAT(hosts.differing(), testing::IsEmpty()) << each.name;
    }
    EXPECT_EQ(costs[0], costs[1]) << each.name;
  }
}

// B's new first state brings an instance that C, which has yet to hear of it, makes from other
// arguments; or the first state sweeps the instance, and A makes it again, which C has yet to hear
// of. Each end takes the other's in place of its own, and may be left with it under an id that it
// has retired: B, in doubt of that key, has the tree repeated, and every end ends equal.
TEST(Chain, AChildMadeFromOtherArgumentsUnderAKeyThatARestartChangedEndsEqual) {
  for (bool const sweeps : {false, true}) {
    Hosts hosts({0, 1});
    if (sweeps) hosts[0].config->instanceConfigIs("core", "red");
    for (unsigned host : {1U, 2U}) {
      hosts.connect(host);
      hosts.settle();
    }
    hosts.cut(1);
    if (sweeps) {
      hosts[0].config->instanceConfigDel("core");
      hosts.connect(1);
      hosts.settle();
      hosts[0].config->instanceConfigIs("core", "red");
    } else {
      hosts[0].config->instanceConfigIs("core", "red");
      hosts.connect(1);
    }
    hosts[1].upstream->settle();
    hosts[2].config->instanceConfigIs("core", "blue");
    hosts[2].upstream->exchange();
    hosts.settle();
    EXPECT_THAT(hosts.differing(), testing::IsEmpty()) << (sweeps ? "swept" : "brought");
  }
}

// A's first state after a cut sweeps Leaf at B, which passes that on to C, and C makes Leaf anew
// meanwhile. B answers that once: C's later changes of Leaf go up alone. Nor does B pass anything
// on when B–C restarts after C has deleted Leaf again.
TEST(Chain, AChildUnderADoubtedKeyIsAnsweredOnce) {
  Hosts hosts({0, 1});
  hosts[0].config->intfConfigIs("Leaf");
  for (unsigned host : {1U, 2U}) {
    hosts.connect(host);
    hosts.settle();
  }
  hosts.cut(1);
  hosts[0].config->intfConfigDel("Leaf");
  hosts.connect(1);
  hosts.settleAlone(1);
  hosts[2].config->intfConfigDel("Leaf");
  hosts[2].config->intfConfigIs("Leaf");
  hosts[2].upstream->exchange();
  EXPECT_THAT(settleHearing(hosts, 2).fromSource, testing::Contains(testing::StartsWith("259 ")));
  hosts[2].config->intfConfigDel("Leaf");
  hosts.settle();
  hosts[2].config->intfConfigIs("Leaf");
  EXPECT_THAT(settleHearing(hosts, 2).fromSource, testing::IsEmpty());
  hosts[2].config->intfConfigDel("Leaf");
  hosts.settle();
  hosts.connect(2);
  EXPECT_EQ(hosts.settle()[1], 0U);
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// A's first state after a cut sweeps an instance at B, which passes that on to C, and C makes the
// instance anew. B, in doubt of that key, answers with C's own instance, and then deletes it. C
// sends nothing back for the answer: it would cross B's deletion, and bring the instance back at B
// and A after C has deleted it.
TEST(Chain, ALeafSendsNothingBackForTheAnswerToItsChild) {
  Hosts hosts({0, 1});
  hosts[0].config->instanceConfigIs("core", "red");
  for (unsigned host : {1U, 2U}) {
    hosts.connect(host);
    hosts.settle();
  }
  hosts.cut(1);
  hosts[0].config->instanceConfigDel("core");
  hosts.connect(1);
  hosts.settleAlone(1);
  hosts.settleAlone(2);  // C deletes it too
  Link& bc = *hosts[2].upstream;
  hosts[2].config->instanceConfigIs("core", "red");
  bc.replica->pump();
  Link::carry(*bc.replica, *bc.source);
  bc.source->pump();
  Link::carry(*bc.source, *bc.replica);  // the answer
  hosts[1].config->instanceConfigDel("core");
  bc.exchange();
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_FALSE(hosts[0].config->instanceConfig("core"));
}

// A chain of four. A's first state after a cut brings an instance to B, which passes it on to C,
// and C to D. D makes it in another VRF meanwhile, and the two announcements cross: C and D each
// take the other's instance in place of their own. C, whose writes to B wait for a pass, passes
// D's on to B in one announcement. B, in doubt of that key, repeats its first state to C, which
// announces D's instance under C's id. A repetition answers nothing, but for a child that another
// link's peer made in place of one of other arguments: C passes its state of the key on to D, which
// answers with the instance that it holds, and every end ends equal.
TEST(Chain, ARepetitionSettlesTheChildrenThatTwoAnnouncementsSwappedBeyond) {
  Hosts hosts({0, 1, 2});
  for (unsigned host : {1U, 2U, 3U}) {
    hosts.connect(host, {}, {.forceDefer = host == 2});
    hosts.settle();
  }
  hosts.cut(1);
  hosts[0].config->instanceConfigIs("core", "red");
  hosts.connect(1);
  hosts.settleAlone(1);
  hosts.settleAlone(2);
  hosts[3].config->instanceConfigIs("core", "blue");
  hosts[3].upstream->exchange();
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// A chain of five. A's first state after a cut sweeps Leaf at B, which doubts that key on the link
// to C. C makes Leaf anew, and B answers: C finds its own Leaf announced back, and passes it on to
// D, which has it from C. That is no answer to pass on: E hears of Leaf once.
TEST(Chain, AChildAnnouncedBackGoesOnOneLinkAndNoFurther) {
  Hosts hosts({0, 1, 2, 3});
  hosts[0].config->intfConfigIs("Leaf");
  for (unsigned host : {1U, 2U, 3U, 4U}) {
    hosts.connect(host);
    hosts.settle();
  }
  hosts.cut(1);
  hosts[0].config->intfConfigDel("Leaf");
  hosts.connect(1);
  hosts.settle();
  hosts[2].config->intfConfigIs("Leaf");
  EXPECT_THAT(settleHearing(hosts, 4).fromSource,
              testing::Contains(testing::StartsWith("259 ")).Times(1));
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
}

// A chain of four. A's first state after a cut brings B an interface, which B sends on to C at its
// next pass, and C then deletes it: C may have deleted an older one, so B repeats its first state
// to C. Its ask reaches B and its offer C, and each doubts the end's other link as a first state
// would: the repetition changes nothing at B, nor any child at C. So the changes after it cost, on
// every link, the same in a tree of a thousand interfaces as in one of a hundred.
TEST(Chain, ARepetitionLeavesTheNextLinksChildrenInDoubtOnlyByKey) {
  std::size_t repeated[2] = {};
  Lines costs[2];
  for (unsigned const size : {0U, 1U}) {
    Hosts hosts({0, 1, 2});
    fill(hosts[0], size == 0 ? 100 : 1000);
    for (unsigned host : {1U, 2U, 3U}) hosts.connect(host, {.forceDefer = host == 2});
    hosts.settle();
    hosts.cut(1);
    hosts[0].config->intfConfigIs("Cut");
    hosts.connect(1);
    hosts.settle();
    hosts[2].config->intfConfigDel("Cut");
    repeated[size] = hosts.settle()[2];
    std::function<void()> const changes[] = {
        [&] { hosts[0].config->intfConfigIs("a"); },
        [&] { hosts[3].config->intfConfigIs("d"); },
        [&] { hosts[0].status->intfStatusIs("a"); },
        [&] { hosts[3].status->intfStatusIs("d"); },
    };
    for (auto const& change : changes) {
      change();
      std::vector<std::size_t> const carried = hosts.settle();
      costs[size].push_back(
          std::string(Mox::format("%zu %zu %zu", carried[1], carried[2], carried[3]).view()));
    }
    EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  }
  ASSERT_GT(repeated[1], repeated[0] + 10'000) << "B–C repeats the tree";
  EXPECT_EQ(costs[0], costs[1]);
}

// C's interface has gone up to A, announced by B, and B–C has restarted since: B holds it under
// ids of its own on both links. A and C then add one interface at once, the announcements cross at
// A, and A repeats its first state to B, which announces that interface under B's id again. That is
// no answer to pass on: C's deletion of it is under way, and every end ends without it.
TEST(Chain, ARepetitionThatAnnouncesAChildUnderThisEndsIdPassesNothingOn) {
  Hosts hosts({0, 1});
  connectTogether(hosts, 2);
  hosts[2].config->intfConfigIs("Leaf");
  hosts.settle();
  hosts.connect(2);
  hosts.settle();
  hosts[0].config->intfConfigIs("Both");
  hosts[2].config->intfConfigIs("Both");
  hosts.send(2, false);
  hosts[1].upstream->settle();  // the repetition
  hosts[2].config->intfConfigDel("Leaf");
  hosts[2].upstream->exchange();
  hosts.settle();
  EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  EXPECT_FALSE(hosts[2].config->intfConfig("Leaf"));
}

// A chain of four, whose links came up one by one. A deletes Leaf while cut off, so its first
// state sweeps Leaf at B, which passes the deletion on to C, and C to D. D makes Leaf anew
// meanwhile, and the deletion crosses it: D is left without Leaf, and C with D's, which goes up
// to B. B, in doubt of that key, answers C with its own state of the key, on which C passes that
// on to D. Should B–C restart before the answer goes, the new first state finds C as it was, and
// C passes it on all the same. Either way D ends as C.
TEST(Chain, AChildUnderADoubtedKeyThatCrossesADeletionBeyondEndsEqual) {
  for (bool const restartsBeforeTheAnswer : {false, true}) {
    Hosts hosts({0, 1, 2});
    fill(hosts[0], 2);
    hosts[0].config->intfConfigIs("Leaf");
    for (unsigned host : {1U, 2U, 3U}) {
      hosts.connect(host);
      hosts.settle();
    }
    hosts.cut(1);
    hosts[0].config->intfConfigDel("Leaf");
    hosts.connect(1);
    hosts[1].upstream->settle();
    hosts.send(2, true);  // C deletes Leaf, and owes D the deletion
    hosts[3].config->intfConfigDel("Leaf");
    hosts[3].config->intfConfigIs("Leaf");
    hosts[3].upstream->exchange();
    hosts.send(2, false);  // D's Leaf, by way of C
    if (restartsBeforeTheAnswer) hosts.connect(2);
    hosts.settle();
    EXPECT_THAT(hosts.differing(), testing::IsEmpty()) << restartsBeforeTheAnswer;
  }
}

// A fork: B is the source of C and D. D deleted an instance, and C has made it anew since, which B
// has announced to A and to D. D doubts nothing, and owes B no answer. Then A deletes the instance,
// or makes it again in another VRF, while B–D restarts, and A's change crosses whatever B sends up
// meanwhile: every end ends with A's change.
TEST(Chain, ARestartThatOwesNoAnswerLeavesTheSourcesChangeStanding) {
  for (bool const makesAgain : {false, true}) {
    SCOPED_TRACE(makesAgain ? "made again" : "deleted");
    Hosts hosts({0, 1, 1});
    hosts[0].config->instanceConfigIs("leaf", "red");
    for (unsigned host : {1U, 2U, 3U}) {
      hosts.connect(host);
      hosts.settle();
    }
    hosts[3].config->instanceConfigDel("leaf");
    hosts.settle();
    hosts[2].config->instanceConfigIs("leaf", "red")->maxEcmpV4Is(2);
    hosts.settle();
    hosts[0].config->instanceConfigDel("leaf");
    if (makesAgain) hosts[0].config->instanceConfigIs("leaf", "blue");
    hosts.connect(3);
    hosts[1].upstream->exchange();
    hosts.settle();
    EXPECT_THAT(hosts.differing(), testing::IsEmpty());
    auto const leaf = hosts[0].config->instanceConfig("leaf");
    EXPECT_TRUE(makesAgain ? leaf && leaf->vrfName() == "blue" : !leaf);
  }
}

// C deletes an instance, and A makes it again, which B sends on to C. C may have deleted an older
// one, passed on, so when B–C closes before C answers, B passes its state of the key on to A. It
// passes nothing where C's deletion cannot have crossed A's instance: B has yet to send it, C has
// deleted that one too, or C had made the key again before it came.
TEST(Chain, ALinkThatClosesPassesOnOnlyAChildThatTheLeafsDeletionMayHaveCrossed) {
  struct Case {
    char const* name;
    bool passesOn;
    void (*afterTheDeletion)(Config& source, Config& leaf, Hosts& hosts);
  };
  Case const cases[] = {
      {"sent after it", true,
       [](Config& source, Config&, Hosts& hosts) {
         source.instanceConfigIs("leaf", "red");
         hosts.settle();
       }},
      {"not yet sent", false,
       [](Config& source, Config&, Hosts& hosts) {
         source.instanceConfigIs("leaf", "red");
         hosts[1].upstream->settle();
       }},
      {"deleted too, and made again", false,
       [](Config& source, Config& leaf, Hosts& hosts) {
         source.instanceConfigIs("leaf", "red");
         hosts.settle();
         leaf.instanceConfigDel("leaf");
         hosts.settle();
         source.instanceConfigIs("leaf", "red");
         hosts[1].upstream->settle();
       }},
      {"made again by the leaf first", false,
       [](Config& source, Config& leaf, Hosts& hosts) {
         leaf.instanceConfigIs("leaf", "red");
         hosts.settle();
         source.instanceConfigDel("leaf");
         source.instanceConfigIs("leaf", "blue");
         hosts.settle();
       }},
  };
  for (Case const& each : cases) {
    Hosts hosts({0, 1});
    hosts[0].config->instanceConfigIs("leaf", "red");
    hosts.connect(1);
    hosts.settle();
    hosts.connect(2, {.forceDefer = true});
    hosts.settle();
    hosts[2].config->instanceConfigDel("leaf");
    hosts.settle();
    each.afterTheDeletion(*hosts[0].config, *hosts[2].config, hosts);
    hosts.connect(2);
    std::size_t const toTheSource = hosts.settle()[1];
    EXPECT_EQ(toTheSource > 0, each.passesOn) << each.name << ": " << toTheSource << " bytes";
    EXPECT_THAT(hosts.differing(), testing::IsEmpty()) << each.name;
  }
}

}  // namespace
}  // namespace Testing

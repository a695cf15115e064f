// What allocates, and what happens when an allocation fails. Both need an allocator of our own.
#include <cstdlib>
#include <new>

#include "framework/attrlog/In.h"
#include "tests/generic/Requests.h"
#include "tests/support/Messages.h"
#include "tests/support/Reactors.h"

namespace {

long allocations = 0;
long liveBlocks = 0;
long failingAllocation = -1;  // as counted by `allocations`
bool isSparing = false;       // the test's own allocations, which neither fail nor count

void* allocate(std::size_t size) {
  if (!isSparing && allocations++ == failingAllocation) throw std::bad_alloc();
  ++liveBlocks;
  return std::malloc(std::max<std::size_t>(size, 1));
}

void release(void* block) {
  liveBlocks -= block ? 1 : 0;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  ++liveBlocks;
  return std::malloc(size);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace Testing {
namespace {

template <class Action>
long allocationsOf(Action action) {
  long const before = allocations;
  action();
  return allocations - before;
}

#define ALLOCATIONS(...) allocationsOf([&] { static_cast<void>(__VA_ARGS__); })

struct Counter : GenericIf::Listener {
  void onAttribute(GenericIf&, AttributeId id, Ptr<GenericIf const> const&) override { last = id; }
  AttributeId last = 0;
};

TEST(Allocations, AChangeMakesNoneWithUpToEightReactorsAndThenOne) {
  String8 const key = "key";
  EXPECT_EQ(ALLOCATIONS(String8(""), String8(key), key + String8()), 0);

  auto const intf = intfConfigFactory("Ethernet1");
  std::vector<Ptr<OnAuthKey>> reactors;
  for (int count = 0; count <= 20; ++count) {
    EXPECT_EQ(ALLOCATIONS(intf->authKeyL1Is(count % 2 ? String8() : key)), count > 8 ? 1 : 0);
    EXPECT_EQ(ALLOCATIONS(intf->authKeyL1Is(intf->authKeyL1())), 0);
    reactors.push_back(attach<OnAuthKey>(intf, Hold::weak, [] {}));
  }
}

TEST(Allocations, AReadMakesOnlyItsResultAndAWriteOrADeferralNone) {
  auto const core = makePtr<InstanceConfig>("core", "red");
  Wrapped const wrapper = wrapEntity(core);
  Wrapped const yes = wrap(true);
  Wrapped const entry = wrap(redistribute(1, "other"));
  core->redistributeConfigIs(redistribute(1));
  for (AttributeId const id : {258, 261, 263, 264, 274}) {
    EXPECT_EQ(ALLOCATIONS(request(wrapper, id, Op::read)), 1) << id;
  }
  EXPECT_EQ(ALLOCATIONS(request(wrapper, 264, Op::write, {}, yes)), 0);

  wrapper->listenerIs(makePtr<Counter>());
  wrapper->actsmIs(makePtr<Mox::ActivitySm>());
  EXPECT_EQ(ALLOCATIONS(request(wrapper, 292, Op::write, {}, entry)), 0);
}

TEST(Allocations, AClaimedLengthMakesNoneOfItsSize) {
  LogEndpoint replica(LogEndpoint::Role::replica);
  std::array<std::uint8_t, 21> const hugeMessage{0x7F, 0xFF, 0xFF, 0xFF, 0,   0, 0, 1, 0, 0, 0,
                                                 0,    0,    0,    0,    136, 1, 0, 0, 0, 1};
  EXPECT_EQ(ALLOCATIONS(replica.giveInput(std::as_bytes(std::span(hugeMessage)))), 1);  // for these
}

TEST(Allocations, InputThatHasBeenReadMakesRoomForMore) {
  Link link;
  auto const intf = intfConfigFactory("Ethernet1");
  link.mirror(intf);
  intf->metricIs(Metric(20));
  Bytes const change = outputOf(*link.source);
  auto const feed = [&] {
    for (int count = 0; count < 1000; ++count) link.replica->giveInput(change);
  };
  EXPECT_EQ(ALLOCATIONS(feed()), 0);
}

// What is kept of a collection or string on its way goes once it has ended or been aborted, though
// the entity lives on.
TEST(Allocations, AFullStateOrAnAbortedOneLeavesNothingBehind) {
  Link link;
  auto const config = configFactory("isis");
  link.source->rootIs(config);
  link.source->pump();
  Bytes const output = outputOf(*link.source);
  auto const announcement = std::span(output).first(Mox::NboAttrLog::In(output).nextU32());
  link.replica->giveInput(announcement);
  auto const blocksKeptBy = [&](std::span<std::byte const> input) {
    long const before = liveBlocks;
    link.replica->giveInput(input);
    return liveBlocks - before;
  };
  EXPECT_EQ(blocksKeptBy(std::span(output).subspan(announcement.size())), 0);

  config->intfConfigIs("Ethernet1");
  link.settle();
  Mox::EntityId const rootId{3, 0};
  Mox::EntityId const intfId{5, 0};
  Bytes const abort = encode(1U, 0U);
  for (Bytes const& aborted :
       {encode(frame(rootId, 259, encode(0U, 0U), markerKind),
               frame(rootId, 259, abort, markerKind)),
        encode(frame(intfId, 287, piece(0, false, "ab")), frame(intfId, 287, abort, markerKind))}) {
    EXPECT_EQ(blocksKeptBy(aborted), 0);
  }
}

// Nor is a string whose entity goes while it is on its way. The first round leaves the buffers
// grown, and the second is measured.
TEST(Allocations, AStringOnItsWayLeavesNothingOnceItsEntityHasGone) {
  Link link;
  auto const config = configFactory("isis");
  link.mirror(config);
  long kept = 0;
  for (int round = 0; round < 2; ++round) {
    long const before = liveBlocks;
    config->intfConfigIs("Ethernet1");
    link.settle();
    config->intfConfig("Ethernet1")->authKeyL1Is(repeated(200'000));
    Link::carry(*link.source, *link.replica);  // the first piece alone
    config->intfConfigDel("Ethernet1");
    link.settle();
    kept = liveBlocks - before;
  }
  EXPECT_EQ(kept, 0);
}

// Nor is a child that both ends made at once: the end that takes the peer's id for it remembers its
// own only while the child lasts.
TEST(Allocations, AChildThatBothEndsMadeAtOnceLeavesNothingOnceItHasGone) {
  Link link;
  auto const config = configFactory("isis");
  auto const mirror = link.mirror(config);
  long kept = 0;
  for (int round = 0; round < 2; ++round) {
    long const before = liveBlocks;
    config->intfConfigIs("Loopback0");
    mirror->intfConfigIs("Loopback0");
    link.exchange();  // the two announcements cross
    link.settle();
    config->intfConfigDel("Loopback0");
    link.settle();
    kept = liveBlocks - before;
  }
  EXPECT_EQ(kept, 0);
}

// A root whose publication fails is not published in part: nothing of it reaches the peer.
TEST(Allocations, ARootThatFailsToBePublishedSendsNothing) {
  for (long allocation = 0;; ++allocation) {
    LogEndpoint source(LogEndpoint::Role::source);
    auto const config = configFactory("isis");
    config->intfConfigIs("Ethernet1");
    failingAllocation = allocations + allocation;
    bool const hasFailed = refusalOf<std::bad_alloc>([&] { source.rootIs(config); }) != accepted;
    failingAllocation = -1;
    if (!hasFailed) break;
    config->intfConfigIs("Ethernet2");
    source.pump();
    EXPECT_TRUE(outputOf(source).empty() && !source.root("isis"))
        << "failing allocation " << allocation;
  }
}

// A host that meets a lack of memory in giveInput() gives the same bytes again, with those that
// follow, and is served.
TEST(Allocations, BytesGivenAgainAfterALackOfMemoryAreServed) {
  for (long allocation = 0;; ++allocation) {
    Link link;
    auto const intf = intfConfigFactory("Ethernet1");
    intf->metricIs(Metric(20));
    intf->authKeyL1Is(repeated(300));
    link.source->rootIs(intf);
    link.source->pump();
    Bytes const output = outputOf(*link.source);

    long const failing = failingAllocation = allocations + allocation;
    bool wasReported = false;
    for (std::size_t at = 0; at < output.size(); at += 100) {
      auto const bytes =
          std::span(output).subspan(at, std::min<std::size_t>(100, output.size() - at));
      if (refusalOf<std::bad_alloc>([&] { link.replica->giveInput(bytes); }) == accepted) continue;
      wasReported = true;
      link.replica->giveInput(std::span(output).subspan(at));  // them and all that follow
      break;
    }
    failingAllocation = -1;
    bool const hasFailed = allocations > failing;
    EXPECT_EQ(wasReported, hasFailed) << "failing allocation " << allocation;
    if (!hasFailed) break;
    link.settle();
    auto const mirror = Mox::dynamicPtrCast<IntfConfig>(link.replica->root("Ethernet1"));
    ASSERT_TRUE(mirror) << "failing allocation " << allocation;
    EXPECT_EQ(dump(*mirror), dump(*intf)) << "failing allocation " << allocation;
  }
}

// A host that meets std::bad_alloc does what the docs say: it pumps again, or gives the same bytes
// again, whole, split or with more after them. It carries a little at a time.
struct Host {
  enum class Retry { same, split, withMore };

  static bool lacksMemory(auto action) { return refusalOf<std::bad_alloc>(action) != accepted; }

  // A setter that raises it has changed nothing.
  static void change(auto setter) {
    while (lacksMemory(setter)) {
    }
  }

  static bool pump(LogEndpoint& end) {
    for (;;) {
      bool workRemains = false;
      if (!lacksMemory([&] { workRemains = end.pump(); })) return workRemains;
    }
  }

  static void give(LogEndpoint& to, std::span<std::byte const> bytes) {
    while (lacksMemory([&] { to.giveInput(bytes); })) {
    }
  }

  static Bytes outputOf(LogEndpoint& from) {
    isSparing = true;
    Bytes output = Testing::outputOf(from);
    isSparing = false;
    return output;
  }

  std::size_t carry(LogEndpoint& from, LogEndpoint& to) const {
    Bytes const output = outputOf(from);
    for (std::size_t at = 0; at < output.size(); at += 100) {
      auto const bytes =
          std::span(output).subspan(at, std::min<std::size_t>(100, output.size() - at));
      if (!lacksMemory([&] { to.giveInput(bytes); })) continue;
      switch (retry) {
        case Retry::same:
          give(to, bytes);
          break;
        case Retry::split:
          give(to, bytes.first(splitAt % (bytes.size() + 1)));
          give(to, bytes.subspan(splitAt % (bytes.size() + 1)));
          break;
        case Retry::withMore:
          give(to, std::span(output).subspan(at));
          return output.size();
      }
    }
    return output.size();
  }

  bool step(Link& some) const {
    bool const sourceWorks = pump(*some.source);
    bool const replicaWorks = pump(*some.replica);
    std::size_t const carried =
        carry(*some.source, *some.replica) + carry(*some.replica, *some.source);
    return !sourceWorks && !replicaWorks && carried == 0;
  }

  void settle() const {
    for (int round = 0; round < 1000; ++round) {
      bool const isIdle = step(link);
      if (onward ? step(*onward) && isIdle : isIdle) return;
    }
    throw std::logic_error("the ends never become idle");
  }

  Link& link;
  Retry retry = Retry::same;
  std::size_t splitAt = 0;
  Link* onward = nullptr;  // where the replica's tree is published in turn
};

// What one case makes before allocations fail, and what it does while they fail.
struct World {
  Ptr<Config> mirror() const { return Mox::dynamicPtrCast<Config>(link.replica->root("isis")); }
  // The end of the chain, or the mirror if there is none.
  Ptr<Config> last() const {
    return onward ? Mox::dynamicPtrCast<Config>(onward->replica->root("isis")) : mirror();
  }

  // Whether the source's host, if it answers each new interface with a metric, has its answer to
  // the replica's.
  bool holdsAnswer() const {
    auto const written = config->intfConfig("Ethernet3");
    auto const edge = config->instanceConfig("edge");
    return (!welcome || (written && written->metric() == Metric(55))) &&
           (!redistributes ||
            (edge && edge->redistributeConfig(RouteProto{8}).routeMap() == "map"));
  }

  Link link{{}, LogEndpoint::Options{.forceDefer = true}};
  std::optional<Link> onward;
  Ptr<Config> config = configFactory("isis");
  Ptr<OnMetric> answer;                 // the replica's host answers each metric with a key
  Ptr<OnIntfConfig> welcome;            // the source's host answers each new interface
  Ptr<OnInstanceConfig> redistributes;  // and each new instance
  String8 longKey = repeated(40'000);
};

struct LackOfMemoryCase {
  char const* name;
  Host::Retry retry;
  void (*prepare)(World&);
  void (*act)(World&);  // while allocations fail
};

void firstState(World& world) {
  auto const core = world.config->instanceConfigIs("core", "red");
  core->systemIdIs(SystemId("1921.6800.1001"));
  core->authKeyL1Is(repeated(300));
  world.config->intfConfigIs("Ethernet1")->metricIs(Metric(20));
  world.link.source->rootIs(world.config);
}

void mirrored(World& world) {
  firstState(world);
  Host{world.link}.settle();
}

// A chain of three, equal, whose middle's link to the source is made anew, its ends given no root
// yet. Returns the middle's tree.
Ptr<Config> chainWhoseMiddleConnectsAnew(World& world) {
  mirrored(world);
  world.onward.emplace();
  Ptr<Config> const middle = world.mirror();
  world.onward->mirror(middle);
  world.link.source.emplace(LogEndpoint::Role::source);
  world.link.replica.emplace(LogEndpoint::Role::replica, LogEndpoint::Options{.forceDefer = true});
  return middle;
}

void answerEachMetric(World& world) {
  auto const intf = world.mirror()->intfConfig("Ethernet1");
  world.answer = attach<OnMetric>(intf, Hold::strong, [intf = intf.get()] {
    intf->authKeyL2Is(repeated(intf->metric().value(), 'k'));
  });
}

LackOfMemoryCase const lackOfMemoryCases[] = {
    {"a first state", Host::Retry::same, firstState, [](World&) {}},
    {"a retry split anywhere", Host::Retry::split, firstState, [](World&) {}},
    {"a retry with more bytes after it", Host::Retry::withMore, firstState, [](World&) {}},
    {"a batch of changes with a long string", Host::Retry::same, mirrored,
     [](World& world) {
       Ptr<IntfConfig> intf;
       Ptr<InstanceConfig> core;
       Host::change([&] {
         intf = world.config->intfConfig("Ethernet1");
         core = world.config->instanceConfig("core");
       });
       Host::change([&] { intf->metricIs(Metric(77)); });
       Host::change([&] { intf->authKeyL1Is(world.longKey); });
       Host::change([&] { core->systemIdIs(SystemId("1921.6800.1002")); });
       Host::change([&] { core->redistributeConfigIs(redistribute(1, "map")); });
       Host::change([&] { world.config->intfConfigIs("Ethernet2"); });
     }},
    {"a write-back", Host::Retry::same, mirrored,
     [](World& world) {
       Host::change([&] { world.mirror()->intfConfigIs("Ethernet3")->metricIs(Metric(88)); });
       Host::change([&] { world.mirror()->instanceConfig("core")->authKeyL2Is("key"); });
     }},
    {"pump()", Host::Retry::same,
     [](World& world) {
       mirrored(world);
       world.mirror()->intfConfig("Ethernet1")->metricIs(Metric(30));  // deferred, for pump()
       world.mirror()->intfConfigIs("Ethernet4")->authKeyL1Is(world.longKey);
       world.mirror()->instanceConfig("core")->redistributeConfigIs(redistribute(2));
     },
     [](World&) {}},
    {"a replica's new child, its first output", Host::Retry::same, mirrored,
     [](World& world) {
       Host::change([&] { world.mirror()->intfConfigIs("Ethernet3")->metricIs(Metric(88)); });
     }},
    {"a write-back that the source's host answers", Host::Retry::same,
     [](World& world) {
       mirrored(world);
       world.welcome = attach<OnIntfConfig>(world.config, Hold::strong,
                                            [config = world.config.get()](Mox::Name const& key) {
                                              if (auto const intf = config->intfConfig(key)) {
                                                Host::change([&] { intf->metricIs(Metric(55)); });
                                              }
                                            });
     },
     [](World& world) { Host::change([&] { world.mirror()->intfConfigIs("Ethernet3"); }); }},
    {"a setter", Host::Retry::same, mirrored,
     [](World& world) {
       Host::change([&] { world.config->instanceConfigIs("edge", "blue"); });
       Host::change(
           [&] { world.config->instanceConfig("edge")->systemIdIs(SystemId("1921.6800.1003")); });
     }},
    {"a setter while the peer owes changes to its collection", Host::Retry::same,
     [](World& world) {
       mirrored(world);
       world.mirror()->intfConfig("Ethernet1")->priorityIs(Priority(12));
       world.mirror()->instanceConfig("core")->redistributeConfigIs(redistribute(7));
     },
     [](World& world) {
       Host::change([&] { world.config->intfConfigIs("Ethernet2"); });
       Host::change(
           [&] { world.config->instanceConfig("core")->redistributeConfigIs(redistribute(8)); });
     }},
    {"a write-back while the source changes the same collection", Host::Retry::same, mirrored,
     [](World& world) {
       Host::change(
           [&] { world.mirror()->instanceConfig("core")->redistributeConfigIs(redistribute(7)); });
       Host::change([&] { world.mirror()->intfConfigIs("Ethernet3"); });
       Host::change(
           [&] { world.config->instanceConfig("core")->redistributeConfigIs(redistribute(8)); });
       Host::change([&] { world.config->intfConfigIs("Ethernet2"); });
     }},
    {"a write-back of a child while the source changes one that the replica made",
     Host::Retry::same,
     [](World& world) {
       mirrored(world);
       world.mirror()->intfConfigIs("Ethernet3");
       Host{world.link}.settle();
     },
     [](World& world) {
       Host::change([&] { world.mirror()->intfConfigIs("Ethernet4"); });
       Host::change([&] { world.config->intfConfig("Ethernet3")->metricIs(Metric(77)); });
     }},
    {"announcements of one child that cross", Host::Retry::same, mirrored,
     [](World& world) {
       Host::change([&] { world.config->intfConfigIs("Loopback0"); });
       Host::change([&] { world.mirror()->intfConfigIs("Loopback0"); });
     }},
    {"a chain's middle", Host::Retry::same,
     [](World& world) {
       mirrored(world);
       world.onward.emplace();
       world.onward->mirror(world.mirror());
     },
     [](World& world) {
       Host::change([&] { world.config->intfConfigIs("Ethernet2")->metricIs(Metric(33)); });
       Host::change([&] { world.config->instanceConfig("core")->authKeyL2Is("key"); });
     }},
    // The middle's link to the source restarts while the source adds an interface: its first state
    // makes the interface at the middle, which doubts that key on its link to the end of the chain.
    // There the interface is deleted and made again, and another one is made.
    {"a chain's end that changes a child that a first state brought to the middle",
     Host::Retry::same,
     [](World& world) {
       Ptr<Config> const middle = chainWhoseMiddleConnectsAnew(world);
       world.config->intfConfigIs("Ethernet2")->metricIs(Metric(22));
       world.link.source->rootIs(world.config);
       world.link.replica->rootIs(middle);
       Host{world.link, Host::Retry::same, 0, &*world.onward}.settle();
     },
     [](World& world) {
       Host::change([&] { world.last()->intfConfigDel("Ethernet2"); });
       Host::change([&] { world.last()->intfConfigIs("Ethernet2")->metricIs(Metric(23)); });
       Host::change([&] { world.last()->intfConfigIs("Ethernet6"); });
     }},
    // The middle's link to the source restarts after the source has deleted an interface: its first
    // state sweeps the interface at the middle, which doubts that key on its link to the end of the
    // chain. The end makes the interface anew meanwhile, and the sweep passed on crosses it.
    {"a chain's end that makes anew a child that a first state swept at the middle",
     Host::Retry::same,
     [](World& world) {
       world.config->intfConfigIs("Leaf");
       Ptr<Config> const middle = chainWhoseMiddleConnectsAnew(world);
       world.config->intfConfigDel("Leaf");
       world.link.source->rootIs(world.config);
       world.link.replica->rootIs(middle);
     },
     [](World& world) {
       Host{world.link}.settle();
       Host::change([&] { world.last()->intfConfigDel("Leaf"); });
       Host::change([&] { world.last()->intfConfigIs("Leaf"); });
     }},
    // The end of the chain deleted an interface, which the source has made again since, and the
    // middle has announced that to the end: the deletion may have crossed it. The link to the end
    // closes before the end has answered, so the middle passes its state of the key back up, and
    // the end connects anew.
    {"a chain's end whose link closes after its deletion met a child of the source",
     Host::Retry::same,
     [](World& world) {
       mirrored(world);
       world.onward.emplace();
       world.onward->mirror(world.mirror());
       Host const host{world.link, Host::Retry::same, 0, &*world.onward};
       world.last()->intfConfigDel("Ethernet1");
       host.settle();
       world.config->intfConfigIs("Ethernet1");
       host.settle();
     },
     [](World& world) {
       Ptr<Config> last;
       Host::change([&] { last = world.last(); });
       world.onward.reset();
       Host::change([&] { world.onward.emplace(); });
       Host::change([&] { world.onward->replica->rootIs(last); });
       Host::change([&] { world.onward->source->rootIs(world.mirror()); });
     }},
    // The replica makes an instance, and the source changes it while the instance's first state is
    // on its way in small pieces, its walk of the redistribution parked.
    {"a source's change to a child whose first state is on its way", Host::Retry::same,
     [](World& world) {
       world.link.replica.emplace(LogEndpoint::Role::replica,
                                  LogEndpoint::Options{.bufferBytes = 300, .forceDefer = true});
       mirrored(world);
       auto const edge = world.mirror()->instanceConfigIs("edge", "blue");
       for (int member = 1; member <= 8; ++member) edge->redistributeConfigIs(redistribute(member));
       while (!world.config->instanceConfig("edge") ||
              world.config->instanceConfig("edge")->redistributeConfig().size() < 2) {
         world.link.step();
       }
     },
     [](World& world) {
       Host::change(
           [&] { world.config->instanceConfig("edge")->redistributeConfigIs(redistribute(11)); });
     }},
    // The replica makes an instance, and the source's host answers it at once, while the instance's
    // first state is still on its way in small pieces.
    {"a source's answer to a child whose first state is on its way", Host::Retry::same,
     [](World& world) {
       world.link.replica.emplace(LogEndpoint::Role::replica,
                                  LogEndpoint::Options{.bufferBytes = 300, .forceDefer = true});
       mirrored(world);
       world.redistributes = attach<OnInstanceConfig>(
           world.config, Hold::strong, [config = world.config.get()](InstanceName const& key) {
             if (auto const instance = config->instanceConfig(key)) {
               Host::change([&] { instance->redistributeConfigIs(redistribute(8, "map")); });
             }
           });
     },
     [](World& world) {
       Host::change([&] {
         auto const edge = world.mirror()->instanceConfigIs("edge", "blue");
         edge->authKeyL1Is(repeated(300));
         edge->redistributeConfigIs(redistribute(8));
       });
     }},
    {"a reactor's notification", Host::Retry::same,
     [](World& world) {
       mirrored(world);
       answerEachMetric(world);
     },
     [](World& world) {
       Host::change([&] { world.config->intfConfig("Ethernet1")->metricIs(Metric(40)); });
     }},
};

// Whatever allocation fails, a host that does what the docs say ends with equal trees, with no new
// connection, and a later change arrives.
TEST(Allocations, AHostThatDoesWhatTheDocsSayAfterALackOfMemoryEndsWithEqualTrees) {
  for (LackOfMemoryCase const& test : lackOfMemoryCases) {
    // Each failing allocation that leaves the trees unequal, or has anything else raised.
    Lines faults;
    long allocation = 0;
    for (bool hasFailed = true; hasFailed; ++allocation) {
      World world;
      test.prepare(world);
      Host const host{world.link, test.retry, static_cast<std::size_t>(allocation),
                      world.onward ? &*world.onward : nullptr};
      long const failing = failingAllocation = allocations + allocation;
      auto const memoryIsBack = [&] {
        if (failingAllocation < 0) return;
        failingAllocation = -1;
        hasFailed = allocations > failing;
      };
      try {
        test.act(world);
        host.settle();
        memoryIsBack();
        host.settle();
        auto const areEqual = [&] {
          return dump(*world.mirror()) == dump(*world.config) &&
                 dump(*world.last()) == dump(*world.config) && world.holdsAnswer();
        };
        bool const wereEqual = areEqual();

        world.config->intfConfigIs("Ethernet1")->metricIs(Metric(99));
        for (auto at = world.config->intfConfig().begin(); at; ++at) {
          (*at)->priorityIs(Priority(99));
        }
        world.config->instanceConfigIs("core", "red")->systemIdIs(SystemId("1921.6800.1099"));
        world.mirror()->intfConfigIs("Ethernet5");
        for (auto at = world.mirror()->intfConfig().begin(); at; ++at) (*at)->passiveIs(true);
        for (char const* name : {"core", "edge"}) {
          if (auto const instance = world.mirror()->instanceConfig(name)) {
            instance->authKeyL2Is("later");
          }
        }
        host.settle();
        if (!wereEqual || !areEqual()) {
          faults.push_back(std::to_string(allocation));
        }
      } catch (std::exception const& other) {
        faults.push_back(std::to_string(allocation) + ": " + other.what());
      }
      memoryIsBack();
    }
    EXPECT_THAT(faults, IsEmpty()) << test.name << ", of " << allocation;
    EXPECT_GT(allocation, 5) << test.name;
  }
}

// Changes at random at the source, each step with an allocation failing somewhere in it or in the
// carrying that follows: a host that does what the docs say ends with equal trees.
TEST(Allocations, RandomChangesThatMeetALackOfMemoryEndWithEqualTrees) {
  std::vector<unsigned> unequal;
  for (unsigned seed = 1; seed <= 100; ++seed) {
    Chance chance(seed);
    World world;
    world.config->intfConfigIs("Ethernet1");
    world.link.mirror(world.config);
    Host const host{world.link};
    for (int step = 0; step < 60; ++step) {
      failingAllocation = allocations + static_cast<long>(chance.below(40));
      Host::change([&] { chance.change(*world.config); });
      if (chance.oneIn(3)) static_cast<void>(host.step(world.link));
    }
    failingAllocation = -1;
    host.settle();
    if (dump(*world.mirror()) != dump(*world.config)) unequal.push_back(seed);
  }
  EXPECT_THAT(unequal, IsEmpty());
}

// The replica's host answers each new instance at once. When the source's first pass lacks memory
// among the children, the pass that goes on sends no child's state again over the answer.
TEST(Allocations, APassThatLacksMemoryAmongChildrenSendsNoChildsStateTwice) {
  Lines faults;
  for (long allocation = 0;; ++allocation) {
    Link link;
    auto const config = configFactory("isis");
    for (char const* name : {"a", "b", "c"}) config->instanceConfigIs(name, "red");
    auto const mirror = configFactory("isis");
    auto const answer = attach<OnInstanceConfig>(
        mirror, Hold::strong, [mirror = mirror.get()](InstanceName const& key) {
          if (auto const instance = mirror->instanceConfig(key)) {
            Host::change([&] { instance->systemIdIs(SystemId("1921.6800.1001")); });
          }
        });
    link.replica->rootIs(mirror);
    link.source->rootIs(config);
    long const failing = failingAllocation = allocations + allocation;
    Host::pump(*link.source);
    failingAllocation = -1;
    if (allocations <= failing) break;
    Host{link}.settle();
    if (dump(*mirror) != dump(*config)) faults.push_back(std::to_string(allocation));
  }
  EXPECT_THAT(faults, IsEmpty());
}

// A setter's change that its adapter could not note is owed again by the next pump(), which can
// lack memory for that too, time after time. Each such pump() says so: a host that pumps only while
// it is told to, or raises std::bad_alloc, sends the change.
TEST(Allocations, EachPumpThatLacksMemoryToOweALostChangeAgainRaisesIt) {
  Lines faults;
  long lostChanges = 0;
  bool isSwept = false;
  for (long inSetter = 0; !isSwept; ++inSetter) {
    for (long inPump = 0;; ++inPump) {
      Link link{LogEndpoint::Options{.forceDefer = true}};
      auto const config = configFactory("isis");
      auto const intf = config->intfConfigIs("Ethernet1");
      link.source->rootIs(config);
      link.settle();
      long const failing = failingAllocation = allocations + inSetter;
      bool const setterRaised = Host::lacksMemory([&] { intf->metricIs(Metric(77)); });
      failingAllocation = -1;
      isSwept = allocations <= failing;
      if (isSwept || setterRaised) break;
      lostChanges += inPump == 0 ? 1 : 0;

      long reached = 0;  // pumps that reached the failing allocation
      for (int pumps = 0;; ++pumps) {
        long const inThisPump = failingAllocation = pumps < 2 ? allocations + inPump : -1;
        bool workRemains = false;
        bool const raised = Host::lacksMemory([&] { workRemains = link.source->pump(); });
        failingAllocation = -1;
        reached += pumps < 2 && allocations > inThisPump ? 1 : 0;
        if (!raised && !workRemains) break;
      }
      link.replica->giveInput(outputOf(*link.source));
      auto const mirror = Mox::dynamicPtrCast<Config>(link.replica->root("isis"));
      if (mirror->intfConfig("Ethernet1")->metric() != Metric(77)) {
        faults.push_back(std::to_string(inSetter) + " and " + std::to_string(inPump));
      }
      if (reached == 0) break;
    }
  }
  EXPECT_THAT(faults, IsEmpty());
  EXPECT_GT(lostChanges, 0);
}

// A first state has parked in a collection when its host adds members to it, and one of the changes
// lacks memory. Each new member arrives all the same, wherever it lies in the walk.
struct ParkedWalk {
  char const* name;
  bool isAtReplica;  // whose first state it is; the replica's tree is mirrored before
  void (*add)(Config& tree, int member);
  unsigned (*count)(Config const& tree);
};

ParkedWalk const parkedWalks[] = {
    {"a source's interfaces", false,
     [](Config& tree, int member) {
       tree.intfConfigIs(Mox::Name(("Ethernet" + std::to_string(member)).c_str()));
     },
     [](Config const& tree) { return tree.intfConfig().size(); }},
    {"the redistribution of an instance that a replica has made", true,
     [](Config& tree, int member) {
       tree.instanceConfigIs("edge", "blue")->redistributeConfigIs(redistribute(member));
     },
     [](Config const& tree) {
       auto const edge = tree.instanceConfig("edge");
       return edge ? edge->redistributeConfig().size() : 0U;
     }},
};

TEST(Allocations, MembersAddedWhileAWalkIsParkedArriveThoughAChangeWasLost) {
  for (ParkedWalk const& walk : parkedWalks) {
    Lines faults;
    for (long allocation = 0;; ++allocation) {
      LogEndpoint::Options const small{.bufferBytes = 300};
      Link link(walk.isAtReplica ? LogEndpoint::Options{} : small,
                walk.isAtReplica ? small : LogEndpoint::Options{});
      auto const config = configFactory("isis");
      Ptr<Config> const mirror = walk.isAtReplica ? link.mirror(config) : configFactory("isis");
      Config& walking = walk.isAtReplica ? *mirror : *config;
      for (int member = 1; member <= 8; ++member) walk.add(walking, member);
      if (!walk.isAtReplica) {
        link.replica->rootIs(mirror);
        link.source->rootIs(config);
      }
      while (walk.count(walk.isAtReplica ? *config : *mirror) < 2) link.step();
      long const failing = failingAllocation = allocations + allocation;
      for (int member = 11; member <= 14; ++member)
        Host::change([&] { walk.add(walking, member); });
      failingAllocation = -1;
      if (allocations <= failing) break;
      Host{link}.settle();
      if (dump(*mirror) != dump(*config)) faults.push_back(std::to_string(allocation));
    }
    EXPECT_THAT(faults, IsEmpty()) << walk.name;
  }
}

// Refusals that meet a lack of memory in one giveInput(), before it and after it, are raised all
// the same, each once: by the retry, or by the call after it.
TEST(Allocations, RefusalsAreRaisedThoughALackOfMemoryGoesFirst) {
  Mox::EntityId const intfId{5, 0};
  for (long allocation = 0;; ++allocation) {
    World world;
    world.config->intfConfigIs("Ethernet1");
    world.link.mirror(world.config);
    answerEachMetric(world);
    world.config->intfConfig("Ethernet1")->metricIs(Metric(40));
    Bytes const input = encode(frame(intfId, 264, encode(0U)), outputOf(*world.link.source),
                               frame(intfId, 258, encode(repeated(101))));

    std::string raised;
    auto const give = [&](std::span<std::byte const> bytes) {
      try {
        world.link.replica->giveInput(bytes);
      } catch (std::bad_alloc const&) {
        return false;
      } catch (std::exception const& refusal) {
        isSparing = true;
        raised.append(refusal.what()).append("\n");
        isSparing = false;
      }
      return true;
    };
    long const failing = failingAllocation = allocations + allocation;
    while (!give(input)) {
    }
    failingAllocation = -1;
    give({});
    if (allocations <= failing) break;
    EXPECT_EQ(raised,
              "/isis/intfConfig/Ethernet1 metric: Metric::value < Metric::isisMetricMin or > "
              "Metric::isisMetricMax not allowed\n"
              "/isis/intfConfig/Ethernet1 instanceName: InstanceName::bytes > 100 not allowed\n")
        << "failing allocation " << allocation;
  }
}

// After broken framing, giveInput() still raises what has failed since, a lack of memory first, and
// the framing at the next call.
TEST(Allocations, ALackOfMemoryIsRaisedAfterTheInputHasEnded) {
  long noted = 0;
  for (long allocation = 0;; ++allocation) {
    Link link;
    auto const intf = intfConfigFactory("Ethernet1");
    auto const mirror = link.mirror(intf);
    Bytes const broken = raw(0, 0, 0, 5);
    EXPECT_NE(REFUSAL(AttrLogFramingException, link.replica->giveInput(broken)), accepted);

    long const failing = failingAllocation = allocations + allocation;
    bool const isTheSetters =
        refusalOf<std::bad_alloc>([&] { mirror->metricIs(Metric(20)); }) != accepted;
    failingAllocation = -1;
    if (allocations <= failing) break;
    if (isTheSetters) continue;
    ++noted;
    EXPECT_NE(refusalOf<std::bad_alloc>([&] { link.replica->giveInput(broken); }), accepted)
        << "failing allocation " << allocation;
    EXPECT_NE(REFUSAL(AttrLogFramingException, link.replica->giveInput(broken)), accepted);
  }
  EXPECT_GT(noted, 0);
}

// A -> B -> C. While A was cut off, C changed a metric, and A's first state on the new link changes
// it back at B, which then doubts its link to C. Whatever allocation fails meanwhile, a host hears,
// and the trees stay sound: new connections bring every end in line with A.
TEST(Allocations, EachOneThatFailsAsAChainMeetsAgainIsReported) {
  for (long allocation = 0;; ++allocation) {
    auto const a = configFactory("isis");
    a->intfConfigIs("Ethernet1");
    std::optional<Link> ab(std::in_place);
    std::optional<Link> bc(std::in_place);
    auto const b = ab->mirror(a);
    auto const c = bc->mirror(b);
    ab.reset();
    c->intfConfig("Ethernet1")->metricIs(Metric(20));
    bc->settle();

    long const failing = failingAllocation = allocations + allocation;
    bool const isReported = refusalOf<std::bad_alloc>([&] {
                              ab.emplace();
                              ab->source->rootIs(a);
                              ab->replica->rootIs(b);
                              settle(std::array{&*ab, &*bc});
                            }) != accepted;
    failingAllocation = -1;
    if (allocations <= failing) break;
    EXPECT_TRUE(isReported) << "failing allocation " << allocation;

    ab.emplace();
    bc.emplace();
    ab->source->rootIs(a);
    ab->replica->rootIs(b);
    bc->source->rootIs(b);
    bc->replica->rootIs(c);
    settle(std::array{&*ab, &*bc});
    EXPECT_EQ(dump(*b), dump(*a)) << "failing allocation " << allocation;
    EXPECT_EQ(dump(*c), dump(*a)) << "failing allocation " << allocation;
  }
}

// Builds a tree, wraps it and mirrors it. All it makes stays here, to be looked at after a failure.
struct Scenario {
  void run() {
    config = configFactory("isis");
    auto const core = config->instanceConfigIs("core", "red");
    core->redistributeConfigIs(redistribute(1, "map"));
    core->srPrefixSegmentsIs(segment("10.0.0.0/8"));
    core->authKeyL1Is(repeated(300));
    for (char const* name : {"a", "b", "c"}) config->intfConfigIs(name);

    wrapper = wrapEntity(config);
    listener = makePtr<Counter>();
    wrapper->listenerIs(listener);
    dispatcher = makePtr<Mox::ActivitySm>();
    wrapper->actsmIs(dispatcher);
    for (auto at = wrapper->attributeIteratorConst(259); at; ++at) {
      request(GenericIf::AttributeIteratorConst(at).obj(), 264, Op::write, {},
              Metric::_fwkType()->genericIf("20", true));
    }

    link.emplace(LogEndpoint::Options{.bufferBytes = 200},
                 LogEndpoint::Options{.forceDefer = true});
    mirror = link->mirror(config);
    request(wrapper, 259, Op::write, {}, argumentList({wrap(Name("d"))}));
    isOwedANotification = true;
    dispatcher->dispatch();
    config->intfConfigDel("a");
    core->redistributeConfigIs(redistribute(2));
    link->settle();
    mirror->intfConfigIs("e")->authKeyL2Is("key");
    link->settle();
  }

  Ptr<Config> config;
  Ptr<Config> mirror;
  Wrapped wrapper;
  Ptr<Counter> listener;
  Ptr<Mox::ActivitySm> dispatcher;
  bool isOwedANotification = false;
  std::optional<Link> link;
};

// Returns whether the scenario got as far as the allocation that was to fail.
bool runFailing(long allocation) {
  Scenario scenario;
  bool wasReported = false;
  long const failing = failingAllocation = allocations + allocation;
  try {
    scenario.run();
  } catch (std::bad_alloc const&) {
    wasReported = true;  // and never as a failure of another kind
  }
  failingAllocation = -1;
  bool const hasFailed = allocations > failing;
  EXPECT_EQ(wasReported, hasFailed);

  if (scenario.isOwedANotification) {
    scenario.dispatcher->dispatch();
    EXPECT_EQ(scenario.listener->last, 259);
  }
  if (scenario
          .config) {  // the trees are intact: they can be walked, and a new connection mends all
    Ptr<Config> const stale = scenario.mirror ? scenario.mirror : configFactory("isis");
    scenario.link.emplace();
    scenario.link->replica->rootIs(stale);
    EXPECT_EQ(dump(*scenario.link->mirror(scenario.config)), dump(*scenario.config));
  }
  return hasFailed;
}

TEST(Allocations, EachOneMayFailAndIsReportedWithoutALeak) {
  ASSERT_FALSE(runFailing(LONG_MAX / 2));  // and has what the process keeps for good allocated
  long allocation = 0;
  for (bool hasFailed = true; hasFailed; ++allocation) {
    long const before = liveBlocks;
    hasFailed = runFailing(allocation);
    ASSERT_TRUE(liveBlocks == before && !HasFailure()) << "failing allocation " << allocation;
  }
  EXPECT_GT(allocation, 100);
}

}  // namespace
}  // namespace Testing

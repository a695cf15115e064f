// Trees on different threads share only what lives as long as the process: type objects,
// descriptors, names. Each thread here has trees of its own and does with them what a host may.
#include <array>
#include <thread>

#include "framework/core/ScopeExit.h"
#include "tests/attrlog/Bench.h"
#include "tests/generic/Requests.h"
#include "tests/support/Link.h"

namespace Testing {
namespace {

// One thread's trees: a tree, a wrapper of its interface, and a read-only mirror.
struct Own {
  // Members initialise in declaration order, and the interface, the wrapper and the mirror are
  // each built from members above them, so a reordering would read what is not yet constructed.
  Ptr<Config> config = configFactory("isis");
  Ptr<IntfConfig> intf = config->intfConfigIs("Ethernet1");
  Wrapped wrapper = wrapEntity(intf);
  // The second braces hold the replica's options. With readOnly set, a change made on the mirror
  // is refused at the replica's next pump.
  Link link{{}, {.readOnly = true}};
  Ptr<Config> mirror = link.mirror(config);
};

struct Loop {
  char const* name;
  // A plain function pointer, so the lambdas in the table can capture nothing: all that a step
  // works on comes through own and round.
  void (*step)(Own& own, unsigned round);
};

constexpr Loop loops[] = {
    {"NamesAnAttribute",
     [](Own& own, unsigned) { EXPECT_EQ(text(own.wrapper->attributeString(264)), "metric"); }},
    {"WrapsABuiltinValue",
     [](Own&, unsigned round) {
       Mox::Ptr<Mox::MoxType const> const type = Mox::typeOf<unsigned>();
       EXPECT_EQ(wrap(round)->as<unsigned>(), round);
       EXPECT_EQ(text(type->name()), "U32");
     }},
    {"DescribesWhatEveryEntityHas",
     [](Own&, unsigned) {
       Mox::MoxType const* const entity = Mox::MoxType::typeNode("Mox::Entity");
       std::vector<Name> names{entity->name(), entity->fullName()};
       for (Ptr<Mox::MoxAttr> const& attribute : entity->attributeQ()) {
         names.push_back(attribute->name());
       }
       EXPECT_THAT(names,
                   ElementsAre("Entity", "Mox::Entity", "name", "moxNboAttrLogSaForMsgChannel"));
       EXPECT_EQ(entity->attr("name")->id(), Mox::AttrId::name);
     }},
    {"FindsAnAttributeByName",
     [](Own& own, unsigned) { EXPECT_EQ(own.wrapper->attributeId("metric"), 264); }},
    {"FindsTheCollectionThatHoldsIt",
     [](Own& own, unsigned) { EXPECT_EQ(own.intf->parentAttr()->id(), 259); }},
    {"WritesById",
     [](Own& own, unsigned round) {
       // Adding one makes every round a real change: round 0 writes 1, round 1 writes 2, and so
       // on.
       request(own.wrapper, 264, Op::write, {}, wrap(Metric(round + 1)));
       EXPECT_EQ(own.intf->metric(), Metric(round + 1));
     }},
    {"IsRefusedAChangeOnAReadOnlyReplica",
     [](Own& own, unsigned round) {
       // The mirror itself takes the new metric without complaint; it is the pump, which would
       // send it, that throws.
       own.mirror->intfConfig("Ethernet1")->metricIs(Metric(round + 1));
       EXPECT_THAT(REFUSAL(ReadOnlyException, own.link.replica->pump()), HasSubstr("metric"));
     }},
    {"IsMirroredAfresh",
     [](Own& own, unsigned round) {
       own.intf->metricIs(Metric(round + 1));
       // This second link to the same tree lasts one round, so connecting and tearing down run on
       // all threads at once too.
       Link link;
       EXPECT_EQ(link.mirror(own.config)->intfConfig("Ethernet1")->metric(), Metric(round + 1));
     }},
};

void PrintTo(Loop const& loop, std::ostream* stream) { *stream << loop.name; }

struct Threads : testing::TestWithParam<Loop> {};

// Four at once, so that a count that they share unguarded is soon torn, even without
// ThreadSanitizer.
TEST_P(Threads, EachWithTreesOfItsOwnShareNothingUnsafely) {
  // The step is copied out of the parameter here, so the threads never touch the fixture.
  auto const work = [step = GetParam().step] {
    // Built inside the thread, so that making and destroying the trees also overlap with the other
    // threads.
    Own own;
    for (unsigned round = 0; round < 2000; ++round) step(own, round);
  };
  std::array<std::thread, 3> others;
  for (std::thread& other : others) other = std::thread(work);
  work();
  // A std::thread destroyed while still joinable ends the process, so each is joined before the
  // array goes.
  for (std::thread& other : others) other.join();
}

// A log driven without an endpoint, as the framework allows.
TEST(Threads, EachWithALogOfItsOwnHearsSyncModesApart) {
  auto const work = [] {
    Bench log;
    auto const entity = intfConfigFactory("Ethernet1");
    auto const adapter = log.mount(entity);
    for (unsigned round = 0; round < 2000; ++round) {
      // The mode alternates between 1 and 2, so a mode shared by the two logs would soon show the
      // other thread's value.
      log.writeBack(adapter, Mox::AttrId::syncMode, 1U + round % 2);
      EXPECT_EQ(adapter->syncMode(), 1 + round % 2);
    }
  };
  std::thread other(work);
  work();
  other.join();
}

// What the switch is for.
TEST(Threads, WithThreadSafePointersShareTheCountedObjectsOfOneTree) {
  Mox::VFPtrInterface::enableThreadSafePointers = true;
  // Declared before the tree, so it runs after the tree's pointers are released: the switch stays
  // on while anything is still counted.
  Mox::ScopeExit const off([] { Mox::VFPtrInterface::enableThreadSafePointers = false; });
  auto const config = configFactory("isis");
  auto const intf = config->intfConfigIs("Ethernet1");
  std::uint32_t const references = config->references();
  auto const copyOften = [&] {
    for (unsigned round = 0; round < 2000; ++round) {
      // Each round copies the pair into eight elements and releases them all, on both threads at
      // once.
      std::vector<std::pair<Ptr<Mox::Entity const>, Name>> const copies(
          8, {intf->parent(), intf->name()});
      EXPECT_TRUE(copies.back().first == config && copies.back().second == "Ethernet1");
    }
  };
  std::thread other(copyOften);
  copyOften();
  other.join();
  // Every copy is gone by now, so a lost increment or decrement would show as a difference from
  // the first count.
  EXPECT_EQ(config->references(), references);
}

// GoogleTest wants parameter names that are unique and alphanumeric, so the names in the table
// have no spaces.
INSTANTIATE_TEST_SUITE_P(Loops, Threads, testing::ValuesIn(loops),
                         [](auto const& loop) { return std::string(loop.param.name); });

}  // namespace
}  // namespace Testing

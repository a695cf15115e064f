// Whatever is owed goes out, however busy the rest is.
#include "tests/support/Link.h"
#include "tests/support/Refusal.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

PrefixSegment nthSegment(unsigned number, unsigned index) {
  return segment(Mox::format("10.%u.%u.0/24", number / 256, number % 256).charPtr(), index);
}

// Each of these changes more in a round than a buffer of 4 KB can take.
struct Load {
  char const* name;
  void (*change)(Config& config, unsigned round);
};

Load const loads[] = {{"the same segments",
                       [](Config& config, unsigned round) {
                         for (unsigned i = 0; i < 200; ++i) {
                           config.instanceConfig("core")->srPrefixSegmentsIs(nthSegment(i, round));
                         }
                       }},
                      {"ever later segments",
                       [](Config& config, unsigned round) {
                         for (unsigned i = 200 * round; i < 200 * (round + 1); ++i) {
                           config.instanceConfig("core")->srPrefixSegmentsIs(nthSegment(i, round));
                         }
                       }},
                      {"instances",
                       [](Config& config, unsigned) {
                         for (unsigned i = 0; i < 400; ++i) {
                           InstanceName const name(Mox::format("busy%u", i));
                           config.instanceConfigIs(name, "red");
                           config.instanceConfigDel(name);
                         }
                       }},
                      {"a string",
                       [](Config& config, unsigned round) {
                         config.instanceConfig("core")->hostnameIs(repeated(10'000 + round));
                       }},
                      {"an entity that all but fills the log", [](Config& config, unsigned round) {
                         for (unsigned i = 0; i < 120; ++i) {
                           config.instanceConfig("edge")->maxEcmpV4Is(120 * round + i);
                         }
                       }}};

TEST(Fairness, NoLoadStarvesTheRestOfTheTree) {
  for (Load const& load : loads) {
    for (bool const startsInSync : {true, false}) {
      auto const config = configFactory("isis");
      auto const core = config->instanceConfigIs("core", "red");
      config->instanceConfigIs("edge", "red");
      auto const mirror = configFactory("isis");
      auto const mirrored = mirror->instanceConfigIs("core", "red");
      Link link({.bufferBytes = 4096});
      link.source->rootIs(config);
      link.replica->rootIs(mirror);
      if (startsInSync) link.settle();

      for (unsigned round = 0; round < 40; ++round) {
        load.change(*config, round);
        if (round == 3) {
          core->shutdownIs(true);
          core->authKeyL2Is("new");
          for (char const* quiet : {"9.0.0.0/8", "11.0.0.0/8"}) {
            core->srPrefixSegmentsIs(segment(quiet));
          }
          config->intfConfigIs("Ethernet1")->metricIs(Metric(20));
        }
        link.step();
      }
      auto const intf = mirror->intfConfig("Ethernet1");
      EXPECT_THAT((std::array{mirrored->shutdown(), mirrored->authKeyL2() == "new",
                              mirrored->srPrefixSegments("9.0.0.0/8").index() == 1,
                              mirrored->srPrefixSegments("11.0.0.0/8").index() == 1,
                              intf && intf->metric() == Metric(20)}),
                  testing::Each(true))
          << load.name << (startsInSync ? "" : ", from the first state on");
      link.settle();
      EXPECT_TRUE(dump(*mirror) == dump(*config)) << load.name;
    }
  }
}

// Each round a host changes nine keys of 30,000 bytes, on interfaces that owe nothing, and then
// pumps. With the log empty, eight go at once, and the ninth is left to a pass, for which the pump
// finds no room. So the next round's keys wait for the passes, or the ninth would wait for ever.
TEST(Fairness, StringsThatGoAtOnceLeaveRoomForThePasses) {
  constexpr unsigned rounds = 10;
  constexpr unsigned keysInARound = 9;
  auto const config = configFactory("isis");
  for (unsigned n = 0; n < rounds * keysInARound; ++n) config->intfConfigIs(Mox::format("e%u", n));
  Link link;
  auto const mirror = link.mirror(config);
  for (unsigned n = 0; n < rounds * keysInARound; ++n) {
    config->intfConfig(Mox::format("e%u", n))->authKeyL1Is(repeated(30'000));
    if (n % keysInARound == keysInARound - 1) link.step();
  }
  EXPECT_TRUE(mirror->intfConfig("e8")->authKeyL1() == config->intfConfig("e8")->authKeyL1());
  link.settle();
  EXPECT_EQ(dump(*mirror), dump(*config));
}

}  // namespace
}  // namespace Testing

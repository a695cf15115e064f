// What a host pays, through the shared libraries. A case that did not do its work ends the program.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <platform/LogEndpoint.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <model/Isis>
#include <random>
#include <vector>

namespace {

using namespace Routing::Isis;
using benchmark::State;
using Mox::GenericIf;
using Mox::LogEndpoint;
using Mox::Ptr;
using Op = GenericIf::AttributeOp;

constexpr unsigned few = 4096;
constexpr unsigned many = 65536;
constexpr unsigned batchSize = 1000;

void require(bool isMet, char const* expectation) {
  if (isMet) return;
  std::cerr << "check failed: " << expectation << '\n';
  std::exit(EXIT_FAILURE);
}

Mox::Name nameOf(unsigned index) {
  return Mox::format("Ethernet%u/%u", index / 48 + 1, index % 48 + 1);
}

// In range, different from its neighbours, and from the default for the first few.
unsigned metricOf(std::uint64_t number) { return 11 + static_cast<unsigned>(number % (1 << 23)); }

Ptr<Config> configWith(unsigned interfaces) {
  auto config = configFactory("isis");
  for (unsigned i = 0; i < interfaces; ++i) {
    config->intfConfigIs(nameOf(i))->metricIs(Metric(metricOf(i)));
  }
  return config;
}

// Times change(1), change(2) and so on, and returns their number.
std::uint64_t timeChanges(State& state, auto change) {
  benchmark::DoNotOptimize(&change);
  std::uint64_t number = 0;
  for (auto _ : state) {
    change(++number);
    benchmark::ClobberMemory();
  }
  return number;
}

struct MetricCounter : IntfConfig::Notifiee {
  static Ptr<MetricCounter> on(Ptr<IntfConfig> const& intf) {
    auto counter = Mox::makePtr<MetricCounter>();
    counter->isRegisteredNotifieeIs(true);
    counter->notifierIs(intf);
    return counter;
  }
  void onMetric() override { ++count; }
  std::uint64_t count = 0;
};

struct Link {
  explicit Link(LogEndpoint::Options const& ofSource = {})
      : source(LogEndpoint::Role::source, ofSource) {}

  // Returns the number of bytes carried.
  std::size_t settle() {
    std::size_t total = 0;
    for (bool workRemains = true; workRemains;) {
      workRemains = source.pump();
      while (std::size_t const size = source.takeOutput(chunk)) {
        replica.giveInput(std::span(chunk).first(size));
        total += size;
      }
    }
    return total;
  }

  template <class Root>
  Ptr<Root> mirror(Ptr<Root> const& root) {
    source.rootIs(root);
    bytes = settle();
    return Mox::dynamicPtrCast<Root>(replica.root(root->name()));
  }

  LogEndpoint source;
  LogEndpoint replica{LogEndpoint::Role::replica};
  std::array<std::byte, 65536> chunk;
  std::size_t bytes = 0;  // of the full state
};

template <std::size_t reactors>
void notify(State& state) {
  auto const intf = intfConfigFactory("Ethernet1");
  std::array<Ptr<MetricCounter>, reactors> counters;
  for (auto& counter : counters) counter = MetricCounter::on(intf);
  auto const change = [&](std::uint64_t number) { intf->metricIs(Metric(metricOf(number))); };
  std::uint64_t const changes = timeChanges(state, change);
  change(changes);  // no change, so nobody may hear of it
  for (auto const& counter : counters) {
    require(counter->count == changes, "each change is heard once");
  }
}

// The keys are made apart from the tree's, and are too many for a branch predictor to learn.
void lookup(State& state) {
  Ptr<Config> const config = configWith(few);
  std::vector<unsigned> order(many);
  for (unsigned i = 0; i < many; ++i) order[i] = i % few;
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  std::vector<Mox::Name> keys;
  for (unsigned const index : order) keys.push_back(nameOf(index));

  benchmark::IterationCount matches = 0;
  while (state.KeepRunningBatch(many)) {
    for (unsigned i = 0; i < many; ++i) {
      matches += config->intfConfig(keys[i])->metric().value() == metricOf(order[i]);
    }
  }
  require(matches == state.iterations(), "each lookup finds its interface");
}

// Every read sees another value. A setter would bring a notification with it, so the reads go round
// a number of interfaces instead.
void reflectRead(State& state) {
  std::array<Ptr<GenericIf>, 16> wrappers;
  Ptr<Config> const config = configWith(wrappers.size());
  for (unsigned i = 0; i < wrappers.size(); ++i) {
    wrappers[i] = Mox::MoxType::genericIf(config->intfConfig(nameOf(i)), false);
  }
  Op const read{wrappers[0]->attributeId("metric"), Op::read};
  std::uint64_t matches = 0;
  std::uint64_t const reads = timeChanges(state, [&](std::uint64_t number) {
    std::size_t const i = number % wrappers.size();
    matches +=
        wrappers[i]->attributeOp(read, nullptr, nullptr)->as<Metric>().value() == metricOf(i);
  });
  require(matches == reads, "each read sees its interface's value");
}

void reflectWrite(State& state) {
  auto const intf = intfConfigFactory("Ethernet1");
  auto const wrapper = Mox::MoxType::genericIf(intf, false);
  Op const write{wrapper->attributeId("metric"), Op::write};
  std::array<Ptr<GenericIf>, 256> values;
  for (unsigned i = 0; i < values.size(); ++i) values[i] = Mox::wrap(Metric(metricOf(i)));
  std::uint64_t const writes = timeChanges(state, [&](std::uint64_t number) {
    wrapper->attributeOp(write, nullptr, values[number % values.size()]);
  });
  require(intf->metric().value() == metricOf(writes % values.size()), "the last write holds");
}

// The time includes taking the bytes out of the log, a batch at a time.
void encodeChange(State& state) {
  Link link;
  Ptr<Config> const config = configWith(1);
  auto const intf = config->intfConfig(nameOf(0));
  auto const mirrored = link.mirror(config)->intfConfig(nameOf(0));
  std::size_t bytes = 0;
  std::uint64_t const changes = timeChanges(state, [&](std::uint64_t number) {
    if (number % batchSize == 0) bytes += link.source.takeOutput(link.chunk);
    intf->metricIs(Metric(metricOf(number)));
  });
  bytes += link.settle();
  require(bytes == 26 * changes && mirrored->metric() == intf->metric(),
          "each change is one message");
  state.counters["bytes/msg"] = static_cast<double>(bytes / changes);
}

void mirrorChange(State& state) {
  Link link;
  Ptr<Config> const config = configWith(few);
  auto const intf = config->intfConfig(nameOf(1234));
  auto const mirrored = link.mirror(config)->intfConfig(nameOf(1234));
  auto const counter = MetricCounter::on(mirrored);
  std::uint64_t changes = 0;
  while (state.KeepRunningBatch(batchSize)) {
    for (unsigned i = 0; i < batchSize; ++i) intf->metricIs(Metric(metricOf(++changes)));
    link.settle();
  }
  require(counter->count == changes && mirrored->metric() == intf->metric(),
          "the replica hears each change");
}

// One iteration is one interface. Checking and destroying the replica are not timed.
template <unsigned interfaces>
void fullSync(State& state) {
  Ptr<Config> const config = configWith(interfaces);
  while (state.KeepRunningBatch(interfaces)) {
    {
      Link link;
      Ptr<Config> const mirror = link.mirror(config);
      state.PauseTiming();
      require(mirror->intfConfig().size() == interfaces, "every interface arrives");
      for (auto const& intf : config->intfConfig()) {
        require(mirror->intfConfig(intf->name())->metric() == intf->metric(), "with its metric");
      }
      state.counters["bytes/intf"] = static_cast<double>(link.bytes) / interfaces;
    }
    state.ResumeTiming();
  }
}

// One iteration is one changed member of a hash map, sent through a buffer that holds two.
template <unsigned segments>
void drainKeys(State& state) {
  auto const status = statusFactory("isis");
  auto const intf = status->intfStatusIs("Ethernet1");
  std::vector<Loris::IpGenPrefix> prefixes;
  for (unsigned i = 0; i < segments; ++i) {
    prefixes.emplace_back(Loris::IpAddr(i).stringValue() + "/32");
  }
  Link link({.bufferBytes = 64, .forceDefer = true});
  auto const mirrored = link.mirror(status)->intfStatus("Ethernet1");
  for (unsigned index = 0; state.KeepRunningBatch(segments); ++index) {
    for (auto const& prefix : prefixes) intf->srNodeSegmentsIs(PrefixSegment(prefix, index));
    link.settle();
    require(mirrored->srNodeSegments().size() == segments &&
                mirrored->srNodeSegments(prefixes.back()).index() == index,
            "every segment arrives");
  }
}

// The counter includes the names and the map.
void heap(State& state) {
  auto const inUse = [] {
    auto const info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
  };
  for (auto _ : state) {
    double const before = inUse();
    Ptr<Config> const config = configWith(many);
    state.counters["bytes/intf"] = (inUse() - before) / many;
    require(config->intfConfig().size() == many, "every interface is there");
  }
}

// The names that README.md explains, with the number of reactors, interfaces or members.
BENCHMARK(notify<1>)->Name("notify/1");
BENCHMARK(notify<8>)->Name("notify/8");
BENCHMARK(lookup)->Name("lookup/4096");
BENCHMARK(reflectRead)->Name("reflectRead");
BENCHMARK(reflectWrite)->Name("reflectWrite");
BENCHMARK(encodeChange)->Name("encodeChange");
BENCHMARK(mirrorChange)->Name("mirrorChange/4096");
BENCHMARK(fullSync<few>)->Name("fullSync/4096");
BENCHMARK(fullSync<many>)->Name("fullSync/65536");
BENCHMARK(drainKeys<12'500>)->Name("drainKeys/12500");
BENCHMARK(drainKeys<100'000>)->Name("drainKeys/100000");
BENCHMARK(heap)->Name("heap/65536");

}  // namespace

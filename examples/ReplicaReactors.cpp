#include <platform/LogEndpoint.h>
#include <array>
#include <iostream>
#include <model/Isis>
#include <vector>

using namespace Routing::Isis;
using Mox::LogEndpoint;

void carry(LogEndpoint& from, LogEndpoint& to) {
  std::array<std::byte, 4096> bytes{};
  for (bool workRemains = true; workRemains;) {
    workRemains = from.pump();
    while (std::size_t const size = from.takeOutput(bytes)) {
      to.giveInput(std::span(bytes).first(size));
    }
  }
}

template <class Reactor>
Mox::Ptr<Reactor> attach(Mox::Ptr<Mox::Entity> const& entity) {
  auto reactor = Mox::makePtr<Reactor>();
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(entity);
  return reactor;
}

struct MetricWatcher : IntfConfig::Notifiee {
  void onMetric() override { std::cout << name() << ": metric " << notifier()->metric() << '\n'; }
};

// A replica announces a child before its attributes arrive. To hear them, attach to the child.
struct IntfWatcher : Config::Notifiee {
  using Notifiee::onIntfConfig;
  void onIntfConfig(Mox::Name name) override {
    auto const intf = notifier()->intfConfig(name);
    if (!intf) return;
    std::cout << name << " announced, metric " << intf->metric() << " for now\n";
    metricWatchers.push_back(attach<MetricWatcher>(intf));
  }
  std::vector<Mox::Ptr<MetricWatcher>> metricWatchers;
};

int main() {
  auto config = configFactory("isis");
  config->intfConfigIs("Ethernet1")->metricIs(Metric(20));
  LogEndpoint source(LogEndpoint::Role::source);
  source.rootIs(config);

  // A tree of the replica's own, so that a reactor is there before the first state.
  auto mirror = configFactory("isis");
  LogEndpoint replica(LogEndpoint::Role::replica);
  replica.rootIs(mirror);
  auto const watcher = attach<IntfWatcher>(mirror);
  carry(source, replica);
}

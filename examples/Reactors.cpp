#include <iostream>
#include <model/Isis>

using namespace Routing::Isis;

// The key of a collection's member comes as PassedAs<Key>: a Mox::Name by value.
struct IntfWatcher : Config::Notifiee {
  using Notifiee::onIntfConfig;  // onIntfConfig(), which this would hide
  void onIntfConfig(Mox::Name name) override {
    std::cout << name << (notifier()->intfConfig(name) ? " added\n" : " removed\n");
  }
};

// Detaches `next`, which is called for the change all the same.
struct MetricWatcher : IntfConfig::Notifiee {
  void onMetric() override {
    if (!notifier()) {
      std::cout << "detached during the change, so it reads nothing\n";
      return;
    }
    std::cout << name() << ": metric " << notifier()->metric() << '\n';
    if (next) next->notifierIs(nullptr);
  }
  Mox::Ptr<MetricWatcher> next;
};

template <class Reactor>
Mox::Ptr<Reactor> attach(Mox::Ptr<Mox::Entity> const& entity, bool isWeak = false) {
  auto reactor = Mox::makePtr<Reactor>();
  reactor->isWeakReferenceIs(isWeak);
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(entity);
  return reactor;
}

int main() {
  auto config = configFactory("isis");
  auto const intfWatcher = attach<IntfWatcher>(config);
  auto eth1 = config->intfConfigIs("Ethernet1");  // prints "Ethernet1 added"
  config->intfConfigIs("Ethernet1");              // there already: prints nothing

  auto strong = attach<MetricWatcher>(eth1);
  strong->next = attach<MetricWatcher>(eth1);
  // Calls both, though the first detaches the second. The parent's intfWatcher hears nothing.
  eth1->metricIs(Metric(20));

  // The host holds the reactors, and a reactor holds its entity unless it is weak.
  auto const weak = attach<MetricWatcher>(eth1, true);
  config->intfConfigDel("Ethernet1");
  eth1 = nullptr;
  std::cout << "weak: " << weak->name() << " lives on, held by the strong watcher\n";
  strong = nullptr;
  std::cout << "weak: " << (weak->notifier() ? "still held" : "no notifier, Ethernet1 has gone")
            << '\n';
}

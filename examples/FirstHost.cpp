/*
 * Builds a small configuration tree and attaches a reactor to one interface, whose metric change
 * then calls it back.
 */
#include <iostream>
#include <model/Isis>

using namespace Routing::Isis;

struct MetricWatcher : IntfConfig::Notifiee {
  void onMetric() override { std::cout << name() << ": metric " << notifier()->metric() << '\n'; }
};

int main() {
  auto config = configFactory("isis");
  config->instanceConfigIs(InstanceName("core"), L3::VrfName("default"));
  auto eth1 = config->intfConfigIs("Ethernet1");

  auto watcher = Mox::makePtr<MetricWatcher>();
  watcher->isRegisteredNotifieeIs(true);
  // Comes before the change below, because attaching does not itself report the current metric.
  watcher->notifierIs(eth1);

  eth1->metricIs(Metric(20));  // prints "Ethernet1: metric 20"
}

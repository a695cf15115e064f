#include <platform/LogEndpoint.h>
#include <array>
#include <iostream>
#include <model/Isis>

using namespace Routing::Isis;
using Mox::LogEndpoint;

// The host's part: it moves all that one end has for the other. Here both ends are in one process;
// usually a socket lies between them.
void carry(LogEndpoint& from, LogEndpoint& to) {
  std::array<std::byte, 4096> bytes{};
  for (bool workRemains = true; workRemains;) {
    workRemains = from.pump();
    while (std::size_t const size = from.takeOutput(bytes)) {
      to.giveInput(std::span(bytes).first(size));
    }
  }
}

int main() {
  auto config = configFactory("isis");
  auto eth1 = config->intfConfigIs("Ethernet1");

  LogEndpoint source(LogEndpoint::Role::source);
  LogEndpoint replica(LogEndpoint::Role::replica);
  source.rootIs(config);
  carry(source, replica);  // the first state, in full; the replica makes its tree from it
  auto mirror = Mox::dynamicPtrCast<Config>(replica.root("isis"));

  eth1->metricIs(Metric(20));
  carry(source, replica);
  std::cout << "replica: metric " << mirror->intfConfig("Ethernet1")->metric() << '\n';

  mirror->intfConfig("Ethernet1")->priorityIs(Priority(100));  // written back
  carry(replica, source);
  std::cout << "source: priority " << eth1->priority() << '\n';
}

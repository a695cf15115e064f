// Uses every installed header that a host may include.
#include <attrlog/StreamAdapters.h>
#include <platform/LogEndpoint.h>

#include <array>
#include <model/Isis>

int main() {
  using namespace Routing::Isis;
  auto config = configFactory("isis");
  config->intfConfigIs("Ethernet1")->metricIs(Metric(20));

  Mox::LogEndpoint source(Mox::LogEndpoint::Role::source, {});
  Mox::LogEndpoint replica(Mox::LogEndpoint::Role::replica, {.readOnly = true});
  source.rootIs(config);
  source.pump();
  std::array<std::byte, 4096> bytes{};
  // One pump and one transfer are the whole exchange, so what the replica needs to show metric 20
  // must fit in these 4096 bytes; first() trims the span to the count that takeOutput returned.
  replica.giveInput(std::span(bytes).first(source.takeOutput(bytes)));

  auto mirror = Mox::dynamicPtrCast<Config>(replica.root("isis"));
  return mirror && mirror->intfConfig("Ethernet1")->metric() == Metric(20) ? 0 : 1;
}

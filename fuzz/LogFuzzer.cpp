// Any bytes into an endpoint that holds a live tree. They may be refused, but both ends must come
// to rest, and the trees must still be fit to walk and to destroy.
//
// The first byte chooses the end and its options, and the second how the rest is split.
#include "framework/attrlog/Demuxer.h"
#include "tests/support/Link.h"
#include "tests/support/Trees.h"

namespace {

using namespace Testing;

// Returns false if the action was refused. Any other kind of exception is a find.
bool attempt(auto action) {
  try {
    action();
    return true;
  } catch (Mox::Exception const&) {
    return false;
  }
}

void publishTrees(Link& link) {
  auto const config = configFactory("config");
  auto const core = config->instanceConfigIs("core", "default");
  core->redistributeConfigIs(redistribute(1, "map"));
  core->srPrefixSegmentsIs(segment("192.0.2.1/32"));
  config->intfConfigIs("Ethernet1");
  auto const status = statusFactory("status");
  status->instanceStatusIs("core");
  status->intfStatusIs("Ethernet1");
  link.source->rootIs(config);
  link.source->rootIs(status);
  link.settle();
}

void walkTrees() {
  for (auto const& demuxer : Mox::globalNboAttrLogDemuxerManager().nboDemuxerIterator()) {
    for (auto const& adapter : demuxer->reactors()) {
      Mox::Entity const* const entity = adapter->moxNotifierEntity();
      if (auto const* const config = dynamic_cast<Config const*>(entity)) dump(*config);
      if (auto const* const status = dynamic_cast<Status const*>(entity)) dump(*status);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size < 2) return 0;
  Mox::BitSet<8, unsigned> const choice(data[0]);
  LogEndpoint::Options const options{.bufferBytes = choice.test(1) ? 100U : 65536U,
                                     .forceDefer = choice.test(2),
                                     .readOnly = choice.test(3)};
  Link link(options, options);
  publishTrees(link);

  LogEndpoint& target = choice.test(0) ? *link.source : *link.replica;
  std::size_t const split = data[1] == 0 ? size : data[1];
  for (auto rest = std::as_bytes(std::span(data, size)).subspan(2); !rest.empty();) {
    auto const part = rest.first(std::min(split, rest.size()));
    attempt([&] { target.giveInput(part); });
    rest = rest.subspan(part.size());
  }
  for (int refusals = 0; refusals < 10 && !attempt([&] { link.settle(); });) ++refusals;
  walkTrees();
  return 0;
}

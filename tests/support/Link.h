// Both ends of a connection in one thread.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/attrlog/Demuxer.h"
#include "platform/LogEndpoint.h"

namespace Testing {

using Bytes = std::vector<std::byte>;
using Mox::LogEndpoint;

// What the endpoint has for its peer right now, up to a limit.
inline Bytes outputOf(LogEndpoint& endpoint, std::size_t limit = SIZE_MAX) {
  Bytes bytes;
  for (std::size_t taken = 1; taken > 0;) {
    std::size_t const size = bytes.size();
    bytes.resize(size + std::min(std::max<std::size_t>(size, 256), limit - size));
    taken = endpoint.takeOutput(std::span(bytes).subspan(size));
    bytes.resize(size + taken);
  }
  return bytes;
}

// Far more rounds than any test needs to settle, and few enough to fail at once.
inline constexpr int maxRounds = 5000;

// What the adapters of this thread's logs still owe: each entity, and where its next pass starts.
inline std::string owed() {
  std::string owed;
  for (auto const& demuxer : Mox::globalNboAttrLogDemuxerManager().nboDemuxerIterator()) {
    for (auto const& adapter : demuxer->reactors()) {
      Mox::Entity const* const entity = adapter->moxNotifierEntity();
      if (!adapter->flowOut() || !entity) continue;
      owed += Mox::format(
                  "\n  %s %s, from attribute %d",
                  demuxer->side() == Mox::NboAttrLog::Demuxer::Side::first ? "source" : "replica",
                  entity->fullName().charPtr(), adapter->flowOut()->attrId())
                  .charPtr();
    }
  }
  return owed.empty() ? " nothing, and yet the ends go on sending" : owed;
}

struct Link {
  explicit Link(LogEndpoint::Options const& ofSource = {},
                LogEndpoint::Options const& ofReplica = {}) {
    source.emplace(LogEndpoint::Role::source, ofSource);
    replica.emplace(LogEndpoint::Role::replica, ofReplica);
  }

  // Moves what one end has for the other through a buffer of its own, as a host moves it to a
  // socket. Returns how many bytes went.
  static std::size_t carry(LogEndpoint& from, LogEndpoint& to, std::size_t limit = SIZE_MAX) {
    std::array<std::byte, 16384> chunk;
    std::size_t carried = 0;
    while (carried < limit) {
      auto const room = std::span(chunk).first(std::min(chunk.size(), limit - carried));
      std::size_t const taken = from.takeOutput(room);
      if (taken == 0) break;
      to.giveInput(room.first(taken));
      carried += taken;
    }
    return carried;
  }

  struct Step {
    bool isIdle;
    std::size_t writtenBack;
    std::size_t carried;  // both ways
  };

  // Pumps both ends, and carries all that they have.
  Step step() {
    bool const sourceWorks = source->pump();
    bool const replicaWorks = replica->pump();
    std::size_t const there = carry(*source, *replica);
    std::size_t const back = carry(*replica, *source);
    return {!sourceWorks && !replicaWorks && there + back == 0, back, there + back};
  }

  // Each end sends all that it has before it hears what the other has sent: the two cross.
  void exchange() {
    source->pump();
    replica->pump();
    Bytes const there = outputOf(*source);
    source->giveInput(outputOf(*replica));
    replica->giveInput(there);
  }

  // Runs both ends until they are idle. Returns how many bytes the replica has sent meanwhile.
  std::size_t settle() {
    std::size_t writtenBack = 0;
    for (int round = 0; round < maxRounds; ++round) {
      Step const last = step();
      writtenBack += last.writtenBack;
      if (last.isIdle) return writtenBack;
    }
    throw std::logic_error("the two ends never become idle; still owed:" + owed());
  }

  // Carries what the source has, until the replica has this much of it. Nothing goes back.
  void carryUntil(auto hasArrived) {
    while (!hasArrived()) {
      source->pump();
      if (carry(*source, *replica, 1) == 0) throw std::logic_error("it never arrives");
    }
  }

  // Publishes the tree, and returns its mirror once that is complete.
  template <class E>
  Mox::Ptr<E> mirror(Mox::Ptr<E> const& root) {
    source->rootIs(root);
    settle();
    return Mox::dynamicPtrCast<E>(replica->root(root->name()));
  }

  std::optional<LogEndpoint> source;
  std::optional<LogEndpoint> replica;
};

// Runs the links, which share trees, until all are idle. Returns how many bytes they carried.
inline std::size_t settle(std::span<Link* const> links) {
  std::size_t carried = 0;
  for (int round = 0; round < maxRounds; ++round) {
    bool isIdle = true;
    for (Link* const link : links) {
      Link::Step const last = link->step();
      isIdle &= last.isIdle;
      carried += last.carried;
    }
    if (isIdle) return carried;
  }
  throw std::logic_error("the links never become idle; still owed:" + owed());
}

}  // namespace Testing

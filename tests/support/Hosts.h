// Hosts with both trees, each linked to its source, in one thread: what every link carries.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "tests/support/Link.h"
#include "tests/support/Trees.h"

namespace Testing {

struct Hosts {
  struct Host {
    std::string print() const { return dump(*config) + dump(*status); }

    Ptr<Config> config = configFactory("isis");
    Ptr<Status> status = statusFactory("status");
    std::optional<Link> upstream;  // to its source, unless it is cut off
    bool isNew = false;            // connected since the links last settled
  };

  // For each host but the first, the host that is its source. None is connected yet.
  explicit Hosts(std::vector<unsigned> const& ofEach) : sources(ofEach) {
    hosts.resize(this->sources.size() + 1);
  }

  Host& operator[](unsigned host) { return hosts[host]; }

  // A new connection, on which the source's first state goes once the link is stepped.
  void connect(unsigned host, LogEndpoint::Options const& ofSource = {},
               LogEndpoint::Options const& ofReplica = {}) {
    Host& replica = hosts[host];
    Host const& source = hosts[sources[host - 1]];
    Link& link = replica.upstream.emplace(ofSource, ofReplica);
    link.source->rootIs(source.config);
    link.source->rootIs(source.status);
    link.replica->rootIs(replica.config);
    link.replica->rootIs(replica.status);
    replica.isNew = true;
  }
  void cut(unsigned host) { hosts[host].upstream.reset(); }

  // One end of a host's upstream link pumps, and what it has goes to the other end. The next
  // settle() counts it.
  void send(unsigned host, bool isDownwards) {
    Link& link = *hosts[host].upstream;
    LogEndpoint& from = isDownwards ? *link.source : *link.replica;
    from.pump();
    sent_.resize(hosts.size());
    sent_[host] += Link::carry(from, isDownwards ? *link.replica : *link.source);
  }

  // Runs one host's upstream link alone until it is idle. The next settle() counts it.
  void settleAlone(unsigned host) {
    sent_.resize(hosts.size());
    for (int round = 0; round < maxRounds; ++round) {
      Link::Step const last = hosts[host].upstream->step();
      sent_[host] += last.carried;
      if (last.isIdle) return;
    }
    throw std::logic_error("the link never becomes idle");
  }

  // Runs every link until all are idle. Returns the bytes that each carried, by its replica's
  // index; the first, which has no source, carries none.
  std::vector<std::size_t> settle() {
    std::vector<std::size_t> carried = std::exchange(sent_, {});
    carried.resize(hosts.size());
    for (int round = 0; round < 100'000; ++round) {
      bool isIdle = true;
      for (unsigned host = 1; host < hosts.size(); ++host) {
        if (!hosts[host].upstream) continue;
        Link::Step const last = hosts[host].upstream->step();
        isIdle &= last.isIdle;
        carried[host] += last.carried;
      }
      if (isIdle) return carried;
    }
    throw std::logic_error("the links never become idle");
  }

  // Each connected host has what its source has.
  std::vector<unsigned> differing() const {
    std::vector<unsigned> found;
    for (unsigned host = 1; host < hosts.size(); ++host) {
      if (hosts[host].upstream && hosts[host].print() != hosts[sources[host - 1]].print()) {
        found.push_back(host);
      }
    }
    return found;
  }

  std::vector<unsigned> sources;
  std::deque<Host> hosts;

 private:
  std::vector<std::size_t> sent_;  // by send(), since the last settle()
};

}  // namespace Testing

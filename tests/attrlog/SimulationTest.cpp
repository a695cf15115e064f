// A few hosts in one thread, driven by a seed: whatever happens on the way, they end up equal.
//
// ISIS_SEEDS=first,count chooses other seeds, as does `make simulate`.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "framework/attrlog/Demuxer.h"
#include "tests/support/Hosts.h"
#include "tests/support/Link.h"
#include "tests/support/Refusal.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

using Mox::GenericIf;

// For each host but the first, the host that is its source: a pair, two chains, a star and a fork.
std::vector<unsigned> const shapes[] = {{0}, {0, 1}, {0, 1, 2}, {0, 0, 0}, {0, 1, 1}};

// Hears every entity of the trees that it is given.
struct Reactor : GenericIf::Listener {
  void watch(Ptr<GenericIf> const& wrapper) {
    if (!wrapper || !wrappers.try_emplace(wrapper->rawNotifier(), wrapper).second) return;
    wrapper->listenerIs(this);
  }
  void onAttribute(GenericIf& wrapper, AttributeId id, Ptr<GenericIf const> const& key) override {
    if (key && wrapper.type()->attrWithId(id)->type()->isEntity()) {
      watch(wrapper.attributeOp({id, GenericIf::AttributeOp::read}, key, nullptr));
    }
    answer(*static_cast<Mox::GenericIfEntity&>(wrapper).obj());
  }

  std::function<void(Mox::Entity&)> answer;
  std::map<void const*, Ptr<GenericIf>> wrappers;
};

struct Host {
  std::string print() const { return dump(*config) + dump(*status); }

  Ptr<Config> config = configFactory("config");
  Ptr<Status> status = statusFactory("status");
  Ptr<Reactor> reactor = makePtr<Reactor>();
  std::optional<Link> upstream;  // to its source, unless it is cut off
};

// Random changes leave the entities of this name alone. In them each host writes ever higher
// numbers to an attribute and a key of its own, which shows whether its last change was kept.
constexpr char const* witness = "witness";

struct Testimony {
  static void write(Host const& host, unsigned writer, unsigned number) {
    constexpr std::array setters{&InstanceStatus::srAdjBaseIs, &InstanceStatus::srAdjRangeIs,
                                 &InstanceStatus::srSrgbBaseIs, &InstanceStatus::srSrgbRangeIs};
    ((*host.status->instanceStatus(witness)).*setters[writer])(number);
    host.status->intfStatus(witness)->srNodeSegmentsIs({keyOf(writer), number});
  }
  static std::pair<unsigned, unsigned> read(Host const& host, unsigned writer) {
    constexpr std::array getters{&InstanceStatus::srAdjBase, &InstanceStatus::srAdjRange,
                                 &InstanceStatus::srSrgbBase, &InstanceStatus::srSrgbRange};
    return {((*host.status->instanceStatus(witness)).*getters[writer])(),
            host.status->intfStatus(witness)->srNodeSegments(keyOf(writer)).index()};
  }
  static IpGenPrefix keyOf(unsigned writer) { return IpGenPrefix(Mox::format("%u::/16", writer)); }
};

class Simulation {
 public:
  // A few runs have strings that take several pieces even in the standard buffer.
  explicit Simulation(unsigned seed)
      : hasLongStrings_(seed % 8 == 0),
        chance_(seed, hasLongStrings_ ? 100'000 : 400),
        sources_(shapes[chance_.below(std::size(shapes))]),
        hosts_(sources_.size() + 1) {}
  ~Simulation() {
    for (Host& host : hosts_) host.reactor->wrappers.clear();
  }

  void run() {
    for (unsigned host = 0; host < hosts_.size(); ++host) start(host);
    for (unsigned host = 1; host < hosts_.size(); ++host) connect(host);
    chance_.oneIn(4) ? writeInTurn() : writeAtOnce();
    for (Host& host : hosts_) {
      host.reactor->wrappers.clear();
      host.upstream.reset();
    }
    for (Host const& host : hosts_) {
      EXPECT_TRUE(host.config->references() == 1 && host.status->references() == 1);
    }
  }

 private:
  // Any host writes anything, but only once the changes of the one before have arrived.
  void writeInTurn() {
    for (int phase = 0; phase < 6 && !testing::Test::HasFailure(); ++phase) {
      unsigned const writer = chance_.oneIn(3) ? anyReplica() : 0;
      if (writer != 0) settleOn(0);
      for (unsigned step = chance_.below(120); step > 0; --step) {
        chance_.below(5) < 2 ? work() : change(writer);
      }
      if (chance_.oneIn(3)) {
        connect(anyReplica());
        if (hosts_.size() > 2) settle();  // some of a replica's changes may still be under way
      } else if (writer != 0) {
        settleOn(writer);
      }
    }
    settleOn(0);
  }

  // Each attribute and key has one writer. All write at any time, and their reactors do too.
  void writeAtOnce() {
    chance_.mayWrite = [this, salt = chance_.number()](AttributeId id, String8 const& key) {
      return (Mox::format("%u %d", salt, id) + key).hash() % hosts_.size() == writer_;
    };
    for (int phase = 0; phase < 8 && !testing::Test::HasFailure(); ++phase) {
      answersLeft_ = chance_.below(60);
      for (unsigned step = chance_.below(150); step > 0; --step) {
        unsigned const host = chance_.below(hosts_.size());
        chance_.oneIn(2) ? work() : chance_.oneIn(4) ? testify(host) : change(host);
      }
      if (chance_.oneIn(3)) settle();
      if (chance_.oneIn(4)) continue;
      unsigned const host = anyReplica();
      if (chance_.oneIn(3)) {
        cut(host);
      } else {
        connect(host);
      }
    }
    settle();
  }

  // It starts out stale.
  void start(unsigned index) {
    Host& host = hosts_[index];
    host.reactor->answer = [this, index](Mox::Entity& entity) { answer(index, entity); };
    host.reactor->watch(Mox::MoxType::genericIf(host.config, false));
    host.reactor->watch(Mox::MoxType::genericIf(host.status, false));
    host.status->instanceStatusIs(witness);
    host.status->intfStatusIs(witness);
    for (unsigned step = chance_.below(40); step > 0; --step) change(index);
  }

  unsigned anyReplica() { return 1 + chance_.below(sources_.size()); }

  LogEndpoint::Options anyOptions() {
    std::array<std::uint32_t, 6> const sizes{0, 60, 300, 5000, 60'000, 256 * 1024};
    std::size_t const size = hasLongStrings_ ? 3 + chance_.below(3) : chance_.below(6);
    return {.bufferBytes = sizes[size], .forceDefer = chance_.oneIn(2)};
  }

  // The bytes under way are lost, wherever in a message they begin.
  void cut(unsigned host) {
    hosts_[host].upstream.reset();
    testimonies_.clear();
  }

  void connect(unsigned host) {
    cut(host);
    LogEndpoint::Options const ofSource = anyOptions();
    Link& link = hosts_[host].upstream.emplace(ofSource, anyOptions());
    link.source->rootIs(hosts_[sources_[host - 1]].config);
    link.source->rootIs(hosts_[sources_[host - 1]].status);
    link.replica->rootIs(hosts_[host].config);
    link.replica->rootIs(hosts_[host].status);
  }

  // One end of one link pumps, or has some of its bytes carried, or both for a while.
  void work() {
    std::optional<Link>& link = hosts_[anyReplica()].upstream;
    if (!link) return;
    bool const isDownwards = chance_.oneIn(2);
    LogEndpoint& from = isDownwards ? *link->source : *link->replica;
    LogEndpoint& to = isDownwards ? *link->replica : *link->source;
    for (unsigned times = chance_.oneIn(8) ? chance_.below(100) : 1; times > 0; --times) {
      if (chance_.oneIn(2)) {
        from.pump();
      } else {
        Link::carry(from, to, chance_.below(chance_.oneIn(4) ? 100'000 : 200));
      }
    }
  }

  void change(unsigned host) {
    writer_ = host;
    chance_.oneIn(3) ? chance_.change(*hosts_[host].status) : chance_.change(*hosts_[host].config);
  }

  // With a change of the entity that was heard, or anywhere.
  void answer(unsigned host, Mox::Entity& entity) {
    if (answersLeft_ == 0 || !chance_.oneIn(4)) return;
    --answersLeft_;
    writer_ = host;
    if (entity.fullName().view().ends_with(witness)) return testify(host);
    if (auto* const instance = dynamic_cast<InstanceConfig*>(&entity)) {
      return chance_.change(*instance);
    }
    if (auto* const intf = dynamic_cast<IntfConfig*>(&entity)) return chance_.change(*intf);
    if (auto* const intf = dynamic_cast<IntfStatus*>(&entity)) return chance_.change(*intf);
    change(host);
  }

  // A change must be kept if the entity has been announced on every link.
  void testify(unsigned writer) {
    if (std::exchange(isTestifying_, true)) return;
    unsigned bound = 0;
    for (auto const& demuxer : Mox::globalNboAttrLogDemuxerManager().nboDemuxerIterator()) {
      for (auto const& adapter : demuxer->reactors()) {
        bound += adapter->moxNotifierEntity()->fullName().view().ends_with(witness) ? 1U : 0U;
      }
    }
    Testimony::write(hosts_[writer], writer, ++lastNumber_);
    if (bound == 4 * sources_.size()) testimonies_[writer] = lastNumber_;
    isTestifying_ = false;
  }

  void settle() {
    std::vector<Link*> links;
    for (unsigned host = 1; host < hosts_.size(); ++host) {
      if (hosts_[host].upstream) links.push_back(&*hosts_[host].upstream);
    }
    Testing::settle(links);
    for (unsigned host = 1; host < hosts_.size(); ++host) {
      if (!hosts_[host].upstream) continue;
      EXPECT_TRUE(hosts_[host].print() == hosts_[sources_[host - 1]].print())
          << "host " << host << " differs from its source";
    }
    for (auto const& [writer, number] : testimonies_) {
      EXPECT_EQ(Testimony::read(hosts_[0], writer), std::pair(number, number))
          << "a change of host " << writer << " was lost";
    }
  }

  void settleOn(unsigned writer) {
    std::string const written = hosts_[writer].print();
    if (writer == 0 && hosts_.size() == 2) {
      EXPECT_EQ(hosts_[1].upstream->settle(), 0U) << "the replica sent something back unasked";
    }
    settle();
    EXPECT_TRUE(hosts_[0].print() == written) << "the state of host " << writer << " was lost";
  }

  bool hasLongStrings_;
  Chance chance_;
  std::vector<unsigned> sources_;
  std::deque<Host> hosts_;
  unsigned writer_ = 0;
  unsigned answersLeft_ = 0;
  bool isTestifying_ = false;
  unsigned lastNumber_ = 0;
  std::map<unsigned, unsigned> testimonies_;  // the last number of each writer that must be kept
};

TEST(Simulation, EndsIdleWithEqualTrees) {
  unsigned first = 1;
  unsigned count = 64;
  // Beyond those, the seeds that alone reach a mechanism: 2098 has an announcement passed over,
  // and the peer announces the same id again, so the id must have been retired; 94 has a replica
  // keep a value that it has yet to send, against a first state that was passed on; 4830 has a
  // replica hear the source's offer while it awaits the repetition that it has asked for; 2053 has
  // a source come into doubt again before the replica has asked for the repetition that it offered.
  std::vector<unsigned> seeds = {2098, 94, 4830, 2053};
  if (char const* const given = std::getenv("ISIS_SEEDS")) {
    ASSERT_EQ(std::sscanf(given, "%u,%u", &first, &count), 2);
    seeds.clear();
  }
  for (unsigned seed = first; seed < first + count; ++seed) seeds.push_back(seed);
  for (unsigned const seed : seeds) {
    if (HasFailure()) break;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_NO_THROW(Simulation(seed).run());
  }
}

// Chains of three to five, and a star whose centre relays. A ring that is down at one link is a
// chain, and a cut breaks one further.
std::vector<unsigned> const costShapes[] = {{0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 1}};

// The same plan of changes, restarts and cuts, taken in lockstep by two sets of hosts whose roots
// hold a hundred and a thousand interfaces more: a change costs no more in the larger trees, and a
// link that comes up carries the larger tree once. Only a replica's deletion of a child may cost a
// repetition of the trees: a first state passed on from another link may have brought a child back
// under that key, and the replica may have deleted an older one (docs/architecture.md).
class Costs {
 public:
  explicit Costs(unsigned seed)
      : plan_(seed),
        sources_(costShapes[plan_.below(std::size(costShapes))]),
        writers_{0, static_cast<unsigned>(sources_.size()),
                 static_cast<unsigned>(sources_.size() / 2 + 1)} {
    for (unsigned const interfaces : {100U, 1000U}) {
      Hosts& hosts = sizes_.emplace_back(sources_);
      fill(hosts[0], interfaces);
      Hosts fresh({0});
      fill(fresh[0], interfaces);
      fresh.connect(1);
      trees_.push_back(fresh.settle()[1]);
      // Strings near their limits in one seed of four.
      chances_.emplace_back(seed, seed % 4 == 0 ? 60'000 : 300);
    }
  }

  void run() {
    for (unsigned host = 1; host <= sources_.size(); ++host) {
      each([&](Hosts& hosts) { hosts.connect(host); });
    }
    step("connect");
    for (int steps = 0; steps < 40 && !testing::Test::HasFailure(); ++steps) {
      unsigned const what = plan_.below(10);
      unsigned const host = 1 + plan_.below(sources_.size());
      if (what < 6) {
        unsigned const writer = anyWriter();
        bool const onStatus = plan_.oneIn(3);
        bool deletes = false;
        for (unsigned times = plan_.oneIn(4) ? 1 + plan_.below(5) : 1; times > 0; --times) {
          deletes |= change(writer, onStatus);
        }
        step("change", deletes);
      } else if (what < 8) {
        bool const isBusy = plan_.oneIn(2);
        bool deletes = false;
        if (isBusy) {
          deletes = change(anyWriter(), plan_.oneIn(3));
          unsigned const moves = plan_.below(4);
          each([&](Hosts& hosts) {
            for (unsigned n = 0; n < moves; ++n) work(hosts, n);
          });
        }
        each([&](Hosts& hosts) { hosts.connect(host); });
        step(isBusy ? "restart with changes under way" : "restart", deletes);
      } else {
        each([&](Hosts& hosts) { hosts.cut(host); });
        step("cut");
        bool const deletes = plan_.oneIn(2) && change(anyWriter(), plan_.oneIn(3));
        step("change while cut", deletes);
        each([&](Hosts& hosts) { hosts.connect(host); });
        step("reconnect");
      }
    }
    for (Hosts const& hosts : sizes_) EXPECT_THAT(hosts.differing(), testing::IsEmpty());
  }

 private:
  static void fill(Hosts::Host& host, unsigned interfaces) {
    for (unsigned n = 0; n < interfaces; ++n) {
      host.config->intfConfigIs(Mox::format("Ethernet%u", n));
      host.status->intfStatusIs(Mox::format("Ethernet%u", n));
    }
  }

  template <class Do>
  void each(Do const& doing) {
    for (Hosts& hosts : sizes_) doing(hosts);
  }

  unsigned anyWriter() { return writers_[plan_.below(writers_.size())]; }

  // Returns whether a replica deleted a child, or made one again.
  bool change(unsigned writer, bool onStatus) {
    std::set<void const*> const before = childrenOf(sizes_[0][writer]);
    for (unsigned size = 0; size < 2; ++size) {
      Hosts::Host& host = sizes_[size][writer];
      onStatus ? chances_[size].change(*host.status) : chances_[size].change(*host.config);
    }
    std::set<void const*> const after = childrenOf(sizes_[0][writer]);
    return writer != 0 && !std::includes(after.begin(), after.end(), before.begin(), before.end());
  }

  // The children of both roots, which live as long as they are members.
  static std::set<void const*> childrenOf(Hosts::Host const& host) {
    std::set<void const*> children;
    auto const add = [&]<class E>(E const& root) {
      forEachRow<E>([&]<class Row>(Row) {
        if constexpr (Row::kind == RowKind::children) {
          for (auto const& child : (root.*Row::get)()) children.insert(child.get());
        }
      });
    };
    add(*host.config);
    add(*host.status);
    return children;
  }

  // Some of a change goes some of the way: both ends of one link pump and carry what they have.
  void work(Hosts& hosts, unsigned n) {
    unsigned const host = 1 + n % static_cast<unsigned>(sources_.size());
    if (!hosts[host].upstream) return;
    hosts.send(host, false);
    hosts.send(host, true);
  }

  // What a link carries beyond the tree, if it has just come up, is measured as a change.
  void step(char const* what, bool mayRepeat = false) {
    std::vector<long> beyond[2];
    for (unsigned size = 0; size < 2; ++size) {
      std::vector<std::size_t> const carried = sizes_[size].settle();
      for (unsigned host = 1; host <= sources_.size(); ++host) {
        bool const isNew = std::exchange(sizes_[size][host].isNew, false);
        beyond[size].push_back(static_cast<long>(carried[host]) -
                               (isNew ? static_cast<long>(trees_[size]) : 0));
      }
    }
    long const repetition = mayRepeat ? static_cast<long>(trees_[1] - trees_[0]) : 0;
    for (unsigned host = 1; host <= sources_.size(); ++host) {
      EXPECT_LE(beyond[1][host - 1], 2 * std::max(beyond[0][host - 1], 0L) + 2048 + repetition)
          << what << ", link to host " << host;
    }
  }

  Chance plan_;
  std::vector<unsigned> sources_;
  std::array<unsigned, 3> writers_;  // both ends and one in the middle
  std::deque<Hosts> sizes_;
  std::vector<std::size_t> trees_;  // what a link that comes up carries, by size
  std::vector<Chance> chances_;
};

// One seed in fifty of those given takes two trees of a thousand interfaces through its plan.
TEST(Simulation, CostsNoMoreInALargerTree) {
  unsigned first = 1;
  unsigned count = 2;
  unsigned every = 1;
  if (char const* const given = std::getenv("ISIS_SEEDS")) {
    ASSERT_EQ(std::sscanf(given, "%u,%u", &first, &count), 2);
    every = 50;
  }
  for (unsigned seed = first; seed < first + count && !HasFailure(); ++seed) {
    if (seed % every != 0) continue;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_NO_THROW(Costs(seed).run());
  }
}

}  // namespace
}  // namespace Testing

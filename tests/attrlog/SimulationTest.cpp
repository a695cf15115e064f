// Both ends in one thread, driven by a seed: whatever happens on the way, they end up equal.
//
// ISIS_SEEDS=first,count chooses other seeds, as does `make simulate`.
#include <cstdio>
#include <cstdlib>

#include "tests/support/Link.h"
#include "tests/support/Refusal.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

struct Trees {
  void change(Chance& chance) const {
    chance.oneIn(3) ? chance.change(*status) : chance.change(*config);
  }
  std::string print() const { return dump(*config) + dump(*status); }

  Ptr<Config> config = configFactory("config");
  Ptr<Status> status = statusFactory("status");
};

class Simulation {
 public:
  // A few runs have strings that take several pieces even in the standard buffer.
  explicit Simulation(unsigned seed)
      : hasLongStrings_(seed % 8 == 0), chance_(seed, hasLongStrings_ ? 100'000 : 400) {}

  void run() {
    for (unsigned step = chance_.below(40); step > 0; --step) {
      source_.change(chance_);
      replica_.change(chance_);  // it starts out stale
    }
    connect();
    for (int phase = 0; phase < 6 && !testing::Test::HasFailure(); ++phase) {
      // The two ends never change things at the same time: that is not arbitrated.
      bool const writesBack = chance_.oneIn(3);
      if (writesBack) settleAndCompare();
      for (unsigned step = chance_.below(120); step > 0; --step) {
        act(writesBack ? replica_ : source_);
      }
      if (chance_.oneIn(3)) {
        connect();  // the bytes under way are lost, wherever in a message they begin
      } else if (writesBack) {
        std::string const written = replica_.print();
        link_->settle();
        EXPECT_TRUE(source_.print() == written) << "a write-back was lost";
      }
    }
    settleAndCompare();
    link_.reset();
    EXPECT_TRUE(source_.config->references() == 1 && replica_.status->references() == 1);
  }

 private:
  LogEndpoint::Options anyOptions() {
    std::array<std::uint32_t, 6> const sizes{0, 60, 300, 5000, 60'000, 256 * 1024};
    std::size_t const size = hasLongStrings_ ? 3 + chance_.below(3) : chance_.below(6);
    return {.bufferBytes = sizes[size], .forceDefer = chance_.oneIn(2)};
  }

  void connect() {
    LogEndpoint::Options const ofSource = anyOptions();
    link_.emplace(ofSource, anyOptions());
    link_->source->rootIs(source_.config);
    link_->source->rootIs(source_.status);
    link_->replica->rootIs(replica_.config);
    link_->replica->rootIs(replica_.status);
  }

  void act(Trees const& changing) {
    LogEndpoint& from = &changing == &source_ ? *link_->source : *link_->replica;
    LogEndpoint& to = &changing == &source_ ? *link_->replica : *link_->source;
    switch (chance_.below(5)) {
      case 0:
        from.pump();
        break;
      case 1:
        Link::carry(from, to, chance_.below(chance_.oneIn(4) ? 100'000 : 200));
        break;
      default:
        changing.change(chance_);
    }
  }

  void settleAndCompare() {
    std::string const expected = source_.print();
    EXPECT_EQ(link_->settle(), 0U) << "the replica sent something back unasked";
    EXPECT_TRUE(source_.print() == expected) << "the source was changed";
    EXPECT_TRUE(replica_.print() == expected) << "the replica differs";
  }

  bool hasLongStrings_;
  Chance chance_;
  Trees source_;
  Trees replica_;
  std::optional<Link> link_;
};

TEST(Simulation, EndsIdleWithEqualTrees) {
  unsigned first = 1;
  unsigned count = 64;
  if (char const* const seeds = std::getenv("ISIS_SEEDS")) {
    ASSERT_EQ(std::sscanf(seeds, "%u,%u", &first, &count), 2);
  }
  for (unsigned seed = first; seed < first + count && !HasFailure(); ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    EXPECT_NO_THROW(Simulation(seed).run());
  }
}

}  // namespace
}  // namespace Testing

/*
 * Checks which reactors hear a change, in what order, and what becomes of a pass when a callback
 * alters the list, throws or releases something. Scene supplies one interface with three weak
 * reactors that write into a shared trace, so a whole pass can be compared as a short string. The
 * Reactor tests follow a reactor's link to its notifier while it is registered, moved, made weak
 * or destroyed. The DyingRoot tests have callbacks act on a tree that is already being taken down.
 */
#include <map>

#include "framework/attrlog/StreamAdapter.h"
#include "tests/support/Link.h"
#include "tests/support/Reactors.h"
#include "tests/support/Refusal.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

// Reactors a, b and c on one interface. Each writes its letter when it hears a new metric, and then
// does whatever it has been given to do, once.
struct Scene {
  struct Actor : IntfConfig::Notifiee {
    Actor(Scene& on, char its) : scene(on), letter(its) {}
    void onMetric() override {
      scene.trace += letter;
      // The action is taken out before it runs, so a nested notification cannot run it again. The
      // temporary also keeps it alive when it releases the very actor that held it.
      if (action) std::exchange(action, nullptr)();
    }
    using Notifiee::onNotificationException;
    // Called while the exception is still being handled, which is what lets a bare throw pass it
    // on. The number written is the id of the attribute whose callback threw: 264 is the metric, 5
    // is zeroReferences.
    void onNotificationException(AttributeId id) override {
      scene.trace += '!' + std::to_string(id);
      if (rethrows) throw;
    }
    void onIsNondestructing() override { scene.trace += 'n'; }
    void onZeroReferences() override { throw 0; }

    Scene& scene;
    char letter;
    std::function<void()> action;
    bool rethrows = false;
  };

  Ptr<Actor> add(char letter) { return attach<Actor>(intf, Hold::weak, *this, letter); }

  std::string trace;
  // Must be declared before the actors, because their initializers call add, which attaches to it.
  // Since they hold it weakly, this pointer is the only reference that keeps the interface alive.
  Ptr<IntfConfig> intf = intfConfigFactory("Ethernet1");
  Ptr<Actor> a = add('a'), b = add('b'), c = add('c'), d;
};

TEST(Notification, KeepsItsPromisesWhateverACallbackDoes) {
  struct Case {
    char const* what;
    void (*inFirstCallback)(Scene&);
    char const* trace;  // of this change, and of the next
  };
  // The rules of a pass can be read from the traces. A reactor attached during it waits for the
  // next one (abc, then abcd). One that is detached is still called this time, but one that is
  // released is not. A nested change runs a full pass of its own before the outer one goes on: a,
  // then abc, then bc. An exception goes to the handler of the reactor that threw, and the others
  // are still served.
  Case const cases[] = {
      {"nothing", [](Scene&) {}, "abc abc"},
      {"attaches another", [](Scene& s) { s.d = s.add('d'); }, "abc abcd"},
      {"detaches the next", [](Scene& s) { s.b->notifierIs(nullptr); }, "abc ac"},
      {"releases the next", [](Scene& s) { s.b = nullptr; }, "ac ac"},
      {"releases the rest", [](Scene& s) { s.b = s.c = nullptr; }, "a a"},
      {"releases itself", [](Scene& s) { s.a = nullptr; }, "abc bc"},
      {"attaches itself anew",
       [](Scene& s) {
         // Leaving the list and joining it again puts the reactor at the end, without a second
         // call in the current pass.
         s.a->isRegisteredNotifieeIs(false);
         s.a->isRegisteredNotifieeIs(true);
       },
       "abc bca"},
      {"changes the value again", [](Scene& s) { s.intf->metricIs(Metric(99)); }, "aabcbc abc"},
      {"sets the same value", [](Scene& s) { s.intf->metricIs(s.intf->metric()); }, "abc abc"},
      {"throws", [](Scene&) { throw std::runtime_error("no"); }, "a!264bc abc"},
      {"releases the entity", [](Scene& s) { s.intf = nullptr; }, "abc "},
  };
  for (Case const& test : cases) {
    Scene scene;
    scene.a->action = [&] { test.inFirstCallback(scene); };
    scene.intf->metricIs(Metric(20));
    scene.trace += ' ';
    // One case releases the interface in the first callback. That pass still reaches b and c, but
    // there is nothing left to change a second time, so its trace ends with the space.
    if (scene.intf) scene.intf->metricIs(Metric(30));
    EXPECT_EQ(scene.trace, test.trace) << "the first reactor " << test.what;
  }
}

TEST(Notification, AnExceptionFromTheExceptionHandlerEndsThePass) {
  Scene scene;
  scene.b->action = [] { throw Mox::RangeException("twice"); };
  scene.b->rethrows = true;
  // The handler of b throws again, so the exception leaves metricIs and c is not called. The new
  // metric stays in place, and the abandoned pass keeps no reference to c.
  EXPECT_EQ(REFUSAL(RangeException, scene.intf->metricIs(Metric(20))), "twice");
  EXPECT_EQ(scene.trace, "ab!264");
  EXPECT_TRUE(scene.intf->metric() == Metric(20) && scene.c->references() == 1);
}

TEST(Notification, ServesALongListInOrder) {
  Scene scene;
  std::vector<Ptr<Scene::Actor>> more;
  // Adds nine reactors to the three of the scene. The vector owns them, and without it each would
  // be gone at once.
  for (char letter = 'd'; letter <= 'l'; ++letter) more.push_back(scene.add(letter));
  scene.intf->metricIs(Metric(20));
  EXPECT_EQ(scene.trace, "abcdefghijkl");
}

TEST(Notification, StreamAdaptersHearFirst) {
  Scene scene;
  Link link;
  link.mirror(scene.intf);
  // The link was attached after a, b and c, yet a, the first of them, already finds 26 bytes in
  // the output.
  scene.a->action = [&] { scene.trace += std::to_string(outputOf(*link.source).size()); };
  scene.intf->metricIs(Metric(20));
  EXPECT_EQ(scene.trace, "a26bc");
}

// A reactor that listens on behalf of another, as an adapter does, stands where that other would.
TEST(Notification, AReactorStandsWhereItsPrincipalWould) {
  using Principal = Ptr<Mox::PtrInterface::NotifieeConst>;
  struct Deputy : Scene::Actor {
    Deputy(Scene& on, Principal stoodFor) : Actor(on, 'd'), principal(std::move(stoodFor)) {}
    Principal moxReactor() const override { return principal; }
    Principal principal;
  };
  Scene scene;
  Link link;
  link.mirror(scene.intf);
  Ptr<Mox::StreamAdapter> const adapter = scene.intf->findStreamAdapter([](auto&) { return true; });
  // Attached last, but it names the stream adapter as its principal and so is placed ahead of a.
  auto const deputy = attach<Deputy>(scene.intf, Hold::weak, scene, adapter);
  scene.intf->metricIs(Metric(20));
  EXPECT_EQ(scene.trace, "dabc");
}

TEST(Notification, CoversTheFrameworksOwnAttributes) {
  Scene scene;
  // Only real changes are announced. The first false and the second true change nothing, which
  // leaves two changes for three reactors and thus six letters.
  for (bool const state : {false, true, true, false}) scene.intf->isNondestructingIs(state);
  // Each onZeroReferences throws an int, so exceptions of any type must reach the handler, once
  // for each reactor.
  scene.intf->zeroReferencesIs(false);
  EXPECT_EQ(scene.trace, "nnnnnn!5!5!5");
}

TEST(Reactor, IsListedExactlyWhileRegisteredAndAttached) {
  auto const first = intfConfigFactory("first");
  auto const second = intfConfigFactory("second");
  int heard = 0;
  unsigned metric = 10;
  // Writes a new number each time, because an equal metric would not be announced. The count
  // starts from zero, so true means exactly one call.
  auto const hears = [&](Ptr<IntfConfig> const& intf) {
    heard = 0;
    intf->metricIs(Metric(++metric));
    return heard == 1;
  };

  auto const reactor = makePtr<OnMetric>([&] { ++heard; });
  EXPECT_TRUE(reactor->countWord() == 0x20000001 && reactor->mox_bitSet() == 0x04000000);
  reactor->notifierIs(first);
  // Switching notification off and on does not register a reactor that was not registered, so it
  // stays silent although it has a notifier. It does hold a reference, the second one on first.
  reactor->hasNotificationActiveIs(false);
  reactor->hasNotificationActiveIs(true);
  EXPECT_TRUE(!hears(first) && reactor->name() == "first" && first->references() == 2);
  reactor->isRegisteredNotifieeIs(true);
  EXPECT_TRUE(hears(first));
  // A registered reactor takes its registration along to the new notifier and gives up its
  // reference to the old one.
  reactor->notifierIs(second);
  EXPECT_TRUE(!hears(first) && hears(second) && first->references() == 1);
  reactor->hasNotificationActiveIs(false);
  EXPECT_FALSE(hears(second));
  reactor->hasNotificationActiveIs(true);
  EXPECT_TRUE(hears(second));
  // An entity of a type the reactor cannot listen to leaves it with no notifier at all, not with
  // the previous one.
  reactor->notifierIs(configFactory("of another type"));
  EXPECT_TRUE(!hears(second) && !reactor->notifier() && reactor->name() == "");
}

TEST(Reactor, AWeakOneLosesItsNotifierWithTheEntityListedOrNot) {
  Scene scene;
  EXPECT_EQ(scene.intf->references(), 1U);
  scene.b->isRegisteredNotifieeIs(false);
  // With b off the list and c holding strongly, the interface outlives the scene's own pointer.
  // Making c weak again drops the last reference, and all three must then lose their notifier, b
  // included.
  scene.c->isWeakReferenceIs(false);
  scene.intf = nullptr;
  EXPECT_EQ(scene.a->name(), "Ethernet1");
  scene.c->isWeakReferenceIs(true);
  for (auto const& actor : {scene.a, scene.b, scene.c}) {
    EXPECT_TRUE(!actor->notifier() && actor->name() == "");
  }
  EXPECT_EQ(scene.trace, "");
}

TEST(Reactor, OneThatIsMarkedForDeletionStillUnlinksItself) {
  Scene scene;
  scene.b->moxMarkedForDeletionIs(true);
  scene.b = nullptr;
  scene.intf->metricIs(Metric(20));
  EXPECT_EQ(scene.trace, "ac");
}

TEST(Reactor, OneThatIsBeingDestroyedHearsNothing) {
  struct Owner : OnIntfConfig {
    using OnIntfConfig::OnIntfConfig;
    Ptr<Config> config;
  };
  auto config = configFactory("isis");
  config->intfConfigIs("Ethernet1");
  auto owner = attach<Owner>(config, Hold::weak, [](Name const&) { ADD_FAILURE(); });
  // The owner now holds the only reference to the tree it listens to. Destroying the owner
  // destroys the tree in turn, and the removal of Ethernet1 must not call back into the
  // half-destroyed reactor.
  owner->config = std::move(config);
  owner = nullptr;

  // Nor one whose destructor holds a reference to it, alone in its list or not.
  struct Changing : OnMetric {
    using OnMetric::OnMetric;
    ~Changing() override {
      Ptr<Changing> const self = this;
      notifier()->metricIs(Metric(99));
    }
  };
  for (bool const isAlone : {true, false}) {
    auto const intf = intfConfigFactory("Ethernet1");
    // Given a null notifier in the first round, this reactor leaves the other one alone in the
    // list.
    auto const other = attach<OnMetric>(isAlone ? nullptr : intf, Hold::weak, [] {});
    // The returned pointer is dropped at once, so the destructor runs within this statement. The
    // metric of 99 below proves that it ran to that point.
    attach<Changing>(intf, Hold::weak, [] { ADD_FAILURE(); });
    EXPECT_EQ(intf->metric(), Metric(99));
  }
}

TEST(DyingRoot, SurvivesWhatItsReactorsDo) {
  auto config = configFactory("isis");
  config->intfConfigIs("a");
  config->intfConfigIs("b");
  Lines heard;
  Ptr<InstanceConfig> latecomer;
  struct Rethrower : OnIntfConfig {
    using OnIntfConfig::OnIntfConfig, OnIntfConfig::onNotificationException;
    void onNotificationException() override { throw; }
  };
  // Declared ahead of attach because the callback uses it. The callback first runs when the root
  // dies, after the assignment.
  Ptr<Rethrower> reactor;
  reactor = attach<Rethrower>(config, Hold::weak, [&](Name const&) {
    heard.push_back(text(reactor->notifier()->name()));
    latecomer = reactor->notifier()->instanceConfigIs("late", "default");
    throw std::runtime_error("out of a destructor");
  });
  // The root dies here and announces each of its two children. During those calls it can still be
  // reached by the weak reactor, gives its name and even takes a new child, which ends up without
  // a parent. What the reactor throws must not leave the destructor, nor keep the second child
  // from being announced.
  config = nullptr;
  EXPECT_THAT(heard, ElementsAre("isis", "isis"));
  EXPECT_TRUE(!reactor->notifier() && !latecomer->parent());
}

TEST(DyingRootDeathTest, AReactorThatKeepsItFailsAnAssertion) {
  auto const keepsIt = [] {
    auto config = configFactory("isis");
    config->intfConfigIs("Ethernet1");
    Ptr<Config> kept;
    Ptr<OnIntfConfig> reactor;
    reactor =
        attach<OnIntfConfig>(config, Hold::weak, [&](Name const&) { kept = reactor->notifier(); });
    config = nullptr;
  };
  EXPECT_DEATH(keepsIt(), "a reactor kept its dying root");
}

TEST(DyingRoot, OutlivesARemovalOfAllDuringWhichItIsReleased) {
  auto config = configFactory("isis");
  for (char const* name : {"a", "b", "c"}) config->intfConfigIs(name);
  int heard = 0;
  auto const reactor = attach<OnIntfConfig>(config, Hold::weak, [&](Name const&) {
    // Releases the last strong reference in the midst of the root's own call. The root must last
    // until all three children have been announced, and is gone once the call returns.
    config = nullptr;
    ++heard;
  });
  config->intfConfigDelAll();
  EXPECT_TRUE(heard == 3 && !reactor->notifier());
}

}  // namespace
}  // namespace Testing

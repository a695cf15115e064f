/*
 * Drives two connected log endpoints, a source and a replica, and checks what crosses between them
 * and how failures are raised. A test either changes entities and lets the link pump and carry the
 * bytes, or hands one endpoint handmade frames through giveInput() and reads the text or type of
 * what it throws. Most tests start from one fixture whose entity ids are fixed, so that frames can
 * address its root and interface directly. Reactors attached to the mirrored entities throw, feed
 * input or destroy an endpoint from within a notification. Tables of cases give each case a fresh
 * pair of endpoints, so that nothing carries over from one to the next.
 */
#include <typeindex>

#include "tests/support/Messages.h"
#include "tests/support/Reactors.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

// A Config with one interface, mirrored.
struct Mirrored {
  // The first options go to the source and the second to the replica, so a test that configures
  // only the replica passes {} first.
  explicit Mirrored(LogEndpoint::Options const& ofSource = {},
                    LogEndpoint::Options const& ofReplica = {})
      : link(ofSource, ofReplica) {}

  // Handmade frames depend on these two ids. They hold because config is the link's first root and
  // Ethernet1 its first child; giving the link another root or child earlier would shift them.
  // Children made later in the tests continue with 7 and 9.
  static constexpr Mox::EntityId rootId{3, 0};
  static constexpr Mox::EntityId intfId{5, 0};

  // Member order matters here, as the initializers run from top to bottom: the interface must
  // exist before mirror() sends the tree, and the tree must have arrived before mirroredIntf is
  // looked up. The link is declared first and so is destroyed last, after the pointers below have
  // been released.
  Link link;
  Ptr<Config> config = configFactory("isis");
  Ptr<IntfConfig> intf = config->intfConfigIs("Ethernet1");
  Ptr<Config> mirror = link.mirror(config);
  // A lookup, not a creation: it would be null if mirror() had not already brought the interface
  // across.
  Ptr<IntfConfig> mirroredIntf = mirror->intfConfig("Ethernet1");
};

TEST(Endpoint, RootsHaveDistinctNames) {
  Mirrored m;
  EXPECT_TRUE(m.link.source->root("isis") == m.config && !m.link.replica->root("other"));
  // Giving the same entity a second time is accepted and announces nothing.
  m.link.source->rootIs(m.config);
  EXPECT_THAT(outputOf(*m.link.source), IsEmpty());
  // The name alone decides: a status called "isis" clashes with the config of that name although
  // their types differ.
  EXPECT_NE(REFUSAL(NameInUseException, m.link.source->rootIs(statusFactory("isis"))), accepted);
  // The interface already belongs to the tree of a root, so it may not become a root of its own on
  // this endpoint. The link below tries the opposite order, child first and then parent, and that
  // is refused as well.
  EXPECT_NE(REFUSAL(NameInUseException, m.link.source->rootIs(m.intf)), accepted);
  EXPECT_EQ(REFUSAL(RangeException, m.link.source->rootIs(nullptr)), "null ValidPtr");

  Link childFirst;
  childFirst.source->rootIs(m.intf);
  EXPECT_NE(REFUSAL(NameInUseException, childFirst.source->rootIs(m.config)), accepted);

  // Each end accepts its own "taken", since neither can see the other's roots. The clash comes to
  // light only when settle() brings the announcement across.
  m.link.replica->rootIs(statusFactory("taken"));
  m.link.source->rootIs(configFactory("taken"));
  EXPECT_THAT(REFUSAL(NameInUseException, m.link.settle()), HasSubstr("'taken'"));
}

TEST(Endpoint, ARootThatCannotBeReplicatedIsNotKept) {
  struct Plain : Mox::Entity {
    Plain() : Entity("plain") {}
  };
  Link link;
  // rootIs() must undo its work when it throws, which the lookup by name after it checks.
  EXPECT_THAT(REFUSAL(TypeException, link.source->rootIs(makePtr<Plain>())),
              HasSubstr("/plain cannot be replicated"));
  EXPECT_FALSE(link.source->root("plain"));
}

TEST(Endpoint, AnInstanceRootIsNotTakenForAnother) {
  Link link;
  // Both roots are accepted locally. The replica must refuse the announcement of "core" rather
  // than bind it to its own "edge".
  link.source->rootIs(makePtr<InstanceStatus>("core"));
  link.replica->rootIs(makePtr<InstanceStatus>("edge"));
  EXPECT_NE(REFUSAL(NameInUseException, link.settle()), accepted);
}

TEST(Endpoint, AChildMayBeARootAndOutliveItsParent) {
  Link link;
  auto config = configFactory("isis");
  auto const intf = config->intfConfigIs("Ethernet1");
  auto const mirror = link.mirror(intf);
  // Releases the test's only pointer to the parent. The change of metric that follows must still
  // reach the mirror through the child alone.
  config = nullptr;
  intf->metricIs(Metric(20));
  link.settle();
  EXPECT_EQ(mirror->metric(), Metric(20));
}

TEST(Endpoint, ARefusedMessageChangesNothingAndThoseAfterItApply) {
  Mirrored m;
  // A metric of zero lies below the permitted minimum, while id 77 was given to nothing. Of the
  // four messages below, the first and third are refused, the second is dropped without a word and
  // the last sets the priority to 9. The two refusals have the same text, which appears only once
  // in the result.
  Bytes const zeroMetric = frame(m.intfId, 264, encode(0U));
  Bytes const gone = frame({77, 0}, 264, encode(20U));
  EXPECT_EQ(
      REFUSAL(RangeException, m.link.replica->giveInput(encode(zeroMetric, gone, zeroMetric,
                                                               frame(m.intfId, 262, encode(9U))))),
      "/isis/intfConfig/Ethernet1 metric: Metric::value < Metric::isisMetricMin or > "
      "Metric::isisMetricMax not allowed");
  // The metric still has its initial value of 10, and the priority shows that the message behind
  // the refused ones was applied.
  EXPECT_TRUE(m.mirroredIntf->metric() == Metric(10) && m.mirroredIntf->priority() == Priority(9));

  Bytes const shortOne = frame(m.intfId, 290, raw(1));  // must not read on into the next message
  Bytes const badMarker = frame(m.rootId, 259, encode(3U, 0U), markerKind);
  Bytes const badRoot = frame({1, 0}, 136, encode(raw(1), "Nothing"));
  // Three refusals of different kinds are joined in the order of the messages, one to a line. The
  // macro is therefore given the base class.
  EXPECT_EQ(REFUSAL(Exception, m.link.replica->giveInput(encode(shortOne, badMarker, badRoot))),
            "/isis/intfConfig/Ethernet1 srNodeSegmentIndex: read past the end of the message\n"
            "AttrTransactionType\na root of the unknown type 'Nothing'");
  // Announcements and sync modes are refused by the source with texts of its own, even though the
  // frames are well formed.
  EXPECT_THAT(REFUSAL(Exception, m.link.source->giveInput(badRoot)), HasSubstr("takes no roots"));
  EXPECT_THAT(REFUSAL(Exception, m.link.source->giveInput(frame(m.rootId, 135, encode(1U)))),
              HasSubstr("takes no sync mode"));
  EXPECT_EQ(m.link.settle(), 0U);
}

// The host learns from each line what was refused: the entity and the attribute, then the value's
// own text. Interfaces have the entity ids that follow the root's, in some order.
TEST(Endpoint, EachLineOfARefusalNamesTheEntityAndTheAttribute) {
  Link link;
  auto const config = configFactory("isis");
  for (char const* name : {"Ethernet1", "Ethernet2", "Ethernet3"}) config->intfConfigIs(name);
  auto const mirror = link.mirror(config);
  Bytes input;
  // Takes the ids 5, 7 and 9, which belong to the three interfaces in an order that the test does
  // not rely on. The lines are therefore sorted before they are compared.
  for (std::uint32_t id = 5; id <= 9; id += 2) {
    input = encode(input, frame({id, 0}, 264, encode(0U)));
  }
  // One byte more than the limit of 100. Which interface has id 5 is not fixed, so the expected
  // text below is a pattern that admits any of the three names.
  input = encode(input, frame({5, 0}, 258, encode(repeated(101))));
  std::string const what = REFUSAL(RangeException, link.replica->giveInput(input));

  Lines lines;
  // Splits at newlines and keeps the last piece, which has none after it. For "a\nb", of size 3,
  // the ends are 1 and 3 and at goes 0, 2, 4, which stops the loop. Where find() returns npos,
  // min() turns it into the size.
  for (std::size_t at = 0; at <= what.size();) {
    std::size_t const end = std::min(what.find('\n', at), what.size());
    lines.push_back(what.substr(at, end - at));
    at = end + 1;
  }
  // This refusal was sent last, so its line is last too. It has to be taken out before the sort,
  // which would lose its place.
  std::string const instanceName = lines.back();
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  std::string const metric =
      " metric: Metric::value < Metric::isisMetricMin or > Metric::isisMetricMax not allowed";
  EXPECT_THAT(lines, ElementsAre("/isis/intfConfig/Ethernet1" + metric,
                                 "/isis/intfConfig/Ethernet2" + metric,
                                 "/isis/intfConfig/Ethernet3" + metric));
  EXPECT_THAT(instanceName, testing::MatchesRegex("/isis/intfConfig/Ethernet[123] instanceName: "
                                                  "InstanceName::bytes > 100 not allowed"));
}

// What one call raises, by the class that a host catches.
struct Raised {
  // typeid(void) stands for "nothing was raised". A type_index has no default constructor, so the
  // member needs some initial value.
  std::type_index type = typeid(void);
  Mox::Exception::IdBitArray ids;
  std::string what;
};

// Runs the action and turns its exception into a value. typeid on the caught reference gives the
// dynamic type, so a derived exception is not mistaken for the class named in the handler. The Mox
// handler comes first because it alone can read the ids. Something thrown that is neither kind
// passes through to the caller.
Raised raisedBy(auto action) {
  try {
    action();
  } catch (Mox::Exception const& failure) {
    return {typeid(failure), failure.ids(), failure.what()};
  } catch (std::exception const& failure) {
    return {typeid(failure), {}, failure.what()};
  }
  return {};
}

// A reactor on the replica that throws these in turn, one for each change of metric, and lets
// each reach the endpoint.
struct Failing : OnMetric {
  // Each failure is stored as an exception_ptr, so that values of unrelated types, even an int,
  // can share one vector. The lambda is mutable because next advances with each change.
  explicit Failing(auto... failures)
      : OnMetric([all = std::vector{std::make_exception_ptr(failures)...}, next = 0U]() mutable {
          // at() checks the index: one change of metric more than there are failures raises
          // std::out_of_range instead of reading past the vector.
          std::rethrow_exception(all.at(next++));
        }) {}
  using OnMetric::onNotificationException;
  // A bare throw passes on the exception being handled, so this works only when called from within
  // a handler.
  void onNotificationException(AttributeId) override { throw; }
};

TEST(Endpoint, FailuresOfOneCallAreRaisedAsTheGravestWithTheIdsOfAll) {
  using Id = Mox::Exception;
  // One row of the table: call runs on a fresh pair, and the remaining members say which class
  // must be raised, which ids it must carry and what its text must be.
  struct Case {
    char const* story;
    bool isReadOnlyReplica;
    std::function<void(Mirrored&)> call;
    std::type_index raises;
    std::vector<Id::Id> ids;
    std::string what;  // if not empty
  };
  Bytes const refused = frame(Mirrored::rootId, 999, {});
  Bytes const zeroMetric = frame(Mirrored::intfId, 264, encode(0U));
  Bytes const unknownRoot = frame({1, 0}, 136, encode(raw(1), "Nothing"));
  Bytes const twoMetrics =
      encode(frame(Mirrored::intfId, 264, encode(20U)), frame(Mirrored::intfId, 264, encode(30U)));
  // The replica's reactor throws these in turn, as the metric changes once for each.
  auto const failingAtMetrics = [](auto... failures) {
    // Captures the failures by copy, since the callable is stored in the table and runs long after
    // failingAtMetrics() has returned.
    return [=](Mirrored& m) {
      auto const reactor = attach<Failing>(m.mirroredIntf, Hold::strong, failures...);
      Bytes metrics;
      // Values count up from 20, so three failures give 20, 21 and 22. Each differs from the one
      // before and from the initial 10; a repeated value would be no change and would not wake the
      // reactor.
      for (unsigned metric = 20; metric < 20 + sizeof...(failures); ++metric) {
        metrics = encode(metrics, frame(Mirrored::intfId, 264, encode(metric)));
      }
      m.link.replica->giveInput(metrics);
    };
  };
  // Forty refusals with forty different texts, since equal ones would be merged. The expected text
  // holds the lines for 1000 to 1031, which makes 32, and "and more" takes the place of the other
  // eight.
  Bytes fortyRefused;
  std::string firstThirtyTwo;
  for (AttributeId id = 1000; id < 1040; ++id) {
    fortyRefused = encode(fortyRefused, frame(Mirrored::rootId, id, {}));
    if (id < 1032)
      firstThirtyTwo += "/isis takes no message for attribute " + std::to_string(id) + "\n";
  }
  Case const cases[] = {
      {"a refusal, then broken framing",
       false,
       [&](Mirrored& m) { m.link.replica->giveInput(encode(refused, raw(0, 0, 0, 5))); },
       typeid(Mox::AttrLogFramingException),
       {Id::unknownAttrId, Id::attrLogFramingId},
       "/isis takes no message for attribute 999\nbroken framing: impossible message size"},
      {"two refusals of one kind",
       true,
       [](Mirrored& m) {
         // Local changes on a read-only replica do not throw where they are made. They are noted,
         // and pump() raises them together.
         m.mirroredIntf->metricIs(Metric(20));
         m.mirroredIntf->priorityIs(Priority(9));
         m.link.replica->pump();
       },
       typeid(Mox::ReadOnlyException),
       {Id::readOnlyId},
       "a change of metric of /isis/intfConfig/Ethernet1 was not sent: the connection is "
       "read-only\n"
       "a change of priority of /isis/intfConfig/Ethernet1 was not sent: the connection is "
       "read-only"},
      {"three kinds",
       false,
       [&](Mirrored& m) {
         // The internal error comes last here and is also the class that is raised, while the ids
         // and the lines still cover the range and type failures before it.
         m.link.replica->giveInput(
             encode(zeroMetric, unknownRoot, frame(Mirrored::rootId, 135, encode(1U))));
       },
       typeid(Mox::InternalException),
       {Id::rangeId, Id::typeId, Id::internalId},
       "/isis/intfConfig/Ethernet1 metric: Metric::value < Metric::isisMetricMin or > "
       "Metric::isisMetricMax not allowed\n"
       "a root of the unknown type 'Nothing'\nan endpoint takes no sync mode"},
      {"no memory, then a refusal",
       false,
       [&](Mirrored& m) {
         // Running out of memory is raised as std::bad_alloc itself, with no ids, and hides the
         // refusal that follows. The empty text in this row leaves what() unchecked, as its
         // wording belongs to the standard library.
         auto const starved = attach<Failing>(m.mirroredIntf, Hold::strong, std::bad_alloc());
         m.link.replica->giveInput(encode(frame(Mirrored::intfId, 264, encode(20U)), refused));
       },
       typeid(std::bad_alloc),
       {},
       {}},
      {"forty refusals",
       false,
       [&](Mirrored& m) { m.link.replica->giveInput(fortyRefused); },
       typeid(Mox::UnknownAttrException),
       {Id::unknownAttrId},
       firstThirtyTwo + "and more"},
      {"two kinds with one text",
       false,
       failingAtMetrics(Mox::RangeException("x"), Mox::ReadOnlyException("x")),
       typeid(Mox::ReadOnlyException),
       {Id::rangeId, Id::readOnlyId},
       "x"},
      {"a failure of another type, then a kind twice with one text",
       false,
       failingAtMetrics(std::runtime_error("the host's"), Mox::RangeException("x"),
                        Mox::RangeException("x")),
       typeid(Mox::RangeException),
       {Id::rangeId},
       "the host's\nx"},
      {"one failure, after a call that had two",
       false,
       [&](Mirrored& m) {
         // The first call has two changes of metric and uses up "x" and "y"; the second has one
         // and meets the third failure. Were anything left over from the first call, the result
         // would be a joined exception with ids, not the plain runtime_error.
         auto const reactor =
             attach<Failing>(m.mirroredIntf, Hold::strong, Mox::RangeException("x"),
                             Mox::ReadOnlyException("y"), std::runtime_error("the host's"));
         // The first call's exception is swallowed on purpose, as only the next call is judged.
         static_cast<void>(raisedBy([&] { m.link.replica->giveInput(twoMetrics); }));
         m.link.replica->giveInput(frame(Mirrored::intfId, 264, encode(40U)));
       },
       typeid(std::runtime_error),
       {},
       "the host's"},
      {"a change on a read-only replica, raised by the next giveInput()",
       true,
       [&](Mirrored& m) {
         m.mirroredIntf->metricIs(Metric(20));
         // An empty input is enough to raise what has been pending since the change above.
         m.link.replica->giveInput({});
       },
       typeid(Mox::ReadOnlyException),
       {Id::readOnlyId},
       "a change of metric of /isis/intfConfig/Ethernet1 was not sent: the connection is "
       "read-only"},
      {"two failures of another type",
       false,
       failingAtMetrics(std::runtime_error("the host's"), std::runtime_error("the host's, too")),
       typeid(Mox::Exception),
       {},
       "the host's\nthe host's, too"},
      {"a failure of another type, then one of no standard type",
       false,
       failingAtMetrics(std::runtime_error("the host's"), 7),
       typeid(Mox::Exception),
       {},
       "the host's\nan exception of unknown type"},
      {"a refusal after the input has ended",
       true,
       [&](Mirrored& m) {
         // Ends the replica's input with broken framing and discards that exception. The later
         // call then reports both the pending local change and its own refusal, and the ids of
         // both are set.
         static_cast<void>(raisedBy([&] { m.link.replica->giveInput(raw(0, 0, 0, 5)); }));
         m.mirroredIntf->metricIs(Metric(20));
         m.link.replica->giveInput(twoMetrics);
       },
       typeid(Mox::AttrLogFramingException),
       {Id::readOnlyId, Id::attrLogFramingId},
       "a change of metric of /isis/intfConfig/Ethernet1 was not sent: the connection is "
       "read-only\nthe endpoint takes no more input"},
  };
  for (Case const& test : cases) {
    Mirrored m({}, {.readOnly = test.isReadOnlyReplica});
    Raised const raised = raisedBy([&] { test.call(m); });
    // Compares names, not type_index values, so that a mismatch prints both types.
    EXPECT_STREQ(raised.type.name(), test.raises.name()) << test.story << ": " << raised.what;
    // The expected ids are gathered into the same kind of bit set, so their order in the table
    // does not matter and an id too many fails as surely as one too few.
    Id::IdBitArray ids;
    for (Id::Id const id : test.ids) ids.add(id);
    EXPECT_EQ(raised.ids.word(), ids.word()) << test.story;
    if (!test.what.empty()) {
      EXPECT_EQ(raised.what, test.what) << test.story;
    }
  }
}

// A root of the type and name of one that the replica has, announced anew, takes that tree to its
// new id. What comes for the old id is dropped.
TEST(Endpoint, ARootAnnouncedAnewTakesTheTreeToItsNewId) {
  Mirrored m;
  Mox::EntityId const newId{41, 0};
  // In an announcement each value follows a number that says what it is: 1 before the type, 3
  // before the name and 4 before the id. Type and name match the existing root, so only the id is
  // new.
  m.link.replica->giveInput(
      frame({1, 0}, 136, encode(raw(1), "Routing::Isis::Config", raw(3), "isis", raw(4), newId)));
  EXPECT_EQ(m.link.replica->root("isis"), m.mirror);
  // The old id now names nothing, so this is dropped without an exception. The same message sent
  // to the new id below does take effect.
  m.link.replica->giveInput(frame(Mirrored::rootId, 6, encode(true)));
  EXPECT_FALSE(m.mirror->isNondestructing());
  m.link.replica->giveInput(frame(newId, 6, encode(true)));
  EXPECT_TRUE(m.mirror->isNondestructing());
}

// What comes for an id that was never given, or for none, is dropped too.
TEST(Endpoint, AMessageForAnIdThatNamesNothingIsDropped) {
  Mirrored m;
  for (Mox::EntityId const id : {Mox::EntityId{99, 0}, Mox::EntityId{}}) {
    // Would set the metric to 20 if it reached the interface. Both ends must still agree
    // afterwards, and giveInput() must not throw.
    m.link.replica->giveInput(frame(id, 264, encode(20U)));
    EXPECT_EQ(m.mirroredIntf->metric(), m.intf->metric()) << id.first;
  }
}

TEST(Endpoint, ARootWithAnIdThatThePeerMayNotGiveIsNotMade) {
  Mirrored m;
  // Among the refused ids are (1, 0), on which the announcements themselves arrive, and the id
  // that Ethernet1 already has. The refusal must also leave no root behind.
  for (Mox::EntityId const id : {Mox::EntityId{8, 0}, {1, 0}, {9, 0x80000000}, m.intfId}) {
    Bytes const root = encode(raw(1), "Routing::Isis::Status", raw(3), "status", raw(4), id);
    EXPECT_THAT(REFUSAL(RangeException, m.link.replica->giveInput(frame({1, 0}, 136, root))),
                HasSubstr("may not announce"));
    EXPECT_FALSE(m.link.replica->root("status"));
  }
}

// A host that forces deferral has the changes of values and collections coalesced until the next
// pump(). A string goes as it would without: its first piece at once, where there is room.
TEST(Endpoint, ForcedDeferralHoldsChangesForThePump) {
  Mirrored m({.forceDefer = true});
  // Neither the two metrics nor the new interface may produce output before pump().
  m.intf->metricIs(Metric(20));
  m.intf->metricIs(Metric(30));
  m.config->intfConfigIs("Ethernet2");
  EXPECT_THAT(outputOf(*m.link.source), IsEmpty());
  m.link.source->pump();
  EXPECT_THAT(linesOf(outputOf(*m.link.source)), testing::Contains(message(264, 30U)));
  m.link.settle();
  m.intf->authKeyL1Is("secret");
  // The whole string fits into one piece, which starts at offset 0 and is marked as the last. It
  // is in the output although no pump() has run since the change.
  EXPECT_EQ(outputOf(*m.link.source), frame(Mirrored::intfId, 287, piece(0, true, "secret")));
}

// Attribute 136 of entity id (1, 0) alone announces a root. Another attribute of that id finds no
// adapter at either end, and 136 of another id is no announcement.
TEST(Endpoint, OnlyTheOrphanAttributeOfTheOrphanIdAnnouncesARoot) {
  Mirrored m;
  Bytes const root =
      encode(raw(1), "Routing::Isis::Status", raw(3), "status", raw(4), Mox::EntityId{7, 0});
  for (LogEndpoint* const end : {&*m.link.source, &*m.link.replica}) {
    // Accepted here means dropped without an exception. The metrics checked further down show that
    // the value 20 reached neither interface.
    EXPECT_EQ(REFUSAL(Exception, end->giveInput(frame({1, 0}, 264, encode(20U)))), accepted);
  }
  EXPECT_EQ(REFUSAL(UnknownAttrException, m.link.replica->giveInput(frame(m.rootId, 136, root))),
            "/isis takes no message for attribute 136");
  EXPECT_FALSE(m.link.replica->root("status"));
  EXPECT_TRUE(m.intf->metric() == Metric(10) && m.mirroredIntf->metric() == Metric(10));
  // The same payload that was refused on the root's id makes the root here, so it was the address
  // and not the content that was at fault. The refused attempt did not use up id (7, 0) either.
  m.link.replica->giveInput(frame({1, 0}, 136, root));
  EXPECT_TRUE(m.link.replica->root("status"));
}

TEST(Endpoint, ARefusedPieceLeavesThePiecesBeforeIt) {
  Mirrored m;
  // The arguments of piece() are the offset, whether it is the last, and the bytes. After "ab" two
  // bytes are in place, so a piece at 7 would leave a gap and is refused. The piece at 2 fits and
  // completes "abcd", which shows that the refusal did not throw away the string begun.
  Bytes const pieces = encode(frame(m.intfId, 287, piece(0, false, "ab")),
                              frame(m.intfId, 287, piece(7, true, "xy")),
                              frame(m.intfId, 287, piece(2, true, "cd")));
  EXPECT_NE(REFUSAL(RangeException, m.link.replica->giveInput(pieces)), accepted);
  EXPECT_EQ(m.mirroredIntf->authKeyL1(), "abcd");
}

TEST(Endpoint, BrokenFramingEndsTheInput) {
  Bytes const good = frame(Mirrored::intfId, 264, encode(20U));
  // Returns a copy of the well-formed frame with a single byte overwritten, so each damaged frame
  // differs from it in one place only.
  auto const with = [&](std::size_t at, int byte) {
    Bytes bytes = good;
    bytes[at] = static_cast<std::byte>(byte);
    return bytes;
  };
  for (Bytes const& broken : {with(0, 0x80), with(3, 21), with(3, 25), with(20, 2), with(25, 0)}) {
    Mirrored m;
    // The good frame ahead of the damaged one still applies and sets the metric to 20.
    EXPECT_THAT(REFUSAL(AttrLogFramingException, m.link.replica->giveInput(encode(good, broken))),
                HasSubstr("broken framing"));
    // Once framing is lost, the endpoint cannot tell where the next message starts. Even a
    // well-formed frame in a later call is refused, and the metric does not become 30.
    EXPECT_NE(REFUSAL(AttrLogFramingException,
                      m.link.replica->giveInput(frame(m.intfId, 264, encode(30U)))),
              accepted);
    EXPECT_EQ(m.mirroredIntf->metric(), Metric(20));
  }
}

TEST(Endpoint, AReadOnlySourceRefusesWriteBacksAndMarkers) {
  Mirrored m({.readOnly = true, .peerName = "standby"});
  // Taken before anything is sent back, so that the final comparison covers both the write-back
  // and the markers.
  std::string const before = dump(*m.config);
  m.mirroredIntf->metricIs(Metric(20));
  EXPECT_EQ(REFUSAL(InternalException, m.link.settle()),
            "write-update from readonly proxy: /isis/intfConfig/Ethernet1 peerName: standby");
  // On a replica this pair of markers, with nothing between them, would remove the root's
  // children. The source must refuse it and keep its tree.
  Bytes const sweep = encode(frame(m.rootId, 259, encode(0U, 0U), markerKind),
                             frame(m.rootId, 259, encode(2U, 0U), markerKind));
  EXPECT_NE(REFUSAL(InternalException, m.link.source->giveInput(sweep)), accepted);
  EXPECT_EQ(dump(*m.config), before);
}

TEST(Endpoint, AReadOnlyReplicaReportsALocalChangeAtTheNextPump) {
  Mirrored m({}, {.readOnly = true});
  m.mirroredIntf->authKeyL1Is("secret");
  // The report names the attribute but must not quote its value, which for a key would put the
  // secret into the host's logs.
  EXPECT_THAT(REFUSAL(ReadOnlyException, m.link.replica->pump()),
              AllOf(HasSubstr("authKeyL1"), Not(HasSubstr("secret"))));
  m.intf->metricIs(Metric(20));
  // The source's metric does cross in this call, yet the count is zero: it does not include what
  // the source sends, and the replica has sent nothing back.
  EXPECT_EQ(m.link.settle(), 0U);
  EXPECT_EQ(m.mirroredIntf->metric(), Metric(20));
}

TEST(Endpoint, AStalledPeerCostsBoundedMemory) {
  Mirrored m({.bufferBytes = 1000});
  // A million changes against a buffer of 1000 bytes, with nothing carried away. pump() runs at
  // every thousandth change and must return true each time, as there is still something waiting.
  for (unsigned metric = 1; metric <= 1'000'000; ++metric) {
    m.intf->metricIs(Metric(metric));
    if (metric % 1000 != 0) continue;
    ASSERT_TRUE(m.link.source->pump());
  }
  // What had piled up for the peer is bounded by the buffer plus a small margin, however many
  // changes were made.
  EXPECT_LT(Link::carry(*m.link.source, *m.link.replica), 1000U + 26);
  EXPECT_FALSE(m.link.source->pump());
  // Values that did not get into the buffer were replaced by later ones, so after the stall a
  // single message with the latest metric remains.
  EXPECT_THAT(linesOf(outputOf(*m.link.source)), ElementsAre(message(264, 1'000'000U)));
}

TEST(Endpoint, ALongStringGoesInPiecesThatLeaveTheBufferNoFuller) {
  Mirrored m({.bufferBytes = 200});
  m.intf->metricIs(Metric(20));  // so that the pieces do not fill the buffer exactly
  m.intf->authKeyL1Is(repeated(1000));
  std::size_t fullest = 0;
  // pump() returns true while part of the string still waits, and each carry() empties the buffer
  // for the next piece. At most 200 bytes go at a time, framing included, so 1000 bytes need at
  // least six rounds. The last of them is left to settle().
  while (m.link.source->pump()) {
    fullest = std::max(fullest, Link::carry(*m.link.source, *m.link.replica));
  }
  m.link.settle();
  EXPECT_LE(fullest, 200U);
  EXPECT_EQ(m.mirroredIntf->authKeyL1(), repeated(1000));
}

TEST(Endpoint, ChangesTravelOnThroughAReplicaAndBackToItsSiblings) {
  Mirrored m;
  Link onward;
  Link sibling;
  auto const farEnd = onward.mirror(m.mirror);
  auto const other = sibling.mirror(m.config);
  farEnd->intfConfigIs("Ethernet2")->metricIs(Metric(20));
  farEnd->intfConfigDel("Ethernet1");
  // The order follows the path of the changes: from the far end to the middle, from there to the
  // first source, and from that to the sibling. A single pass over the links would not be enough
  // in another order.
  for (Link* const link : {&onward, &m.link, &sibling}) link->settle();
  EXPECT_EQ(dump(*other), dump(*farEnd));
}

TEST(Endpoint, BothEndsSendingOneLongStringDoNotWaitForEachOther) {
  // Either string is ten times the size of its sender's buffer, so both ends are in the middle of
  // sending when the other's pieces arrive. If each waited for the other to finish, the metric
  // queued behind would not get through. Which string wins is left open here.
  Mirrored m({.bufferBytes = 100}, {.bufferBytes = 100});
  m.intf->authKeyL1Is(repeated(1000, 'a'));
  m.mirroredIntf->authKeyL1Is(repeated(1000, 'b'));
  m.intf->metricIs(Metric(20));
  m.link.settle();
  EXPECT_EQ(m.mirroredIntf->metric(), Metric(20));
}

TEST(Endpoint, AChildThatBothEndsMadeAtOnceStaysConnected) {
  Mirrored m;
  // Neither end has heard of the other's child when it makes its own, so two announcements for one
  // name cross. Afterwards a change from each side must arrive, which shows that both ends agreed
  // on one binding.
  auto const here = m.config->intfConfigIs("Loopback0");
  auto const there = m.mirror->intfConfigIs("Loopback0");
  m.link.settle();
  here->metricIs(Metric(20));
  there->passiveIs(true);
  m.link.settle();
  EXPECT_TRUE(here->passive() && there->metric() == Metric(20));
}

// A reactor at the replica refuses the peer's child once, with a failure of the kind that the
// engine's own clash of names raises. The failure is the host's: it is raised as it stands, and
// the child is kept and bound at both ends.
TEST(Endpoint, AReactorsRefusalOfThePeersChildIsItsOwnAndTheChildStays) {
  struct RefusesOnce : Config::Notifiee {
    using Notifiee::onInstanceConfig;
    using Notifiee::onIntfConfig;
    void onIntfConfig(Name key) override {
      // Recorded before refuse() may throw, so that the notification that fails is in the list
      // too. The suffix tells a removal from a creation, since both arrive through this method.
      heard.push_back(text(key) + (notifier()->intfConfig(key) ? "" : " gone"));
      refuse();
    }
    void onInstanceConfig(PassedAs<InstanceName> key) override {
      auto const instance = notifier()->instanceConfig(key);
      heard.push_back(text(key.value()) +
                      (instance ? " in " + text(instance->vrfName().value()) : " gone"));
      refuse();
    }
    using Notifiee::onNotificationException;
    void onNotificationException(AttributeId) override { throw; }
    void refuse() {
      // The flag is cleared before the throw, so only the first notification is refused and the
      // following ones pass.
      if (std::exchange(willRefuse, false)) Mox::throwNameInUseException("the host refuses it");
    }
    bool willRefuse = true;
    Lines heard;
  };
  struct Case {
    char const* story;
    bool isReadOnlyReplica;
    // before prepares the tree and is settled without the reactor, change is the step whose
    // notification is refused, and later proves that the child is still connected.
    std::function<void(Ptr<Config> const&)> before, change, later;
    Lines heard;
  };
  auto const addsEthernet2 = [](Ptr<Config> const& config) { config->intfConfigIs("Ethernet2"); };
  auto const changesEthernet2 = [](Ptr<Config> const& config) {
    auto const intf = config->intfConfig("Ethernet2");
    ASSERT_TRUE(intf) << "the source has lost it";
    intf->metricIs(Metric(20));
  };
  Case const cases[] = {
      {"a new interface", false, [](auto&) {}, addsEthernet2, changesEthernet2, {"Ethernet2"}},
      {"a new interface at a read-only replica",
       true,
       [](auto&) {},
       addsEthernet2,
       changesEthernet2,
       {"Ethernet2"}},
      {"an instance made anew in another VRF",
       false,
       [](auto& config) { config->instanceConfigIs("core", "red"); },
       [](auto& config) {
         // Removal and creation are made back to back. The reactor throws at the removal, "core
         // gone", and must still hear "core in blue" afterwards, so the first failure does not
         // cost the second step.
         config->instanceConfigDel("core");
         config->instanceConfigIs("core", "blue");
       },
       [](auto& config) {
         auto const instance = config->instanceConfig("core");
         ASSERT_TRUE(instance) << "the source has lost it";
         instance->shutdownIs(true);
       },
       {"core gone", "core in blue"}},
  };
  for (Case const& test : cases) {
    // The source defers, so that everything change does leaves in one go at the next pump().
    Mirrored m({.forceDefer = true}, {.readOnly = test.isReadOnlyReplica});
    test.before(m.config);
    m.link.settle();
    auto const reactor = attach<RefusesOnce>(m.mirror, Hold::strong);
    test.change(m.config);
    Raised const raised = raisedBy([&] { m.link.settle(); });
    EXPECT_STREQ(raised.type.name(), typeid(Mox::NameInUseException).name()) << test.story;
    EXPECT_EQ(raised.what, "the host refuses it") << test.story;
    // The failure is raised once and not kept for the next call.
    EXPECT_NO_THROW(m.link.settle()) << test.story;
    EXPECT_EQ(reactor->heard, test.heard) << test.story;

    test.later(m.config);
    EXPECT_NO_THROW(m.link.settle()) << test.story;
    EXPECT_EQ(dump(*m.config), dump(*m.mirror)) << test.story;
  }
}

// The replica makes "core" anew in "blue". The source's reactor answers the engine's removal of its
// "core" by bringing it back in "red", and may throw besides. The answer is newer, and stands at
// both ends; the reactor's failure is the host's.
TEST(Endpoint, ASourcesReactorThatBringsAChildBackHasTheLastWord) {
  struct Keeper : Config::Notifiee {
    using Notifiee::onInstanceConfig;
    void onInstanceConfig(PassedAs<InstanceName> key) override {
      // Only a removal is answered. Without this check the creation two lines below, which is
      // notified as well, would make the method answer itself.
      if (notifier()->instanceConfig(key)) return;
      // Comes before the throw, so the child is back in "red" even when the reactor goes on to
      // fail.
      notifier()->instanceConfigIs(key, "red");
      if (throws) Mox::throwRangeException("the host brings it back");
    }
    using Notifiee::onNotificationException;
    void onNotificationException(AttributeId) override { throw; }
    bool throws = false;
  };
  for (bool const throws : {false, true}) {
    Mirrored m({}, {.forceDefer = true});
    m.config->instanceConfigIs("core", "red");
    m.link.settle();
    auto const keeper = attach<Keeper>(m.config, Hold::strong);
    keeper->throws = throws;
    // The source removes its "core" in "red" to make room for the one in "blue", and the keeper at
    // once makes it again in "red". That answer has to travel back and replace "blue" at the
    // replica.
    m.mirror->instanceConfigDel("core");
    m.mirror->instanceConfigIs("core", "blue");
    // When nothing is raised, raisedBy() returns an empty text, which is what the round without a
    // throw expects.
    EXPECT_EQ(raisedBy([&] { m.link.settle(); }).what, throws ? "the host brings it back" : "");
    EXPECT_NO_THROW(m.link.settle());
    ASSERT_TRUE(m.config->instanceConfig("core"));
    EXPECT_EQ(m.config->instanceConfig("core")->vrfName(), "red");
    EXPECT_EQ(dump(*m.mirror), dump(*m.config));
  }
}

// The replica hears of the interface, removes it, and then hears of it again before the source
// knows. The late message finds no adapter, however recently the one before it found one.
TEST(Endpoint, AMessageThatCrossesItsEntitysRemovalIsDropped) {
  Mirrored m;
  m.intf->metricIs(Metric(20));
  m.link.source->pump();
  // Carries in one direction only. A settle() would also take the replica's removal to the source,
  // and the crossing that is tested could not come about.
  Link::carry(*m.link.source, *m.link.replica);
  m.mirror->intfConfigDel("Ethernet1");
  // Gives up the fixture's pointer, which would otherwise keep the removed interface alive.
  m.mirroredIntf = nullptr;
  m.intf->metricIs(Metric(30));
  m.link.source->pump();
  Link::carry(*m.link.source, *m.link.replica);
  EXPECT_FALSE(m.mirror->intfConfig("Ethernet1"));
  // Only now does the removal reach the source, and both ends agree that the interface is gone.
  m.link.settle();
  EXPECT_FALSE(m.config->intfConfig("Ethernet1") || m.mirror->intfConfig("Ethernet1"));
}

TEST(Endpoint, TheConstrainerNamesThePeerOnlyWhileItsChildIsMade) {
  auto const constrainer = makePtr<Mox::MsgChannel::Constrainer>();
  // The constrainer is installed for the whole process by a plain pointer. It must be taken out
  // again before the local Ptr ends, or later tests would meet a dangling one.
  Mox::MsgChannel::constrainerIs(constrainer.get());
  Mirrored m;
  Lines heard;
  auto const reactor = attach<OnIntfConfig>(m.mirror, Hold::weak, [&](Name const& key) {
    bool const namesId = constrainer->deserializingEid().isSet();
    bool const namesParent = constrainer->deserializingInParent() == m.mirror.get();
    heard.push_back(text(key) + (namesId ? " by its id" : "") +
                    (namesParent ? " in its parent" : ""));
  });
  m.config->intfConfigIs("Ethernet2");
  m.link.settle();
  // Made by the host at the replica and not by the peer, so the reactor must find neither an id
  // nor a parent.
  m.mirror->intfConfigIs("Ethernet3");
  m.link.settle();
  Mox::MsgChannel::constrainerIs(nullptr);
  EXPECT_THAT(heard, ElementsAre("Ethernet2 by its id in its parent", "Ethernet3"));
}

// A reactor that hears of the child serves another connection, where a peer's announcement makes a
// child too. Once that one is made, the constrainer names the first one's peer and parent again.
TEST(Endpoint, TheConstrainerNamesThePeerAgainAfterAChildMadeInItsReactor) {
  auto const constrainer = makePtr<Mox::MsgChannel::Constrainer>();
  Mox::MsgChannel::constrainerIs(constrainer.get());
  Mirrored m;
  Link other;
  auto const status = statusFactory("status");
  auto const mirroredStatus = other.mirror(status);
  // Left unsent on the other link, so that its mirror is made only when the reactor below settles
  // that link, in the middle of the first child's notification.
  status->intfStatusIs("Ethernet2");
  std::vector<Mox::EntityId> heard;
  auto const reactor = attach<OnIntfConfig>(m.mirror, Hold::weak, [&](Name const&) {
    Mox::EntityId const before = constrainer->deserializingEid();
    other.settle();
    EXPECT_TRUE(mirroredStatus->intfStatus("Ethernet2"));
    EXPECT_EQ(constrainer->deserializingInParent(), m.mirror.get());
    // Stores the id from before and after the nested creation. Checking them outside the reactor
    // also proves, by the count of two, that it ran exactly once.
    heard.insert(heard.end(), {before, constrainer->deserializingEid()});
  });
  m.config->intfConfigIs("Ethernet2");
  m.link.settle();
  Mox::MsgChannel::constrainerIs(nullptr);
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_TRUE(heard[0].isSet() && heard[1] == heard[0]);
}

TEST(Endpoint, TheSweepEndsEvenIfAReactorBringsAChildBack) {
  Link link({}, {.forceDefer = true});
  auto const config = configFactory("isis");
  auto const stale = configFactory("isis");
  stale->intfConfigIs("Loopback0");
  // Makes the interface again whenever it hears of one, so the removal by the sweep is undone at
  // once. A sweep that started over at each change would not end.
  auto const keeper =
      attach<OnIntfConfig>(stale, Hold::weak, [&](Name const& key) { stale->intfConfigIs(key); });
  // The stale tree must be the replica's root before the source announces its own of the same type
  // and name, so that the two are joined and Loopback0 counts as left over.
  link.replica->rootIs(stale);
  link.mirror(config);
  EXPECT_TRUE(config->intfConfig("Loopback0") && stale->intfConfig("Loopback0"));
  keeper->notifierIs(nullptr);
}

TEST(Endpoint, APinFromThePeerGoesWithTheChild) {
  Mirrored m;
  m.intf->isNondestructingIs(true);
  m.link.settle();
  EXPECT_TRUE(m.mirroredIntf->isNondestructing());
  m.config->intfConfigDel("Ethernet1");
  m.link.settle();
  // The source's pin was set by the host and stays. At the replica the pin came from the peer and
  // goes with the child, so the one reference left is the fixture's own pointer.
  EXPECT_TRUE(m.intf->isNondestructing() && m.mirroredIntf->references() == 1);
  // The test takes back its own pin, as the connection does not do so for the host.
  m.intf->isNondestructingIs(false);
}

TEST(Endpoint, EveryPinOfThePeerGoesWithItAndTheHostsStay) {
  Mirrored m;
  Link onward;
  auto const farEnd = onward.mirror(m.mirror);
  // Two pins that travel in opposite directions: this one from the source out to the far end, the
  // next from the middle back to the source. Both links are therefore settled together.
  m.config->isNondestructingIs(true);
  m.mirroredIntf->isNondestructingIs(true);
  settle(std::array{&m.link, &onward});
  EXPECT_TRUE(farEnd->isNondestructing() && m.intf->isNondestructing());

  // A second link between the same two trees. When the first replica is destroyed, the successor
  // still vouches for the peer's pin, so the mirror must stay pinned.
  Link successor;
  successor.replica->rootIs(m.mirror);
  successor.mirror(m.config);
  m.link.replica.reset();
  successor.settle();
  EXPECT_TRUE(m.config->isNondestructing() && m.mirror->isNondestructing());

  // Now the last connection that brought the pin to the middle is gone. The middle withdraws it,
  // and onward, which is still open, takes the withdrawal to the far end.
  successor.replica.reset();
  successor.source.reset();
  m.link.source.reset();
  onward.settle();
  EXPECT_FALSE(m.mirror->isNondestructing() || farEnd->isNondestructing() ||
               m.intf->isNondestructing());
  // These two were set directly by the host, so no closing of a link may remove them.
  EXPECT_TRUE(m.config->isNondestructing() && m.mirroredIntf->isNondestructing());
  m.config->isNondestructingIs(false);
  m.mirroredIntf->isNondestructingIs(false);
}

// The leaf's pin reaches the source through the middle, which passes it on as its own change. Once
// the leaf's link has closed, the middle takes the pin back at both.
TEST(Endpoint, APinFromTheLeafGoesWithItsLinkAtEveryEnd) {
  Mirrored m;
  Link onward;
  auto const farEnd = onward.mirror(m.mirror);
  Ptr<IntfConfig> const leafs = farEnd->intfConfig("Ethernet1");
  leafs->isNondestructingIs(true);
  settle(std::array{&m.link, &onward});
  ASSERT_TRUE(m.mirroredIntf->isNondestructing() && m.intf->isNondestructing());

  onward.replica.reset();
  onward.source.reset();
  // The middle learned of the closing when its endpoint was destroyed. This settle() takes the
  // withdrawal on to the source.
  m.link.settle();
  EXPECT_FALSE(m.mirroredIntf->isNondestructing() || m.intf->isNondestructing());
  EXPECT_TRUE(leafs->isNondestructing());
  leafs->isNondestructingIs(false);
}

TEST(Endpoint, ItsOwnErrorTextsClipTheNamesTheyQuote) {
  Mirrored m({}, {.readOnly = true});
  Name const name = repeated(100'000);
  m.config->intfConfigIs(name);
  m.link.source->rootIs(statusFactory(name));
  m.link.settle();
  // On a read-only replica this adds one more refusal to the three frames below. Four lines make
  // the three newlines that are counted, and the bound of 1000 characters shows that a name of
  // 100'000 was clipped each time.
  m.mirror->intfConfig(name)->metricIs(Metric(20));

  Bytes const input = encode(
      frame({7, 0}, 999, {}), frame({1, 0}, 136, encode(raw(1), name)),
      frame({1, 0}, 136, encode(raw(1), "Routing::Isis::Config", raw(3), name, raw(4), 99U, 0U)));
  std::string const refusals = REFUSAL(Exception, m.link.replica->giveInput(input));
  EXPECT_TRUE(std::count(refusals.begin(), refusals.end(), '\n') == 3 && refusals.size() < 1000);
  EXPECT_NE(refusals.find("/isis/intfConfig/xxx"), std::string::npos);
}

TEST(Endpoint, AProtocolNumberBeyondTheBoundIsRefused) {
  Mirrored m;
  m.config->instanceConfigIs("core", "red");
  m.link.settle();
  // Id 7 is "core", the second child after Ethernet1 with 5. The helper returns the refusal's
  // text, or accepted if there was none.
  auto const give = [&](AttributeId id, auto const&... items) {
    return REFUSAL(RangeException, m.link.replica->giveInput(frame({7, 0}, id, encode(items...))));
  };
  EXPECT_EQ(give(292, 255, ""), accepted);
  // 256 is the first value past the bound. Cut down to 8 bits it would become 0, and 65536 would
  // do so even at 16 bits, so the check has to come before any narrowing.
  for (int const proto : {256, 65536, -1}) {
    EXPECT_TRUE(give(292, proto, "") != accepted && give(-292, proto) != accepted) << proto;
  }
  // Only the entry for 255 exists, so the refused numbers left nothing behind.
  EXPECT_EQ(m.mirror->instanceConfig("core")->redistributeConfig().size(), 1U);
}

TEST(Endpoint, AChangeWaitsForThePeersStringAndGoesOutIfThatDoesNotCome) {
  struct Case {
    Bytes sequel;
    bool comes;
  };
  // Four ways to go on after "ab" and "cd": a marker for the attribute, a piece that leaves a gap,
  // a piece of another attribute, and the right one at offset 4. Only the last completes the
  // peer's string.
  for (Case const& test : {Case{frame(Mirrored::intfId, 287, encode(1U, 0U), markerKind), false},
                           Case{frame(Mirrored::intfId, 287, piece(7, true, "xy")), false},
                           Case{frame(Mirrored::intfId, 289, piece(0, false, "xy")), false},
                           Case{frame(Mirrored::intfId, 287, piece(4, true, "ef")), true}}) {
    Mirrored m;
    m.link.replica->giveInput(frame(m.intfId, 287, piece(0, false, "ab")));
    m.mirroredIntf->authKeyL1Is("local");
    m.link.replica->giveInput(frame(m.intfId, 287, piece(2, false, "cd")));
    // The local value is held back while the peer's string is incomplete, so the replica sends
    // nothing.
    EXPECT_EQ(m.link.settle(), 0U);

    // The result is ignored, because only some of the sequels need be refused; what counts is the
    // state afterwards.
    REFUSAL(RangeException, m.link.replica->giveInput(test.sequel));
    EXPECT_EQ(m.link.settle() == 0, test.comes);
    // "ab", "cd" and "ef" replace the local value once complete. Otherwise "local" stays and goes
    // to the source. In the first case the source's key stays empty, as the pieces were handmade
    // and did not come from it.
    EXPECT_EQ(m.mirroredIntf->authKeyL1(), test.comes ? "abcdef" : "local");
    EXPECT_EQ(m.intf->authKeyL1(), test.comes ? "" : "local");
  }
}

TEST(Endpoint, AReactorMayFeedItOrDestroyItInTheMiddleOfAMessage) {
  Mirrored m;
  // Feeds the endpoint from inside the handling of the metric. The outer input still holds
  // priority 8, and the final 9 shows that the nested bytes wait behind it; applied on the spot,
  // they would be overwritten by the 8.
  auto const feeder = attach<OnMetric>(m.mirroredIntf, Hold::weak, [&] {
    m.link.replica->giveInput(frame(m.intfId, 262, encode(9U)));
  });
  m.link.replica->giveInput(
      encode(frame(m.intfId, 264, encode(20U)), frame(m.intfId, 262, encode(8U))));
  EXPECT_EQ(m.mirroredIntf->priority(), Priority(9));

  for (char const* name : {"a", "b", "c"}) m.config->intfConfigIs(name);
  m.link.settle();
  // Attached only after settle(), so that the arrival of "a", "b" and "c" does not set it off.
  auto const destroyer =
      attach<OnIntfConfig>(m.mirror, Hold::weak, [&](Name const&) { m.link.replica.reset(); });
  // Nothing after that is applied, not even a root's announcement, which needs no adapter.
  Mox::EntityId const lateId{99, 0};
  Bytes const late = encode(
      frame({1, 0}, 136, encode(raw(1), "Routing::Isis::Config", raw(3), "isis", raw(4), lateId)),
      frame(lateId, 259, encode("late", Mox::EntityId{101, 0}), 151));
  // The two markers with nothing between them tell the replica to remove its children. The first
  // removal wakes the destroyer, which deletes the endpoint while its giveInput() is still
  // running.
  m.link.replica->giveInput(encode(frame(m.rootId, 259, encode(0U, 0U), markerKind),
                                   frame(m.rootId, 259, encode(2U, 0U), markerKind), late));
  // Of four interfaces one was removed before the endpoint went, so three remain and "late" was
  // not added. The single reference is the fixture's pointer, so the destroyed endpoint has let go
  // of the root.
  EXPECT_TRUE(m.mirror->intfConfig().size() == 3 && m.mirror->references() == 1);
}

}  // namespace
}  // namespace Testing

/*
 * Pins down what the sending half of the attribute log puts on the wire, in which order, and what
 * it keeps for later when it cannot send. Most tests mount an entity on a Bench, change it through
 * its setters and compare text lines: sent() gives what has already gone into the log, drain()
 * also what the flow-outs still owe. A flow-out records an adapter's owed attributes, and
 * handleAttrFlowOut() runs one pass over them, from an id to the id where the next pass must go
 * on, or 0 at the end. A one-byte buffer makes passes stop early, so that changes can be slipped
 * in between two steps of a walk through a collection or of a long string sent in pieces. Some
 * tests join a source and a replica with a Link and compare the state that both end up with.
 */
#include "tests/attrlog/Bench.h"

namespace Testing {
namespace {

constexpr std::uint32_t oneMessage = 1;  // a buffer that any message fills

// The attribute ids of the lines, and their markers whole.
std::string idsOf(Lines const& lines) {
  std::string ids;
  for (std::string const& line : lines) {
    // A line that begins with a letter is a marker and is kept whole, so "begin 292" becomes
    // "<begin 292>". Of other lines the text before the first space stays, sign included, so a
    // deletion shows as "-292".
    ids += (ids.empty() ? "" : " ") +
           (std::isalpha(line[0]) ? '<' + line + '>' : line.substr(0, line.find(' ')));
  }
  return ids;
}

TEST(Outbound, AChangeIsOneMessageWithTheSizesOfItsType) {
  Bench log;
  auto const intf = intfConfigFactory("Ethernet1");
  log.mount(intf);
  intf->metricIs(Metric(20));
  // The first word, 0x1a, is 26, the size of the whole message with the word itself: 4 + 8 + 4 + 4
  // + 1 + 4 + 1. 0x108 is 264, the id of the metric, and 0x14 is its value, 20, in four bytes.
  EXPECT_EQ(hex(log.sentBytes()),
            "0000001a"
            "0000000300000000"
            "00000108"
            "01000000"
            "01"
            "00000014"
            "03");
  intf->passiveIs(true);
  // Dropping 24 hex digits skips 12 bytes, the length and the eight bytes after it, which leaves
  // what depends on the attribute. The value takes one byte here and four for the index 7 below.
  EXPECT_EQ(hex(log.sentBytes()).substr(24),
            "00000110"
            "00010000"
            "01"
            "01"
            "03");
  intf->srNodeSegmentIndexIs(7);
  EXPECT_EQ(hex(log.sentBytes()).substr(24),
            "00000122"
            "00040000"
            "01"
            "00000007"
            "03");

  intf->interfaceTypeIs(interfaceTypeP2P);
  intf->instanceNameIs("core");
  intf->authKeyL1Is("k");
  // A key travels as a piece, made of its offset, whether it is the last one, and the text. The
  // instance name goes as a plain string instead.
  EXPECT_THAT(log.sent(), ElementsAre(message(274, 2), message(258, "core"),
                                      message(287, piece(0, true, "k"))));
}

TEST(Outbound, ATreeGoesOutRootFirstAndByAscendingId) {
  Bench log;
  auto const status = statusFactory("isis");
  status->instanceStatusIs("core");
  status->intfStatusIs("Ethernet1")->srV6NodeSegmentsIs(segment("::/0"));
  log.mount(status)->doSerializeOrphan();

  Lines const lines = log.drain();
  // The root's own lines come first, with its children merely announced between the markers. The
  // state of each child follows after the root is done, in the order of the announcements.
  EXPECT_EQ(idsOf(lines),
            "136 6 <begin 258> 258 <end 258> <begin 259> 259 <end 259> "
            "6 259 260 261 262 263 264 265 267 269 271 "
            "6 258 259 260 261 262 <begin 263> <end 263> <begin 264> 264 <end 264>");
  // Positions count from 0: the announcements of the two children stand at 3 and 6, each right
  // after its begin marker. Entity ids are given out in the same order, 3 for the root, then 5 and
  // 7.
  EXPECT_EQ(lines[0],
            message(136, raw(1), "Routing::Isis::Status", raw(3), "isis", raw(4), EntityId{3, 0}));
  EXPECT_EQ(lines[3], message(258, "core", EntityId{5, 0}));
  EXPECT_EQ(lines[6], message(259, "Ethernet1", EntityId{7, 0}));
}

TEST(Outbound, ATreeSentInFullAgainBringsItsChildrenInFullToo) {
  Bench log;
  auto const config = configFactory("isis");
  config->intfConfigIs("Ethernet1")->metricIs(Metric(20));
  auto const adapter = log.mount(config);
  // The second round is the one that matters: the child already has its adapter and has sent its
  // metric once, and a full send of the parent must make it send the metric again.
  for (int round = 0; round < 2; ++round) {
    adapter->doThis();
    EXPECT_THAT(log.drain(), testing::Contains(message(264, 20U))) << round;
  }
}

TEST(Outbound, MembersAndChildrenComeAndGoOneMessageEach) {
  Bench log;
  auto const config = configFactory("isis");
  log.mount(config);
  auto const core = config->instanceConfigIs("core", "red");
  // Taking the bytes here separates the announcement from the child's full state, which is still
  // owed and comes with the drain below.
  Bytes const announcement = log.sentBytes();
  EXPECT_THAT(linesOf(announcement), ElementsAre(message(258, "core", "red", EntityId{5, 0})));
  EXPECT_EQ(announcement[18], std::byte{151});
  EXPECT_EQ(idsOf(log.drain()),
            "6 260 262 264 266 268 274 275 277 279 281 283 285 288 290 <begin 292> <end 292> "
            "<begin 293> <end 293> <begin 294> <end 294> 295 297 299 301 <begin 303> <end 303> "
            "304 306 308 310 312 315 316 317 318 320 322 323 324 325");

  core->redistributeConfigIs(redistribute(2, "map"));
  // A deletion carries the negated id and the key alone, as in -292 with 2.
  core->redistributeConfigDel(RouteProto{2});
  config->instanceConfigDel("core");
  // The instance has left the tree, so this change must send nothing. For the same reason the
  // single reactor left is the root's, and the test holds the last reference to the instance.
  core->shutdownIs(true);
  EXPECT_THAT(log.sent(),
              ElementsAre(message(292, 2, "map"), message(-292, 2), message(-258, "core")));
  EXPECT_TRUE(log.reactors().size() == 1 && core->references() == 1);
}

// Each case blocks the adapter by one flag and tries every way of sending: plain changes, direct
// calls of the handlers and a full pass. A handler returns false when it wants to be asked again,
// which is so for syncBroadcast, and true for the other three flags, where asking again would
// bring nothing.
TEST(Outbound, AnAdapterThatMayNotSendNeitherSendsNorRemembers) {
  struct Case {
    int flag;
    bool value;
    bool isBusy;  // and so asked again
  };
  for (Case const test :
       {Case{Flag::syncBroadcast, true, true}, Case{Flag::muted, true, false},
        Case{Flag::staleChild, true, false}, Case{Flag::sendEnabled, false, false}}) {
    Bench log;
    auto const core = makePtr<InstanceConfig>("core", "red");
    auto const adapter = log.mount(core);
    adapter->flagIs(test.flag, test.value);
    core->shutdownIs(true);
    core->hostnameIs("h");
    core->redistributeConfigIs(redistribute(1));
    EXPECT_EQ(adapter->moxHandleHostnameSerialize(), !test.isBusy);
    EXPECT_EQ(adapter->moxHandleRedistributeConfigSerializeColl(), !test.isBusy);
    // The changes above leave no flow-out behind. The present state is read from the entity once
    // sending is possible, so single changes need no record.
    EXPECT_FALSE(adapter->flowOut());

    adapter->doThis();
    EXPECT_THAT(log.drain(), IsEmpty());  // and it is not spun on
    adapter->flagIs(test.flag, !test.value);
    // A fresh adapter on the same entity gives the lines to expect, with the changes made while
    // the first one was blocked. The order is left out of the comparison.
    Bench other;
    other.mount(core)->doThis();
    EXPECT_THAT(log.drain(), testing::UnorderedElementsAreArray(other.drain()));  // all still owed
  }
}

// What a pass could not send while the adapter was muted arrives once it is not.
TEST(Outbound, AMutedAdapterStillOwesItsFullStateAndItArrives) {
  auto const config = configFactory("isis");
  auto const intf = config->intfConfigIs("Ethernet1");
  intf->metricIs(Metric(20));
  intf->authKeyL1Is("one");
  intf->authKeyL2Is("two");
  // With room for one message at a time the state is spread over many steps, so the loop below can
  // stop at the moment when the interface has its adapter but still owes its state.
  Link link({.bufferBytes = oneMessage});
  link.source->rootIs(config);
  Mox::Entity::MoxNboAttrLogSa* adapter = nullptr;
  while (!(adapter = intf->findStreamAdapter([](auto const&) { return true; }))) link.step();
  ASSERT_TRUE(adapter->flowOut());  // its full state, owed
  adapter->flagIs(Flag::muted, true);
  // Each step is a chance for a pass to tick off attributes that it could not send. Had it done
  // so, the values would be absent from the replica at the end.
  for (int pass = 0; pass < 3; ++pass) link.step();
  adapter->flagIs(Flag::muted, false);
  link.settle();

  auto const mirrored =
      Mox::dynamicPtrCast<Config>(link.replica->root("isis"))->intfConfig("Ethernet1");
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->metric(), Metric(20));
  EXPECT_EQ(mirrored->authKeyL1(), "one");
  EXPECT_EQ(mirrored->authKeyL2(), "two");
}

TEST(Outbound, AReadOnlyAdapterRefusesUnlessItMayBeConverted) {
  Bench log;
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = log.mount(intf, flags({Flag::readOnly}));
  EXPECT_THAT(REFUSAL(ReadOnlyException, adapter->onMetric()), HasSubstr("metric of /Ethernet1"));
  // The same call that was refused now clears the readOnly flag and sends its one message.
  log.allowsConversion = true;
  adapter->onMetric();
  EXPECT_TRUE(log.sent().size() == 1 && !adapter->flag(Flag::readOnly));
}

TEST(Outbound, ChangesThatWaitAreCoalesced) {
  Bench log;
  auto const core = makePtr<InstanceConfig>("core", "red");
  auto const adapter = log.mount(core, flags({Flag::forceDefer}));
  core->maxEcmpV4Is(1);
  // The first change opens the flow-out and gives it the place to start, 306. While the flow-out
  // exists deferredMode is off, and it is on again once the flow-out has ended.
  EXPECT_TRUE(adapter->flowOut()->attrId() == 306 && !adapter->flag(Flag::deferredMode));
  core->maxEcmpV4Is(2);
  core->shutdownIs(true);
  core->authKeyL1Is("key");
  for (char const* map : {"a", "b"}) core->redistributeConfigIs(redistribute(1, map));
  core->redistributeConfigIs(redistribute(2));
  core->redistributeConfigDel(RouteProto{2});
  EXPECT_THAT(log.sent(), IsEmpty());
  // The pass starts at 306, runs to the highest id and wraps round to the low ones, hence 306,
  // 322, 264, 292. Two changes of maxEcmpV4 leave one message with the last value, and route 1
  // goes once, with "b". Route 2 came and went, yet its deletion is sent, and before the member
  // that stays.
  EXPECT_THAT(log.drain(), ElementsAre(message(306, 2U), message(322, piece(0, true, "key")),
                                       message(264, true), message(-292, 2), message(292, 1, "b")));
  EXPECT_TRUE(!adapter->flowOut() && adapter->flag(Flag::deferredMode));
}

TEST(FlowOut, AnUrgentOneGoesFirst) {
  Bench log;
  for (unsigned const metric : {20U, 30U}) {
    auto const intf = intfConfigFactory("Ethernet1");
    // Starting with nothing, each flow-out owes just the metric set in the next line. The one for
    // 30 is created second but marked urgent, and so overtakes the one for 20.
    log.createFlowOut(log.mount(intf), {}, metric == 30, FlowOut::startWithNothing);
    intf->metricIs(Metric(metric));
  }
  EXPECT_THAT(log.drain(), ElementsAre(message(264, 30U), message(264, 20U)));
}

TEST(FlowOut, OwesEverythingFromItsStartIdOn) {
  Bench log;
  auto const adapter = log.mount(makePtr<InstanceConfig>("core", "red"));
  auto const startingAt = [&](AttributeId id) {
    log.createFlowOut(adapter, {}, false, id);
    return adapter->flowOut();
  };
  // The comma makes doThis() run before the drain, so this is the full state, the yardstick for
  // the cases below.
  std::string const everything = idsOf((adapter->doThis(), log.drain()));
  // 6 is the lowest id that travels, so starting at 0 or at 6 gives the same. Starting at 7 loses
  // just the leading "6 ", two characters. An id past the last one, or a negative one, leaves
  // nothing owed.
  std::pair<AttributeId, std::string> const cases[] = {
      {0, everything}, {6, everything}, {7, everything.substr(2)}, {320, "320 322 323 324 325"},
      {INT32_MAX, ""}, {-1, ""}};
  for (auto const& [id, ids] : cases) {
    EXPECT_EQ(startingAt(id)->hasDirtyAttributes(), !ids.empty()) << id;
    EXPECT_EQ(idsOf(log.drain()), ids) << id;
  }

  // A key is owed while it is there, whatever its flag; a collection, until it is sent in full.
  auto const flow = startingAt(INT32_MAX);
  // Setting the flag of the key to false does not settle it, because its presence is what counts.
  // It has to be removed.
  flow->moxIsSrPrefixSegmentsDirtyIs("::/0", false);
  EXPECT_TRUE(flow->hasDirtyAttributes());
  EXPECT_FALSE(flow->moxIsSrPrefixSegmentsDirtyDel("::/0") || flow->hasDirtyAttributes());
  // One plain attribute is marked as changed, 325, and one collection as not yet sent in full,
  // 303. The collection is empty, so it shows as its two markers.
  flow->moxDirtyBitSet0().moxIsAttachBitRouteMapDirtyIs(true);
  flow->moxDirtyBitSet0().moxSrPrefixSegmentsHasSyncedIs(false);
  EXPECT_EQ(idsOf(log.drain()), "<begin 303> <end 303> 325");
}

TEST(Pass, StopsWhereTheLogIsFullAndSaysWhereToGoOn) {
  Bench log(oneMessage);
  auto const intf = makePtr<IntfStatus>("Ethernet1");
  intf->srNodeSegmentsIs(segment("10.0.0.1/32"));
  auto const adapter = log.mount(intf);
  adapter->doThis();
  EXPECT_EQ(adapter->handleAttrFlowOut(7), 0);

  Lines steps;
  AttributeId next = 0;
  // Each turn goes on at the id that the last one returned, until 0 says that the pass reached the
  // end. A step may stop within a collection: "262 <begin 263> -> 263" has sent the begin marker,
  // and the next step continues with the member and the end marker.
  do {
    next = adapter->handleAttrFlowOut(next);
    steps.push_back(idsOf(log.sent()) + " -> " + std::to_string(next));
  } while (next != 0);
  EXPECT_THAT(steps,
              ElementsAre("6 -> 258", "258 259 -> 260", "260 261 -> 262", "262 <begin 263> -> 263",
                          "263 <end 263> -> 264", "<begin 264> <end 264> -> 0"));
  EXPECT_FALSE(adapter->flag(Flag::scheduledFlowOut) || adapter->flowOut()->hasDirtyAttributes());
}

// A key that waits for the peer's pieces is not done: where a pass stops for room right after it,
// and nothing else is owed, the next pass starts at it again.
TEST(Pass, StartsAgainAtAStringThatWaitsForThePeers) {
  Bench log(oneMessage);
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = log.mount(intf);
  // The peer has sent a first piece of key 289 but not its last, so the key changed here in the
  // next line has to wait.
  log.writeBack(adapter, 289, piece(0, false, "ab"));
  intf->authKeyL2Is("mine");
  log.out()->nextBytesIs(Bytes(1));  // the log is full, but for the one attribute that a pass sends
  // The pass must name 289 again. A return of 0 would say that nothing is left, with "mine" still
  // unsent.
  EXPECT_EQ(adapter->handleAttrFlowOut(288), 289);
}

// A change that found the log full is left to a pass, which fills it again. Where that happens
// after a string or a collection and nothing else is owed, the flow-out ends with the pass: no work
// remains, and the next change goes at once.
TEST(Pass, ThatLeavesNothingOwedAfterAStringOrACollectionEndsItsFlowOut) {
  struct Case {
    char const* name;
    void (*change)(InstanceConfig& core);
  };
  Case const cases[] = {
      {"a string", [](InstanceConfig& core) { core.hostnameIs("h"); }},
      {"a member", [](InstanceConfig& core) { core.redistributeConfigIs(redistribute(1)); }}};
  for (Case const& test : cases) {
    Bench log(oneMessage);
    auto const core = makePtr<InstanceConfig>("core", "red");
    auto const adapter = log.mount(core);
    // One byte fills this log, so the change cannot go at once and opens a flow-out. Taking the
    // byte afterwards gives the pass its room.
    log.out()->nextBytesIs(Bytes(1));  // the log is full
    test.change(*core);
    log.sentBytes();  // and the host takes the byte
    // False means that no flow-out has work left. If the finished one lingered, the shutdown below
    // would be queued behind it instead of going out directly.
    EXPECT_FALSE(log.runFlowOuts()) << test.name;
    EXPECT_EQ(log.sent().size(), 1U) << test.name;
    core->shutdownIs(true);
    EXPECT_THAT(log.sent(), ElementsAre(message(264, true))) << test.name;
  }
}

// An instance whose adapter owes its collections from redistributeConfig on, one message at a time.
struct Walk : testing::Test {
  Walk() {
    // Added before the mount, these four cause no messages of their own. The walk meets them in
    // the collection's own order, which the tests below rely on: 4, 2, 1, 3.
    for (int const proto : {1, 2, 3, 4}) core->redistributeConfigIs(redistribute(proto));
    core->srPrefixSegmentsIs(segment("10.0.0.0/8"));
    adapter = log.mount(core);
    log.createFlowOut(adapter, {}, false, 292);
  }
  // Runs one pass and empties the log, which makes room for the next. A full log ends the pass, so
  // the first step yields the begin marker alone and the next ones a member each. The end marker
  // still goes out together with the last member.
  Lines step() {
    adapter->handleAttrFlowOut(292);
    return log.sent();
  }

  Bench log{oneMessage};
  Ptr<InstanceConfig> core = makePtr<InstanceConfig>("core", "red");
  Ptr<InstanceConfig::MoxNboAttrLogSa> adapter;
};

TEST_F(Walk, NoEndMarkerOvertakesAMemberThatWasOnlyHeld) {
  EXPECT_THAT(step(), ElementsAre("begin 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 4, "")));
  EXPECT_THAT(step(), ElementsAre(message(292, 2, "")));
  // After 4 and 2 the walk is parked at 1. Removing that member must not strand the walk, which
  // goes on with 3. The deletion itself, and the change to 4, which had already been sent, both
  // wait until after the end marker.
  core->redistributeConfigDel(RouteProto{1});  // the bookmark
  core->redistributeConfigIs(redistribute(4, "behind the walk"));
  EXPECT_THAT(step(), ElementsAre(message(292, 3, ""), "end 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 4, "behind the walk")));
  EXPECT_THAT(step(), ElementsAre(message(-292, 1)));
}

// A member that a parked walk has yet to reach is still the walk's to send once another has joined
// the collection. Left behind the end marker, it would be deleted at the peer and come back.
TEST_F(Walk, ReachesAChangedMemberAfterAnotherHasJoined) {
  EXPECT_THAT(step(), ElementsAre("begin 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 4, "")));
  // 5 is new to the collection and goes out after the end marker. 3 was there when the walk began,
  // so it keeps its turn after 2 and 1 and carries its new value.
  core->redistributeConfigIs(redistribute(5));
  core->redistributeConfigIs(redistribute(3, "ahead of the walk"));
  EXPECT_THAT(step(), ElementsAre(message(292, 2, "")));
  EXPECT_THAT(step(), ElementsAre(message(292, 1, "")));
  EXPECT_THAT(step(), ElementsAre(message(292, 3, "ahead of the walk"), "end 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 5, "")));
}

// A member ahead of a parked walk that only changes is sent in its turn, within the walk.
TEST_F(Walk, SendsAMemberThatChangesAheadOfItInItsTurn) {
  EXPECT_THAT(step(), ElementsAre("begin 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 4, "")));
  core->redistributeConfigIs(redistribute(3, "ahead of the walk"));
  EXPECT_THAT(step(), ElementsAre(message(292, 2, "")));
  EXPECT_THAT(step(), ElementsAre(message(292, 1, "")));
  EXPECT_THAT(step(), ElementsAre(message(292, 3, "ahead of the walk"), "end 292"));
}

// Members that join a parked walk wait for its end marker, even those that change again meanwhile.
TEST_F(Walk, LeavesWhatJoinsItToTheEndThoughItChangesAgain) {
  EXPECT_THAT(step(), ElementsAre("begin 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 4, "")));
  for (int const proto : {5, 6, 7, 8, 9}) {
    core->redistributeConfigIs(redistribute(proto));
    core->redistributeConfigIs(redistribute(proto, "again"));
  }
  Lines walk;
  for (Lines lines = step(); !lines.empty(); lines = step())
    walk.insert(walk.end(), lines.begin(), lines.end());
  // Member 4 is out, so 2, 1 and 3 remain: three lines with 292 and then the end marker. A
  // newcomer that slipped into the walk would show as a fourth 292 before it.
  EXPECT_THAT(idsOf(walk), testing::StartsWith("292 292 292 <end 292>"));
}

// A replica's walk that stops for room before a member has not sent it, and does not take it for a
// change of its own: the peer's value of that member stands, although the collection was changed
// here.
TEST(ReplicasWalk, ThatStopsForRoomKeepsOutNoneOfThePeersMembers) {
  Bench log(oneMessage, Demuxer::Side::second);
  auto const core = makePtr<InstanceConfig>("core", "red");
  core->srPrefixSegmentsIs(segment("10.0.0.0/8"));
  auto const adapter = log.mount(core);
  // This is the change made on the replica's side. What it sends is taken from the log next, so
  // that the new flow-out starts with an empty one and stops right after the begin marker.
  core->srPrefixSegmentsIs(segment("11.0.0.0/8"));
  log.sent();
  log.createFlowOut(adapter, {}, false, 303);
  adapter->handleAttrFlowOut(303);
  EXPECT_THAT(log.sent(), ElementsAre("begin 303"));
  // The loop runs over a copy, because each writeBack changes the collection that the members came
  // from.
  for (PrefixSegment const& parked :
       std::vector(core->srPrefixSegments().begin(), core->srPrefixSegments().end())) {
    log.writeBack(adapter, 303, PrefixSegment(parked.prefix(), 9));
  }
  // Index 9 comes from the peer, so finding it on every member shows that none was held back as a
  // change of this side.
  for (PrefixSegment const& member : core->srPrefixSegments()) EXPECT_EQ(member.index(), 9U);
}

TEST_F(Walk, ABookmarkIsNeverTakenByAnotherCollection) {
  step();
  // The walk is parked in 292. Asked for collection 303, the handler reports that it is not done,
  // and a pass that is told to start at 303 goes back to 292 and sends the member that is due
  // there.
  EXPECT_FALSE(adapter->moxHandleSrPrefixSegmentsSerializeColl());
  EXPECT_EQ(adapter->handleAttrFlowOut(303), 292);
  EXPECT_THAT(log.sent(), ElementsAre(message(292, 4, "")));
}

TEST_F(Walk, BeginsAnewWithAFullSend) {
  step();
  step();
  adapter->doThis();
  // The place reached is given up: the begin marker comes again, and so does member 4, which had
  // been sent before.
  EXPECT_THAT(step(), ElementsAre("begin 292"));
  EXPECT_THAT(step(), ElementsAre(message(292, 4, "")));
}

// A host's call for a collection outside a pass goes no further than the begin marker, even for an
// empty one: the pass sends the collection in full, and only it ends one.
TEST(Collection, AskedForOutsideAPassIsLeftToThePass) {
  Bench log;
  auto const core = makePtr<InstanceConfig>("core", "red");
  auto const adapter = log.mount(core);
  adapter->doThis();
  EXPECT_TRUE(adapter->moxHandleSrPrefixSegmentsSerializeColl());
  EXPECT_THAT(log.sent(), ElementsAre("begin 303"));
  // The pass does not count the marker sent above as its own. It sends the begin marker a second
  // time, followed by the end marker.
  EXPECT_THAT(idsOf(log.drain()), HasSubstr("301 <begin 303> <end 303> 304"));
}

TEST_F(Walk, CanBeSkippedByADataBit) {
  adapter->flowOut()->moxDataBitsIs(FlowOut::skipWholeCollections);
  // With the bit set, neither begin markers nor members go out, just the end marker of each
  // collection.
  EXPECT_THAT(step(), ElementsAre("end 292", "end 293"));
}

// Puts the pieces of each attribute together again, as "287 aaa".
Lines stringsOf(Lines const& lines) {
  Lines strings;
  for (std::string const& line : lines) {
    if (line.starts_with("abort")) strings.push_back(line);
    // Abort lines have been kept whole by now, and other attributes are dropped.
    if (!line.starts_with("287") && !line.starts_with("289")) continue;
    // After the id and a space come eight hex digits of offset, then two characters that are
    // passed over, then the text from position 14 as two hex digits for each byte.
    std::size_t const offset = std::stoul(line.substr(4, 8), nullptr, 16);
    // Offset 0 opens a new string. What an aborted string had sent stays in the list as a shorter
    // entry before it.
    if (offset == 0) strings.push_back(line.substr(0, 4));
    // A piece must belong to the string opened last and begin exactly where that one ends. A
    // second piece after 73 bytes has offset 73, and the entry is then 4 + 73 = 77 characters
    // long. A mix of two keys, or a gap, fails here.
    EXPECT_TRUE(strings.back().starts_with(line.substr(0, 4)) &&
                strings.back().size() == 4 + offset);
    for (std::size_t at = 14; at < line.size(); at += 2) {
      strings.back() += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
    }
  }
  return strings;
}

struct LongStrings {
  // A message adds 27 bytes to its text, as the test with 32768 - 27 shows, so a piece of 73 takes
  // 100 bytes and two of them fill the buffer.
  Bench log{200};  // pieces of 73 bytes
  Ptr<IntfConfig> intf = intfConfigFactory("Ethernet1");
  Ptr<IntfConfig::MoxNboAttrLogSa> adapter = log.mount(intf);
  std::string const a = std::string(500, 'a'), b = std::string(300, 'b');
};

struct Strings : testing::Test, LongStrings {};

TEST_F(Strings, OneKeyNeverArrivesAsAnother) {
  intf->authKeyL1Is(String8(a));
  intf->authKeyL2Is(String8(b));
  log.out()->nextBytesIs(Bytes(50));  // leaves room for one piece, and then some but too little
  // The first key has pieces left, so the pass must come back to 287 and not use the remaining
  // room to begin 289.
  EXPECT_EQ(adapter->handleAttrFlowOut(287), 287);
  Bytes filler(50);
  // The filler is no message and has to be out of the log before the drain reads lines from it.
  log.out()->take(filler);
  EXPECT_THAT(stringsOf(log.drain()), ElementsAre("287 " + a, "289 " + b));
}

// A pass has sent the first two pieces of a key and parked the rest, when something else comes.
TEST(String, ThatIsParkedArrivesWholeWhateverComesMeanwhile) {
  struct Case {
    char const* name;
    void (*meanwhile)(LongStrings& test);
    std::vector<std::string> expected;  // each with the pieces put together
  };
  LongStrings const given;
  std::string const& a = given.a;
  std::string const& b = given.b;
  // A change to a parked string does not cut it short: the old value is finished, then the new one
  // follows whole. A full send does cut it, after two pieces of 73, that is 146 bytes, and an
  // abort line tells the peer so. The "289 " at the end is the other key, empty, which comes
  // because full state covers it.
  Case const cases[] = {
      {"its own change",
       [](LongStrings& test) { test.intf->authKeyL1Is(String8(test.b)); },
       {"287 " + a, "287 " + b}},
      {"another's change in deferred mode",
       [](LongStrings& test) {
         test.adapter->flagIs(Flag::deferredMode, true);
         test.intf->authKeyL2Is(String8(test.b));
       },
       {"287 " + a, "289 " + b}},
      {"a full send, which aborts it and sends it anew",
       [](LongStrings& test) { test.adapter->doThis(); },
       {"287 " + a.substr(0, 146), "abort 287", "287 " + a, "289 "}},
      {"the peer's whole value, and its ask for the whole entity in the same input",
       [](LongStrings& test) {
         // The peer's value replaces the one being sent, so the rest of that one is dropped with
         // an abort. The full state requested in the next line then carries the peer's text under
         // 287, not the old one.
         test.log.writeBack(test.adapter, 287, piece(0, true, "peer's"));
         test.adapter->handleAttrTransaction(Mox::AttrId::none, abort, 0);
       },
       {"287 " + a.substr(0, 146), "abort 287", "287 peer's", "289 "}},
  };
  for (Case const& test : cases) {
    LongStrings strings;
    strings.intf->authKeyL1Is(String8(strings.a));
    strings.log.runFlowOuts();
    test.meanwhile(strings);
    EXPECT_THAT(stringsOf(strings.log.drain()), testing::ElementsAreArray(test.expected))
        << test.name;
  }
}

TEST(String, WithRoomItsFirstPieceGoesAtOnce) {
  Bench log;
  auto const intf = intfConfigFactory("Ethernet1");
  auto const adapter = log.mount(intf, flags({Flag::forceDefer}));
  // This text fills one message to the last byte and goes at once, even with forceDefer, leaving
  // no flow-out. With one byte more the first message still goes at once, and the second, with the
  // single "x" at offset 32768 - 27, is left to a flow-out parked at 287.
  intf->authKeyL1Is(repeated(32768 - 27));
  EXPECT_TRUE(log.sentBytes().size() == 32768 && !adapter->flowOut());
  intf->authKeyL1Is(repeated(32768 - 26));
  EXPECT_TRUE(log.sent().size() == 1 && adapter->flowOut()->attrId() == 287);
  EXPECT_THAT(log.drain(), ElementsAre(message(287, piece(32768 - 27, true, "x"))));
}

// The replica changes a key that the source is sending it in pieces. A change that it has yet to
// send when they begin to arrive is kept against them, however often it is changed again meanwhile;
// one first made while they arrive gives way to them.
TEST(String, OfAReplicaThatItHasYetToSendHoldsAgainstPiecesThatCrossIt) {
  for (bool const isOwedBefore : {true, false}) {
    auto const config = configFactory("isis");
    auto const intf = config->intfConfigIs("Ethernet1");
    // The small buffer cuts the source's 1000 characters into pieces, and forceDefer on the
    // replica keeps its own changes waiting.
    Link link({.bufferBytes = 200}, {.forceDefer = true});
    auto const mirrored = Mox::dynamicPtrCast<Config>(link.mirror(config))->intfConfig("Ethernet1");
    if (isOwedBefore) {
      mirrored->metricIs(Metric(20));  // owed, and so the key that follows waits too
      mirrored->authKeyL1Is("mine");
    }
    intf->authKeyL1Is(repeated(1000));
    link.source->pump();
    Link::carry(*link.source, *link.replica);  // the first pieces
    // Made between two pieces in both rounds. It counts only when the key was already owed before
    // the first piece came.
    mirrored->authKeyL1Is("mine again");
    link.settle();
    EXPECT_EQ(text(intf->authKeyL1()), isOwedBefore ? "mine again" : text(repeated(1000)));
    EXPECT_EQ(mirrored->authKeyL1(), intf->authKeyL1());
  }
}

// While the peer resynchronises, a child that is announced again brings its full state again.
TEST(Announcement, InResyncModeBringsTheChildsFullStateAgain) {
  Bench log;
  log.stateIs(Demuxer::State::established);
  auto const config = configFactory("isis");
  config->intfConfigIs("Ethernet1")->metricIs(Metric(20));
  auto const adapter = log.mount(config);
  adapter->moxInstantiateSerialize();
  log.drain();  // the child's announcement and its first state
  // The child is known to the peer by now, so outside resync mode a second announcement does not
  // bring its metric again.
  adapter->moxInstantiateSerialize();
  EXPECT_THAT(log.drain(), Not(testing::Contains(message(264, 20U))));
  log.writeBack(adapter, Mox::AttrId::syncMode, unsigned{StreamAdapter::syncModeResync});
  adapter->moxInstantiateSerialize();
  EXPECT_THAT(log.drain(), testing::Contains(message(264, 20U)));
}

TEST(Announcement, WaitsForAnEntityIdWithoutLosingItsPlace) {
  Bench log;
  auto const config = configFactory("isis");
  config->intfConfigIs("Ethernet1");
  log.beforeNewId = [] { throw Mox::EntityIdUnavailableException("later"); };
  auto const adapter = log.mount(config);
  adapter->doThis();
  // The pass got as far as the begin marker of 259 and then needed an id for the child. It is
  // suspended there instead of skipping the child or closing the collection.
  EXPECT_EQ(idsOf(log.drain()), "6 <begin 258> <end 258> <begin 259>");
  EXPECT_TRUE(adapter->flowOut()->isSuspended());
  log.beforeNewId = nullptr;
  // The pass goes on with the child itself and sends no second begin marker, which shows that it
  // kept its place.
  EXPECT_THAT(idsOf(log.drain()), testing::StartsWith("259 <end 259> 6 258"));

  // The same refusal, now for a change outside a full pass: the announcement stays owed and comes
  // with the first drain after an id can be had.
  log.beforeNewId = [] { throw Mox::EntityIdUnavailableException("later"); };
  config->intfConfigIs("Ethernet2");
  EXPECT_THAT(log.drain(), IsEmpty());
  log.beforeNewId = nullptr;
  EXPECT_THAT(log.drain().at(0), testing::StartsWith(message(259, "Ethernet2")));
}

TEST(Announcement, IsRetriedButNotForEver) {
  Bench log;
  auto const config = configFactory("isis");
  log.mount(config);
  // The first two attempts throw and the third succeeds, all within the setter below, since sent()
  // finds the message without a drain.
  int failures = 2;
  log.beforeNewId = [&] {
    if (failures-- > 0) throw Mox::AttrLogRecordException("again");
  };
  config->intfConfigIs("Ethernet1");
  EXPECT_EQ(idsOf(log.sent()), "259");
  // With no success in sight the retries end, the setter returns, and the error is kept until
  // raiseFailures() throws it.
  failures = INT32_MAX;
  config->intfConfigIs("Ethernet2");
  EXPECT_EQ(REFUSAL(AttrLogRecordException, log.raiseFailures()), "again");
}

TEST(Announcement, OfAnExistingAdapterCanBeSuppressed) {
  Bench log;
  auto const config = configFactory("isis");
  auto const intf = config->intfConfigIs("Ethernet1");
  auto const adapter = log.mount(config);
  auto const quiet = flags({Flag::noAnnounce});
  // The flag holds back repeats, not the first announcement of a new adapter. Hence the two calls
  // together give one 259, and the later call, with the same flag, gives none.
  auto const child = adapter->intfConfigNboAttrLogAdapterIs(quiet, intf, 1, nullptr, nullptr);
  EXPECT_EQ(adapter->intfConfigNboAttrLogAdapterIs(quiet, intf, 1, nullptr, nullptr), child);
  EXPECT_EQ(idsOf(log.sent()), "259");
  adapter->intfConfigNboAttrLogAdapterIs(quiet, intf, 1, nullptr, nullptr);
  EXPECT_THAT(log.sent(), IsEmpty());
  // This handler announces the child whatever it was told before, under the entity id it already
  // has.
  adapter->moxHandleIntfConfigSerializeSing("Ethernet1", intf);
  EXPECT_THAT(log.sent(), ElementsAre(message(259, "Ethernet1", child->entityId())));
}

TEST(Announcement, ComesOnRequestThroughTheParentsType) {
  Bench log;
  auto const config = configFactory("isis");
  auto const intf = config->intfConfigIs("Ethernet1");
  Mox::MoxType const* const type = Config::_fwkType();
  auto const announce = [&](char const* collection, Ptr<Mox::PtrInterface> const& child) {
    return REFUSAL(Exception, type->childAttrLogIs(type->attr(collection), child, log.out()));
  };
  EXPECT_THAT(announce("intfConfig", intf), HasSubstr("no adapter on that log"));
  // The refusals below come one by one: a child outside the tree, a child of the wrong type for
  // the collection, and an attribute that is no collection.
  log.mount(config, flags({Flag::parentOnly, Flag::parentOnly2}));
  EXPECT_THAT(announce("intfConfig", intfConfigFactory("orphan")), HasSubstr("no parent"));
  EXPECT_THAT(announce("instanceConfig", intf), HasSubstr("InstanceConfig"));
  EXPECT_THAT(announce("name", intf), HasSubstr("no such collection"));
  EXPECT_EQ(announce("intfConfig", intf), accepted);
  EXPECT_EQ(idsOf(log.sent()), "259");
  // Of the parent's two flags, just parentOnly2 is found on the child's adapter.
  EXPECT_EQ(intf->moxNboAttrLogSa(log.out())->mox_bitSet().notificationFlags(),
            flags({Flag::parentOnly2}));
}

TEST(Announcement, OfEveryChildComesWithInstantiation) {
  auto const tree = [] {
    auto const config = configFactory("isis");
    for (char const* name : {"Ethernet1", "Loopback0"}) config->intfConfigIs(name);
    for (char const* name : {"core", "edge"}) config->instanceConfigIs(name, "red");
    return config;
  };
  Bench log;
  log.mount(tree())->moxInstantiateSerialize();
  EXPECT_EQ(idsOf(log.sent()), "258 258 259 259");

  // Or later, however the log stands and whatever the adapter owes already.
  struct Case {
    char const* name;
    std::uint32_t bufferBytes;
    Mox::Mox_BitSet bits;
    void (*before)(Bench& waiting, Config& config, Ptr<StreamAdapter> const& adapter);
  };
  auto const nothing = [](Bench&, Config&, Ptr<StreamAdapter> const&) {};
  Case const cases[] = {
      {"deferred", Out::defaultBufferBytes, flags({Flag::forceDefer}), nothing},
      {"into a full log", oneMessage, {}, nothing},
      {"owing a change",
       oneMessage,
       {},
       [](Bench& waiting, Config& config, Ptr<StreamAdapter> const&) {
         // With the log full the deletion becomes owed. Emptying the log then leaves an adapter
         // that has room but already has a flow-out, which the announcements must join.
         waiting.out()->nextBytesIs(Bytes(1));  // the log is full
         config.intfConfigDel("Loopback0");
         waiting.sentBytes();
       }},
      {"owing its full state",
       Out::defaultBufferBytes,
       {},
       [](Bench&, Config&, Ptr<StreamAdapter> const& adapter) { adapter->doThis(); }}};
  for (Case const& test : cases) {
    auto const config = tree();
    Bench waiting(test.bufferBytes);
    auto const adapter = waiting.mount(config, test.bits);
    test.before(waiting, *config, adapter);
    adapter->moxInstantiateSerialize();
    // Loopback0 is left out because one case deletes it. The drain also brings the children's own
    // states, so the expected lines need only be among those received.
    EXPECT_THAT(waiting.drain(),
                testing::IsSupersetOf({testing::StartsWith(message(258, "core")),
                                       testing::StartsWith(message(258, "edge")),
                                       testing::StartsWith(message(259, "Ethernet1"))}))
        << test.name;
  }
}

TEST(Renotification, SendsThePresentStateOfWhatTravels) {
  Bench log;
  auto const core = makePtr<InstanceConfig>("core", "red");
  core->redistributeConfigIs(redistribute(1));
  auto const adapter = log.mount(core);
  RouteProto present{1};
  RouteProto absent{2};
  // The first three ids bring a message each and the others must be passed over quietly. INT32_MIN
  // is among them because it has no positive counterpart in 32 bits, which matters where an id's
  // sign marks a deletion.
  for (AttributeId const id : {6, 264, 266, 0, 258, 265, -264, 999, INT32_MIN}) {
    adapter->doNotification(id, nullptr);
  }
  // The sign of the id does not decide what is sent; the collection does. The present member 1
  // goes out as a value although -292 was passed, and the absent member 2 as a deletion although
  // 292 was.
  adapter->doNotification(-292, &present);
  adapter->doNotification(292, &absent);
  EXPECT_THAT(log.sent(),
              ElementsAre(message(6, false), message(264, false), message(266, piece(0, true, "")),
                          message(292, 1, ""), message(-292, 2)));
}

}  // namespace
}  // namespace Testing

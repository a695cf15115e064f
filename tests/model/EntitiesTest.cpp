/*
 * Checks the defaults of the entity classes, and how their collections of children and values are
 * filled, walked, announced and emptied. The tests build a small tree from a factory, attach a
 * reactor whose callback appends to a list of lines, change the tree, and compare the list with
 * what should have been heard. Some callbacks look their key up again, so that a line also shows
 * what the tree held at the moment of the call. Constness and iterator types are checked by
 * concepts and static assertions, so a breach of those stops the build instead of failing a test.
 */
#include <map>

#include "tests/support/Reactors.h"
#include "tests/support/Refusal.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

// The attributes and constants of a new entity that are not false, 0 or empty.
template <class E>
std::string unusualValuesOf(E const& entity) {
  std::string values;
  // The return in the body leaves this row alone, not the walk over the rows. A row that is
  // neither a constant nor an attribute leaves value empty and is passed over in the same way.
  forEachRow<E>([&]<class Row>(Row row) {
    String8 value;
    if constexpr (Row::kind == RowKind::constant) value = Mox::strepOf(Row::get());
    if constexpr (Row::kind == RowKind::attribute) value = Mox::strepOf((entity.*Row::get)());
    // Stands before the skip, so that the names of rows with ordinary values are checked too.
    EXPECT_EQ(entity.attributeString(Row::id), row.name);
    if (value.empty() || value == "False" || value == "0" || value == "''") return;
    // A record is cut after its opening brace, which drops the type name and keeps the fields. In
    // a text without a brace, find gives npos, and npos + 1 wraps to 0, so the whole text is kept.
    values += std::to_string(Row::id) + '=' + text(value.substr(value.view().find('{') + 1)) + ' ';
  });
  return values;
}

TEST(Entities, StartWithTheirDefaults) {
  // Each entry is an id, an equals sign and the value as text. An id that is absent, such as 272
  // here, had a value that counts as usual or no single value at all. A changed default therefore
  // shows as an entry that appears, vanishes or differs.
  EXPECT_EQ(unusualValuesOf(IntfConfig("e")),
            "260=33 261=33 262=64 263=64 264=10 265=10 266=10 267=10 268=3 269=3 270='useGlobal' "
            "271='useGlobal' 274='interfaceTypeLan' 275='interfaceTypeLan' 276='isisIntfBfdNone' "
            "277='isisIntfBfdNone' 278='addressFamilyNone' 279='addressFamilyNone' 280=10 281=10 "
            "282='level1And2' 283='level1And2' 284='noAuth' 285='noAuth' 288='noAuth' 290=65536 "
            "291=65536 292=65536 ");
  EXPECT_EQ(unusualValuesOf(InstanceConfig("i", "v")),
            "260='0000.0000.0000' 261='0000.0000.0000' 262='00.0000.0000.0000' "
            "263='00.0000.0000.0000' 268='level1And2' 269='level1And2' 270=1000 271=1000 272=2 "
            "273='spfStartInt': 1000, 'spfHoldInt': 1000, 'spfMaxWaitInt': 2}) "
            "274='spfStartInt': 1000, 'spfHoldInt': 1000, 'spfMaxWaitInt': 2}) 275=1200 276=1200 "
            "287=600 290='addressFamilyNone' 291='addressFamilyNone' "
            "295='adjacencyLoggingTypeNone' 296='adjacencyLoggingTypeNone' 297='srDataPlaneNone' "
            "298='srDataPlaneNone' 301='srAdjacencyAllocationSrOnly' "
            "302='srAdjacencyAllocationSrOnly' 304='0.0.0.0' 305='0.0.0.0' 319='noAuth' "
            "320='noAuth' 323='noAuth' ");
  EXPECT_EQ(unusualValuesOf(InstanceStatus("i")),
            "262='addressFamilyNone' 269=900000 270=900000 271=65536 272=65536 ");
  EXPECT_EQ(unusualValuesOf(IntfStatus("e")),
            "260='addressFamilyNone' 261='addressFamilyNone' 262='levelNone' ");
  static_assert(level1And2 == 3 && levelNone == 4);
  // The id after the last row is none of the entity's.
  constexpr auto past =
      static_cast<AttributeId>(Mox::AttrId::firstOfEntity + rowCountOf<IntfConfig> - 1);
  // An id without a row is answered with a text that carries its number, not with an exception.
  EXPECT_EQ(text(IntfConfig("e").attributeString(past)), "attribute(" + std::to_string(past) + ")");
  // Small ids belong to attributes of the framework, and those have names on every entity.
  EXPECT_EQ(Config("c").attributeString(5), "zeroReferences");
}

TEST(Children, AreMadeOnceLinkedAndThenAnnounced) {
  auto const config = configFactory("isis");
  Lines heard;
  // The callback asks for the child by key, so the list tells whether the collection had changed
  // already when the reactor was called. It has in both directions: a new child is found, a
  // removed one is not.
  auto const reactor = attach<OnIntfConfig>(config, Hold::strong, [&](Name const& key) {
    heard.push_back(text(key) + (config->intfConfig(key) ? " present" : " absent"));
  });

  Ptr<IntfConfig> const eth1 = config->intfConfigIs("Ethernet1");
  // Asking again for a name in use returns the same child and announces nothing.
  EXPECT_EQ(config->intfConfigIs("Ethernet1"), eth1);
  // 259 is the id of the collection in the parent, not of anything in the child. The path takes
  // the collection's name from it.
  EXPECT_TRUE(eth1->parent() == config && eth1->parentAttrId() == 259);
  EXPECT_EQ(eth1->parentAttr()->name(), "intfConfig");
  EXPECT_EQ(eth1->uriPath().path(), "/isis/intfConfig/Ethernet1");

  // Removing a key that is not there returns null and is not announced.
  EXPECT_EQ(config->intfConfigDel("Ethernet2"), nullptr);
  EXPECT_EQ(config->intfConfigDel("Ethernet1"), eth1);
  // Removal clears the link to the parent and drops the collection's reference, which leaves eth1
  // here as the one owner.
  EXPECT_TRUE(!eth1->parent() && eth1->references() == 1);

  // Unlike intfConfigIs, this way of making a child is not announced, and it refuses a name in use
  // instead of returning the child that has it. The reactor is still attached, so the list below
  // proves the silence.
  config->newIntfConfig("quiet");
  EXPECT_NE(REFUSAL(NameInUseException, config->newIntfConfig("quiet")), accepted);
  EXPECT_THAT(heard, ElementsAre("Ethernet1 present", "Ethernet1 absent"));
}

TEST(Children, AnInstanceKeepsItsVrf) {
  auto const config = configFactory("isis");
  auto const core = config->instanceConfigIs("core", "red");
  // The VRF name is fixed when the instance is made. The same pair finds the instance again, while
  // another VRF under the same key is refused and leaves the existing instance as it was.
  EXPECT_EQ(config->instanceConfigIs("core", "red"), core);
  EXPECT_EQ(
      REFUSAL(NameInUseException, config->instanceConfigIs("core", "blue")),
      "Reinstantiating the entity with name '' where constructor parameter attribute _vrfName "
      "has a different value of 'blue' than the current value of 'red' not allowed");
  EXPECT_TRUE(config->instanceConfig("core") == core && core->vrfName() == "red");
  // The instance's own name is empty, which is why the refusal above quotes ''. The last part of
  // its path is its key in the collection.
  EXPECT_EQ(core->name(), "");
  EXPECT_EQ(core->fullName(), "/isis/instanceConfig/core");
}

// A child names the collection that holds it; one that has left it, or an entry of a directory,
// names its parent alone.
TEST(Children, NameTheirPathThroughTheCollectionThatHoldsThem) {
  auto const config = configFactory("isis");
  auto const intf = config->intfConfigIs("Ethernet1");
  EXPECT_EQ(intf->fullName(), "/isis/intfConfig/Ethernet1");
  config->intfConfigDel("Ethernet1");
  // With the parent gone, nothing is left to put before the child's own name.
  EXPECT_EQ(intf->fullName(), "/Ethernet1");
  auto const directory = makePtr<Mox::Dir>("mounts");
  // An entry of a directory adds no collection name, so /mounts is followed directly by /isis,
  // whereas the interface below it still gets intfConfig in between.
  directory->entryIs(config);
  EXPECT_EQ(config->intfConfigIs("Ethernet2")->fullName(), "/mounts/isis/intfConfig/Ethernet2");
}

TEST(Children, GoOneByOneInIterationOrder) {
  struct Recorder : Status::Notifiee {
    using Notifiee::onInstanceStatus, Notifiee::onIntfStatus;
    void onInstanceStatus(InstanceName key) override { heard.push_back(text(key.value())); }
    void onIntfStatus(Name key) override { heard.push_back(text(key)); }
    Lines heard;
  };
  // Children must be announced in the same order whether they are removed by calls or go with
  // their parent: first those of instanceStatus, then those of intfStatus, each group as a walk
  // yields it.
  for (bool const byDestruction : {false, true}) {
    auto status = statusFactory("isis");
    for (char const* name : {"a", "b", "c"}) status->intfStatusIs(name);
    for (char const* name : {"x", "y"}) status->instanceStatusIs(name);
    Lines order;
    for (auto const& child : status->instanceStatus()) {
      order.push_back(text(child->instanceName().value()));
    }
    for (auto const& child : status->intfStatus()) order.push_back(text(child->name()));

    // Attached after the children were made and the order was noted, so only removals are heard.
    // The hold is weak because a strong one would keep the status alive when the test lets go of
    // it.
    auto const recorder = attach<Recorder>(status, Hold::weak);
    if (byDestruction) {
      status = nullptr;
    } else {
      status->instanceStatusDelAll();
      auto first = status->intfStatus().begin();
      // The iterator stays on the child it removed and does not move on. A second removal by it
      // therefore finds nothing, and the next child is left for intfStatusDelAll.
      EXPECT_EQ(status->intfStatusDel(first), *first);
      EXPECT_EQ(status->intfStatusDel(first), nullptr);
      status->intfStatusDelAll();
    }
    EXPECT_EQ(recorder->heard, order);
  }
}

TEST(Children, AHundredThousandGoWithTheirRoot) {
  auto config = configFactory("isis");
  for (unsigned i = 0; i < 100'000; ++i) config->intfConfigIs(Mox::valueToStrep(i));
  // Holds one child beyond the life of the root. It must come out without a parent and with this
  // pointer as its only reference, which shows that the dying collection let go of it.
  auto const survivor = config->intfConfig("777");
  config = nullptr;
  EXPECT_TRUE(!survivor->parent() && survivor->references() == 1);
}

TEST(Values, AreInsertedReplacedAndRemovedByTheirKey) {
  auto const core = makePtr<InstanceConfig>("core", "default");
  Lines heard;
  // A lookup of an absent key yields a default value, whose route map is empty. A removal is
  // therefore heard as the bare key, as in "3".
  auto const reactor = attach<OnRedistribute>(core, Hold::strong, [&](int key) {
    heard.push_back(std::to_string(key) +
                    text(core->redistributeConfig(RouteProto{key}).routeMap()));
  });
  core->redistributeConfigIs(redistribute(3, "a"));
  // Setting an equal value changes nothing and is not announced, hence a single "3a" below.
  core->redistributeConfigIs(redistribute(3, "a"));
  core->redistributeConfigIs(redistribute(3, "b"));
  // The V4 collection is separate: its key 5 is neither counted nor found in the plain one, and
  // the reactor does not hear of it.
  core->redistributeConfigV4Is(redistribute(5, "other collection"));
  EXPECT_EQ(core->redistributeConfig().size(), 1U);
  // Removing an absent key returns a default value, where a collection of children would return
  // null.
  EXPECT_EQ(core->redistributeConfigDel(RouteProto{5}), Redistribute());
  EXPECT_EQ(core->redistributeConfigDel(RouteProto{3}), redistribute(3, "b"));
  EXPECT_THAT(heard, ElementsAre("3a", "3b", "3"));

  // The repeated 1 is accepted, although the corresponding call for a child refuses a name in use.
  for (int const proto : {1, 1, 2, 3, 4}) core->newRedistributeConfig(redistribute(proto, "m"));
  auto end = core->redistributeConfig().end();
  // The end iterator names no member, so nothing is removed and a default value comes back.
  EXPECT_EQ(core->redistributeConfigDel(end), Redistribute());
  // Drops what was heard so far, so that the comparison covers the removal of all alone.
  heard.clear();
  core->redistributeConfigDelAll();
  // The keys went in as 1, 2, 3, 4 and leave in another order, so nothing may rely on these values
  // being sorted.
  EXPECT_THAT(heard, ElementsAre("4", "2", "1", "3"));
}

TEST(Values, PrefixSegmentsKeepPrefixOrder) {
  InstanceConfig core("core", "default");
  for (char const* prefix : {"::/0", "10.0.0.0/8", "9.0.0.0/8"}) {
    core.srPrefixSegmentsIs(segment(prefix));
  }
  EXPECT_THAT(std::vector(core.srPrefixSegments().begin(), core.srPrefixSegments().end()),
              ElementsAre(segment("9.0.0.0/8"), segment("10.0.0.0/8"), segment("::/0")));
  EXPECT_EQ(core.srPrefixSegments(IpGenPrefix("8.0.0.0/8")), PrefixSegment());
}

// A walk hands out members as const as their owner, and a record only ever as const: its value
// is changed by key, which tells the reactors. Each collection has iterators of its own.
template <class Owner>
using ChildOfWalk = decltype(*std::declval<Owner&>().intfConfig().begin());
// A call that does not compile makes the concept false instead of breaking the build, so the
// assertions below can state what must not be possible.
template <class Owner>
concept ChangesASegmentSilently = requires(Owner& core, PrefixSegment const& value) {
  core.srPrefixSegments().begin().member()->valueIs(value);
};
template <class Record>
concept ChangesSilently = requires(Record& record, typename Record::Value const& value) {
  record.valueIs(value);
};
template <class Iterator>
concept RemovesFromV6By = requires(InstanceConfig& core, Iterator& at) {
  core.redistributeConfigV6Del(at);
};
template <class Iterator>
concept RemovesV6NodeSegmentBy = requires(IntfStatus& intf, Iterator& at) {
  intf.srV6NodeSegmentsDel(at);
};
static_assert(std::is_same_v<ChildOfWalk<Config const>, Ptr<IntfConfig const>>);
static_assert(std::is_same_v<ChildOfWalk<Config>, Ptr<IntfConfig>>);
static_assert(std::is_same_v<decltype(std::declval<Config const&>().intfConfig().begin().member()),
                             Ptr<IntfConfig const>>);
// Even an owner that may be changed gives no way to alter a segment in place.
static_assert(!ChangesASegmentSilently<InstanceConfig const> &&
              !ChangesASegmentSilently<InstanceConfig>);
// Here the record itself is not const, and valueIs still cannot be called from outside.
static_assert(!ChangesSilently<InstanceConfig::MoxSrPrefixSegments> &&
              !ChangesSilently<InstanceConfig::MoxRedistributeConfig> &&
              !ChangesSilently<IntfStatus::MoxSrNodeSegments>);
// The three collections hold the same type of value, so only distinct iterator types keep a V4
// iterator from being passed to a V6 removal. A const iterator is refused as well, since it gives
// no right to change the collection.
static_assert(RemovesFromV6By<InstanceConfig::RedistributeConfigV6Map::Iterator> &&
              !RemovesFromV6By<InstanceConfig::RedistributeConfigV6Map::IteratorConst> &&
              !RemovesFromV6By<InstanceConfig::RedistributeConfigV4Map::Iterator> &&
              !RemovesFromV6By<InstanceConfig::RedistributeConfigMap::Iterator>);
static_assert(RemovesV6NodeSegmentBy<IntfStatus::SrV6NodeSegmentsMap::Iterator> &&
              !RemovesV6NodeSegmentBy<IntfStatus::SrNodeSegmentsMap::Iterator>);

TEST(Walks, YieldChildrenOfTheirOwnThatChangeAsTheirOwnerMay) {
  auto const config = configFactory("isis");
  Lines heard;
  std::vector<Ptr<OnMetric>> reactors;
  for (char const* name : {"Ethernet1", "Ethernet2"}) {
    // The name is captured by copy because the loop variable is gone by the time the callback
    // runs.
    reactors.push_back(attach<OnMetric>(config->intfConfigIs(name), Hold::strong,
                                        [&heard, name] { heard.emplace_back(name); }));
  }
  auto const& first = *config->intfConfig().begin();                   // outlives the iterator
  EXPECT_TRUE(first->parent() == config && first->references() == 3);  // with map and reactor

  // The pointers of the walk lead to the children themselves, so the change reaches the reactors
  // that listen to them.
  for (Ptr<IntfConfig> const& intf : config->intfConfig()) intf->metricIs(Metric(20));
  EXPECT_THAT(heard, testing::UnorderedElementsAre("Ethernet1", "Ethernet2"));
  Config const& reader = *config;
  for (Ptr<IntfConfig const> const& intf : reader.intfConfig()) {
    EXPECT_EQ(intf->metric(), Metric(20));
  }

  auto const core = config->instanceConfigIs("core", "default");
  // Both collections get key 1, so a removal that reached the wrong one would show.
  core->redistributeConfigV4Is(redistribute(1, "four"));
  core->redistributeConfigV6Is(redistribute(1, "six"));
  auto at = core->redistributeConfigV6().begin();
  EXPECT_EQ(core->redistributeConfigV6Del(at), redistribute(1, "six"));
  EXPECT_EQ(core->redistributeConfigV4(RouteProto{1}), redistribute(1, "four"));
}

}  // namespace
}  // namespace Testing

/*
 * Checks that an entity served through its untyped wrapper behaves as its typed interface does.
 * The sweep visits the rows of an entity's schema, sends requests through a writable and a
 * read-only wrapper, and compares the answers with the typed accessors. Other tests build a tree
 * from type names and texts alone, fix the order in which bad requests are refused, resolve
 * printed references back to entities, and walk collections while they change. Wrappers share the
 * entity they wrap, so a change made through one shows in the others.
 */
#include "tests/generic/Requests.h"
#include "tests/support/Reactors.h"

namespace Testing {
namespace {

// Every request on every attribute of an entity, against its typed interface.
template <class E>
void sweep(Ptr<E> const& entity) {
  // A fixed seed makes a failing value come up again on the next run.
  Chance chance(5);
  Wrapped const writable = wrapEntity(entity);
  // Writes go through one wrapper and reads through the other, so a value read back must have
  // reached the entity itself.
  Wrapped const readOnly = wrapEntity(entity, true);
  forEachRow<E>([&]<class Row>(Row row) {
    using T = typename Row::Type;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readOnly->attributeId(row.name), Row::id);
    // Whatever is read through a const wrapper has to come back const.
    auto const read = [&](Op::OpId op, Wrapped const& key) {
      Wrapped result = request(readOnly, Row::id, op, key);
      EXPECT_TRUE(result->isConst());
      return result;
    };
    if constexpr (Row::isCollection) {
      T const value = chance.value<T>();
      Wrapped const key = wrap(value.fwkKey());
      // A key that is absent from a collection of values reads as a default value, not as null.
      EXPECT_EQ(read(Op::read, key)->template as<T>(), T());
      EXPECT_EQ(request(writable, Row::id, Op::write, {}, wrap(value)), nullptr);
      EXPECT_EQ((entity.get()->*Row::get)()[value.fwkKey()]->value(), value);
      EXPECT_EQ(read(Op::read, key)->template as<T>(), value);
      // The entity is fresh and each row removes what it added, so the value just written is the
      // one member.
      EXPECT_EQ(read(Op::memberCount, key)->template as<unsigned>(), 1U);
      EXPECT_EQ(read(Op::changeCounter, key)->template as<unsigned>(),
                (entity.get()->*Row::get)().version());
      EXPECT_TRUE(read(Op::contains, key)->template as<bool>());
      // Removal answers with the value taken out.
      EXPECT_EQ(request(writable, Row::id, Op::remove, key)->template as<T>(), value);
      EXPECT_FALSE(read(Op::contains, key)->template as<bool>());
    } else if constexpr (Row::kind == RowKind::constant) {
      // The getter of a constant is called without an entity.
      EXPECT_EQ(read(Op::read, {})->template as<T>(), Row::get());
    } else {
      if constexpr (Row::kind == RowKind::attribute) {
        // Draws until the value differs from the current one; otherwise the write could do nothing
        // and still pass, which for a bool would be likely.
        T value = (entity.get()->*Row::get)();
        while (value == (entity.get()->*Row::get)()) value = chance.value<T>();
        // A const wrapper is accepted as the source of a write: its constness guards its own
        // value, not the target.
        EXPECT_EQ(request(writable, Row::id, Op::write, {}, wrap(value, true)), nullptr);
        EXPECT_EQ((entity.get()->*Row::get)(), value);
      }
      // Rows that are neither constants nor attributes come straight here and are just read.
      EXPECT_EQ(read(Op::read, {})->template as<T>(), (entity.get()->*Row::get)());
    }
  });
}

TEST(EntityWrapper, ServesEveryAttributeOfTheLeaves) {
  sweep(makePtr<InstanceConfig>("core", "red"));
  sweep(makePtr<InstanceStatus>("core"));
  sweep(makePtr<IntfConfig>("Ethernet1"));
  sweep(makePtr<IntfStatus>("Ethernet1"));
}

TEST(EntityWrapper, LetsAHostThatKnowsNoTypeBuildATree) {
  // Makes a value from the name of its type and its text, with no C++ type involved.
  auto const value = [](char const* type, char const* strep) {
    return MoxType::typeNode(type)->genericIf(strep, true);
  };
  Wrapped const name = value("Routing::Isis::InstanceName", "'core'");
  Wrapped const arguments = argumentList({name, value("L3::VrfName", "'red'")});
  // The list stands for the arguments with which the entity is constructed.
  Wrapped const config = MoxType::typeNode("Routing::Isis::Config")
                             ->genericIf(argumentList({value("Mox::Name", "'isis'")}).get(), true);
  AttributeId const instances = config->attributeId("instanceConfig");

  // A missing child reads as null, unlike a missing value, which reads as a default.
  EXPECT_EQ(request(config, instances, Op::read, name), nullptr);
  Wrapped const core = request(config, instances, Op::write, {}, arguments);
  // Writing the same arguments again finds the existing child instead of failing or making a
  // second one. The clone of an entity's wrapper refers to the same entity.
  for (Wrapped const& same : {request(config, instances, Op::write, {}, arguments),
                              request(config, instances, Op::read, name), core->clone()}) {
    // Attribute 0 stands for the subject as a whole.
    EXPECT_TRUE(request(core, 0, Op::equal, same)->as<bool>());
  }
  EXPECT_EQ(request(core, core->attributeId("fwkKey"), Op::read)->strRep(), "'core'");
  EXPECT_EQ(request(config, config->attributeId("name"), Op::read)->strRep(), "'isis'");
  EXPECT_TRUE(request(config, 154, Op::read)->as<bool>());

  Wrapped const removed = request(config, instances, Op::remove, name);
  // The answer keeps the removed child alive, so its parent can be seen to be gone.
  EXPECT_FALSE(static_cast<Mox::Entity*>(removed->voidPtrIs(Mox::Entity::_fwkType()))->parent());
  EXPECT_EQ(request(config, instances, Op::remove, name), nullptr);
}

TEST(EntityWrapper, RefusesInOrderAndChangesNothing) {
  auto const tree = configFactory("isis");
  Wrapped const config = wrapEntity(tree);
  Wrapped const core = wrapEntity(tree->instanceConfigIs("core", "red"));
  Wrapped const constCore = wrapEntity(tree->instanceConfig("core"), true);
  Wrapped const name = wrap(InstanceName("core"));
  Wrapped const vrf = wrap(L3::VrfName("red"));
  Wrapped const yes = wrap(true);
  std::string const before = dump(*tree);
  // Many rows break more than one rule, and the message shows which check comes first. Attribute
  // 999 on the const wrapper is refused for constness, not as unknown, and a key given to shutdown
  // is refused before the unsupported operation 5.
  expectAllRefused({
      // Before anything else, on any id.
      {constCore, 264, 128, yes, yes, constRefusal},
      {constCore, 999, 255, {}, {}, constRefusal},
      {core, 999, 0, {}, {}, "unknown attribute: 999 of InstanceConfig"},
      // A plain attribute, an argument and a constant.
      {core, 264, 5, yes, {}, "no index allowed: shutdown"},
      {core, 264, 129, {}, yes, "operation 129 not supported: shutdown"},
      {core, 264, 128, {}, {}, "type error: shutdown"},
      {core, 275, 128, {}, wrap(Metric()), "type error: Metric"},
      {core, 259, 128, {}, vrf, "operation 128 not supported: vrfName"},
      {core, 265, 0, yes, {}, "no index allowed: shutdownDefault"},
      {core, 265, 128, {}, yes, "operation 128 not supported: shutdownDefault"},
      // The framework's own: isNondestructing refuses a key as an attribute does, name as an
      // operation that it does not serve, and 153 cannot be read.
      {core, 6, 0, yes, {}, "no index allowed: isNondestructing"},
      {core, 2, 0, name, {}, "operation 0 not supported: name"},
      {core, 153, 0, {}, {}, "operation 0 not supported: moxNboAttrLogSaForMsgChannel"},
      // A collection of values.
      {core, 292, 0, {}, {}, "type error: proto"},
      {core, 303, 3, {}, {}, "type error: prefix"},
      {core, 303, 129, name, {}, "type error: InstanceName"},
      {core, 292, 128, wrap(RouteProto()), wrap(Redistribute()),
       "no index allowed: redistributeConfig"},
      {core, 293, 128, {}, {}, "type error: redistributeConfigV4"},
      {core, 294, -1, {}, {}, "operation -1 not supported: redistributeConfigV6"},
      // A collection of children.
      {config, 259, 129, {}, {}, "type error: name"},
      {config, 258, 128, name, {}, "no index allowed: instanceConfig"},
      {config, 258, 128, {}, name, "type error: Mox::GenericIf::List_"},
      {config, 258, 128, {}, argumentList({}), "type error: instanceName"},
      {config, 258, 128, {}, argumentList({name}), "type error: vrfName"},
      {config, 258, 128, {}, argumentList({name, yes, yes}), "BuiltinType"},
      {config, 258, 128, {}, argumentList({name, vrf, yes}), "too many arguments: instanceConfig"},
  });
  // The name core is taken with the VRF name red. The same name with another VRF name is refused,
  // while the identical pair would have returned the existing child.
  EXPECT_NE(REFUSAL(NameInUseException,
                    request(config, 258, Op::write, {}, argumentList({name, wrap(L3::VrfName())}))),
            accepted);
  EXPECT_EQ(REFUSAL(TypeException, config->voidPtrIs(Status::_fwkType())), "type error: Config");
  // Attribute 264 exists but is a plain one, so there is nothing to walk.
  EXPECT_EQ(REFUSAL(UnknownAttrException, core->attributeIteratorConst(264)),
            "unknown attribute: no collection 264 in InstanceConfig");
  // The dump taken before the first refusal shows that none of these requests left a partial
  // change behind.
  EXPECT_EQ(dump(*tree), before);
}

TEST(EntityWrapper, WithoutAnEntityServesOnlyConstants) {
  // An entity of another type gives a wrapper that holds none, instead of a refusal.
  Wrapped const empty = InstanceConfig::_fwkType()->genericIf_(configFactory("other").get(), false);
  EXPECT_EQ(request(empty, 276, Op::read)->strRep(), "1200");
  for (AttributeId const id : {6, 2, 258, 264, 292}) {
    EXPECT_THAT(REFUSAL(TypeException, request(empty, id, Op::read)), HasSubstr("InstanceConfig"));
  }
  EXPECT_NE(REFUSAL(TypeException, empty->attributeIteratorConst(292)), accepted);
  EXPECT_EQ(empty->clone()->strRep(), "None");
}

TEST(EntityWrapper, ItsTextReadsBackToThatVeryEntityWhileItLives) {
  MoxType const* const type = IntfConfig::_fwkType();
  auto const read = [&](String8 const& strep) {
    // The pointer outlives the wrapper it came from, so it is good for comparison and relies on
    // the tree to own the entity.
    return type->genericIf(strep, false)->voidPtrIs(type);
  };
  auto config = configFactory("isis");
  // Both roots have the same name and so the same paths; the serial after the last # is what tells
  // their children apart.
  auto const namesake = configFactory("isis");
  // The child's name contains a quote and a #, so the reader has to undo the escape and must not
  // mistake this # for the one before the serial.
  String8 const first = wrapEntity(config->intfConfigIs("e'#1"))->strRep();
  String8 const second = wrapEntity(namesake->intfConfigIs("e'#1"))->strRep();
  EXPECT_TRUE(config->intfConfig("e'#1") == read(first) &&
              namesake->intfConfig("e'#1") == read(second));

  EXPECT_THAT(REFUSAL(TypeException, read(wrapEntity(config)->strRep())),
              HasSubstr("Routing::Isis::IntfConfig"));
  EXPECT_THAT(REFUSAL(RangeException, read(first + "!")), HasSubstr("junk"));
  EXPECT_NE(REFUSAL(RangeException, read("'/isis'")), accepted);
  std::string const printed = text(first);
  std::string const unnumbered = printed.substr(0, printed.rfind('#') + 1);
  // With serial 7 the endings are #' with no number, #x' with no digit, and #7x' with junk after
  // the digits.
  for (std::string const& bad :
       {unnumbered + "'", unnumbered + "x'", printed.substr(0, printed.size() - 1) + "x'"}) {
    EXPECT_THAT(REFUSAL(RangeException, read(String8(bad))), HasSubstr("entity reference")) << bad;
  }
  config = nullptr;
  // The reference is well formed but its entity is gone, so it reads as null. The namesake still
  // lives under the same path and must not be returned in its place.
  EXPECT_TRUE(read(first) == nullptr && read("None") == nullptr);
}

TEST(EntityWrapper, ATextFromElsewhereYieldsNoOtherEntity) {
  MoxType const* const type = IntfConfig::_fwkType();
  auto const config = configFactory("isis");
  config->intfConfigIs("Ethernet1");
  Ptr<IntfConfig> const ethernet2 = config->intfConfigIs("Ethernet2");
  std::string const printed = text(wrapEntity(ethernet2)->strRep());  // '/isis/...#7'
  std::size_t const mark = printed.rfind('#');
  // Cuts from the # up to the closing quote, so '/isis/...#7' gives #7.
  std::string const serial = printed.substr(mark, printed.size() - 1 - mark);
  struct Case {
    std::string path;
    IntfConfig* yields;
  };
  // The serial is that of Ethernet2 throughout. A path that leads to another entity, or to
  // nothing, yields null and not an exception.
  Case const cases[] = {
      {"/isis/intfConfig/Ethernet2", ethernet2.get()},
      {"/isis/intfConfig/Ethernet1", nullptr},
      {"/no/such/thing", nullptr},
      {"/isis", nullptr},
  };
  for (Case const& test : cases) {
    String8 const reference = Mox::strepOf(String8(test.path + serial));
    EXPECT_EQ(type->genericIf(reference, false)->voidPtrIs(type), test.yields) << test.path;
  }
}

TEST(EntityWrapper, OutlivesTheReleaseOfItsRootWhenThatReleasesIt) {
  auto config = configFactory("isis");
  config->intfConfigIs("Ethernet1");
  Wrapped wrapper = wrapEntity(config);
  // The callback runs while the tree is being torn down and clears the test's own reference to the
  // wrapper.
  auto const reactor =
      attach<OnIntfConfig>(config, Hold::weak, [&](Name const&) { wrapper = nullptr; });
  config = nullptr;
  // The wrapper holds the last reference to the root here, so this call tears the tree down and,
  // through the reactor, releases the wrapper in the middle of its own method. The wrapper must
  // stay alive until the method returns.
  wrapper->notifierIs(nullptr);
  EXPECT_TRUE(!wrapper && !reactor->notifier());
}

struct Walking : testing::Test {
  Walking() {
    for (int const proto : {1, 2, 3, 4}) core->redistributeConfigIs(redistribute(proto));
  }
  // Takes the iterator by value, so the caller's own iterator stays where it was. The keys from
  // there on are joined as digits.
  static std::string rest(GenericIf::AttributeIteratorConst at) {
    std::string keys;
    for (; at; ++at) keys += std::to_string(at.key()->as<RouteProto>());
    return keys;
  }

  Ptr<InstanceConfig> core = makePtr<InstanceConfig>("core", "red");
  Wrapped wrapper = wrapEntity(core);
};

TEST_F(Walking, StartsAtTheFirstMemberOrAtExactlyAKey) {
  // Keys come in the order of their reversed bits: 4 is 0x20000000, 2 is 0x40000000, 1 is
  // 0x80000000 and 3 is 0xc0000000.
  EXPECT_EQ(rest(wrapper->attributeIteratorConst(292)), "4213");
  EXPECT_EQ(rest(wrapper->attributeIteratorKeyConst(292, wrap(RouteProto{1}))), "13");
  // An absent key gives an iterator at its end, not one at the next member as the maps' own
  // iterators do. Stepping it on or asking it for a key or an object is harmless and yields
  // nothing.
  auto nowhere = wrapper->attributeIteratorKeyConst(292, wrap(RouteProto{0}));
  EXPECT_FALSE(nowhere || ++nowhere || nowhere.key() || nowhere.obj());
  EXPECT_FALSE(wrapper->attributeIteratorConst(303));

  EXPECT_EQ(REFUSAL(TypeException, wrapper->attributeIteratorKeyConst(303, nullptr)),
            "type error: prefix");
  EXPECT_NE(REFUSAL(UnknownAttrException, wrapper->attributeIteratorConst(260)), accepted);
  EXPECT_NE(REFUSAL(UnknownAttrException, wrap(Metric())->attributeIteratorKeyConst(2, nullptr)),
            accepted);
}

TEST_F(Walking, KeepsItsPlaceAndItsEntityWhateverChanges) {
  // Stands on the second member, 2, which is removed next.
  auto at = ++wrapper->attributeIteratorConst(292);
  core->redistributeConfigDel(RouteProto{2});
  for (int const proto : {0, 6, 7}) core->redistributeConfigIs(redistribute(proto));
  core = nullptr;
  wrapper = nullptr;
  // The iterator keeps the removed member and the entity alive after both outside references are
  // gone. The object is writable because the wrapper was; the key is const regardless.
  EXPECT_TRUE(at.obj()->as<Redistribute>() == redistribute(2) && !at.obj()->isConst() &&
              at.key()->isConst());
  // By reversed bits 6 falls between 2 and 1, and 7 after 3, so both are still met. The new 0 and
  // the old 4 lie before 2 and are not visited.
  EXPECT_EQ(rest(at), "26137");
  EXPECT_EQ(rest(++at), "6137");
}

TEST(WalkingChildren, YieldsTheLiveEntities) {
  auto const status = statusFactory("isis");
  auto const intf = status->intfStatusIs("Ethernet1");
  auto const at = wrapEntity(status)->attributeIteratorConst(259);
  // The object of a collection of children wraps the child itself, so a write through it shows in
  // the entity.
  request(at.obj(), 259, Op::write, {}, wrap(true));
  EXPECT_TRUE(intf->configValid() && at.key()->as<Name>() == "Ethernet1");
  // Constness passes from the wrapper to the children it yields.
  EXPECT_TRUE(wrapEntity(status, true)->attributeIteratorConst(259).obj()->isConst());
}

}  // namespace
}  // namespace Testing

/*
 * Checks the wrappers that hold plain values: built-in types, enumerations and the schema's own
 * value types. Each type is made from nothing, from a value, from a clone and from its text, and
 * these must agree. The remaining tests read and write single fields, run the comparison
 * operations, fix the order of refusals, and construct values from argument lists. Unlike the
 * wrapper of an entity, one of a value owns its copy, so changing a clone leaves the original as
 * it was.
 */
#include "generic/ValueWrapper.h"
#include "tests/generic/Requests.h"

namespace Testing {
namespace {

// Entity types in the schema's list are passed over, since they have no value to copy or to read
// back.
template <class T>
void checkWrapper() {
  if constexpr (!EntityType<T>) {
    SCOPED_TRACE(Mox::typeOf<T>()->name());
    MoxType const* const type = Mox::typeOf<T>();
    EXPECT_TRUE(type->isValue());
    EXPECT_FALSE(type->isEntity());
    EXPECT_EQ(type->isEnumType(), std::is_enum_v<T>);
    EXPECT_TRUE(type->hasGenericIfSupport());
    // Null in place of arguments gives the default value.
    EXPECT_EQ(type->genericIf(nullptr, false)->template as<T>(), T());
    T const value = Chance(3).value<T>();
    Wrapped const wrapper = wrap(value, true);
    // The wrapper, its clone and a wrapper read from its text must be alike in type, constness and
    // value.
    for (Wrapped const& same :
         {wrapper, wrapper->clone(), type->genericIf(wrapper->strRep(), true)}) {
      EXPECT_TRUE(same->type() == type && same->isConst() && same->as<T>() == value);
    }
    EXPECT_THAT(REFUSAL(RangeException, type->genericIf(wrapper->strRep() + "!", true)),
                HasSubstr("junk at column"));
    // The wrapper of a value is never an entity. A type with a full name is named in the refusal;
    // the others share one message.
    EXPECT_EQ(REFUSAL(TypeException, wrapper->voidPtrIs(Mox::Entity::_fwkType())),
              fullNameOf<T> ? "type error: " + text(type->name()) : "BuiltinType");
  }
}

TEST(ValueWrapper, EveryTypeIsWrappedFromAValueItsDefaultAndItsText) {
// The included list expands this macro for its types, so a type added there is checked without a
// change here.
#define MODEL_TYPE(Type) checkWrapper<Type>();
#include "model/schema/Types.def"
  // The arguments serve just to deduce the types, which the list above does not supply.
  []<class... T>(T...) { (checkWrapper<T>(), ...); }(true, 0U, String8(), Name(), L3::VrfName(),
                                                     Loris::IpAddr(), IpGenPrefix(), RouteProto(),
                                                     Level(), SystemId(), AreaId());
}

// Every enumeration's default is the number 0, which these three do not name; so its text does not
// read back.
TEST(ValueWrapper, AnEnumerationsDefaultIsTheNumberZero) {
  for (char const* name : {"InterfaceType", "IntfLdpIgpSyncMode", "Level"}) {
    MoxType const* const type = MoxType::typeNode("Routing::Isis::" + String8(name));
    String8 const strep = type->genericIf(nullptr, false)->strRep();
    // A number with no enumerator prints as the type's name with the number in brackets, as in
    // 'Level(0)'.
    EXPECT_EQ(strep, "'" + String8(name) + "(0)'");
    EXPECT_EQ(REFUSAL(RangeException, type->genericIf(strep, false)), name);
  }
}

TEST(ValueWrapper, ReadsItsFieldsByName) {
  // Goes from name to id and back, then reads, and returns the id, the type and the text:
  // Metric(7) gives "2 U32 7" for its value. The result takes over the subject's constness.
  auto const read = [](Wrapped const& subject, char const* name) {
    AttributeId const id = subject->attributeId(name);
    EXPECT_EQ(subject->attributeString(id), name);
    Wrapped const result = request(subject, id, Op::read);
    EXPECT_EQ(result->isConst(), subject->isConst());
    return std::to_string(id) + ' ' + text(result->type()->name() + " " + result->strRep());
  };
  EXPECT_EQ(read(wrap(Metric(7), true), "value"), "2 U32 7");
  // Constants of a type are read from an instance like its fields.
  EXPECT_EQ(read(wrap(Metric(7)), "isisMetricMax"), "4 U32 16777215");
  EXPECT_EQ(read(wrap(InstanceName("n")), "value"), "4 String 'n'");
  EXPECT_EQ(read(wrap(segment("::/0")), "indexInvalid"), "3 U32 65536");
  EXPECT_EQ(read(wrap(segment("::/0")), "prefix"), "2 IpGenPrefix '::/0'");
  EXPECT_EQ(read(wrap(SpfThrottleTimer()), "spfMaxWaitInt"), "4 SpfIntervalSec 1");
  EXPECT_EQ(read(wrap(md5), "value"), "1 AuthMode 'md5'");
  // The enumerators of an enumeration are not attributes of its values.
  EXPECT_NE(REFUSAL(UnknownAttrException, wrap(md5)->attributeId("md5")), accepted);
  EXPECT_NE(REFUSAL(UnknownAttrException, wrap(Metric())->attributeId("min")), accepted);

  // A built-in value has one attribute, whichever way it is asked for.
  EXPECT_EQ(read(wrap(String8("s")), "val"), "262 String 's'");
  EXPECT_EQ(read(wrap(Level::level1, true), "val"), "262 Level 'level1'");
  Wrapped const string = wrap(String8("s"));
  EXPECT_EQ(REFUSAL(UnknownAttrException, string->attributeId("value")), "Builtin_GenericIf");
  for (AttributeId const id : {1, 2, 4}) {
    EXPECT_EQ(REFUSAL(UnknownAttrException, string->attributeString(id)), "Builtin_GenericIf");
    EXPECT_EQ(REFUSAL(UnknownAttrException, request(string, id, Op::read)), "Builtin_GenericIf");
  }
}

TEST(ValueWrapper, WritesChangeItsOwnCopyOnly) {
  Wrapped const original = wrap(segment("::/0"));
  Wrapped const copy = original->clone();
  // A successful write answers with null.
  EXPECT_EQ(request(copy, 8, Op::write, {}, wrap(true)), nullptr);
  EXPECT_TRUE(copy->as<PrefixSegment>().isNoPhp() && !original->as<PrefixSegment>().isNoPhp());

  Wrapped const name = wrap(InstanceName());
  request(name, 4, Op::write, {}, wrap(repeated(100)));
  // The limit is 100 bytes: 100 are taken and 101 refused. The check comes before the store, so
  // the earlier text survives the refusal.
  EXPECT_EQ(REFUSAL(RangeException, request(name, 4, Op::write, {}, wrap(repeated(101)))),
            "InstanceName::bytes > 100 not allowed");
  EXPECT_EQ(name->as<InstanceName>().value(), repeated(100));

  // Held by its own type here, because valIs is called on the typed wrapper and not through a
  // request.
  auto const held = Mox::makePtr<ValueWrapper<Metric>>(Metric(7), true);
  Wrapped const clone = held->clone();
  held->valIs(Metric(9));  // which isConst does not guard
  EXPECT_TRUE(held->as<Metric>() == Metric(9) && clone->as<Metric>() == Metric(7));

  // The wrapper of an enumeration answers a write to its attribute as it would a read: key and
  // value are ignored, constness is not checked, and md5 comes back in a writable wrapper.
  Wrapped const answer = request(wrap(md5, true), 1, Op::write, wrap(true), wrap(noAuth));
  EXPECT_TRUE(answer->as<AuthMode>() == md5 && !answer->isConst());
}

TEST(ValueWrapper, Compares) {
  // One digit for each of: equal, not equal, greater, less, at least, at most, is default.
  auto const compare = [](auto const& a, auto const& b) {
    std::string answers;
    // The seven operations are numbered in a row from 256, so the place of a digit gives its
    // operation. The last one looks at the first value alone: Metric(1) is a default and Metric(2)
    // is not.
    for (Op::OpId op = 256; op <= 262; ++op) {
      try {
        answers += request(wrap(a), 0, op, wrap(b))->template as<bool>() ? '1' : '0';
      } catch (Mox::OpNotSupportedException const&) {
        answers += '-';
      }
    }
    return answers;
  };
  EXPECT_EQ(compare(Metric(1), Metric(2)), "0101011");
  EXPECT_EQ(compare(Metric(2), Metric(2)), "1000110");
  EXPECT_EQ(compare(InstanceName("b"), InstanceName("a")), "0110100");
  // This type can be tested for equality and for being default but has no order; the unsigned
  // number below has equality alone.
  EXPECT_EQ(compare(Redistribute(), redistribute(0, "m")), "01----1");
  EXPECT_EQ(compare(5U, 5U), "10-----");
}

TEST(ValueWrapper, RefusesInOrder) {
  Wrapped const metric = wrap(Metric());
  Wrapped const entry = wrap(Redistribute());
  Wrapped const yes = wrap(true);
  // Constness is checked first, even on unknown attribute 99, then a needless key before the
  // operation. Attribute 0 means the whole value, which is why those refusals name the type and
  // not a field.
  expectAllRefused({
      {wrap(Metric(), true), 99, 129, yes, {}, constRefusal},
      {wrap(5U, true), 99, 129, yes, {}, constRefusal},
      {metric, 2, 77, yes, {}, "no index allowed: value"},
      {metric, 2, 128, {}, wrap(5U), "operation 128 not supported: value"},
      {metric, 3, 1, {}, {}, "operation 1 not supported: isisMetricMin"},
      {metric, 1, 0, {}, {}, "unknown attribute: 1 of Metric"},
      {metric, 0, 0, {}, {}, "operation 0 not supported: Metric"},
      {metric, 0, 256, {}, {}, "type error: moxOpArg"},
      {metric, 0, 259, wrap(Priority()), {}, "type error: Priority"},
      {entry, 2, 128, {}, wrap(RouteProto()), "operation 128 not supported: proto"},
      {entry, 3, 128, {}, {}, "type error: routeMap"},
      {entry, 3, 128, {}, wrap(InstanceName()), "type error: InstanceName"},
      {wrap(md5), 0, 256, wrap(md5), {}, "unknown attribute: AuthMode"},
      {yes, 0, 256, wrap(1U), {}, "BuiltinType"},
      {yes, 0, 258, wrap(false), {}, "operation 258 not supported: bool"},
      {wrap(5U), 262, 256, wrap(5U), {}, "operation 256 not supported: val"},
  });
}

// A value has no collection to walk, whether the walk is asked of its wrapper or made by hand.
TEST(ValueWrapper, RefusesEveryStepOfAWalk) {
  using Iterator = GenericIf::AttributeIteratorConst;
  for (Wrapped const& value : {wrap(Metric()), wrap(5U)}) {
    SCOPED_TRACE(value->type()->name());
    // Making the iterator does not check the attribute, so this line must not throw; the refusal
    // comes with its first use.
    Iterator const made(value, 292, nullptr);
    // Copying and testing for the end are uses too. The step forward builds its own iterator
    // because the one above is const.
    std::function<void()> const steps[] = {[&] { value->attributeIteratorConst(292); },
                                           [&] { value->attributeIteratorKeyConst(292, wrap(1U)); },
                                           [&] { static_cast<void>(static_cast<bool>(made)); },
                                           [&] { made.key(); },
                                           [&] { made.obj(); },
                                           [&] { ++Iterator(value, 292, nullptr); },
                                           [&] { Iterator const copy(made); },
                                           [&] { value->attributeIterator_iterDel(made); }};
    for (auto const& step : steps) {
      EXPECT_EQ(REFUSAL(UnknownAttrException, step()),
                "unknown attribute: no collection 292 in " + text(value->type()->name()));
    }
  }
}

TEST(ListConstructor, BuildsAWritableValueFromItsArguments) {
  // The constness asked for is true, yet a value built from a list comes out writable.
  auto const build = []<class T>(T const& expected, std::initializer_list<Wrapped> arguments) {
    Wrapped const result = T::_fwkType()->genericIf(argumentList(arguments).get(), true);
    EXPECT_TRUE(result->as<T>() == expected && !result->isConst()) << expected;
  };
  // With no arguments the value is the default one, and arguments left off the end take their
  // defaults likewise, as in the call with a single RouteProto below.
  build(MaxLSPLifetime(60), {});
  build(Metric(7), {wrap(7U)});
  build(InstanceName("n"), {wrap(String8("n"))});
  // 4294967295 is the largest 32-bit number and must arrive without loss.
  build(segment("::/0", 4294967295), {wrap(IpGenPrefix("::/0")), wrap(4294967295U)});
  build(redistribute(3), {wrap(RouteProto{3})});
  // A list may hold null, which it prints as None.
  EXPECT_EQ(argumentList({wrap(7U), nullptr})->clone()->strRep(), "[7, None]");
}

TEST(ListConstructor, RefusesInOrder) {
  Wrapped const msec = wrap(SpfIntervalMsec());
  Wrapped const name = wrap(Name("n"));
  // Null and a lone value are both refused for not being a list. A wrong type is reported before a
  // surplus argument: Metric and a number give a type error, two numbers give too many arguments.
  // A missing argument that has no default is named, as for Config.
  std::tuple<MoxType*, Wrapped, char const*> const cases[] = {
      {Metric::_fwkType(), nullptr, "type error: Mox::GenericIf::List_"},
      {Metric::_fwkType(), wrap(7U), "type error: Mox::GenericIf::List_"},
      {Metric::_fwkType(), argumentList({nullptr}), "type error: value"},
      {Metric::_fwkType(), argumentList({wrap(Metric()), wrap(1U)}), "type error: Metric"},
      {Metric::_fwkType(), argumentList({wrap(0U), wrap(1U)}), "too many arguments: Metric"},
      {Priority::_fwkType(), argumentList({wrap(128U)}), "Priority::value <"},
      {IsisHostname::_fwkType(), argumentList({wrap(repeated(256))}), "IsisHostname::bytes > 255"},
      {SpfThrottleTimer::_fwkType(), argumentList({msec, msec}), "type error: spfMaxWaitInt"},
      {_fwkType_AuthMode(), argumentList({}), "cannot be made from an argument list"},
      {Config::_fwkType(), argumentList({}), "type error: name"},
      {Config::_fwkType(), argumentList({wrap(InstanceName()), name}), "type error: InstanceName"},
      {Status::_fwkType(), argumentList({name, name}), "too many arguments: Status"},
      {IntfStatus::_fwkType(), argumentList({name}), "cannot be made from an argument list"}};
  for (auto const& test : cases) {
    // The tuple owns the list for as long as the call uses the bare pointer. Some of the expected
    // texts are just part of the message, so a substring is looked for.
    EXPECT_THAT(REFUSAL(Exception, std::get<0>(test)->genericIf(std::get<1>(test).get(), false)),
                HasSubstr(std::get<2>(test)));
  }
}

}  // namespace
}  // namespace Testing

/*
 * Checks the value types of the model: bounded integers, limited names, records and enumerations.
 * Each kind is taken through its constructor, its text form and its log form, and what comes back
 * is compared with what went in. The templates hold the checks common to a kind, and the tests
 * call them with each type's limits or names. Where a check applies matters: some readers accept
 * what the constructor refuses.
 */
#include <sstream>

#include "tests/support/Link.h"
#include "tests/support/Messages.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

using Mox::strepToValue;

template <class T>
T fromLog(Bytes const& bytes) {
  // Reading goes through the constructor that takes a log, which is a different path from building
  // the value out of a number or string.
  Mox::NboAttrLog::In in(bytes);
  return T(&in, Mox::StreamBogon());
}

template <class T>
std::string streamed(T const& value) {
  return (std::ostringstream() << value).str();
}

template <class T>
void checkRange(std::string const& name, unsigned min, unsigned max,
                std::string const& minName = "min", std::string const& maxName = "max") {
  SCOPED_TRACE(name);
  std::string const refusal = name + "::value < " + name + "::" + minName + " or > " + name +
                              "::" + maxName + " not allowed";
  // A value built without an argument starts at the minimum, which need not be 0.
  EXPECT_EQ(T().value(), min);
  EXPECT_TRUE(T(min) < T(max) && T(max) >= T(max) && T(min) != T(max));
  for (unsigned const number : {min, max}) {
    EXPECT_EQ(streamed(T(number)), std::to_string(number));
    EXPECT_EQ(strepToValue<T>(valueToStrep(T(number))), T(number));
    EXPECT_EQ(fromLog<T>(encode(T(number))), T(number));
  }
  // With a minimum of 0, min - 1 wraps to 4294967295, which is above the maximum and so still out
  // of range.
  for (unsigned const number : {min - 1, max + 1}) {
    EXPECT_EQ(REFUSAL(RangeException, T(number)), refusal);
    EXPECT_EQ(REFUSAL(RangeException, strepToValue<T>(Mox::valueToStrep(number))), refusal);
    // A single integer read from a log is not checked, so a number out of range comes back as it
    // was written.
    EXPECT_EQ(fromLog<T>(encode(number)).value(), number);
  }
}

TEST(Integers, KeepTheirRanges) {
  checkRange<Metric>("Metric", 1, 16777215, "isisMetricMin", "isisMetricMax");
  checkRange<LspInterval>("LspInterval", 1, 3000);
  checkRange<SpfIntervalMsec>("SpfIntervalMsec", 1, 300000);
  checkRange<SpfIntervalSec>("SpfIntervalSec", 1, 300);
  checkRange<MaxLSPLifetime>("MaxLSPLifetime", 60, 65535);
  checkRange<HelloInterval>("HelloInterval", 1, 300);
  checkRange<HelloMultiplier>("HelloMultiplier", 3, 100);
  checkRange<Priority>("Priority", 0, 127, "isisPriorityMin", "isisPriorityMax");
  checkRange<OverloadStartupDelay>("OverloadStartupDelay", 0, 3600);
}

TEST(Integers, TextBeyond32BitsDoesNotWrapIntoRange) {
  // The first two would both become 1 if cut to 32 bits, and 1 is a valid metric: 4294967297 is
  // 2^32 + 1, and -4294967295 is 1 - 2^32.
  for (char const* text : {"4294967297", "-4294967295", "ten"}) {
    EXPECT_THAT(REFUSAL(RangeException, strepToValue<Metric>(text)), HasSubstr("'value'"));
  }
}

template <class T>
void checkLength(unsigned limit, char const* refusal) {
  EXPECT_EQ(T(repeated(limit)).value().bytes(), limit);
  String8 const tooLong = repeated(limit + 1);
  EXPECT_EQ(REFUSAL(RangeException, T(tooLong)), refusal);
  // The constructor from a char pointer has to apply the limit too.
  EXPECT_EQ(REFUSAL(RangeException, T(tooLong.charPtr())), refusal);
  // Neither the text reader nor the log reader applies the limit, so an overlong name survives
  // both unchanged.
  EXPECT_EQ(strepToValue<T>(Mox::valueToStrep(tooLong)).value(), tooLong);
  EXPECT_EQ(fromLog<T>(encode(tooLong)).value(), tooLong);
  // Text form puts quotes around the name, streaming does not, and in the log it looks the same as
  // a plain string.
  EXPECT_EQ(valueToStrep(T("a b")), "'a b'");
  EXPECT_EQ(streamed(T("a b")), "a b");
  EXPECT_EQ(encode(T("a b")), encode("a b"));
}

TEST(Names, AreLimitedWhenBuiltButNotWhenRead) {
  checkLength<InstanceName>(100, "InstanceName::bytes > 100 not allowed");
  checkLength<IsisHostname>(255, "IsisHostname::bytes > 255 not allowed");
}

// A peer's values meet the limits, so one that has been read from text beyond them stays where it
// is, and the trees differ.
TEST(Names, ReadBeyondTheirLimitAreRefusedByThePeer) {
  Link link;
  auto const config = configFactory("isis");
  auto const mirror = link.mirror(config);
  auto const edge = config->instanceConfigIs("edge", "default");
  // Reading from text is what gets an overlong name into the tree, since the constructor would
  // refuse it.
  config->instanceConfigIs(strepToValue<InstanceName>(valueToStrep(repeated(101))), "default");
  edge->isisHostnameIs(strepToValue<IsisHostname>(valueToStrep(repeated(256))));
  // One settle reports both refusals, a line for each, with the path of the entity and the
  // attribute concerned. A refusal does not stop the rest: the mirror still gets the instance
  // edge.
  EXPECT_EQ(REFUSAL(RangeException, link.settle()),
            "/isis instanceConfig: InstanceName::bytes > 100 not allowed\n"
            "/isis/instanceConfig/edge isisHostname: IsisHostname::bytes > 255 not allowed");
  // The refused values are not sent again, so a second settle has nothing to do.
  EXPECT_EQ(link.settle(), 0U);
  EXPECT_EQ(mirror->instanceConfig().size(), 1U);
  EXPECT_EQ(mirror->instanceConfig("edge")->isisHostname(), IsisHostname());
}

TEST(Structures, PrintAsRecords) {
  PrefixSegment node = segment("10.0.0.1/32", 7);
  node.isNodeIs(true);
  EXPECT_EQ(streamed(node),
            "Value('Routing::Isis::PrefixSegment', ** {'prefix': '10.0.0.1/32', 'index': 7, "
            "'isValue': False, 'isNode': True, 'isProxyNode': False, 'isNoPhp': False, "
            "'isExplicitNull': False})");
  EXPECT_EQ(streamed(InstanceConfig::spfIntervalDefault()),
            "Value('Routing::Isis::SpfThrottleTimer', ** {'spfStartInt': 1000, 'spfHoldInt': 1000, "
            "'spfMaxWaitInt': 2})");
  EXPECT_EQ(
      streamed(redistribute(6, "in")),
      "Value('Routing::Isis::Redistribute', ** {'proto': 'routeProtoBgp', 'routeMap': 'in'})");
  // The log holds the fields alone, in the order in which they are printed, without names or a
  // type.
  EXPECT_EQ(encode(node), encode(node.prefix(), 7U, false, true, false, false, false));
  // The protocol is written as a signed number, even one that names no protocol.
  EXPECT_EQ(encode(redistribute(-2, "in")), encode(-2, "in"));
}

TEST(Structures, ReadBackFromTextAndLog) {
  Chance chance(1);
  auto const check = [](auto const& value) {
    using T = std::remove_cvref_t<decltype(value)>;
    // The parameter is a const reference, so the type has to be stripped before it can serve as a
    // template argument.
    EXPECT_EQ(strepToValue<T>(valueToStrep(value)), value);
    EXPECT_EQ(fromLog<T>(encode(value)), value);
  };
  for (int i = 0; i < 100; ++i) {
    check(chance.value<PrefixSegment>());
    check(chance.value<SpfThrottleTimer>());
    check(chance.value<Redistribute>());
  }
}

template <class T>
T parseFields(std::string const& fields) {
  // Supplies the text up to the opening brace. The caller's fields must bring the closing "})"
  // themselves, which lets the tests leave it out or spoil it.
  return strepToValue<T>(String8("Value('" + std::string(fullNameOf<T>) + "', ** {" + fields));
}

TEST(Structures, TakeFieldsInAnyOrderAndDefaultTheRest) {
  // Blanks are allowed around the punctuation, and of a repeated field the last one counts, so
  // spfHoldInt becomes 6. The omitted spfStartInt falls back to 1, the minimum of its type, and
  // not to the 1000 of the default timer.
  EXPECT_EQ(
      parseFields<SpfThrottleTimer>(" 'spfHoldInt':5 ,'spfMaxWaitInt' : 9, 'spfHoldInt': 6 } ) "),
      SpfThrottleTimer(SpfIntervalMsec(1), SpfIntervalMsec(6), SpfIntervalSec(9)));
  EXPECT_EQ(parseFields<PrefixSegment>("})").index(), 65536U);
  EXPECT_EQ(parseFields<Redistribute>("'routeMap': 'm'})"), redistribute(0, "m"));
}

TEST(Structures, RefuseWhatIsWrong) {
  // Each pair is a piece of text and a part of the refusal it must cause. Columns count from 0:
  // the header takes 45 characters and "})" two more, so the x that follows stands at column 47.
  std::pair<char const*, char const*> const cases[] = {
      {"  ", "premature end of value type SpfThrottleTimer"},
      {"'spfHoldInt': 2", "premature end of value type SpfThrottleTimer"},
      {"'label': 2})", "SpfThrottleTimer has no such attribute: label"},
      {"'spfStartInt': 0})", "attribute 'spfStartInt': SpfIntervalMsec::value <"},
      {"'spfMaxWaitInt': 301})", "attribute 'spfMaxWaitInt': SpfIntervalSec::value <"},
      {"'spfHoldInt': 2 'spfStartInt': 2})", "expected"},
      {"}", "expected"},
      {"})x", "junk at column 47"}};
  for (auto const& test : cases) {
    EXPECT_THAT(REFUSAL(RangeException, parseFields<SpfThrottleTimer>(test.first)),
                HasSubstr(test.second));
  }
  // 4294967296 is 2^32, one more than 32 bits can hold, and must not turn into 0.
  EXPECT_THAT(REFUSAL(RangeException, parseFields<PrefixSegment>("'index': 4294967296})")),
              HasSubstr("'index'"));
  // A well-formed record of another type is refused on account of its type name.
  EXPECT_NE(REFUSAL(RangeException, strepToValue<Redistribute>(valueToStrep(PrefixSegment()))),
            accepted);

  Mox::NboAttrLog::In in(encode(0U, 1U, 1U));
  // Unlike a single integer, a record read from a log has its fields checked. Of the 12 bytes the
  // first four hold the 0 that is refused, and reading stops there with 8 left.
  EXPECT_THAT(REFUSAL(RangeException, SpfThrottleTimer(&in, {})),
              HasSubstr("SpfIntervalMsec::value"));
  EXPECT_EQ(in.unread().size(), 8U);
}

template <class E>
void checkEnumeration(char const* typeName, E (*fromNumber)(unsigned), unsigned first,
                      Lines const& names) {
  unsigned number = first;
  for (std::string const& name : names) {
    E const value = fromNumber(number);
    // The number moves on here, so after the loop it is one past the last name and must be
    // refused.
    EXPECT_EQ(value, number++);
    EXPECT_EQ(streamed(value), name);
    EXPECT_EQ(text(valueToStrep(value)), "'" + name + "'");
    EXPECT_EQ(strepToValue<E>(valueToStrep(value)), value);
  }
  EXPECT_EQ(REFUSAL(RangeException, fromNumber(number)), typeName);
  // For an enumeration that starts at 0 this wraps to 4294967295, and for one that starts at 1 it
  // asks for 0.
  EXPECT_EQ(REFUSAL(RangeException, fromNumber(first - 1)), typeName);
  // A number without a name can still be printed, as the type name with the number shown as
  // signed.
  EXPECT_EQ(stringValue(E{4294967295}), Mox::format("%s(-1)", typeName));
  // No enumeration tested here has a value 7. Its text can be made but not read back.
  EXPECT_EQ(REFUSAL(RangeException, strepToValue<E>(valueToStrep(E{7}))), typeName);
}

TEST(Enumerations, MapNumbersAndNamesBothWays) {
  // The functions passed here also have a form that takes a name. The parameter type of
  // checkEnumeration selects the one that takes a number.
  checkEnumeration(
      "AddressFamily", AddressFamilyInstance, 0,
      {"addressFamilyIPv4", "addressFamilyIPv6", "addressFamilyBoth", "addressFamilyNone"});
  checkEnumeration("SrDataPlane", SrDataPlaneInstance, 0,
                   {"srDataPlaneNone", "srDataPlaneMpls", "srDataPlaneIpv6", "srDataPlaneBoth"});
  checkEnumeration(
      "SrAdjAllocationType", SrAdjAllocationTypeInstance, 0,
      {"srAdjacencyAllocationNone", "srAdjacencyAllocationSrOnly", "srAdjacencyAllocationAll"});
  checkEnumeration(
      "AdjacencyLoggingType", AdjacencyLoggingTypeInstance, 0,
      {"adjacencyLoggingTypeNone", "adjacencyLoggingTypeNormal", "adjacencyLoggingTypeDetail"});
  checkEnumeration("InterfaceType", InterfaceTypeInstance, 1,
                   {"interfaceTypeLan", "interfaceTypeP2P"});
  checkEnumeration("IsisIntfBfdConfig", IsisIntfBfdConfigInstance, 0,
                   {"isisIntfBfdNone", "isisIntfBfdEnabled", "isisIntfBfdDisabled"});
  checkEnumeration("AuthMode", AuthModeInstance, 0, {"noAuth", "clearText", "md5"});
  checkEnumeration("IntfLdpIgpSyncMode", IntfLdpIgpSyncModeInstance, 1, {"off", "on", "useGlobal"});
  // Names must match in case, so MD5 is refused although md5 is valid.
  EXPECT_EQ(REFUSAL(RangeException, AuthModeInstance("MD5")), "AuthMode");
}

}  // namespace
}  // namespace Testing

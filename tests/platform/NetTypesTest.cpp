#include <model/Isis>
#include <sstream>

#include "tests/support/Messages.h"
#include "tests/support/Trees.h"

namespace Testing {
namespace {

template <class T>
void expectForms(T const& value, char const* strep, char const* onTheLog) {
  EXPECT_EQ(Mox::strepOf(value), strep);
  EXPECT_EQ(Mox::strepToValue<T>(strep), value);
  EXPECT_EQ(hex(encode(value)), onTheLog);
  if constexpr (std::is_class_v<T>) {
    Mox::NboAttrLog::In in(encode(value));
    EXPECT_EQ(T(&in, Mox::StreamBogon()), value);
    EXPECT_TRUE(in.unread().empty());
  }
}

TEST(NetTypes, TextAndLogFormsReadBack) {
  expectForms(Loris::IpAddr(0x0A000001), "'10.0.0.1'", "0a000001");
  expectForms(IpGenPrefix("10.0.0.0/8"), "'10.0.0.0/8'", "01080a000000");
  expectForms(IpGenPrefix("2001:DB8:0::/32"), "'2001:db8::/32'",
              "022020010db8000000000000000000000000");
  expectForms(IpGenPrefix(""), "''", "0000");
  expectForms(SystemId("1921.6800.10Ab"), "'1921.6800.10ab'", "1921680010ab");
  expectForms(AreaId("49.0001.02"), "'49.0001.02'", "0449000102");
  expectForms(AreaId(), "''", "00");
  expectForms(L3::VrfName("red"), "'red'", "00000003726564");
  expectForms(level1And2, "'level1And2'", "00000003");
  expectForms(Routing::Rib::routeProtoBgp, "'routeProtoBgp'", "00000006");
  expectForms(RouteProto{255}, "255", "000000ff");
  EXPECT_EQ(
      (std::ostringstream() << Loris::IpAddr(1) << IpGenPrefix("::/0") << L3::VrfName("v")).str(),
      "0.0.0.1::/0v");
}

TEST(NetTypes, MalformedTextIsRefused) {
  for (char const* bad : {"10.0.0.0", "10.0.0/8", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1",
                          "10.0.0.0/8 ", "10.0.0.0/4294967304", "::/129", ":/8", "/0"}) {
    EXPECT_THAT(REFUSAL(RangeException, IpGenPrefix(bad)), HasSubstr("malformed IP prefix")) << bad;
  }
  EXPECT_NE(REFUSAL(RangeException, IpGenPrefix(String8(std::string_view("::\0x/0", 6)))),
            accepted);
  for (char const* bad : {"", "1921.6800", "1921.6800.1001.00", "1921.6800.100g", "192168001001"}) {
    EXPECT_THAT(REFUSAL(RangeException, SystemId(bad)), HasSubstr("malformed system id")) << bad;
  }
  for (char const* bad : {"", "4", "49.", "49.001", "4900.01", "49..0001"}) {
    EXPECT_THAT(REFUSAL(RangeException, AreaId(bad)), HasSubstr("malformed area id")) << bad;
  }
  EXPECT_EQ(REFUSAL(RangeException, AreaId("49.0000.0000.0000.0000.0000.0000")), accepted);
  EXPECT_EQ(REFUSAL(RangeException, AreaId("49.0000.0000.0000.0000.0000.0000.00")),
            "AreaId::length < 0 or > Expr @IsisTypes:43 not allowed");
  EXPECT_EQ(REFUSAL(RangeException, L3::VrfName(repeated(101))),
            "VrfName::bytes > 100 not allowed");
  // Unlike the names of the model, it is checked when read from text too.
  EXPECT_EQ(REFUSAL(RangeException, Mox::strepToValue<L3::VrfName>(valueToStrep(repeated(101)))),
            "VrfName::bytes > 100 not allowed");
  EXPECT_EQ(REFUSAL(RangeException, LevelInstance(0)), "Level");
  EXPECT_NE(REFUSAL(RangeException, Mox::strepToValue<Loris::IpAddr>("'1.2.3'")), accepted);
}

TEST(NetTypes, MalformedLogItemsAreRefused) {
  auto const refusal = []<class T>(T*, Bytes const& bytes) {
    Mox::NboAttrLog::In in(bytes);
    return REFUSAL(RangeException, T(&in, Mox::StreamBogon()));
  };
  IpGenPrefix* const prefix = nullptr;
  EXPECT_THAT(refusal(prefix, raw(3, 0)), HasSubstr("malformed"));
  EXPECT_THAT(refusal(prefix, raw(1, 33, 0, 0, 0, 0)), HasSubstr("malformed"));
  EXPECT_THAT(refusal(prefix, raw(2, 8, 0, 0, 0, 0)), HasSubstr("past the end"));
  EXPECT_THAT(refusal(static_cast<AreaId*>(nullptr), encode(raw(14), Bytes(14))),
              HasSubstr("length"));
  EXPECT_THAT(refusal(static_cast<L3::VrfName*>(nullptr), encode(0xFFFFFFFFU)),
              HasSubstr("past the end"));
}

TEST(NetTypes, PrefixesHashAndSortAsPeersExpect) {
  EXPECT_EQ(IpGenPrefix("10.0.0.0/8").hash(), 0xC13C560AU);
  EXPECT_EQ(IpGenPrefix().hash(), 0U);
  std::vector<IpGenPrefix> const sorted{IpGenPrefix(),
                                        IpGenPrefix("9.0.0.0/24"),
                                        IpGenPrefix("10.0.0.0/8"),
                                        IpGenPrefix("10.0.0.0/9"),
                                        IpGenPrefix("200.0.0.0/8"),
                                        IpGenPrefix("::/0")};
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

}  // namespace
}  // namespace Testing

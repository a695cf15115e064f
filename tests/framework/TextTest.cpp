/*
 * Checks the shared string class and the strep text form in which values are written and read
 * back. valueToStrep writes a value and strepToValue must consume the whole text, while readStrep
 * moves a position forward and stops at a given end. Refusals are checked through their messages,
 * which carry a column, a range or an attribute's name.
 */
#include <sstream>

#include "framework/text/Strep.h"
#include "tests/support/Refusal.h"

namespace Testing {
namespace {

using namespace Mox;

TEST(String, SharesItsDataAndComparesByBytes) {
  String8 const original = "abc";
  EXPECT_EQ(String8(original).charPtr(), original.charPtr());
  EXPECT_TRUE(String8(static_cast<char const*>(nullptr)).empty());
  EXPECT_EQ("<" + original + ">", "<abc>");
  EXPECT_EQ(original.hash(), (String8("a") + "bc").hash());
  // Bytes compare as unsigned: as a signed char, 0xff would be -1 and sort before z.
  EXPECT_TRUE(original < "abd" && original < "abcd" && String8("z") < "\xff");
  EXPECT_NE(String8(std::string_view("a\0b", 3)), "a");
  EXPECT_EQ(original.substr(1), "bc");
  // A start past the length gives an empty string, where std::string would throw.
  EXPECT_EQ(original.substr(4), "");
}

TEST(String, PositionsEndAtOrPastTheLength) {
  using Position = String8::IteratorConst;
  // A negative position is not at the end, yet the text taken from it below is empty.
  EXPECT_FALSE(Position("ab", -1).eot() || Position("ab", 1).eot());
  EXPECT_TRUE(Position("ab", 2).eot() && Position("ab", 9).eot());
  EXPECT_EQ(String8(Position("ab", 1)), "b");
  EXPECT_EQ(String8(Position("ab", -1)), "");
}

TEST(Strep, AnyBytesReadBack) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  EXPECT_EQ(strepToValue<String8>(valueToStrep(String8(everyByte))).view(), everyByte);
  EXPECT_EQ(valueToStrep("it's a\\\n"), R"('it\'s a\\\x0a')");
  EXPECT_EQ(valueToStrep(""), "''");
  EXPECT_EQ(valueToStrep(18446744073709551615ULL), "18446744073709551615");
  EXPECT_TRUE(strepToValue<bool>(valueToStrep(true)) && !strepToValue<bool>(valueToStrep(false)));
  // Blanks before a value are skipped; a blank after it is junk, as the next test shows for a
  // number.
  EXPECT_TRUE(strepToValue<bool>(" True") && strepToValue<String8>(" 'a'") == "a" &&
              strepToValue<unsigned>("\t7") == 7U);
  // The magnitude of this number is one more than the largest long long, so it cannot be read as a
  // positive value and then negated.
  EXPECT_EQ(strepToValue<long long>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(strepToValue<unsigned>("4294967295"), 4294967295U);
}

TEST(Strep, MalformedTextIsRefusedWithItsColumn) {
  auto const number = [](char const* text) {
    return REFUSAL(RangeException, strepToValue<unsigned>(text));
  };
  EXPECT_EQ(number(""), "expected a number at column 0");
  EXPECT_EQ(number("12x"), "junk at column 2 deserializing 12x");
  EXPECT_EQ(number("12 "), "junk at column 2 deserializing 12 ");
  EXPECT_THAT(number("-1"), HasSubstr("from 0 to 4294967295"));
  EXPECT_THAT(number("4294967296"), HasSubstr("from 0 to 4294967295"));
  // This is 2 to the 64th plus 1, which would wrap round to 1 if overflow went unnoticed.
  EXPECT_THAT(number("18446744073709551617"), HasSubstr("64 bits"));

  // In turn: no opening quote, no closing quote, an end after a backslash, an unknown escape and a
  // hex escape one digit short. The message must not repeat the text, unlike that for a number.
  for (char const* text : {"secret", "'secret", "'secret\\", "'secret\\q'", "'secret\\x4'"}) {
    EXPECT_THAT(REFUSAL(RangeException, strepToValue<String8>(text)),
                AllOf(HasSubstr("expected"), Not(HasSubstr("secret"))));
  }
  EXPECT_NE(REFUSAL(RangeException, strepToValue<bool>("1")), accepted);
}

TEST(Strep, AReaderStopsAtTheEndItIsGiven) {
  TextPosition at("1234", 1);
  // From column 1 to column 3 the digits are 23; the 4 beyond the end is left unread.
  EXPECT_EQ(readStrep<unsigned>(at, TextPosition("1234", 3)), 23U);
  EXPECT_EQ(at.position(), 3);
}

// Has the constructor that reading an attribute calls, and fails there with an exception that is
// no range failure.
struct Unreadable {
  Unreadable(TextPosition&, TextPosition const&) { throw TypeException("not a range"); }
};

TEST(Strep, OnlyARangeFailureIsGivenTheAttributesName) {
  TextPosition at("x");
  TextPosition const end("x", 1);
  EXPECT_THAT(REFUSAL(RangeException, deserializeAttr<bool>(at, end, nullptr, "isNode")),
              HasSubstr("'isNode'"));
  EXPECT_EQ(REFUSAL(TypeException, deserializeAttr<Unreadable>(at, end, nullptr, "isNode")),
            "not a range");
}

}  // namespace
}  // namespace Testing

// The messages of the readers give a column and never quote the text: it may be a secret.
#include "framework/text/Strep.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "framework/core/ScopeExit.h"
#include "platform/text/Hex.h"

namespace Mox {
namespace {

// Empty once `at` has reached or passed `end`. Positions 3 and 8 give the five characters from 3
// to 7.
std::string_view between(TextPosition const& at, TextPosition const& end) {
  if (at.position() >= end.position()) return {};
  return at.rest().substr(0,
                          static_cast<std::size_t>(std::int64_t{end.position()} - at.position()));
}

void skipWhiteSpace(TextPosition& at, TextPosition const& end) {
  std::string_view const text = between(at, end);
  // If only white space is left, the search returns npos, which the minimum turns into the length,
  // so `at` stops at `end`.
  at.advance(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
}

// Moves `at` only if the whole token lies before `end`, so a caller can try one token after
// another from the same place.
bool consume(TextPosition& at, TextPosition const& end, std::string_view token) {
  if (!between(at, end).starts_with(token)) return false;
  at.advance(token.size());
  return true;
}

[[noreturn]] void throwExpected(char const* what, TextPosition const& at) {
  throwRangeException(format("expected %s at column %d", what, at.position()));
}

// After the backslash.
char readEscape(TextPosition& at, TextPosition const& end) {
  if (consume(at, end, "\\")) return '\\';
  if (consume(at, end, "'")) return '\'';
  // "\x41" gives "A". If the digits are bad, the x has been consumed already, so the column
  // reported is the one after it.
  if (consume(at, end, "x")) {
    if (auto const byte = hexByteAt(between(at, end))) {
      at.advance(2);
      return static_cast<char>(*byte);
    }
  }
  throwExpected("an escape", at);
}

}  // namespace

String8 format(char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  char* text = nullptr;
  int const length = vasprintf(&text, pattern, arguments);
  va_end(arguments);
  // After a failure `text` has no defined value, so this must leave before the guard that frees it
  // exists.
  if (length < 0) throw std::bad_alloc();
  ScopeExit const freeText([text] { std::free(text); });
  return String8(std::string_view(text, static_cast<std::size_t>(length)));
}

// 100 bytes stay as they are; 101 become the first 100 and three dots.
String8 clipped(String8 const& text) {
  constexpr std::size_t longest = 100;
  return text.bytes() > longest ? text.substr(0, longest) + "..." : text;
}

String8 valueToStrep(unsigned long long number) { return String8(std::to_string(number)); }

String8 valueToStrep(bool value) { return value ? "True" : "False"; }

// Writes the form that the String8 reader below takes back, in printable ASCII only: it's becomes
// 'it\'s', and a line feed becomes '\x0a'.
String8 valueToStrep(String8 const& string) {
  std::string text = "'";
  for (char const c : string.view()) {
    if (c == '\\' || c == '\'') {
      text += {'\\', c};
    } else if (c >= ' ' && c <= '~') {
      text += c;
    } else {
      appendHexByte(text += "\\x", static_cast<std::uint8_t>(c));
    }
  }
  return String8(text += '\'');
}

long long sequenceToValue(TextPosition& at, TextPosition const& end, long long*) {
  skipWhiteSpace(at, end);
  std::string_view const text = between(at, end);
  long long number = 0;
  // Takes a minus sign but neither a plus sign nor leading white space, hence the skip above. On
  // an error `at` still stands at the start of the number, which gives the column.
  auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc::result_out_of_range) throwExpected("a number that fits 64 bits", at);
  if (error != std::errc()) throwExpected("a number", at);
  at.advance(static_cast<std::size_t>(stop - text.data()));
  return number;
}

// Reads a signed 64-bit number first, so that -1 is refused and not wrapped to 4294967295. By the
// time of the range check `at` is past the number, so the message uses the saved start.
unsigned sequenceToValue(TextPosition& at, TextPosition const& end, unsigned*) {
  TextPosition const start = at;
  auto const number = readStrep<long long>(at, end);
  if (!std::in_range<unsigned>(number)) throwExpected("a number from 0 to 4294967295", start);
  return static_cast<unsigned>(number);
}

// Matches a prefix only: of "Truest" it takes "True" and leaves "st" to the caller.
bool sequenceToValue(TextPosition& at, TextPosition const& end, bool*) {
  skipWhiteSpace(at, end);
  if (consume(at, end, "True")) return true;
  if (consume(at, end, "False")) return false;
  throwExpected("True or False", at);
}

String8 sequenceToValue(TextPosition& at, TextPosition const& end, String8*) {
  skipWhiteSpace(at, end);
  if (!consume(at, end, "'")) throwExpected("a quoted string", at);
  std::string bytes;
  // An escaped quote does not end the string: readEscape consumes it together with its backslash,
  // before this condition is tested again.
  while (!consume(at, end, "'")) {
    std::string_view const text = between(at, end);
    if (text.empty()) throwExpected("a closing quote", at);
    at.advance(1);
    bytes += text.front() == '\\' ? readEscape(at, end) : text.front();
  }
  return String8(bytes);
}

// A space in the token matches any run of white space, even none. On a mismatch the message shows
// the whole token but the column of the character that failed, and what matched before it stays
// consumed.
void needString(TextPosition& at, TextPosition const& end, char const* token) {
  for (char const c : std::string_view(token)) {
    if (c == ' ') {
      skipWhiteSpace(at, end);
    } else if (!consume(at, end, {&c, 1})) {
      throwExpected(format("\"%s\"", token).charPtr(), at);
    }
  }
}

// Never returns. An attribute named metric puts "attribute 'metric': " before the message, and the
// ids are carried over.
void rethrowFromDeserializeAttr(RangeException const& failure, String8 const& attributeName) {
  if (attributeName.empty()) throw RangeException(failure);
  throw RangeException("attribute '" + attributeName + "': " + failure.message(), failure.ids());
}

}  // namespace Mox

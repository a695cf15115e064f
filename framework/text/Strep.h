// Text forms ("streps") and their readers.
//
// A reader is given two positions in one string. It reads at the first, moves it exactly past what
// it has read and never looks beyond the second. Its last argument only selects the type. Malformed
// text raises RangeException.
#pragma once

#include <concepts>
#include <cstdint>

#include "framework/core/Exception.h"
#include "framework/core/String8.h"

namespace Mox {

// printf into a string.
[[gnu::format(printf, 1, 2)]] MOX_EXPORT String8 format(char const* pattern, ...);

// The text, or its beginning and "...": for a message that quotes what a peer has chosen.
MOX_EXPORT String8 clipped(String8 const& text);

// Numbers are decimal, and bools are True and False. A string stands between single quotes, with
// \\, \' and, for every byte outside printable ASCII, \xHH.
MOX_EXPORT String8 valueToStrep(unsigned long long number);
MOX_EXPORT String8 valueToStrep(bool value);
MOX_EXPORT String8 valueToStrep(String8 const& string);
template <std::unsigned_integral Number>
String8 valueToStrep(Number number) {
  return valueToStrep(static_cast<unsigned long long>(number));
}
inline String8 valueToStrep(char const* string) { return valueToStrep(String8(string)); }

using TextPosition = String8::IteratorConst;

// These readers skip white space in front of their token.
MOX_EXPORT long long sequenceToValue(TextPosition& at, TextPosition const& end, long long*);
MOX_EXPORT unsigned sequenceToValue(TextPosition& at, TextPosition const& end, unsigned*);
MOX_EXPORT bool sequenceToValue(TextPosition& at, TextPosition const& end, bool*);
MOX_EXPORT String8 sequenceToValue(TextPosition& at, TextPosition const& end, String8*);
inline Name sequenceToValue(TextPosition& at, TextPosition const& end, Name*) {
  return sequenceToValue(at, end, static_cast<String8*>(nullptr));
}

// Consumes a fixed token. Each blank in it stands for any amount of white space, or none.
MOX_EXPORT void needString(TextPosition& at, TextPosition const& end, char const* token);

// Raises the failure again with the name of the attribute that was being read.
[[noreturn]] MOX_EXPORT void rethrowFromDeserializeAttr(RangeException const& failure,
                                                        String8 const& attributeName);

// The text form of any value, in whichever namespace its type lives.
template <class T>
String8 strepOf(T const& value) {
  return valueToStrep(value);
}

// Reads any value: a class with its parsing constructor, the others with their sequenceToValue.
template <class T>
T readStrep(TextPosition& at, TextPosition const& end) {
  if constexpr (std::constructible_from<T, TextPosition&, TextPosition const&>) {
    return T(at, end);
  } else {
    return sequenceToValue(at, end, static_cast<T*>(nullptr));
  }
}

// Reads one attribute of a larger value. A RangeException names the attribute.
template <class T>
T deserializeAttr(TextPosition& at, TextPosition const& end, T* /*type*/, String8 const& name) {
  try {
    return readStrep<T>(at, end);
  } catch (RangeException const& failure) {
    rethrowFromDeserializeAttr(failure, name);
  }
}

// The value that the whole text denotes. Anything after it, even a blank, is refused.
template <class T>
T strepToValue(String8 const& text, T* /*type*/ = nullptr) {
  TextPosition at(text);
  TextPosition const end = TextPosition::endOf(text);
  T value = readStrep<T>(at, end);
  if (at != end) {
    throwRangeException(format("junk at column %lld deserializing %s",
                               static_cast<long long>(at.position()), text.charPtr()));
  }
  return value;
}

}  // namespace Mox

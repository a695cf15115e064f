// The value types that hold one number or one string; model/schema/Ranges.def gives their limits.
//
// Building one from a number or a string checks the limit and raises Mox::RangeException beyond it,
// and the endpoint builds a peer's values so (model/values/ReadChecked.h): an InstanceName key, an
// IsisHostname or a Metric 0 from a peer is refused. The text parser of a string checks nothing,
// which stored texts may rely on, so a name read from text beyond its limit stays at its own end,
// refused by every peer. The log readers here check nothing either.
#pragma once

#include <compare>
#include <concepts>
#include <iosfwd>
#include <utility>

#include "framework/attrlog/Out.h"
#include "framework/text/Strep.h"

namespace Routing::Isis {

using LogOut = Mox::Ptr<Mox::NboAttrLog::Out>;

// `Self` offers `lowest`, `highest` and `refusal`.
template <class Self>
class RangedInteger {
 public:
  constexpr RangedInteger() : value_(Self::lowest) {}
  constexpr explicit RangedInteger(unsigned value) : value_(value) {
    if (value - Self::lowest > Self::highest - Self::lowest) {
      Mox::throwRangeException(Self::refusal);
    }
  }
  RangedInteger(Mox::TextPosition& at, Mox::TextPosition const& end)
      : RangedInteger(Mox::deserializeAttr<unsigned>(at, end, nullptr, "value")) {}
  RangedInteger(Mox::NboAttrLog::In* in, Mox::StreamBogon) : value_(in->nextU32()) {}

  constexpr unsigned value() const { return value_; }
  Mox::MoxType* fwkType() const { return Self::_fwkType(); }

  constexpr auto operator<=>(RangedInteger const&) const = default;

 private:
  unsigned value_;
};

// `Self` offers `longest` and `refusal`.
template <class Self>
class BoundedString {
 public:
  BoundedString() = default;
  explicit BoundedString(Mox::String8 value) : value_(std::move(value)) {
    if (value_.bytes() > Self::longest) Mox::throwRangeException(Self::refusal);
  }
  BoundedString(char const* value) : BoundedString(Mox::String8(value)) {}
  BoundedString(Mox::TextPosition& at, Mox::TextPosition const& end)
      : value_(Mox::deserializeAttr<Mox::String8>(at, end, nullptr, "")) {}
  BoundedString(Mox::NboAttrLog::In* in, Mox::StreamBogon) : value_(in->nextString()) {}

  Mox::String8 value() const { return value_; }
  std::uint32_t hash() const { return value_.hash(); }
  Mox::MoxType* fwkType() const { return Self::_fwkType(); }

  auto operator<=>(BoundedString const&) const = default;

 private:
  Mox::String8 value_;
};

template <class T>
concept IntegerValue = std::derived_from<T, RangedInteger<T>>;
template <class T>
concept StringValue = std::derived_from<T, BoundedString<T>>;
template <class T>
concept SimpleValue = IntegerValue<T> || StringValue<T>;

#define RANGE(Type, minName, minValue, maxName, maxValue)                                   \
  class MOX_EXPORT Type : public RangedInteger<Type> {                                      \
   public:                                                                                  \
    using RangedInteger::RangedInteger;                                                     \
    static constexpr unsigned minName() { return lowest; }                                  \
    static constexpr unsigned maxName() { return highest; }                                 \
    static Mox::MoxType* _fwkType();                                                        \
                                                                                            \
   private:                                                                                 \
    friend RangedInteger;                                                                   \
    static constexpr unsigned lowest = minValue;                                            \
    static constexpr unsigned highest = maxValue;                                           \
    static constexpr char const* refusal =                                                  \
        #Type "::value < " #Type "::" #minName " or > " #Type "::" #maxName " not allowed"; \
  };
#define LENGTH(Type, maxBytes)                                                          \
  class MOX_EXPORT Type : public BoundedString<Type> {                                  \
   public:                                                                              \
    using BoundedString::BoundedString;                                                 \
    static Mox::MoxType* _fwkType();                                                    \
                                                                                        \
   private:                                                                             \
    friend BoundedString;                                                               \
    static constexpr unsigned longest = maxBytes;                                       \
    static constexpr char const* refusal = #Type "::bytes > " #maxBytes " not allowed"; \
  };
#include "model/schema/Ranges.def"

// A number in decimal, a string between quotes.
template <SimpleValue T>
Mox::String8 valueToStrep(T const& value) {
  return Mox::valueToStrep(value.value());
}

// A number as its text form, a string as its bare bytes.
template <SimpleValue T>
std::ostream& operator<<(std::ostream& stream, T const& value) {
  if constexpr (IntegerValue<T>) {
    return stream << valueToStrep(value);
  } else {
    return stream << value.value();
  }
}

template <SimpleValue T>
LogOut const& operator<<(LogOut const& out, T const& value) {
  return out << value.value();
}

}  // namespace Routing::Isis

// The text and log forms of the structured values, written once over their rows.
#include "model/values/StructuredValues.h"

#include "model/values/ReadChecked.h"
#include "model/values/ValueSchema.h"

namespace Routing::Isis {
namespace {

using Mox::needString;
using Mox::String8;
using Mox::TextPosition;
using Mox::NboAttrLog::In;

// Calls visit(name, field) for the fields of a value, const or not, in order.
template <class T, class Visit>
void forEachField(T& value, Visit visit) {
  forEachRow<std::remove_const_t<T>>([&]<class Row>(Row row) {
    if constexpr (Row::kind != RowKind::constant) visit(row.name, value.*Row::get);
  });
}

template <class T>
String8 printRecord(T const& value) {
  String8 text = Mox::format("Value('%s', ** {", fullNameOf<T>);
  char const* separator = "";
  forEachField(value, [&](char const* name, auto const& field) {
    text += Mox::format("%s'%s': ", std::exchange(separator, ", "), name) + Mox::strepOf(field);
  });
  return text + "})";
}

template <class T>
void parseField(T& value, TextPosition& at, TextPosition const& end) {
  auto const name = Mox::readStrep<String8>(at, end);
  needString(at, end, " : ");
  bool isKnown = false;
  forEachField(value, [&](std::string_view fieldName, auto& field) {
    if (fieldName != name.view()) return;
    field = Mox::deserializeAttr(at, end, &field, name);
    isKnown = true;
  });
  if (!isKnown) Mox::throwRangeException(String8(nameOf<T>) + " has no such attribute: " + name);
}

template <class T>
void parseRecord(T& value, TextPosition& at, TextPosition const& end) {
  String8 const quotedName = Mox::format(" '%s'", fullNameOf<T>);
  for (char const* token : {" Value", " (", quotedName.charPtr(), " ,", " **", " {"}) {
    needString(at, end, token);
  }
  for (bool isFirst = true;; isFirst = false) {
    needString(at, end, " ");
    if (at == end) {
      Mox::throwRangeException(Mox::format("premature end of value type %s", nameOf<T>));
    }
    if (at.rest().starts_with('}')) break;
    if (!isFirst) needString(at, end, ", ");
    parseField(value, at, end);
  }
  needString(at, end, "} ");
  needString(at, end, ") ");
}

template <class T>
LogOut const& writeRecord(LogOut const& out, T const& value) {
  forEachField(value, [&](char const*, auto const& field) { out << field; });
  return out;
}

template <class T>
void readRecord(T& value, In& in) {
  forEachField(value,
               [&]<class Field>(char const*, Field& field) { field = readChecked<Field>(in); });
}

}  // namespace

#define STRUCTURE(Type)                                                                  \
  Type::Type(TextPosition& at, TextPosition const& end) { parseRecord(*this, at, end); } \
  Type::Type(In* in, Mox::StreamBogon) { readRecord(*this, *in); }                       \
  String8 valueToStrep(Type const& value) { return printRecord(value); }                 \
  LogOut const& operator<<(LogOut const& out, Type const& value) { return writeRecord(out, value); }
STRUCTURE(PrefixSegment)
STRUCTURE(SpfThrottleTimer)
STRUCTURE(Redistribute)
#undef STRUCTURE

}  // namespace Routing::Isis

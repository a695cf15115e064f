// Prints trees, and changes them at random. Both go by the model's rows, so they cover every
// attribute there is.
#pragma once

#include <functional>
#include <model/Isis>
#include <random>
#include <string>

#include "model/entities/EntitySchema.h"

namespace Testing {

using namespace Routing::Isis;
using Loris::IpGenPrefix;
using Mox::AttributeId;
using Mox::makePtr;
using Mox::Name;
using Mox::Ptr;
using Mox::String8;
using Routing::Rib::RouteProto;

inline Redistribute redistribute(int proto, String8 const& routeMap = {}) {
  Redistribute entry(RouteProto{proto});
  entry.routeMapIs(routeMap);
  return entry;
}

inline PrefixSegment segment(char const* prefix, unsigned index = 1) {
  return {IpGenPrefix(prefix), index};
}

// Equal for equal trees, and different for different ones.
template <EntityType E>
std::string dump(E const& entity) {
  std::string text;
  auto const print = [&]<class T>(T const& value) {
    if constexpr (std::is_same_v<T, String8>) {
      text += value.view();  // quoting would only be slow
    } else {
      text += Mox::strepOf(value).view();
    }
  };
  forEachRow<E>([&]<class Row>(Row row) {
    if constexpr (Row::isCollection) {
      for (auto at = (entity.*Row::get)().begin(); at; ++at) {
        text.append(row.name).append("[");
        print(at.key());
        if constexpr (Row::kind == RowKind::children) {
          text.append("]\n").append(dump(**at));
        } else {
          print(*at);
          text += "]\n";
        }
      }
    } else if constexpr (Row::kind != RowKind::constant) {
      text.append(row.name).append(" = ");
      print((entity.*Row::get)());
      text += '\n';
    }
  });
  return text;
}

class Chance {
 public:
  explicit Chance(unsigned seed, std::size_t longestString = 100)
      : engine_(seed), longestString_(longestString) {}

  // The same sequence on every target.
  unsigned number() { return static_cast<unsigned>(engine_()); }
  unsigned below(std::size_t limit) { return static_cast<unsigned>(number() % limit); }
  bool oneIn(unsigned count) { return below(count) == 0; }

  // Keys come from a small pool, so that changes meet.
  template <class T>
  T value() {
    if constexpr (std::is_same_v<T, bool>) {
      return oneIn(2);
    } else if constexpr (std::is_same_v<T, unsigned> || std::is_same_v<T, Loris::IpAddr>) {
      return T(number());
    } else if constexpr (std::is_same_v<T, RouteProto>) {
      return RouteProto{static_cast<int>(below(10))};
    } else if constexpr (std::is_enum_v<T>) {
      auto const names = enumerationOf(T{}).enumerators;
      return T{oneIn(50) ? 77 : names[below(names.size())].number};
    } else if constexpr (IntegerValue<T>) {
      return TypeSchema<T>::withRows([&](auto, auto lowest, auto highest) {
        return T(lowest.get() + below(highest.get() - lowest.get() + 1));
      });
    } else if constexpr (std::is_same_v<T, String8>) {
      std::size_t const length = below(oneIn(4) ? longestString_ : 4);
      std::string bytes(length, static_cast<char>(number()));
      for (std::size_t at = 0; at < length; at += 29) bytes[at] = static_cast<char>(number());
      return String8(bytes);
    } else if constexpr (std::is_same_v<T, Name>) {
      return String8(std::string(oneIn(20) ? longestString_ : below(7), 'E'));
    } else if constexpr (StringValue<T> || std::is_same_v<T, L3::VrfName>) {
      return T(String8(std::string(below(3), 'n')));
    } else if constexpr (std::is_same_v<T, SystemId>) {
      return T(Mox::format("1921.6800.%04x", below(65536)));
    } else if constexpr (std::is_same_v<T, AreaId>) {
      return T(Mox::format("49.%04x", below(65536)));
    } else if constexpr (std::is_same_v<T, IpGenPrefix>) {
      unsigned const pick = below(9);
      return pick == 0 ? T() : T(Mox::format(pick % 2 ? "10.%u.0.0/16" : "2001:%u::/32", pick));
    } else {
      T result;
      forEachRow<T>([&]<class Row>(Row) {
        if constexpr (Row::kind != RowKind::constant) {
          result.*Row::get = value<typename Row::Type>();
        }
      });
      return result;
    }
  }

  // Asked before each change, with the attribute's id and the text form of the key, if any.
  std::function<bool(AttributeId, String8 const&)> mayWrite = [](auto&&...) { return true; };

  // One change somewhere in the tree. It never makes an entity nondestructing.
  template <EntityType E>
  void change(E& entity) {
    // Collections are few, and where the faults are.
    constexpr std::size_t collections = countRows<E>([](auto row) { return row.isCollection; });
    constexpr std::size_t attributes =
        countRows<E>([](auto row) { return row.kind == RowKind::attribute; });
    bool const isCollection = attributes == 0 || (collections > 0 && oneIn(2));
    unsigned skip = below(isCollection ? collections : attributes);
    forEachRow<E>([&]<class Row>(Row) {
      if constexpr (Row::isCollection) {
        if (isCollection && skip-- == 0) changeCollection<Row>(entity);
      } else if constexpr (Row::kind == RowKind::attribute) {
        if (isCollection || skip-- != 0 || !mayWrite(Row::id, {})) return;
        (entity.*Row::set)(value<typename Row::Type>());
      }
    });
  }

 private:
  template <class Row, class E>
  void changeCollection(E& entity) {
    using Item = typename Row::Type;
    if constexpr (Row::kind == RowKind::values) {
      auto const item = value<Item>();
      if (!mayWrite(Row::id, Mox::strepOf(item.fwkKey()))) return;
      if (oneIn(3)) return static_cast<void>((entity.*Row::del)(item.fwkKey()));
      (entity.*Row::set)(item);
    } else {
      auto const arguments = produceArguments<Item>(
          [&]<class Argument>(Argument) { return value<typename Argument::Type>(); });
      auto const& key = std::get<0>(arguments);
      bool const ownsKey = mayWrite(Row::id, Mox::strepOf(key));
      if (ownsKey && oneIn(8)) (entity.*Row::del)(key);
      if (oneIn(8)) return;
      Ptr<Item> child = (entity.*Row::get)()[key];
      if (!child && ownsKey) {
        child = std::apply(Row::set, std::tuple_cat(std::tuple(&entity), arguments));
      }
      if (child) change(*child);
    }
  }

  std::mt19937 engine_;
  std::size_t longestString_;
};

}  // namespace Testing

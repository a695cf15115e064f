// The model's tables as C++ values, for the code that treats all attributes alike.
//
// TypeSchema<T>::withRows(use) calls `use` with one descriptor for each attribute of T, by
// ascending id. A descriptor's type tells its kind, id, value type and accessors; its value is its
// name.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "framework/entity/Entity.h"

namespace Routing::Isis {

template <class T>
struct TypeSchema;

// "Routing::Isis::Metric" and "Metric". Null for a type that is not the model's.
template <class T>
inline constexpr char const* fullNameOf = nullptr;
template <class T>
inline constexpr char const* nameOf = fullNameOf<T> + std::string_view("Routing::Isis::").size();

#define ENUM_TYPE(Type) enum Type : std::uint32_t;
#define CLASS_TYPE(Type) class Type;
#include "model/schema/Types.def"
#define MODEL_TYPE(Type) \
  template <>            \
  inline constexpr char const* fullNameOf<Type> = "Routing::Isis::" #Type;
#include "model/schema/Types.def"

template <class T>
concept EntityType = std::is_base_of_v<Mox::Entity, T>;

enum class RowKind {
  inherited,  // an attribute of every entity; it has a setter
  argument,   // of the constructor
  field,      // of a value, and no argument
  constant,
  attribute,  // of an entity, with a setter
  values,
  children,
};

// `Get` is whatever std::invoke reads the row with: given the owner, or nothing for a constant.
// `Set` is a setter, or a collection's insertion. `Del` is a collection's removal by key. Of a
// collection of children, `Make` inserts a child without telling the reactors, and `Notify` tells
// them of a key.
template <RowKind Kind, Mox::AttributeId Id, class T, auto Get, auto Set = nullptr,
          auto Del = nullptr, auto Make = nullptr, auto Notify = nullptr>
struct Row {
  using Type = T;  // of a collection, the type of its members

  static constexpr RowKind kind = Kind;
  static constexpr Mox::AttributeId id = Id;
  static constexpr auto get = Get;
  static constexpr auto set = Set;
  static constexpr auto del = Del;
  static constexpr auto make = Make;
  static constexpr auto notify = Notify;

  static constexpr bool isCollection = Kind == RowKind::values || Kind == RowKind::children;
  static constexpr bool hasSetter = Kind == RowKind::inherited || Kind == RowKind::attribute;
  static constexpr bool hasCallback = hasSetter || isCollection;

  char const* name;
};

template <class T, class Visit>
constexpr void forEachRow(Visit visit) {
  TypeSchema<T>::withRows([&](auto... rows) { (visit(rows), ...); });
}

// An array with what `make` makes of each row.
template <class T, class Make>
constexpr auto tableOf(Make make) {
  return TypeSchema<T>::withRows([&](auto... rows) { return std::array{make(rows)...}; });
}

// How many of the rows `counts` is true of.
template <class T, class Predicate>
constexpr std::size_t countRows(Predicate counts) {
  return TypeSchema<T>::withRows([&](auto... rows) { return (std::size_t{counts(rows)} + ...); });
}

// A tuple of the rows of T's constructor arguments. An entity that declares none takes its name.
template <class T>
inline constexpr auto argumentRowsOf = TypeSchema<T>::withRows([](auto... rows) {
  auto const ifArgument = [](auto row) {
    if constexpr (row.kind == RowKind::argument) {
      return std::tuple(row);
    } else {
      return std::tuple();
    }
  };
  if constexpr (((decltype(rows)::kind == RowKind::argument) || ...)) {
    return std::tuple_cat(ifArgument(rows)...);
  } else {
    return std::tuple(
        Row<RowKind::argument, Mox::AttrId::name, Mox::Name, &Mox::Entity::name>{"name"});
  }
});

// A tuple of constructor arguments for T: what `produce` returns for each of those rows, in order.
template <class T, class Produce>
auto produceArguments(Produce produce) {
  return std::apply(
      [&]<class... Rows>(Rows... rows) {
        return std::tuple<typename Rows::Type...>{produce(rows)...};
      },
      argumentRowsOf<T>);
}

template <class T, class Visit>
constexpr void forEachArgument(Visit visit) {
  std::apply([&](auto... rows) { (visit(rows), ...); }, argumentRowsOf<T>);
}

// The name of the key of a collection's member.
template <class T>
inline constexpr char const* keyNameOf = std::get<0>(argumentRowsOf<T>).name;

}  // namespace Routing::Isis

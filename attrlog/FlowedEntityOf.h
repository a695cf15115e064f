// Turns the rows of an entity into its FlowedEntity, at compile time.
#pragma once

#include <algorithm>

#include "attrlog/Collections.h"
#include "model/entities/DescriptorCache.h"

namespace Routing::Isis {

// Instantiates a set of functions for each row and puts their addresses into the table, so that
// the engine can handle any entity through Mox::Entity without knowing E.
template <EntityType E>
class FlowedEntityOf {
  using Kind = FlowedAttribute::Kind;

  template <class Row>
  static typename Row::Type get(Mox::Entity const& entity) {
    // The cast is unchecked, so a row's functions may only be given entities of type E.
    return (static_cast<E const&>(entity).*Row::get)();
  }

  // Returns whether it changed the value, which is when the entity tells its reactors.
  template <class Row>
  static bool set(Mox::Entity& entity, typename Row::Type const& value) {
    if (get<Row>(entity) == value) return false;
    (static_cast<E&>(entity).*Row::set)(value);
    return true;
  }

  template <class Row>
  static void write(Mox::Entity const& entity, LogOut const& out) {
    // An enumeration travels as an int whatever its underlying type. read() has to mirror this
    // choice.
    if constexpr (std::is_enum_v<typename Row::Type>) {
      out << static_cast<int>(get<Row>(entity));
    } else {
      out << get<Row>(entity);
    }
  }

  template <class Row>
  static bool read(EntityAdapter& adapter, InboundMessage const& message) {
    using T = typename Row::Type;
    // The value is read before isApplied is looked at, so the message is consumed and checked even
    // if nothing is to be applied.
    T const value = [&] {
      if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(adapter.readEnumerator(*message.in, enumerationOf(T{})));
      } else {
        return readChecked<T>(*message.in);
      }
    }();
    return message.isApplied && set<Row>(*message.entity, value);
  }

  static void writeArguments(Mox::Entity const& entity, LogOut const& out) {
    forEachArgument<E>([&]<class Row>(Row) { write<Row>(entity, out); });
  }

  template <class Row>
  static constexpr FlowedCollectionOf<E, Row> flowedCollection{};

  template <class Row>
  static constexpr FlowedAttribute describe() {
    using T = typename Row::Type;
    using Cache = DescriptorCache<E>;
    FlowedAttribute attribute{.id = Row::id,
                              .bit = dirtyBitOf<E, Row::id>,
                              .descriptor = &Cache::entries[Cache::slotOf(Row::id)]};
    if constexpr (Row::isCollection) {
      attribute.kind = Kind::collection;
      attribute.collection = &flowedCollection<Row>;
    } else if constexpr (std::is_same_v<T, Mox::String8>) {
      attribute.kind = Kind::string;
      attribute.string = &get<Row>;
      attribute.stringIs = &set<Row>;
    } else {
      // Zero for whatever is not an integral type, enumerations included: a std::uint32_t gives 4,
      // an enumeration 0.
      attribute.fixedSize = std::is_integral_v<T> ? sizeof(T) : 0;
      attribute.write = &write<Row>;
      attribute.read = &read<Row>;
    }
    return attribute;
  }

  static constexpr auto attributes = [] {
    // The index of an attribute is its bit. Rows with the ids 3, 5 and 8, of which 5 has no
    // callback, give bit 0 to id 3 and bit 1 to id 8, without a gap.
    std::array<FlowedAttribute, countRows<E>([](auto row) { return row.hasCallback; })> result;
    static_assert(std::tuple_size_v<decltype(result)> <= 8 * sizeof(AttributeBits),
                  "widen AttributeBits");
    forEachRow<E>([&]<class Row>(Row) {
      if constexpr (Row::hasCallback) result[dirtyBitOf<E, Row::id>] = describe<Row>();
    });
    return result;
  }();

  static constexpr auto attributeOfRow = [] {
    // Starts out all null, so a row without a callback stays null and FlowedEntity::find() reports
    // it as not travelling.
    std::array<FlowedAttribute const*, rowCountOf<E>> result{};
    for (FlowedAttribute const& attribute : attributes) {
      result[rowIndexOf(attribute.id)] = &attribute;
    }
    return result;
  }();

  static constexpr AttributeBits bitsOf(auto isIn) {
    AttributeBits bits;
    for (FlowedAttribute const& attribute : attributes) {
      bits.set(attribute.bit, isIn(attribute));
    }
    return bits;
  }
  // Goes back to the rows because Kind::collection does not tell children from plain values.
  static constexpr AttributeBits childrenBits() {
    AttributeBits bits;
    forEachRow<E>([&]<class Row>(Row) {
      if constexpr (Row::kind == RowKind::children) bits.set(dirtyBitOf<E, Row::id>);
    });
    return bits;
  }
  static constexpr AttributeBits bitsOf(Kind kind) {
    return bitsOf([kind](FlowedAttribute const& attribute) { return attribute.kind == kind; });
  }

 public:
  // The spans refer to the static arrays above, so they stay valid for as long as the program
  // runs.
  static constexpr FlowedEntity table{
      .typeName = fullNameOf<E>,
      .writeArguments = &writeArguments,
      .attributes = attributes,
      .attributeOfRow = attributeOfRow,
      .attributeBits = bitsOf([](FlowedAttribute const&) { return true; }),
      .collectionBits = bitsOf(Kind::collection),
      .childrenBits = childrenBits(),
      .hasChildren = hasChildren<E>,
      .hasTransactions = (bitsOf(Kind::collection).word() | bitsOf(Kind::string).word()) != 0};
};

}  // namespace Routing::Isis

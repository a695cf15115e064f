// What the replication engine knows of an entity: one row for each attribute that travels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/attrlog/Demuxer.h"
#include "model/entities/EntitySchema.h"

namespace Routing::Isis {

class EntityAdapter;
class EntityFlowOut;

// One bit for each attribute that travels, by ascending id.
using AttributeBits = Mox::BitSet<64, std::uint64_t>;

template <EntityType E, Mox::AttributeId id>
inline constexpr auto dirtyBitOf = static_cast<std::uint8_t>(countRows<E>([](auto row) {
  return row.hasCallback && row.id < id;
}));

// A message that is being received.
struct InboundMessage {
  // RangeException unless the position lies in what is left of the message.
  void requireAhead(std::size_t position) const {
    if (position >= in->position() && position - in->position() <= in->unread().size()) return;
    Mox::throwRangeException("an offset in an envelope points backwards or past the message");
  }

  Mox::Ptr<Mox::NboAttrLog::In> in;
  Mox::Ptr<Mox::Entity> entity;
  unsigned bytes;
  bool isApplied;  // to be applied; any other message is answered with the local value
  bool isDeletion = false;
  std::optional<std::size_t> entityIdAt = {};  // where an envelope has put a child's entity id
};

// The operations that depend on a collection's key and member types. Collections.h has them.
class FlowedCollection {
 public:
  // Sends the present state of one key.
  virtual void sendKey(EntityAdapter& adapter, void const* key) const = 0;
  // Sends this value or child, or the key's deletion if it is null.
  virtual void sendMember(EntityAdapter& adapter, void const* key, void const* member) const = 0;
  // Sends every member as if it had changed, without markers.
  virtual void sendEach(EntityAdapter& adapter) const = 0;
  // Sends what is owed. Returns false if it has to be called again.
  virtual bool sendAll(EntityAdapter& adapter) const = 0;
  virtual bool hasDirtyKeys(EntityFlowOut const& flowOut) const = 0;
  // Returns whether it changed a value member. A collection of children doubts a child's key on the
  // other links where a first state changes it, and answers false.
  virtual bool receive(EntityAdapter& adapter, InboundMessage const& message) const = 0;
  // Marks every member at the beginning of a transaction; deletes those still marked at its end.
  // Returns whether it deleted a value member, likewise.
  virtual bool markOrSweep(EntityAdapter& adapter,
                           Mox::StreamAdapter::AttrTransactionType type) const = 0;
  virtual void detachChildren(EntityAdapter& adapter) const = 0;
  // The link closes: passes on what the peer would have answered (Collections.h).
  virtual void passOnUnanswered(EntityAdapter const& adapter) const = 0;

 protected:
  ~FlowedCollection() = default;
};

struct FlowedAttribute {
  enum class Kind : std::uint8_t { value, string, collection };

  Mox::AttributeId id = Mox::AttrId::none;
  Kind kind = Kind::value;
  std::uint8_t bit = 0;
  std::uint8_t fixedSize = 0;
  Mox::MoxAttr const* const* descriptor = nullptr;  // its entry in the descriptor cache

  // A value travels whole. `read` applies it only if the message is to be applied. `read` and
  // `stringIs` return whether they changed the value.
  void (*write)(Mox::Entity const& entity, LogOut const& out) = nullptr;
  bool (*read)(EntityAdapter& adapter, InboundMessage const& message) = nullptr;

  // A string travels in pieces.
  Mox::String8 (*string)(Mox::Entity const& entity) = nullptr;
  bool (*stringIs)(Mox::Entity& entity, Mox::String8 const& value) = nullptr;

  FlowedCollection const* collection = nullptr;
};

struct FlowedEntity {
  // Null for any id that does not travel.
  FlowedAttribute const* find(Mox::AttributeId id) const {
    std::size_t const index = rowIndexOf(id);
    return index < attributeOfRow.size() ? attributeOfRow[index] : nullptr;
  }

  // Also finds a collection by the negative id of a deletion.
  FlowedAttribute const* findAddressed(Mox::AttributeId id) const {
    if (id >= 0) return find(id);
    FlowedAttribute const* const attribute = id == INT32_MIN ? nullptr : find(-id);
    return attribute && attribute->collection ? attribute : nullptr;
  }

  char const* typeName;
  void (*writeArguments)(Mox::Entity const& entity, LogOut const& out);  // of its constructor
  std::span<FlowedAttribute const> attributes;
  std::span<FlowedAttribute const* const> attributeOfRow;
  AttributeBits attributeBits;
  AttributeBits collectionBits;
  AttributeBits childrenBits;  // the collections of children
  bool hasChildren;
  bool hasTransactions;  // any string or collection
};

}  // namespace Routing::Isis

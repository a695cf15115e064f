// The generic wrapper of the six entities. It works on the live entity, and hears its changes
// through a reactor of its own, GenericIf_Adapter_<E>.
#pragma once

#include "framework/entity/ReactorAdapter.h"
#include "framework/generic/GenericIfEntity.h"
#include "generic/Cursor.h"
#include "generic/ValueWrapper.h"

namespace Routing::Isis {

// Gives generic code access to a live entity by attribute id: requests are served from a table of
// rows, walks run over heap-allocated cursors, and changes are passed on to the listeners of the
// wrapper. The three paths share the row index of the id, and an id that the tables do not cover
// goes to the base class. A change may be deferred on its way; handleNotification later picks it
// up and sends it through the same functions again.
template <EntityType E>
class GenericIf_Adapter_;

// The factories of the roots that can be made from a name alone.
template <class E>
inline constexpr std::nullptr_t factoryOf = nullptr;
template <>
inline constexpr auto factoryOf<Config> = &configFactory;
template <>
inline constexpr auto factoryOf<Status> = &statusFactory;
template <>
inline constexpr auto factoryOf<IntfConfig> = &intfConfigFactory;
// Tests the type and not the value: a specialization holds a function pointer, while the primary
// template stays a nullptr_t.
template <class E>
concept MadeByFactory = !std::is_null_pointer_v<decltype(factoryOf<E>)>;

template <EntityType E>
class EntityWrapper final
    : public Mox::ReactorAdapterOwner<Mox::GenericIfEntity, typename E::Notifiee> {
  using Base = Mox::ReactorAdapterOwner<Mox::GenericIfEntity, typename E::Notifiee>;
  using Handle = Mox::GenericIf::AttributeIteratorConst;

 public:
  // The entity may be null.
  EntityWrapper(Mox::Ptr<E> const& entity, bool isConst) : Base(isConst) {
    // deliver casts adapter() back to GenericIf_Adapter_<E>, so the reactor set up here must be of
    // exactly that type.
    this->listenThrough(GenericIf_Adapter_<E>::GenericIf_Adapter_Is(entity, this), entity);
  }

  static Wrapped GenericIf_Is(Mox::Ptr<E> const& entity, bool isConst) {
    return Mox::makePtr<EntityWrapper>(entity, isConst);
  }

  // A new root, made by its factory from the arguments in the list. Only if MadeByFactory<E>.
  static Wrapped genericIfListConstructor(Mox::GenericIf const* arguments) {
    // The list is unpacked and checked in full before the factory runs, so a missing, mistyped or
    // surplus argument leaves no entity behind.
    auto const entity = std::apply(factoryOf<E>, argumentsFrom<E>(listIn(arguments), nameOf<E>));
    return GenericIf_Is(entity, false);
  }

  E const* obj() const { return static_cast<E const*>(Base::obj()); }
  E* obj() { return static_cast<E*>(Base::obj()); }

  Mox::MoxType* type() const override { return E::_fwkType(); }

  // One address answers for all three types, and it is null without an entity. Constness is not
  // carried by the pointer, so the caller has to respect it.
  void* voidPtrIs(Mox::Ptr<Mox::MoxType const> const& wanted) const override {
    if (wanted != type() && wanted != Mox::Entity::_fwkType() &&
        wanted != Mox::PtrInterface::_fwkType()) {
      Base::throwTypeException(nameOf<E>);
    }
    return const_cast<E*>(obj());
  }

  Mox::AttributeId attributeId(Mox::String8 const& name) const override {
    auto const attribute = type()->attr(name);
    return attribute ? attribute->id() : Base::attributeId(name);
  }

  // The order matters: constness first, then the row, then the entity. A constant row needs no
  // subject and can therefore be read even when the entity is null.
  Wrapped attributeOp(Op const& op, WrappedConst const& arg, Wrapped const& val) override {
    this->refuseIfConst(op);
    std::size_t const row = rowIndexOf(op.attributeId);
    if (row >= serversOf<E>.size()) return Base::attributeOp(op, arg, val);
    Server<E> const& server = serversOf<E>[row];
    if (!obj() && server.needsSubject) this->throwNoEntity();
    return server(obj(), *this, op, arg, val);
  }

  using Base::clone;
  // The clone has a reactor of its own but shares the entity, unlike the clone of a ValueWrapper,
  // which copies the value.
  Wrapped clone() override { return GenericIf_Is(obj(), this->isConst()); }

  // Walks

  Handle attributeIteratorConst(Mox::AttributeId id) const override {
    if (!obj()) this->throwNoEntity();
    if (!makerFor(id)) return Base::attributeIteratorConst(id);
    // release() passes ownership of the cursor to the handle; attributeIterator_iterDel is what
    // frees it.
    return {this, id, makerFor(id)->atFirst(*obj()).release()};
  }

  // An absent key still yields a cursor, one at no member, whereas a null key raises a type error
  // before a cursor is made.
  Handle attributeIteratorKeyConst(Mox::AttributeId id, WrappedConst const& key) const override {
    if (!obj()) this->throwNoEntity();
    if (!makerFor(id)) return Base::attributeIteratorKeyConst(id, key);
    return {this, id, makerFor(id)->atKey(*obj(), key.get()).release()};
  }

  using Base::attributeIterator_iterObj;
  Wrapped attributeIterator_iterObj(Handle const& it) override {
    return attributeIterator_nonNull(it) ? cursorOf(it)->member(this->isConst()) : nullptr;
  }

  // Does nothing at the end of the walk, so advancing once too often is harmless.
  Wrapped attributeIterator_iterInc(Handle const& it) const override {
    if (attributeIterator_nonNull(it)) cursorOf(it)->advance();
    return nullptr;
  }

  WrappedConst attributeIterator_iterKey(Handle const& it) const override {
    return attributeIterator_nonNull(it) ? cursorOf(it)->key() : nullptr;
  }

  // The copy is a separate cursor at the same member: the two advance independently, and each
  // needs its own deletion.
  void* attributeIterator_iterClone(Handle const& it) const override {
    if (!makerFor(it.attributeId())) return Base::attributeIterator_iterClone(it);
    return cursorOf(it) ? cursorOf(it)->clone().release() : nullptr;
  }

  bool attributeIterator_nonNull(Handle const& it) const override {
    if (!makerFor(it.attributeId())) return Base::attributeIterator_nonNull(it);
    return cursorOf(it) && cursorOf(it)->isAtMember();
  }

  Wrapped attributeIterator_iterDel(Handle const& it) const override {
    if (!makerFor(it.attributeId())) return Base::attributeIterator_iterDel(it);
    delete static_cast<Cursor*>(it.releaseIterator());
    return nullptr;
  }

 private:
  friend GenericIf_Adapter_<E>;

  // Null for a row that is no collection as well as for an id outside the table. The bounds test
  // must stay in front of the lookup.
  static CursorMaker<E> const* makerFor(Mox::AttributeId id) {
    static constexpr auto makers = tableOf<E>([](auto row) { return CursorMaker<E>::of(row); });
    std::size_t const row = rowIndexOf(id);
    return row < makers.size() && makers[row].atFirst ? &makers[row] : nullptr;
  }

  // Valid only for a handle whose id has a maker, because the cast itself checks nothing.
  static Cursor* cursorOf(Handle const& it) { return static_cast<Cursor*>(it.iterator()); }

  // Changes: each is offered to moxOnAttribute, and delivered at once unless that defers it. A
  // listener never hears of a pin, so a pin is not offered either.

  void attributeChanged(Mox::AttributeId id) {
    if (id == Mox::AttrId::isNondestructing || !this->hasAudience()) return;
    if (!this->moxOnAttribute(id, nullptr)) this->onAttribute(id);
  }

  template <class Key>
  void memberChanged(Mox::AttributeId id, Key const& key, PendingKey<Key>& pending) {
    // Stored before the offer, so that the key is in place if the change is deferred. The slot
    // keeps only the latest key: after Ethernet1 and Ethernet2 it holds Ethernet2 with a count of
    // 2, and the key is then no longer used.
    pending.key = key;
    if (this->moxOnAttribute(id, &pending.count) || !this->hasListeners()) return;
    this->onAttribute(id, Mox::wrap(key, this->isConst()));
  }

  // One key that was deferred is delivered as such; more become a change of the whole collection.
  template <class Key>
  void deliverPendingKeys(Mox::AttributeId id, PendingKey<Key>& pending, bool isWhole) {
    // Reset before delivery, so that a change made by a listener starts a new count instead of
    // being wiped out afterwards.
    std::uint8_t const count = std::exchange(pending.count, 0);
    if (isWhole || count > 1) return this->onAttribute(id);
    // Passes a copy, since memberChanged assigns to pending.key while it still uses its argument.
    // It also offers the change anew, so the key may be deferred once more.
    if (count == 1) memberChanged(id, Key(pending.key), pending);
  }

  void deliver(RowKind kind, Mox::AttributeId id, bool isWhole) {
    if (kind == RowKind::inherited || kind == RowKind::attribute) return attributeChanged(id);
    static_cast<GenericIf_Adapter_<E>&>(this->adapter()).withPendingKey(id, [&](auto& pending) {
      deliverPendingKeys(id, pending, isWhole);
    });
  }

  void handleNotification() override {
    struct Notifying {
      Mox::AttributeId id;
      RowKind kind;
      bool hasCallback;
    };
    static constexpr auto rows = tableOf<E>([](auto row) {
      return Notifying{row.id, row.kind, row.hasCallback};
    });

    Mox::AttributeId const pending = this->pendingAttrId();
    if (std::size_t const row = rowIndexOf(pending); row < rows.size() && rows[row].hasCallback) {
      // Cleared before the delivery, which may run listeners that cause further changes.
      this->pendingAttrIdIs(Mox::AttrId::none);
      return deliver(rows[row].kind, pending, false);
    }
    Base::handleNotification();
    if (pending != Base::replay && pending != Base::replayWhole) return;
    // A plain replay reports a collection only if keys are pending, by key for one and as a whole
    // for several. replayWhole reports each collection that has a callback, even with a count of
    // 0. Single attributes are offered again in both cases.
    for (Notifying const& row : rows) {
      if (this->references() == 1) return;  // released by a listener, but for the delivery's hold
      if (!row.hasCallback) continue;
      this->redispatch();
      deliver(row.kind, row.id, pending == Base::replayWhole);
    }
  }
};

// Comes after EntityWrapper so that the included pattern can use the complete class.
#define PATTERN "generic/Adapter.inc"
#include "model/schema/EachEntity.def"

}  // namespace Routing::Isis

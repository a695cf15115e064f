// The iterator object behind a Mox::GenericIf::AttributeIteratorConst.
#pragma once

#include <memory>

#include "generic/Request.h"

namespace Routing::Isis {

class Cursor {
 public:
  virtual ~Cursor() = default;

  virtual std::unique_ptr<Cursor> clone() const = 0;
  virtual bool isAtMember() const = 0;
  virtual void advance() = 0;
  // Only at a member.
  virtual Wrapped key() const = 0;
  virtual Wrapped member(bool isConst) const = 0;
};

template <class E, class Row>
class CollectionCursor final : public Cursor {
  using Item = typename Row::Type;
  using Iterator = decltype((std::declval<E const&>().*Row::get)().begin());

 public:
  CollectionCursor(E const& entity, Iterator at) : entity_(&entity), at_(std::move(at)) {}

  static std::unique_ptr<Cursor> atFirst(E const& entity) {
    return std::make_unique<CollectionCursor>(entity, (entity.*Row::get)().begin());
  }

  // At no member unless one has exactly this key.
  static std::unique_ptr<Cursor> atKey(E const& entity, Mox::GenericIf const* wrappedKey) {
    auto const key = unwrap<KeyOf<Item>>(wrappedKey, keyNameOf<Item>);
    Iterator const at(&(entity.*Row::get)(), key);
    return std::make_unique<CollectionCursor>(entity, at && at.key() == key ? at : Iterator());
  }

  std::unique_ptr<Cursor> clone() const override {
    return std::make_unique<CollectionCursor>(*entity_, at_);
  }
  bool isAtMember() const override { return static_cast<bool>(at_); }
  void advance() override { at_.advance(); }
  Wrapped key() const override { return Mox::wrap(at_.key(), true); }
  // A wrapper that is not const has a mutable entity, and hands out its children as such.
  Wrapped member(bool isConst) const override {
    if constexpr (EntityType<Item>) {
      return wrapResult(Mox::Ptr<Item>(const_cast<Item*>(at_.member().get())), isConst);
    } else {
      return wrapResult(*at_, isConst);
    }
  }

 private:
  Mox::Ptr<E const> entity_;  // the wrapper may be given another entity while the walk goes on
  Iterator at_;
};

// How to start a walk over one row. Both are null unless it is a collection.
template <class E>
struct CursorMaker {
  template <class Row>
  static constexpr CursorMaker of(Row) {
    if constexpr (Row::isCollection) {
      return {&CollectionCursor<E, Row>::atFirst, &CollectionCursor<E, Row>::atKey};
    } else {
      return {};
    }
  }

  std::unique_ptr<Cursor> (*atFirst)(E const& entity) = nullptr;
  std::unique_ptr<Cursor> (*atKey)(E const& entity, Mox::GenericIf const* key) = nullptr;
};

}  // namespace Routing::Isis

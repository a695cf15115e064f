#pragma once

#include <typeinfo>
#include <utility>

#include "framework/core/ValidPtr.h"
#include "framework/entity/Notifiee.h"
#include "framework/text/Strep.h"

namespace Mox {

class MoxAttr;
namespace NboAttrLog {
class Out;
}

class EntityUriPath {
 public:
  explicit EntityUriPath(String8 path = {}) : path_(std::move(path)) {}
  String8 const& path() const { return path_; }

 private:
  String8 path_;
};

// A named, counted object in a tree. A parent owns its children; a child only points back.
class MOX_EXPORT Entity : public PtrInterface {
 public:
  class NotifieeConst;
  class MoxNboAttrLogSa;

  static MoxType* _fwkType();
  static constexpr bool mayBeImmortal = false;

  MoxType* fwkType() const override;
  ~Entity() override;

  virtual Name name() const { return name_; }
  virtual Ptr<Entity const> parent() const { return parent_; }
  virtual Ptr<Entity> parent() { return parent_; }
  // For the parent to call. An entity that leaves its parent stops being replicated at once.
  virtual void parentIs(Ptr<Entity> const& parent);
  // The collection of the parent that holds this entity; null if there is none.
  virtual Ptr<MoxAttr const> parentAttr() const;
  virtual AttributeId parentAttrId() const { return parentAttrId_; }
  virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }
  virtual EntityUriPath uriPath() const { return EntityUriPath(fullName()); }
  // The way from the root, such as "/isis/intfConfig/Ethernet1".
  virtual String8 fullName() const;
  // The same with each name clipped, for error messages.
  String8 briefName() const;
  virtual String8 attributeString(AttributeId id) const;
  virtual void handleParent(Ptr<Entity> const& /*parent*/) {}

  // An entity that can be replicated has one stream adapter for each output log. The lookups
  // return null if there is none.
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const;
  virtual bool moxHasAttrLogInterface() const { return false; }
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out);
  // Another adapter of this entity that shares the given one's message channel.
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSaForMsgChannel(Ptr<MoxNboAttrLogSa> const& sa) const;
  // Finds or makes the adapter for a log, and gives it these notification flags.
  virtual ValidPtr<MoxNboAttrLogSa> moxNboAttrLogSaIs(Mox_BitSet flags, unsigned depth,
                                                      Ptr<NboAttrLog::Out> const& out,
                                                      PtrInterface* msgChannel);
  // Takes the adapter away from the log's demuxer, and hands it to the caller.
  virtual Ptr<MoxNboAttrLogSa> moxNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out);

  // The first of this entity's stream adapters, active or not, that `matches` is true of. It may be
  // asked twice about one, and must not release any.
  template <class Predicate>
  MoxNboAttrLogSa* findStreamAdapter(Predicate matches) const;

 protected:
  explicit Entity(Name name = {}) : name_(std::move(name)) {}

  Name const& storedName() const { return name_; }

 private:
  friend class PtrInterface::NotifieeConst;

  // What tells this entity from its siblings in fullName().
  virtual String8 pathComponent() const { return name(); }

  String8 pathOf(String8 parentsPath, String8 const& component) const;
  void retireStreamAdapters();

  AttributeId parentAttrId_ = AttrId::orphan;  // first, where it fills the gap behind the count
  Name name_;
  mutable PtrInterface::NotifieeConst* weakReactors_ = nullptr;
  Entity* parent_ = nullptr;
};

class MOX_EXPORT Entity::NotifieeConst : public PtrInterface::NotifieeConst {
 public:
  virtual void onParent() {}
  virtual void onVersion() {}
};

// The stream adapter on whose behalf a reactor listens; null if there is none.
MOX_EXPORT Entity::MoxNboAttrLogSa* streamAdapterBehind(PtrInterface::NotifieeConst const& reactor);
// Whether a reactor joins its notifier's list at the head, which it does if its moxReactor() is a
// stream adapter.
MOX_EXPORT bool joinsAtHead(PtrInterface::NotifieeConst const& reactor);

// Every stream adapter listens through a weak reactor.
template <class Predicate>
Entity::MoxNboAttrLogSa* Entity::findStreamAdapter(Predicate matches) const {
  for (auto const* reactor = weakReactors_; reactor; reactor = reactor->nextWeak_) {
    MoxNboAttrLogSa* const adapter = streamAdapterBehind(*reactor);
    if (adapter && matches(*adapter)) return adapter;
  }
  return nullptr;
}

// The text form of a reference: None, or the full name and a number, as in '/isis#1'. It reads back
// to the very same entity while that lives under that name, and to null otherwise.
MOX_EXPORT String8 valueToStrepOfRawPtr(Entity const* entity);
MOX_EXPORT Ptr<Entity> sequenceToValueOfPtr(TextPosition& at, TextPosition const& end, Entity*);

// Raises TypeException: the text before `at` refers to an entity of another type.
[[noreturn]] MOX_EXPORT void cannotConvert(TextPosition const& at, TextPosition const& end,
                                           std::type_info const& wanted);

template <class E>
Ptr<E> sequenceToValue(TextPosition& at, TextPosition const& end, Ptr<E>* /*type*/) {
  Ptr<Entity> const entity = sequenceToValueOfPtr(at, end, nullptr);
  Ptr<E> result = dynamicPtrCast<E>(entity);
  if (entity && !result) cannotConvert(at, end, typeid(E));
  return result;
}

}  // namespace Mox

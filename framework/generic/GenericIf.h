// The generic interface: a wrapper through which a value or an entity is read, written, walked and
// heard by attribute id, by callers that know nothing of its type. Type objects make the wrappers.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "framework/registry/MoxType.h"

namespace Mox {

class ActivitySm;

class MOX_EXPORT GenericIf : public PtrInterface::Notifiee {
 public:
  class AttributeIteratorConst;
  class List;
  class List_;

  struct AttributeOp {
    using OpId = std::int32_t;

    // Of a collection, read, contains and remove take the key as `arg`; remove yields what it
    // removed. A write takes its value as `val` and yields null. Into a collection of children it
    // takes a List_ of constructor arguments instead, and yields the child.
    static constexpr OpId read = 0;
    static constexpr OpId memberCount = 1;
    static constexpr OpId changeCounter = 2;
    static constexpr OpId contains = 3;
    static constexpr OpId write = 128;
    static constexpr OpId remove = 129;
    static constexpr OpId lastModifying = 255;

    // The comparisons address AttrId::self, take the other value as `arg` and yield a bool.
    static constexpr OpId equal = 256;
    static constexpr OpId notEqual = 257;
    static constexpr OpId greater = 258;
    static constexpr OpId less = 259;
    static constexpr OpId greaterOrEqual = 260;
    static constexpr OpId lessOrEqual = 261;
    static constexpr OpId isDefault = 262;  // takes no `arg`

    constexpr AttributeOp(AttributeId id, OpId op) : attributeId(id), opId(op) {}

    constexpr bool isModifying() const { return opId >= write && opId <= lastModifying; }

    AttributeId attributeId;
    OpId opId;
  };

  class Listener : public PtrInterface {
   public:
    // An attribute of the wrapped entity has changed. For a collection, `key` names the one member
    // concerned; if it is null, any member may be.
    virtual void onAttribute(GenericIf& wrapper, AttributeId id,
                             Ptr<GenericIf const> const& key) = 0;
  };

  ~GenericIf() override;

  virtual MoxType* type() const = 0;
  // The address of what is wrapped, valid while the wrapper lives. TypeException unless it is of
  // the given type.
  virtual void* voidPtrIs(Ptr<MoxType const> const& type) const = 0;
  // Both raise UnknownAttrException for an attribute that the type lacks.
  virtual String8 attributeString(AttributeId id) const;
  virtual AttributeId attributeId(String8 const& name) const;
  // Serves one request. A result is a new wrapper, const if this one is. A refusal is raised by one
  // of the throw functions below, and changes nothing.
  virtual Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& arg,
                                     Ptr<GenericIf> const& val);
  virtual String8 strRep() const = 0;
  virtual void moxDoZombieReactors(bool zombie) { moxMarkedForDeletionIs(zombie); }

  // Start a walk at a collection's first member, or at the member with exactly this key.
  virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
  virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                           Ptr<GenericIf const> const& key) const;
  // What the operations of the same meaning in AttributeIteratorConst call.
  virtual Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst const& it);
  virtual Ptr<GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& it) const;
  virtual Ptr<GenericIf> attributeIterator_iterInc(AttributeIteratorConst const& it) const;
  virtual Ptr<GenericIf const> attributeIterator_iterKey(AttributeIteratorConst const& it) const;
  virtual void* attributeIterator_iterClone(AttributeIteratorConst const& it) const;
  virtual bool attributeIterator_nonNull(AttributeIteratorConst const& it) const;
  virtual Ptr<GenericIf> attributeIterator_iterDel(AttributeIteratorConst const& it) const;

  // A new wrapper of the same entity, or of a copy of the value. Listeners are not copied.
  virtual Ptr<GenericIf> clone() = 0;
  Ptr<GenericIf const> clone() const { return const_cast<GenericIf*>(this)->clone(); }

  // A const wrapper refuses every modifying request.
  bool isConst() const { return isConst_; }

  // A copy of the wrapped value. TypeException unless it is a T.
  template <class T>
  T as() const {
    return *static_cast<T const*>(voidPtrIs(typeOf<T>()));
  }

  // The wrapper holds its listeners, and tells them in the order in which they came.
  void listenerIs(Ptr<Listener> const& listener);
  void listenerDel(Ptr<Listener> const& listener);

  // With a dispatcher, changes are not delivered inside the setter but coalesced until it
  // dispatches. Changing or removing the dispatcher first delivers what is pending.
  ActivitySm* actsm() const;
  void actsmIs(Ptr<ActivitySm> const& dispatcher);

  // Each raises the exception of its name, with a message that contains the text.
  [[noreturn]] static void throwTypeException(char const* text);
  [[noreturn]] static void throwUnknownAttrException(char const* text);
  [[noreturn]] static void throwConstException(char const* text);
  [[noreturn]] static void throwUnknownArgException(char const* text);
  [[noreturn]] static void throwBadIndexAttrException(char const* text);
  [[noreturn]] static void throwOpNotSupportedException(char const* text, AttributeOp::OpId opId,
                                                        bool isIndexed);

 protected:
  // Pending attribute ids that ask for every attribute: each collection as far as it has changed,
  // or each collection as a whole.
  static constexpr AttributeId replay = -1;
  static constexpr AttributeId replayWhole = -2;

  explicit GenericIf(bool isConst) : isConst_(isConst) {}

  // The guard that comes before anything else in a request.
  void refuseIfConst(AttributeOp const& op) const {
    if (isConst_ && op.isModifying()) throwConstException("attempting to modify a const instance");
  }

  // Whether a change is taken for later delivery. If so it is counted in `keyCount`, if given.
  bool moxOnAttribute(AttributeId id, std::uint8_t* keyCount);
  AttributeId pendingAttrId() const;
  void pendingAttrIdIs(AttributeId id);
  // Delivers what is pending. The base only forgets it.
  virtual void handleNotification() { pendingAttrIdIs(AttrId::none); }
  // Lets the next change that is offered to moxOnAttribute through.
  void redispatch();

  // False for a wrapper that never had a listener or a dispatcher, and so has nobody to tell.
  bool hasAudience() const { return audience_ != nullptr; }
  bool hasListeners() const;
  // Tells every listener. If any throws, the first exception passes once all have been told.
  void onAttribute(AttributeId id, Ptr<GenericIf const> const& key = {});

 private:
  friend class ActivitySm;

  // Made on demand: most wrappers live for one request, and nobody listens to them.
  struct Audience;
  struct AudienceDeleter {
    void operator()(Audience* audience) const noexcept;
  };

  Audience& audience();
  void deliverPending();
  [[noreturn]] void throwNoCollection(AttributeId id) const;

  bool isConst_;
  std::unique_ptr<Audience, AudienceDeleter> audience_;
};

// Defined here, so that the destruction of a short-lived wrapper needs no call.
inline GenericIf::~GenericIf() = default;

// A position in a live collection. The collection may change between two steps; the walk goes on
// behind the key of the member it stood on. It keeps its wrapper alive.
class GenericIf::AttributeIteratorConst {
 public:
  // Takes over an iterator object that the wrapper has made.
  AttributeIteratorConst(Ptr<GenericIf const> wrapper, AttributeId id, void* iterator)
      : wrapper_(std::move(wrapper)), attributeId_(id), iterator_(iterator) {}
  AttributeIteratorConst(AttributeIteratorConst const& other)
      : AttributeIteratorConst(other.wrapper_, other.attributeId_,
                               other.wrapper_->attributeIterator_iterClone(other)) {}
  AttributeIteratorConst& operator=(AttributeIteratorConst other) noexcept {
    wrapper_.swap(other.wrapper_);
    std::swap(attributeId_, other.attributeId_);
    std::swap(iterator_, other.iterator_);
    return *this;
  }
  ~AttributeIteratorConst() {
    if (iterator_) wrapper_->attributeIterator_iterDel(*this);
  }

  // Whether it stands on a member. If not, key() and obj() are null and a step does nothing.
  explicit operator bool() const { return wrapper_->attributeIterator_nonNull(*this); }
  Ptr<GenericIf const> key() const { return wrapper_->attributeIterator_iterKey(*this); }
  Ptr<GenericIf> obj() const {
    return const_cast<GenericIf&>(*wrapper_).attributeIterator_iterObj(*this);
  }
  AttributeIteratorConst& operator++() {
    wrapper_->attributeIterator_iterInc(*this);
    return *this;
  }

  // For the wrapper.
  AttributeId attributeId() const { return attributeId_; }
  void* iterator() const { return iterator_; }
  [[nodiscard]] void* releaseIterator() const { return std::exchange(iterator_, nullptr); }

 private:
  Ptr<GenericIf const> wrapper_;
  AttributeId attributeId_;
  mutable void* iterator_;
};

// Wraps a copy of a value of any type that has a type object. An object rather than a function, so
// that argument-dependent lookup does not set it against a host's own `wrap`.
inline constexpr auto wrap = []<class T>(T const& value, bool isConst = false) {
  // Neither has a type object, so such a call would compile and then fail to link.
  static_assert(!std::is_convertible_v<T const&, char const*>,
                "Mox::wrap takes no C string: wrap Mox::Name(text) or Mox::String8(text)");
  static_assert(!std::is_arithmetic_v<T> || std::is_same_v<T, bool> || std::is_same_v<T, unsigned>,
                "Mox::wrap takes a number as unsigned: wrap 5u, not 5");
  return typeOf<T>()->genericIf(static_cast<void const*>(&value), isConst);
};

}  // namespace Mox

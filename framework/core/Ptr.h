#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <utility>

#include "framework/core/PtrInterface.h"

namespace Mox {

// A counted pointer, possibly null. The count lies in the object, so a Ptr may be made from a plain
// pointer at any time.
template <class T>
class Ptr {
 public:
  using element_type = T;

  constexpr Ptr() noexcept = default;
  constexpr Ptr(std::nullptr_t) noexcept {}
  Ptr(T* object) noexcept : object_(object) {
    if (object_) countUp();
  }
  Ptr(Ptr const& other) noexcept : Ptr(other.object_) {}
  Ptr(Ptr&& other) noexcept : object_(other.release()) {}

  template <class U>
  requires std::convertible_to<U*, T*> Ptr(Ptr<U> const& other)
  noexcept : Ptr(other.get()) {}
  template <class U>
  requires std::convertible_to<U*, T*> Ptr(Ptr<U>&& other)
  noexcept : object_(other.release()) {}

  ~Ptr() {
    if (object_) countDown();
  }

  // The old object is released last: it may be the only other holder of the new one.
  Ptr& operator=(Ptr other) noexcept {
    swap(other);
    return *this;
  }

  // Takes over a reference that the caller holds; release() is the reverse.
  static Ptr adopt(T* object) noexcept {
    Ptr result;
    result.object_ = object;
    return result;
  }
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }

  void reset() noexcept { *this = nullptr; }
  void swap(Ptr& other) noexcept { std::swap(object_, other.object_); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  template <class U>
  bool operator==(Ptr<U> const& other) const noexcept {
    return object_ == other.get();
  }
  template <class U>
  bool operator==(U* other) const noexcept {
    return object_ == other;
  }
  bool operator==(std::nullptr_t) const noexcept { return object_ == nullptr; }
  std::strong_ordering operator<=>(Ptr const& other) const noexcept {
    return std::compare_three_way()(object_, other.object_);
  }

 private:
  void countUp() const noexcept {
    if constexpr (T::mayBeImmortal) {
      object_->referencesInc();
    } else {
      object_->mortalReferencesInc();
    }
  }
  void countDown() const noexcept {
    if constexpr (T::mayBeImmortal) {
      object_->referencesDec();
    } else {
      object_->mortalReferencesDec();
    }
  }

  T* object_ = nullptr;
};

// Makes a counted object and hands over its first reference.
template <class T, class... Args>
Ptr<T> makePtr(Args&&... args) {
  return Ptr<T>::adopt(new T(std::forward<Args>(args)...));
}

template <class T, class U>
Ptr<T> staticPtrCast(Ptr<U> pointer) noexcept {
  return Ptr<T>::adopt(static_cast<T*>(pointer.release()));
}

// Null unless the object is a T.
template <class T, class U>
Ptr<T> dynamicPtrCast(Ptr<U> const& pointer) noexcept {
  return dynamic_cast<T*>(pointer.get());
}

}  // namespace Mox

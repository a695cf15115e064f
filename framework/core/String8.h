#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "framework/core/PtrInterface.h"

namespace Mox {

// An immutable string of any bytes. Copies share their data; neither they nor the empty string
// allocate. Strings are ordered by unsigned bytes.
class MOX_EXPORT String8 {
 public:
  class IteratorConst;
  class Iterator;

  static constexpr std::uint32_t maxBytes = INT32_MAX;  // positions are signed 32-bit numbers

  constexpr String8() noexcept = default;
  // A null pointer gives the empty string.
  String8(char const* text) : String8(text ? std::string_view(text) : std::string_view()) {}
  explicit String8(std::string_view text) : data_(text.empty() ? nullptr : init(text, {})) {}
  // What lies at and after the position.
  explicit String8(IteratorConst const& from);

  String8(String8 const& other) noexcept : data_(other.data_) {
    if (data_) VFPtrInterface::increment(data_->count);
  }
  String8(String8&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): ptrAssign leaves the data it holds alone
  String8& operator=(String8 const& other) noexcept {
    ptrAssign(other.data_);
    return *this;
  }
  String8& operator=(String8&& other) noexcept {
    std::swap(data_, other.data_);
    return *this;
  }
  ~String8() { release(data_); }

  // Data that is immortal is never counted or freed, like an immortal object, and may be shared by
  // every thread. A string that lives as long as the process, such as the name of a type or of an
  // attribute, is made so before it is shared.
  void immortalize() const noexcept {
    if (data_ && !VFPtrInterface::isImmortal(data_->count)) {
      data_->count = VFPtrInterface::immortalWord;
    }
  }

  std::uint32_t bytes() const noexcept { return data_ ? data_->length : 0; }
  bool empty() const noexcept { return data_ == nullptr; }
  // Always followed by a NUL. Valid while any copy of the string lives.
  char const* charPtr() const noexcept { return data_ ? data_->text() : ""; }
  std::string_view view() const noexcept { return {charPtr(), bytes()}; }

  // Computed on first use and kept with the data.
  std::uint32_t hash() const noexcept {
    if (!data_) return 0;
    std::uint32_t const known = std::atomic_ref(data_->hash).load(std::memory_order_relaxed);
    return known != 0 ? known : computeHash();
  }

  // Clamped to the string.
  String8 substr(std::size_t position, std::size_t length = maxBytes) const;
  String8& operator+=(String8 const& tail) { return *this = *this + tail; }

  friend MOX_EXPORT String8 operator+(String8 const& head, String8 const& tail);
  friend bool operator==(String8 const& a, String8 const& b) noexcept {
    return a.data_ == b.data_ || a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(String8 const& a, String8 const& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  struct Data {
    std::uint32_t count;
    std::uint32_t length;
    std::uint32_t hash;  // 0 until it is asked for

    char* text() { return reinterpret_cast<char*>(this + 1); }
  };

  static Data* init(std::string_view head, std::string_view tail);
  static void dispose(Data* data) noexcept;
  // Atomically whatever the switch. An immortal's count stays as it is.
  static void release(Data* data) noexcept {
    if (!data) return;
    std::atomic_ref const count(data->count);
    if (VFPtrInterface::isImmortal(count.load(std::memory_order_relaxed))) return;
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) dispose(data);
  }
  // The new data is taken before the old is released, which may be its only other holder. The data
  // already held changes no count.
  void ptrAssign(Data* data) noexcept {
    if (data == data_) return;
    if (data) VFPtrInterface::increment(data->count);
    release(std::exchange(data_, data));
  }
  std::uint32_t computeHash() const noexcept;

  Data* data_ = nullptr;
};

// Writes the bytes as they are.
MOX_EXPORT std::ostream& operator<<(std::ostream& stream, String8 const& string);

// A read position. It keeps its string alive.
class String8::IteratorConst {
 public:
  IteratorConst() = default;
  explicit IteratorConst(String8 string, std::int32_t position = 0)
      : string_(std::move(string)), position_(position) {}

  static IteratorConst endOf(String8 const& string) {
    return IteratorConst(string, static_cast<std::int32_t>(string.bytes()));
  }

  String8 const& string() const { return string_; }
  std::int32_t position() const { return position_; }
  bool eot() const { return position_ >= 0 && rest().empty(); }

  // The bytes from the position on; none if it lies outside the string.
  std::string_view rest() const {
    auto const offset = static_cast<std::uint32_t>(position_);
    return offset < string_.bytes() ? string_.view().substr(offset) : std::string_view();
  }
  void advance(std::size_t bytes) { position_ += static_cast<std::int32_t>(bytes); }

  bool operator==(IteratorConst const& other) const { return position_ == other.position_; }

 private:
  String8 string_;
  std::int32_t position_ = 0;
};

// The write position in a string that arrives in pieces. It is 0 while no piece is outstanding:
// before the first, and again after the last.
class String8::Iterator {
 public:
  std::int32_t position() const {
    return isWhole_ ? 0 : static_cast<std::int32_t>(received_.size());
  }
  String8 string() const { return String8(received_); }

  void append(std::string_view piece, bool isLast) {
    received_ += piece;
    isWhole_ = isLast;
  }
  // Takes back what was appended since the write position was `position`.
  void positionIs(std::int32_t position) {
    received_.resize(static_cast<std::size_t>(position));
    isWhole_ = false;
  }

 private:
  std::string received_;
  bool isWhole_ = false;
};

inline String8::String8(IteratorConst const& from) : String8(from.rest()) {}

// The name of an entity, an attribute or a type.
class MOX_EXPORT Name : public String8 {
 public:
  using String8::String8;
  constexpr Name() noexcept = default;
  Name(String8 string) noexcept : String8(std::move(string)) {}

  static MoxType* _fwkType();
};

}  // namespace Mox

#pragma once

#include <cstdint>
#include <exception>

#include "framework/core/BitSet.h"
#include "framework/core/String8.h"

namespace Mox {

// The base of every failure that the libraries raise, exhausted memory aside.
class MOX_EXPORT Exception : public std::exception {
 public:
  // A kind of failure.
  using Id = int;
  static constexpr Id anyId = 0;  // for Expect: whatever is raised
  static constexpr Id internalId = 1;
  static constexpr Id unknownAttrId = 3;
  static constexpr Id unknownArgId = 4;
  static constexpr Id badIndexAttrId = 5;
  static constexpr Id opNotSupportedId = 6;
  static constexpr Id constId = 7;
  static constexpr Id rangeId = 12;
  static constexpr Id nameInUseId = 16;
  static constexpr Id typeId = 33;
  static constexpr Id entityIdUnavailableId = 48;
  static constexpr Id attrLogRecordId = 49;
  static constexpr Id attrLogFramingId = 50;
  static constexpr Id readOnlyId = 51;

  class IdBitArray : public BitSet<64, std::uint64_t> {
   public:
    using BitSet::BitSet;
    constexpr void add(Id id) { set(id); }
    constexpr void add(IdBitArray ids) { wordIs(word() | ids.word()); }
    constexpr IdBitArray with(Id id) const {
      IdBitArray result = *this;
      result.add(id);
      return result;
    }
  };

  explicit Exception(String8 message, IdBitArray ids = {}) noexcept;
  ~Exception() override;

  char const* what() const noexcept override { return message_.charPtr(); }
  String8 const& message() const noexcept { return message_; }
  IdBitArray ids() const noexcept { return ids_; }
  // For a handler that says where the failure arose, and raises it again.
  void messageIs(String8 message) noexcept { message_ = std::move(message); }
  // Whether an Expect guard covered this failure when it arose.
  bool wasExpected() const noexcept { return wasExpected_; }

 private:
  String8 message_;
  IdBitArray ids_;
  bool wasExpected_;
};

#define MOX_EXCEPTION(Class, id)                                  \
  class MOX_EXPORT Class : public Exception {                     \
   public:                                                        \
    explicit Class(String8 message, IdBitArray ids = {}) noexcept \
        : Exception(std::move(message), ids.with(id)) {}          \
  }

MOX_EXCEPTION(InternalException, internalId);
MOX_EXCEPTION(RangeException, rangeId);  // also malformed text and messages
MOX_EXCEPTION(NameInUseException, nameInUseId);

// The refusals of the generic interface.
MOX_EXCEPTION(TypeException, typeId);
MOX_EXCEPTION(UnknownAttrException, unknownAttrId);
MOX_EXCEPTION(UnknownArgException, unknownArgId);
MOX_EXCEPTION(BadIndexAttrException, badIndexAttrId);
MOX_EXCEPTION(OpNotSupportedException, opNotSupportedId);
MOX_EXCEPTION(ConstException, constId);

// The attribute log.
MOX_EXCEPTION(EntityIdUnavailableException, entityIdUnavailableId);  // try again later
MOX_EXCEPTION(AttrLogRecordException, attrLogRecordId);              // try again now
MOX_EXCEPTION(AttrLogFramingException, attrLogFramingId);            // the input is beyond repair
MOX_EXCEPTION(ReadOnlyException, readOnlyId);

#undef MOX_EXCEPTION

[[noreturn]] MOX_EXPORT void throwRangeException(char const* message);
[[noreturn]] MOX_EXPORT void throwRangeException(String8 const& message);
[[noreturn]] MOX_EXPORT void throwNameInUseException(String8 const& message);
[[noreturn]] MOX_EXPORT void throwInternalException(String8 const& message);

// Declares, for its scope and thread, that failures of one kind will be handled. Such a failure
// says so in wasExpected(), which lets a debugger or a crash reporter pass over it.
class MOX_EXPORT Expect {
 public:
  explicit Expect(Exception::Id id) noexcept : outer_(expected) { expected = outer_.with(id); }
  Expect(Expect const&) = delete;
  Expect& operator=(Expect const&) = delete;
  ~Expect() { expected = outer_; }

  static bool covers(Exception::IdBitArray ids) noexcept {
    return (expected.word() & ids.with(Exception::anyId).word()) != 0;
  }

 private:
  // A guard stands around every callback, so reaching this must not cost a call.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Exception::IdBitArray expected;

  Exception::IdBitArray outer_;
};

}  // namespace Mox

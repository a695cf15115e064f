/*
 * Builds strings as single blocks that hold a header, the text and a closing zero, and provides
 * hashing, cutting, joining and output on top of them.
 */
#include "framework/core/String8.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "framework/core/Exception.h"
#include "platform/core/Hash.h"

namespace Mox {

String8::Data* String8::init(std::string_view head, std::string_view tail) {
  // Added in 64 bits, so that the sum cannot wrap before the check where size_t has 32.
  std::uint64_t const length = std::uint64_t{head.size()} + tail.size();
  if (length > maxBytes) throwRangeException("String8::bytes > 2147483647 not allowed");
  void* const memory = ::operator new(sizeof(Data) + head.size() + tail.size() + 1);
  auto* const data = new (memory) Data{1, static_cast<std::uint32_t>(length), 0};
  char* const middle = std::copy(head.begin(), head.end(), data->text());
  *std::copy(tail.begin(), tail.end(), middle) = '\0';
  return data;
}

void String8::dispose(Data* data) noexcept { ::operator delete(data); }

std::uint32_t String8::computeHash() const noexcept {
  // A hash of 0 is raised to 1, which leaves 0 free to mean not yet computed.
  std::uint32_t const hash = std::max(hashOf(bytesOf(view())), 1U);
  // Threads that get here together store the same number, so relaxed order is enough.
  std::atomic_ref(data_->hash).store(hash, std::memory_order_relaxed);
  return hash;
}

String8 String8::substr(std::size_t position, std::size_t length) const {
  // A position at or past the end gives an empty string, where the view's own substr would throw
  // past the end. From "abc", (1, 9) gives "bc".
  return position < bytes() ? String8(view().substr(position, length)) : String8();
}

String8 operator+(String8 const& head, String8 const& tail) {
  if (head.empty()) return tail;
  if (tail.empty()) return head;
  String8 result;
  result.data_ = String8::init(head.view(), tail.view());
  return result;
}

std::ostream& operator<<(std::ostream& stream, String8 const& string) {
  // Written by length, so zero bytes within the text are kept.
  return stream.write(string.charPtr(), static_cast<std::streamsize>(string.bytes()));
}

}  // namespace Mox

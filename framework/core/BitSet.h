/*
 * Packs flags into a single word; each test or change by position goes through one mask, whose
 * range check runs before the shift.
 */
#pragma once

#include "framework/core/Assert.h"

namespace Mox {

// `bits` flags in one word, addressed by position.
template <int bits, class Word>
class BitSet {
 public:
  constexpr BitSet(Word word = 0) : word_(word) {}

  constexpr Word word() const { return word_; }
  constexpr bool test(int pos) const { return (word_ & maskOf(pos)) != 0; }
  constexpr void set(int pos) { word_ |= maskOf(pos); }
  constexpr void reset(int pos) { word_ &= ~maskOf(pos); }
  constexpr void set(int pos, bool value) { value ? set(pos) : reset(pos); }

  constexpr bool operator==(BitSet const&) const = default;

 protected:
  constexpr void wordIs(Word word) { word_ = word; }

 private:
  static constexpr Word maskOf(int pos) {
    MOX_ASSERT(pos>=0 && pos<bits);
    // The shifted one has type Word because a plain 1 is an int, too narrow to reach position 40
    // of a 64-bit word.
    return Word{1} << pos;
  }

  Word word_;
};

}  // namespace Mox

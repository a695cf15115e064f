/*
 * Implements the untyped core of a hash map whose members are chained through links of their own,
 * reached through a table of functions. Chains are sorted by hash and then by key, and buckets
 * follow the order of the hashes, so a walk over the buckets meets the members in hash order.
 * Growth, insertion and removal all have to keep that order, because searches stop at the first
 * member beyond the bound.
 */
#include "framework/collections/HashMap.h"

#include <memory>

namespace Mox {

// Swaps neighbouring bits, then pairs, then halves of bytes, and last the bytes: 1 becomes 2, 8,
// 0x80 and finally 0x80000000.
std::uint32_t bitReverse(std::uint32_t x) noexcept {
  x = ((x >> 1) & 0x55555555) | ((x & 0x55555555) << 1);
  x = ((x >> 2) & 0x33333333) | ((x & 0x33333333) << 2);
  x = ((x >> 4) & 0x0F0F0F0F) | ((x & 0x0F0F0F0F) << 4);
  return __builtin_bswap32(x);
}

HashMapGeneric::~HashMapGeneric() {
  if (buckets_ != &onlyBucket_) delete[] buckets_;
}

// Returns the link itself, not the member, so that an insertion can splice there. For a key that
// is present, atOrAfter stops at its member and after goes past it.
HashMapLink& HashMapGeneric::linkTo(VTable const& table, std::uint32_t hash, void const* key,
                                    Bound bound) const {
  auto const isBeyondBound = [&](PtrInterface const* member) {
    std::uint32_t const memberHash = table.hash(member);
    if (memberHash != hash) return hash < memberHash;
    return table.keyLessThan(key, member) ||
           (bound == Bound::atOrAfter && table.keyEquals(key, member));
  };
  HashMapLink* link = &buckets_[bucketOf(hash)];
  while (*link && !isBeyondBound(link->get())) link = &table.link(link->get());
  return *link;
}

PtrInterface* HashMapGeneric::findNextG(VTable const& table, std::uint32_t hash, void const* key,
                                        Bound bound) const {
  PtrInterface* const member = linkTo(table, hash, key, bound).get();
  // The index may be one past the last bucket, for which the search returns null.
  return member ? member : findNextBucketG(bucketOf(hash) + 1);
}

PtrInterface* HashMapGeneric::findNextBucketG(std::uint32_t bucket) const {
  if (empty()) return nullptr;
  for (; bucket < bucketCount(); ++bucket) {
    if (buckets_[bucket]) return buckets_[bucket].get();
  }
  return nullptr;
}

// Doubling cuts each chain in two, at the first member whose next hash bit is set.
void HashMapGeneric::maybeGrowG(VTable const& table) {
  std::uint32_t const oldCount = bucketCount();
  // With 4 buckets, 1 member returns here, while 2 members double the table to 8.
  if (2 * size() < oldCount) return;  // half full at most, so that a lookup seldom walks a chain
  // Allocated before anything changes, so a failure leaves the map as it was.
  auto grown = std::make_unique<HashMapLink[]>(std::size_t{oldCount} * 2);
  // Raised before the loop, as bucketOf must already answer for the doubled table.
  ++bucketBits_;
  for (std::uint32_t old = 0; old < oldCount; ++old) {
    std::uint32_t const lower = 2 * old;
    HashMapLink* cut = &(grown[lower] = std::move(buckets_[old]));
    while (*cut && bucketOf(table.hash(cut->get())) == lower) cut = &table.link(cut->get());
    grown[lower + 1] = std::move(*cut);
  }
  if (buckets_ != &onlyBucket_) delete[] buckets_;
  buckets_ = grown.release();
}

void HashMapGeneric::insertMemberG(VTable const& table, void const* key,
                                   HashMapLink member) noexcept {
  HashMapLink& link = linkTo(table, table.hash(member.get()), key, Bound::after);
  table.link(member.get()) = std::move(link);
  link = std::move(member);
  countLinked();
}

void HashMapGeneric::deleteMemberG(VTable const& table, PtrInterface* member) noexcept {
  // The member must be in the map: the walk does not stop at the end of a chain.
  HashMapLink* link = &buckets_[bucketOf(table.hash(member))];
  while (*link != member) link = &table.link(link->get());
  countUnlinked();
  *link = std::move(table.link(member));
}

// Each link is cut before its member is released, so a long chain needs no deep stack.
void HashMapGeneric::emptyAllBucketsG(VTable const& table) noexcept {
  // The count ends the loop, so each member must be counted out exactly once.
  for (std::uint32_t bucket = 0; !empty(); ++bucket) {
    for (HashMapLink& head = buckets_[bucket]; head; countUnlinked()) {
      head = std::move(table.link(head.get()));
    }
  }
}

}  // namespace Mox

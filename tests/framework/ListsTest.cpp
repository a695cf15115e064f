/*
 * Checks two linked lists while they change: a queue whose iterators must keep their place when
 * entries are deleted or added, and a list threaded through a pointer inside the caller's own
 * items. Version numbers show which operations count as changes.
 */
#include "framework/collections/LinkQueue.h"
#include "framework/collections/ListRaw.h"
#include "tests/support/Refusal.h"

namespace Testing {
namespace {

using namespace Mox;

template <class Queue>
std::vector<int> valuesOf(Queue const& queue) {
  return {queue.begin(), queue.end()};
}

TEST(LinkQueue, AnIteratorFindsItsPlaceAfterChangesEvenWhereTheKeysWrap) {
  // Counting six keys up from 0xFFFFFFFD passes through zero, and from 0x7FFFFFFE into the sign
  // bit, where a plain unsigned or signed comparison would misorder them.
  for (std::uint32_t const firstKey : {0U, 0xFFFFFFFDU, 0x7FFFFFFEU}) {
    LinkQueue<int> queue(firstKey);
    for (int value = 0; value < 6; ++value) queue.enq(value);
    auto at = ++queue.begin();
    // This removes the entry under the iterator and its successor, so the next step lands on 3; 77
    // is not in the queue.
    for (int const value : {0, 1, 2, 5, 77}) queue.del(value);
    EXPECT_EQ(*at, 1);
    EXPECT_EQ(*++at, 3);
    queue.enq(6);
    EXPECT_EQ(*++at, 4);
    EXPECT_EQ(*++at, 6);
    EXPECT_FALSE(++at);
  }
}

TEST(LinkQueue, ACopyIsIndependentAndALongQueueGoesQuietly) {
  LinkQueue<int> queue{1, 2, 3};
  LinkQueue<int> const copy = queue;
  for (int value = 0; value < 200'000; ++value) queue.enq(value);
  std::uint32_t const version = queue.version();
  // Over 200,000 entries go as a single version step; releasing such a chain recursively could
  // exhaust the stack.
  queue.deleteAll();
  EXPECT_TRUE(queue.empty() && queue.version() == version + 1);
  EXPECT_THAT(valuesOf(copy), ElementsAre(1, 2, 3));
  EXPECT_EQ(copy.version(), 0U);
}

TEST(LinkQueue, AnIteratorStartsAtItsStartEntryOrAtTheHead) {
  using Iterator = LinkQueue<int>::IteratorConst;
  LinkQueue<int> const queue{1, 2, 3};
  LinkQueue<int>::Entry const* const second = (++queue.begin()).member().get();
  EXPECT_THAT(std::vector<int>(Iterator(&queue, second), queue.end()), ElementsAre(2, 3));
  EXPECT_THAT(std::vector<int>(Iterator(&queue, nullptr), queue.end()), ElementsAre(1, 2, 3));
}

struct Item {
  int number;
  Item* lrNext_ = nullptr;
  operator int() const { return number; }
};

TEST(ListRaw, KeepsItsHeadAndTailThroughEveryUnlink) {
  std::array<Item, 4> items{{{0}, {1}, {2}, {3}}};
  ListRaw<Item> list;
  auto const numbers = [&] {
    std::vector<int> result;
    for (Item const& item : list) result.push_back(item);
    return result;
  };
  list.linkAtHead(items[1]);
  list.linkAtTail(items[2]);
  list.linkAtHead(items[0]);
  // This item was never linked, so neither size nor version moves: three links, version 3.
  list.unlink(items[3]);
  EXPECT_TRUE(list.size() == 3 && list.version() == 3);
  list.unlink(items[2]);
  list.linkAtTail(items[3]);
  list.unlink(items[1]);
  EXPECT_THAT(numbers(), ElementsAre(0, 3));
  list.unlink(items[0]);
  list.unlink(items[3]);
  // After the list has been emptied, a stale tail would hang this item behind items[3], out of
  // reach from the head.
  list.linkAtTail(items[2]);
  EXPECT_THAT(numbers(), ElementsAre(2));
}

}  // namespace
}  // namespace Testing

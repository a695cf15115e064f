// One suite for both maps, against std::map.
#include <map>
#include <random>

#include "framework/collections/HashMap.h"
#include "framework/collections/RbTreeMap.h"
#include "framework/collections/Records.h"
#include "tests/support/Refusal.h"

namespace Testing {
namespace {

using namespace Mox;

// Four keys share each hash.
struct Key {
  // Equality and order come from number alone, so keys that share a hash stay distinct and have a
  // fixed order among themselves.
  int number = 0;
  // Integer division gives 4, 5, 6 and 7 one hash, so a map that told keys apart by hash alone
  // would merge them.
  std::uint32_t hash() const { return static_cast<std::uint32_t>(number / 4) * 2654435761U; }
  auto operator<=>(Key const&) const = default;
};

struct Hashed {
  using Map = HashMap<FlagRecord<HashMapMember, Key>, Key, bool>;

  // Gives the std::map model the order in which the hash map walks: by reversed hash, then by key.
  // Hash 2 reverses to 0x40000000 and hash 1 to 0x80000000, so 2 comes first.
  bool operator()(Key a, Key b) const {
    return std::pair(bitReverse(a.hash()), a) < std::pair(bitReverse(b.hash()), b);
  }
  static void checkIntegrity(Map const& map) { ASSERT_LE(map.size(), map.bucketCount()); }
};

struct Ordered : std::less<Key> {
  using Map = RbTreeMap<FlagRecord<RbTreeMapMember, Key>, Key, bool>;

  // Returns the number of black members on a path down to a null child and expects both sides to
  // agree. A black member with two red leaves gives 0 on either side and 1 for itself.
  static int blackHeight(RbTreeMapMember const* member, bool isParentRed) {
    if (!member) return 0;
    EXPECT_FALSE(isParentRed && member->isRed());
    int const height = blackHeight(member->left(), member->isRed());
    EXPECT_EQ(height, blackHeight(member->right(), member->isRed()));
    return height + (member->isRed() ? 0 : 1);
  }
  // Passing true for the parent makes a red root fail the check too.
  static void checkIntegrity(Map const& map) { blackHeight(map.root(), true); }
};

template <class Kind>
struct Maps : testing::Test {};
using Kinds = testing::Types<Hashed, Ordered>;
TYPED_TEST_SUITE(Maps, Kinds, testing::internal::DefaultNameGenerator);

TYPED_TEST(Maps, FollowStdMapWithIteratorsAliveAcrossChanges) {
  using Map = typename TypeParam::Map;
  // The key range grows with the seed, from 25 keys to 300, so low seeds hit the same keys far
  // more often.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Map map;
    std::map<Key, bool, TypeParam> model;
    std::array<typename Map::Iterator, 3> walkers;
    // A failed ASSERT leaves just this lambda. The first one ensures that the second never
    // dereferences the model's end; the step loop then stops on HasFailure.
    auto const expectAt = [&](auto const& walker, auto expected) {
      ASSERT_EQ(static_cast<bool>(walker), expected != model.end());
      ASSERT_TRUE(!walker || (walker.key() == expected->first && *walker == expected->second));
    };

    for (unsigned step = 0; step < 3000 && !this->HasFailure(); ++step) {
      Key const key{static_cast<int>(random() % (25 * seed))};
      auto& walker = walkers[random() % walkers.size()];
      std::uint32_t const version = map.version();
      std::size_t const size = model.size();
      // It grows in the first half and shrinks in the second.
      switch (auto const action = random() % 6; action == 0 ? step / 1500 + 1 : action) {
        // Action 0 turns into 1 up to step 1499 and into 2 from step 1500, which doubles the odds
        // of an insertion, then of a removal.
        case 1:
          flagIs(map, key, model[key] = random() % 2 == 0);
          break;
        case 2:
          ASSERT_EQ(map.remove(key) != nullptr, model.erase(key) == 1);
          break;
        case 3:
          walker = typename Map::Iterator(&map, key);
          expectAt(walker, model.lower_bound(key));
          break;
        default:
          if (!walker) break;
          // The member under the walker may have been removed since, so the expected successor is
          // sought by key. It must be found before the walker moves and its key changes.
          auto const next = model.upper_bound(walker.key());
          expectAt(++walker, next);
      }
      ASSERT_EQ(map.size(), model.size());
      // The version moves exactly when membership does; a new value under a present key leaves it
      // alone.
      ASSERT_EQ(map.version() != version, model.size() != size);
      ASSERT_EQ(map[key] != nullptr, model.contains(key));
      if (step % 16 == 0) TypeParam::checkIntegrity(map);
    }

    auto walker = map.begin();
    for (auto expected = model.begin(); expected != model.end(); ++expected, ++walker) {
      expectAt(walker, expected);
    }
    EXPECT_FALSE(walker);
  }
}

TYPED_TEST(Maps, ReleaseEveryMemberHoweverManyAndLeaveThoseHeldElsewhere) {
  Ptr<typename TypeParam::Map::Member> held;
  {
    typename TypeParam::Map map;
    for (int number = 0; number < 100'000; ++number) flagIs(map, Key{number}, true);
    held = map[Key{7}];
    // One reference is the map's and one is held; the map's destruction gives back its own.
    EXPECT_EQ(held->references(), 2U);
  }
  EXPECT_EQ(held->references(), 1U);
}

TYPED_TEST(Maps, TheDefaultKeyIsNoBookmark) {
  using Iterator = typename TypeParam::Map::Iterator;
  typename TypeParam::Map map;
  EXPECT_FALSE(Iterator(nullptr) || map.begin().hasBookmark());
  flagIs(map, Key{0}, true);
  flagIs(map, Key{1}, true);
  // Key{0} equals a default Key, so a walker standing on it reports no bookmark although the
  // member exists.
  EXPECT_FALSE(Iterator(&map, Key{0}).hasBookmark());
  EXPECT_TRUE(Iterator(&map, Key{1}).hasBookmark());
}

TEST(HashMap, NumbersComeInTheOrderOfTheirReversedBits) {
  HashMap<FlagRecord<HashMapMember, int>, int, bool> map;
  for (int const key : {0, 1, 2, 3, 100, -1, -2}) flagIs(map, key, true);
  std::vector<int> keys;
  for (auto at = map.begin(); at; ++at) keys.push_back(at.key());
  // Reversed, 100 is 0x26000000, 2 is 0x40000000, -2 is 0x7fffffff and 1 is 0x80000000, which puts
  // -2 between 2 and 1.
  EXPECT_THAT(keys, ElementsAre(0, 100, 2, -2, 1, 3, -1));
}

TEST(RbTreeMap, AnEqualKeyTakesTheOldMembersPlace) {
  Ordered::Map map;
  for (int number = 0; number < 7; ++number) newFlag(map, Key{number}, false);
  Ordered::Map::Iterator walker(&map, Key{3});
  for (int number = 0; number < 7; ++number) newFlag(map, Key{number}, true);
  Ordered::checkIntegrity(map);
  EXPECT_EQ(map.size(), 7U);
  // The walker still holds the replaced member with its old value, and its next step lands on the
  // new member for 4.
  EXPECT_FALSE(*walker);
  EXPECT_TRUE((++walker).key() == Key{4} && *walker);
}

}  // namespace
}  // namespace Testing

/*
 * Checks intrusive reference counting through a node that counts its destructions in an int owned
 * by the test, which shows exactly when an object dies. Flags and count are read back together as
 * one word. The thread-safe mode is a global switch, so tests that set it clear it through a
 * ScopeExit. The last tests turn to null pointers, exception ids and a failed assertion.
 */
#include <thread>

#include "framework/core/ScopeExit.h"
#include "framework/core/ValidPtr.h"
#include "tests/support/Refusal.h"

namespace Testing {
namespace {

using namespace Mox;

struct Node : PtrInterface {
  explicit Node(int& counter) : deaths(counter) {}
  ~Node() override {
    Ptr<Node> const borrowed = this;  // must not start a second destruction
    ++deaths;
  }
  unsigned moxAuditErrors(unsigned depth) const override { return depth; }

  int& deaths;
  Ptr<Node> next;
};

TEST(Counted, LivesUntilItsLastPointerGoesWhateverItsFlags) {
  int deaths = 0;
  Ptr<Node> first = makePtr<Node>(deaths);
  EXPECT_EQ(first->countWord(), 1U);
  first->hasNotificationActiveIs(true);
  first->moxMarkedForDeletionIs(true);
  // The flags share the word with the count: 0xA0000001 is bits 31 and 29 for the two flags just
  // set, plus one reference.
  EXPECT_EQ(first->countWord(), 0xA0000001U);

  Ptr<PtrInterface const> base = first;
  EXPECT_TRUE(base == first && first->references() == 2);
  Ptr<PtrInterface> moved = std::move(first);
  EXPECT_TRUE(first == nullptr && moved->references() == 2);
  base = nullptr;
  EXPECT_EQ(deaths, 0);
  moved.reset();
  EXPECT_EQ(deaths, 1);
}

TEST(Counted, AssignmentKeepsWhatOnlyTheOldValueHolds) {
  int deaths = 0;
  auto head = makePtr<Node>(deaths);
  head->next = makePtr<Node>(deaths);
  // The new value lives inside the node that only head keeps alive, so its reference must be taken
  // before the old one is dropped. The first node then dies, and its own pointer to the second
  // goes with it.
  head = head->next;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(head->references(), 1U);
}

TEST(Counted, NondestructingOutlivesItsReferencesUntilThatIsCleared) {
  int deaths = 0;
  auto pointer = makePtr<Node>(deaths);
  Node* const node = pointer.get();
  node->isNondestructingIs(true);
  pointer = nullptr;
  EXPECT_TRUE(deaths == 0 && node->isNondestructing());
  node->isNondestructingIs(false);
  EXPECT_EQ(deaths, 1);
}

TEST(Counted, AuditStopsAtANegativeDepth) {
  int deaths = 0;
  auto const node = makePtr<Node>(deaths);
  EXPECT_EQ(node->auditErrors(3), 3U);
  // As a signed 32-bit number 0x80000003 is negative, so the node's override, which would return
  // the depth it was given, has no say in the result.
  EXPECT_EQ(node->auditErrors(0x80000003), 0U);
}

TEST(Counted, TheSwitchMakesCountingSafeAcrossThreads) {
  VFPtrInterface::enableThreadSafePointers = true;
  // Declared before node and string, so it runs after both are destroyed and their last releases
  // still happen in thread-safe mode.
  ScopeExit const off([] { VFPtrInterface::enableThreadSafePointers = false; });
  int deaths = 0;
  auto const node = makePtr<Node>(deaths);
  String8 const string = "shared";
  auto const copyOften = [&] {
    for (int i = 0; i < 20; ++i) {
      std::vector<std::pair<Ptr<Node>, String8>> const copies(10'000, {node, string});
    }
  };
  std::thread other(copyOften);
  copyOften();
  other.join();
  EXPECT_TRUE(node->references() == 1 && deaths == 0 && string == "shared");
}

// Held by a static, as an immortal is meant to be.
TEST(Counted, AnImmortalIsNeitherCountedNorDestroyedInEitherMode) {
  static int deaths = 0;
  static Node* const node = makePtr<Node>(deaths).release();
  node->immortalize();
  std::uint32_t const word = node->countWord();
  for (bool const threadSafe : {false, true}) {
    VFPtrInterface::enableThreadSafePointers = threadSafe;
    ScopeExit const off([] { VFPtrInterface::enableThreadSafePointers = false; });
    Ptr<Node> const copy = node;
    node->moxMarkedForDeletionIs(false);
    node->isNondestructingIs(false);
    // adopt takes over a reference without counting one, so this reset gives back one that was
    // never taken; an ordinary count would drop by one in each pass.
    Ptr<Node>::adopt(node).reset();
    EXPECT_EQ(node->countWord(), word);
  }
  EXPECT_TRUE(deaths == 0 && node->isImmortal() && node->isNondestructing());
}

TEST(Counted, ValidPtrRefusesNull) {
  EXPECT_EQ(REFUSAL(RangeException, ValidPtr<PtrInterface>(nullptr)), "null ValidPtr");
}

TEST(Exceptions, CarryTheirIdsAndKnowWhetherTheyWereExpected) {
  RangeException const plain("plain", Exception::IdBitArray().with(3));
  EXPECT_EQ(plain.ids().word(), (1U << 3) | (1U << 12));
  EXPECT_TRUE(TypeException("").ids().test(33) && UnknownAttrException("").ids().test(3));
  EXPECT_FALSE(plain.wasExpected());
  {
    Expect const ranges(12);
    EXPECT_TRUE(RangeException("").wasExpected());
    EXPECT_FALSE(TypeException("").wasExpected());
    // An expectation of 0 covers the TypeException that 12 did not; both expectations end with
    // this block.
    Expect const anything(0);
    EXPECT_TRUE(TypeException("").wasExpected());
  }
  EXPECT_FALSE(RangeException("").wasExpected());
}

TEST(AssertionDeathTest, NamesItsCondition) {
  BitSet<29, unsigned> bits;
  EXPECT_DEATH(bits.set(29), "pos>=0 && pos<bits");
}

}  // namespace
}  // namespace Testing

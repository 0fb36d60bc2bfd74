// The object list: insert-before at the end, the front and with the copy flag, a refused
// node, find, remove-all and the destroys with the end node's unwritten next.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/list_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::object_list_test {
namespace {

using testing::GameFixture;
using testing::ListFakes;

constexpr u32 kInsertBefore = sym::game::ObjectListInsertBefore.address;
constexpr u32 kFind = sym::game::ObjectListFind.address;
constexpr u32 kRemoveAll = sym::game::ObjectListRemoveAll.address;
constexpr u32 kDestroy = sym::game::ObjectListDestroy.address;
constexpr u32 kDeletingDestroy = sym::game::ObjectListDeletingDestroy.address;

// Builds an empty list on the list fakes, which log node inits, node destroys, copies, releases
// and matches. The tests check those logs along with the links.
class ObjectLists : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    fakes.emplace(g, Allocate(16));
    list = Allocate(ObjectList::kSize);
    ListFakes::BuildList(g, list);
  }
  void TearDown() override {
    // What a test leaves in the list and the copies it made go back to the heap.
    Env g = env();
    // The nodes go first, because removing one calls a virtual method of its element. A copy has
    // to stay alive until its node is gone, and the fakes until both are.
    CallThiscall<void>(kRemoveAll, list);
    for (const u32 copy : fakes->logs().copies_made) g.Call(sym::game::CrtOperatorDelete, copy);
    fakes.reset();
    GameFixture::TearDown();
  }

  ObjectList List() { return env()[Guest<ObjectList>{list}]; }
  ObjectListNode Node(u32 node) { return env()[Guest<ObjectListNode>{node}]; }
  u32 End() { return List().end_node().Address(); }
  u32 NewElement() {
    const u32 element = Allocate(16);
    Env g = env();
    fakes->MakeElement(g, element);
    return element;
  }
  u32 Insert(u32 element, u32 position, u32 copy = 0) {
    return CallThiscall(kInsertBefore, list, element, position, copy);
  }
  // The elements from first to end, following next.
  std::vector<u32> Elements() {
    std::vector<u32> out;
    // Compares with the end node's address instead of looking for 0, since the end node's next is
    // not a valid link.
    for (u32 node = List().first(); node != End(); node = Node(node).next()) {
      out.push_back(Node(node).element());
    }
    return out;
  }

  std::optional<ListFakes> fakes;
  u32 list = 0;
};

// Appends a, appends b, then inserts c before the first node, giving c, a, b. The first insert is
// the special case in which the new node becomes both first and last.
TEST_F(ObjectLists, ObjectListInsertBeforeAppendsPrependsAndLinks) {
  const u32 a = NewElement();
  const u32 b = NewElement();
  const u32 c = NewElement();
  const u32 node_a = Insert(a, End());
  ASSERT_NE(node_a, 0u);
  EXPECT_EQ(List().first(), node_a) << "the new node is first and last";
  EXPECT_EQ(Node(node_a).next(), End());
  EXPECT_EQ(Node(node_a).prev(), 0u);
  EXPECT_EQ(List().end_node().prev(), node_a);
  EXPECT_EQ(List().count(), 1u);
  const u32 node_b = Insert(b, End());
  const u32 node_c = Insert(c, List().first());
  EXPECT_EQ(List().first(), node_c);
  EXPECT_EQ(Node(node_a).prev(), node_c);
  EXPECT_EQ(Node(node_b).prev(), node_a);
  EXPECT_EQ(Elements(), (std::vector<u32>{c, a, b}));
  EXPECT_EQ(List().count(), 3u);
  EXPECT_EQ(Node(node_b).vtable(), kObjectListNodeVtable.address);
  // The inserts used copy flag 0, so the nodes hold the elements themselves and slot 1 was not
  // called.
  EXPECT_TRUE(fakes->logs().copies.empty());
}

TEST_F(ObjectLists, ObjectListInsertBeforeWithTheCopyFlagStoresSlotOnesRecord) {
  const u32 a = NewElement();
  // Only the low byte of the flag word counts.
  const u32 node = Insert(a, End(), 0x201);
  ASSERT_EQ(fakes->logs().copies, (std::vector<u32>{a}));
  EXPECT_EQ(Node(node).element(), fakes->logs().copies_made[0]);
  EXPECT_EQ(env().Load<u32>(Node(node).element() + 4), ListFakes::kCopyMark);
  const u32 plain = Insert(a, End(), 0x100);
  EXPECT_EQ(Node(plain).element(), a);
  EXPECT_EQ(fakes->logs().copies.size(), 1u);
}

TEST_F(ObjectLists, ObjectListInsertBeforeRefusedNodeInsertsNothing) {
  const u32 a = NewElement();
  FailAllocation(1);
  // The copy flag is set on purpose: a refused node must stop the insert before the element is
  // copied, and the list must still look empty from both ends.
  EXPECT_EQ(Insert(a, End(), 1), 0u);
  EXPECT_EQ(List().count(), 0u);
  EXPECT_EQ(List().first(), End());
  EXPECT_EQ(List().end_node().prev(), 0u);
  EXPECT_TRUE(fakes->logs().copies.empty()) << "no copy is made for a node that is not there";
  EXPECT_TRUE(fakes->logs().node_inits.empty());
}

TEST_F(ObjectLists, ObjectListInsertBeforeAssertsThePosition) {
  // Position 0 is not a way to say the end. Appending needs the end node's address.
  EXPECT_THROW(Insert(NewElement(), 0), testing::GuestAssertion);
}

TEST_F(ObjectLists, ObjectListFindAsksEachElementFromTheStart) {
  EXPECT_EQ(CallThiscall(kFind, list, 7u, 0u), 0u);
  EXPECT_TRUE(fakes->logs().matches.empty()) << "an empty list calls nothing";
  const u32 a = NewElement();
  const u32 b = NewElement();
  Insert(a, End());
  const u32 node_b = Insert(b, End());
  fakes->logs().match_key = 7;
  EXPECT_EQ(CallThiscall(kFind, list, 7u, 0u), List().first());
  // The start node itself is asked first, so a caller that wants the next match has to pass the
  // node after the last one found.
  EXPECT_EQ(CallThiscall(kFind, list, 7u, node_b), node_b) << "from the start node";
  EXPECT_EQ(CallThiscall(kFind, list, 8u, 0u), 0u);
  // The last question went to b, the final element, so a failed search has gone through the whole
  // list before returning 0.
  EXPECT_EQ(fakes->logs().matches.back(), std::make_pair(b, 8u));
  fakes->logs().match_answer = 0x100;  // only the low byte answers
  EXPECT_EQ(CallThiscall(kFind, list, 7u, 0u), 0u);
}

TEST_F(ObjectLists, ObjectListRemoveAllDestroysEveryNodeAndKeepsTheEnd) {
  // Removing from an empty list must be harmless: no node is destroyed, and eax is left as it was.
  CallThiscall<void>(kRemoveAll, list);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(List().first(), End());
  EXPECT_EQ(List().count(), 0u);
  EXPECT_TRUE(fakes->logs().node_destroys.empty());

  const u32 a = NewElement();
  const u32 b = NewElement();
  const u32 node_a = Insert(a, End());
  const u32 node_b = Insert(b, End());
  CallThiscall<void>(kRemoveAll, list);
  // Nodes are destroyed from the front, and each element is released once with the argument 1.
  EXPECT_EQ(fakes->logs().node_destroys, (std::vector<u32>{node_a, node_b}));
  EXPECT_EQ(fakes->logs().releases, (std::vector<std::pair<u32, u32>>{{a, 1}, {b, 1}}));
  EXPECT_EQ(List().first(), End());
  EXPECT_EQ(List().count(), 0u);
  EXPECT_EQ(List().end_node().prev(), 0u);
  // The end node is missing from the destroy log and keeps its vtable, so the list can take
  // inserts again.
  EXPECT_EQ(List().end_node().vtable(), kObjectListNodeVtable.address);
  ExpectNoLeaks();
}

TEST_F(ObjectLists, ObjectListDestroyClearsTheEndNodesFillValueAndDestroysIt) {
  // The constructor leaves the end node's next as the heap fill.
  ASSERT_EQ(List().end_node().next(), 0xCDCDCDCDu);
  const u32 a = NewElement();
  const u32 b = NewElement();
  const u32 node_a = Insert(a, End());
  const u32 node_b = Insert(b, End());
  // fs:[0] heads the thread's chain of exception frames. The destroy links its own frame there and
  // must put the old head back.
  const u32 chain = env().Load<u32>(ctx.fs_base);
  // Wiped so that the check after the call proves that the destroy stores the list's vtable
  // itself.
  List().vtable() = 0;
  CallThiscall<void>(kDestroy, list);
  EXPECT_EQ(List().vtable(), kObjectListVtable.address);
  // The end node goes last, after the chain. It holds no element, hence two releases for three
  // destroyed nodes.
  EXPECT_EQ(fakes->logs().node_destroys, (std::vector<u32>{node_a, node_b, End()}));
  EXPECT_EQ(fakes->logs().releases.size(), 2u);
  EXPECT_EQ(env().Load<u32>(ctx.fs_base), chain) << "the frame is unlinked";
  ExpectNoLeaks();
  Env g = env();
  // TearDown empties this list once more, so it has to be a valid list again.
  ListFakes::BuildList(g, list, 0);
}

TEST_F(ObjectLists, ObjectListDeletingDestroyFreesOnlyWithBitZero) {
  Env g = env();
  // 3 has bit 0 set along with another bit and must free just as 1 does: the flags are tested by
  // bit, not compared with 1.
  for (const u32 flags : {0u, 1u, 3u}) {
    SCOPED_TRACE(flags);
    const u32 own = g.Call(sym::game::CrtOperatorNew, ObjectList::kSize);
    ListFakes::BuildList(g, own);
    EXPECT_EQ(CallThiscall(kDeletingDestroy, own, flags), own);
    EXPECT_EQ(LiveBlocks(), (flags & 1) != 0 ? 0u : 1u);
    if ((flags & 1) == 0) g.Call(sym::game::CrtOperatorDelete, own);
  }
}

// Calls the frame's handler directly with a hand-made record and frame, standing in for a node
// destructor that raises during the destroy.
TEST_F(ObjectLists, ObjectListDestroyUnwindDestroysTheEndNodeOnceOnly) {
  Env g = env();
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  g[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  const u32 frame = Allocate(ExceptionFrameRecord::kSize);
  const ExceptionFrameRecord f = g[Guest<ExceptionFrameRecord>{frame}];
  f.object() = list;
  // The end node's destructor follows next, so the fill value has to be cleared before the handler
  // destroys that node.
  List().end_node().next() = 0;
  const GuestFn<u32(u32, u32, u32, u32)> unwind{sym::game::ObjectListDestroyUnwind.address};
  f.state() = 0;
  EXPECT_EQ(g.Call(unwind, record, frame, 0, 0), kContinueSearch);
  EXPECT_EQ(fakes->logs().node_destroys, (std::vector<u32>{End()}));
  f.state() = 0xFFFFFFFF;  // the end node's own destructor raised
  g.Call(unwind, record, frame, 0, 0);
  // Still one destroy: in this state the handler must leave the end node alone.
  EXPECT_EQ(fakes->logs().node_destroys.size(), 1u);
}

}  // namespace
}  // namespace qv::game::object_list_test

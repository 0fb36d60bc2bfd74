// The child-list owner's frame update, render and teardown, and a contact element's items
// run frame by frame through the owner's update.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/commands/action_queue.h"
#include "game/commands/testing/action_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/commands.h"
#include "symbols/image.h"

namespace qv::game::child_list_owner_test {
namespace {

using testing::ActionFixture;
using testing::Fake;
using Texts = std::vector<std::string>;

constexpr Convention kThis = Convention::kThiscall;

// Adds engine-heap blocks and fakes that write one log line per call, so a test can compare the
// order of the owner's calls as text.
class Owner : public ActionFixture {
 protected:
  u32 Block(u32 size) {
    Env g = env();
    return g.Call(EngineMemory(g).allocate(), size);
  }
  u32 Call(const char* name, u32 self, u32 flags) {
    return CallThiscall(testing::SymbolNamed(name), self, flags);
  }
  // Fakes of the movers, the timed triggers, the render and the freeing of the children.
  void FakeTheOwnersParts() {
    // Each fake gets a copy of this lambda, which holds the fixture's pointer and appends to the
    // fixture's own log.
    auto add = [this](const std::string& line) { log.push_back(line); };
    Keep(new Fake<u32(u32), kThis>(sym::game::UpdateChildMovers.address, [add](u32 self) {
      add("Movers " + testing::HexWord(self));
      return 1u;
    }));
    Keep(new Fake<void(u32), kThis>(sym::game::UpdateChildTriggers.address, [add](u32 self) {
      add("Triggers " + testing::HexWord(self));
    }));
    Keep(new Fake<void(u32), kThis>(sym::game::RenderVisibleListedObjects.address,
                                    [add](u32 self) { add("Render " + testing::HexWord(self)); }));
    Keep(new Fake<void(u32), kThis>(sym::game::ChildListFreeAll.address, [add](Env& e, u32 self) {
      add("FreeAll");
      // Gives the release test something to see: it plants 0x4000009 and expects kFirstChildId
      // back.
      e[Guest<ChildListOwner>{self}].next_child_id() = kFirstChildId;
    }));
  }
};

TEST_F(Owner, UpdateChildListRunsMoversTriggersAndTheElementPassOnAnEmptyList) {
  FakeTheOwnersParts();
  const u32 other = AddChild(0x4000001, 0x2000001);
  const u32 e = AddElement(other, kElementContact, 3, {0, 0, 0xFFFFFFFF});
  // Queued directly, with no delay, so the element pass has work waiting before the first update.
  Run("game::QueueItemAction", AddItem(e, kRequest, 0, {4}), e, other, 0u);
  // Emptied only after the item is queued: the request in the log then shows that the pass serves
  // the queue without finding the child in the list.
  env()[Guest<ChildListOwner>{owner}].first_child() = 0;  // the list is empty
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::UpdateChildList"), owner), 1u);
  EXPECT_EQ(log, (Texts{"Movers " + testing::HexWord(owner), "Triggers " + testing::HexWord(owner),
                        "Request 5500 4"}));
  EXPECT_TRUE(Queue().empty());
  ClearLog();
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ChildListRender"), owner), 1u);
  EXPECT_EQ(log, Texts{"Render " + testing::HexWord(owner)});
}

TEST_F(Owner, ChildListOwnerReleaseFreesTheIdArrayAndTheChildren) {
  FakeTheOwnersParts();
  const ChildListOwner o = env()[Guest<ChildListOwner>{owner}];
  // Counted before the id array is allocated, so an equal count after the release means the array
  // went back to the heap.
  const u32 blocks = LiveBlocks();
  for (const bool ids : {false, true}) {
    // The first round takes the path with no id array, the second the one that frees a block.
    o.listed_ids() = ids ? Block(8) : 0u;
    o.next_child_id() = 0x4000009;
    ClearLog();
    EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ChildListOwnerRelease"), owner), 1u);
    EXPECT_EQ(o.listed_ids(), 0u);
    EXPECT_EQ(o.next_child_id(), kFirstChildId);
    EXPECT_EQ(log, Texts{"FreeAll"});
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

TEST_F(Owner, ChildListOwnerDeleteReleasesAndFreesItsMemoryOnlyWithBitZero) {
  FakeTheOwnersParts();
  const u32 blocks = LiveBlocks();
  for (const char* name : {"game::ChildListOwnerDelete", "game::ChildListOwnerDeleteCopy"}) {
    // The owner comes from the allocator that matches the delete's CrtOperatorDelete; 428 is the
    // record's size.
    const u32 other = CallCdecl(sym::game::CrtOperatorNew.address, 428u);
    const ChildListOwner o = env()[Guest<ChildListOwner>{other}];
    // Zeroed so that the later check can only pass when the destructor has written the vtable.
    o.vtable() = 0;
    o.listed_ids() = Block(8);
    ClearLog();
    EXPECT_EQ(Call(name, other, 0u), other);
    EXPECT_EQ(o.vtable(), kChildListOwnerVtable);
    EXPECT_EQ(log, Texts{"FreeAll"});
    // The id array is gone and the owner remains, hence one block more than at the start. The
    // second call, with bit 0 set, releases an owner that has no id array left and then frees that
    // last block.
    EXPECT_EQ(LiveBlocks(), blocks + 1);
    EXPECT_EQ(Call(name, other, 1u), other);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

// A contact element whose items animate, place and drop a child without a mover, run
// through the owner's update with the real movers and timed triggers.
TEST_F(Owner, UpdateChildListRunsAContactElementsItemsToCompletion) {
  const u32 blocks = LiveBlocks();
  const u32 child = AddChild(0x4000001, 0x2000001);
  AddChild(0x4000002, 0x2000002);
  const u32 m = ObjectMatrix(0x2000001);
  Write(m + 48, {0.0f, 10.0f, 0.0f});
  Write(child + 128, {0.0f, 10.0f, 0.0f});
  const u32 e = AddElement(child, kElementContact, 2, {0x4000002, 0, 0xFFFFFFFF});
  AddItem(e, kAnimation, 0, {0x4000001, 0, 0, 1, 0, 0, 2, 0});
  AddItem(e, kPlace, 30, {0x4000001, Bits(0.0f), Bits(12.0f), Bits(0.0f)});
  AddItem(e, kFall, 60, {0x4000001, 0x1000001, 0, 0, 0, Bits(12.0f)});
  boxes_touch = true;
  Clock(1033, 1000);
  int frames = 0;
  // The low half of the counters reaches 3 when the three items are through. The limit of 20
  // frames turns an element that never finishes into a failed check instead of an endless loop.
  for (; frames < 20 && (E(e).counters() & 0xFFFF) < 3; ++frames) {
    EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::UpdateChildList"), owner), 1u);
  }
  EXPECT_EQ(E(e).counters(), 3u);
  EXPECT_EQ(E(e).state(), kElementFired);
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000001 4"});
  EXPECT_EQ(Lines("SetMatrix").front(), "SetMatrix 2000001 0,12,0");
  // One placing at height 12 and five steps of the fall at 0.7 each, which leaves the object at 12
  // - 3.5 = 8.5.
  EXPECT_EQ(Lines("SetMatrix").size(), 1u + 5u);
  EXPECT_FLOAT_EQ(Read(m + 48).y, 12.0f - 5 * 0.7f);
  EXPECT_EQ(N(child).model_parameter(), 0x1000001u);
  EXPECT_EQ(N(child).mover(), 0u);
  // Running the items has left no block behind, in line with the child's mover being 0.
  EXPECT_EQ(LiveBlocks(), blocks);
}

}  // namespace
}  // namespace qv::game::child_list_owner_test

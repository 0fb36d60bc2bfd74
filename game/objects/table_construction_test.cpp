// The object table's construction and destruction: its words, the generators' first handles
// and bounds, the members' order of destruction and the frame that destroys what was built;
// the node destructor's chain of deletions; the clip chunk of an empty and a full list.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/symbols.h"
#include "engine/testing/chunk_bytes.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::TableFixture;

using TableConstruction = TableFixture;

constexpr u32 kNext = SymbolAddress("game::IdAllocatorNext");

TEST_F(TableConstruction, ANewTableIsUnloadedWithEmptyListsAndItsGeneratorsAtTheirLowBounds) {
  EXPECT_EQ(u32{T().vtable()}, kObjectTableVtable.address);
  EXPECT_EQ(u32{T().load_state()}, 1u);
  for (const ObjectList list : {T().resources(), T().objects()}) {
    EXPECT_EQ(u32{list.vtable()}, kObjectListVtable.address);
    EXPECT_EQ(u32{list.count()}, 0u);
    EXPECT_EQ(u32{list.end()}, list.end_node().Address());
    EXPECT_EQ(u32{list.first()}, list.end_node().Address());
    EXPECT_EQ(u32{list.end_node().vtable()}, kObjectListNodeVtable.address);
  }
  EXPECT_EQ(u32{T().handles().vtable()}, kIdAllocatorVtable.address);
  EXPECT_EQ(u32{T().handles().high()}, 0x27FFFFFu);
  EXPECT_EQ(u32{T().resource_ids().high()}, 0x2FFFFFFu);
  EXPECT_EQ(CallThiscall(kNext, T().handles().Address()), 0x2000002u);
  EXPECT_EQ(CallThiscall(kNext, T().resource_ids().Address()), 0x2800002u);
  EXPECT_EQ(u32{T().handles().issued()}, 1u);
}

TEST_F(TableConstruction, AGeneratorTakesItsBoundsInEitherOrderAndAZeroStepLeavesTheStep) {
  const u32 init = SymbolAddress("game::HandleGeneratorInit");
  const u32 a = Allocate(IdAllocator::kSize);
  const u32 b = Allocate(IdAllocator::kSize);
  CallThiscall(init, a, 10u, 0xF0000000u, 4u);
  CallThiscall(init, b, 0xF0000000u, 10u, 4u);
  for (const u32 at : {a, b}) {
    const IdAllocator h = E()[Guest<IdAllocator>{at}];
    EXPECT_EQ(u32{h.low()}, 10u);
    EXPECT_EQ(u32{h.high()}, 0xF0000000u);
    EXPECT_EQ(u32{h.last()}, 10u);
    EXPECT_EQ(u32{h.step()}, 4u);
  }
  E()[Guest<IdAllocator>{a}].step() = 0x5A5A;
  CallThiscall(init, a, 1u, 2u, 0u);
  EXPECT_EQ(u32{E()[Guest<IdAllocator>{a}].step()}, 0x5A5Au);
}

TEST_F(TableConstruction, DestructionGoesObjectListClipListObjectGeneratorClipGenerator) {
  std::vector<u32> order;
  Fake<void(u32), Convention::kThiscall> list_destroy{SymbolAddress("game::ObjectListDestroy"),
                                                      [&](u32 at) { order.push_back(at); }};
  Fake<u32(u32), Convention::kThiscall> generator_destroy{SymbolAddress("game::IdAllocatorDestroy"),
                                                          [&](u32 at) {
                                                            order.push_back(at);
                                                            return at;
                                                          }};
  CallThiscall<void>(SymbolAddress("game::ObjectTableDestroy"), table);
  EXPECT_EQ(order, (std::vector<u32>{T().objects().Address(), T().resources().Address(),
                                     T().handles().Address(), T().resource_ids().Address()}));
  // The members' frame, as an unwind finds it, destroys what its state says is built.
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  E()[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  const u32 frame = Allocate(ExceptionFrameRecord::kSize);
  const ExceptionFrameRecord f = E()[Guest<ExceptionFrameRecord>{frame}];
  f.object() = table;
  const GuestFn<u32(u32, u32, u32, u32)> unwind{SymbolAddress("game::ObjectTableMembersUnwind")};
  const std::vector<std::pair<u32, std::vector<u32>>> cases = {
      {0xFFFFFFFF, {}},
      {0, {T().resource_ids().Address()}},
      {1, {T().handles().Address(), T().resource_ids().Address()}},
      {2, {T().resources().Address(), T().handles().Address(), T().resource_ids().Address()}},
  };
  for (const auto& [state, destroyed] : cases) {
    order.clear();
    f.state() = state;
    Env g = E();
    EXPECT_EQ(g.Call(unwind, record, frame, 0u, 0u), kContinueSearch);
    EXPECT_EQ(order, destroyed) << state;
  }
  table = NewTable();  // a live table for the fixture's tear-down
}

TEST_F(TableConstruction, DeletingTheFirstNodeDeletesTheChainAndItsPayloads) {
  const u32 a = AddObject("a", 0x2000002);
  const u32 b = AddObject("b", 0x2000004);
  const u32 c = AddObject("c", 0x2000006);
  const ObjectList list = T().objects();
  // Cut before the end node, as the list's clear does.
  const u32 last = E()[Guest<ObjectListNode>{u32{list.end()}}].prev();
  E()[Guest<ObjectListNode>{last}].next() = 0;
  const u32 first = list.first();
  EXPECT_EQ(CallThiscall(SymbolAddress("game::ObjectListNodeDeleteCopy"), first, 1u), first);
  EXPECT_EQ(deleted, (std::vector<u32>{a, b, c}));
  list.end_node().prev() = 0;
  list.first() = u32{list.end()};
  list.count() = 0;
  // A node with neither payload nor next deletes nothing but itself.
  const u32 node = Allocate(ObjectListNode::kSize);
  CallThiscall(SymbolAddress("game::ObjectListNodeInit"), node);
  E()[Guest<ObjectListNode>{node}].next() = 0;
  CallThiscall<void>(SymbolAddress("game::ObjectListNodeDestroy"), node);
  EXPECT_EQ(deleted.size(), 3u);
}

TEST_F(TableConstruction, TheClipChunkCountsItsRecordsAndWritesEachClip) {
  std::vector<std::string> written;
  Fake<u32(u32, u32, u32, u32), Convention::kThiscall> write{
      SymbolAddress("game::ResourceWrite"), [&](u32 clip, u32, u32 argument, u32 owner) {
        EXPECT_EQ(argument, 7u);
        EXPECT_EQ(owner, table);
        written.push_back(Text(R(clip).second_name().Address()));
        return written.size() == 1 ? 1u : 0u;
      }};
  const u32 empty = OpenWrite();
  EXPECT_EQ(CallThiscall(SymbolAddress("game::ObjectTableWriteClips"), table, empty, 7u), 1u);
  EXPECT_EQ(CloseWrite(empty),
            qv::testing::ChunkBytes().Open(0x26AA607, 0x33002, 0xFFFF).Word(0).Close().bytes());
  AddClip("a.anm", "first", 0x2800002);
  AddClip("b.anm", "second", 0x2800004);
  const u32 stream = OpenWrite();
  EXPECT_EQ(CallThiscall(SymbolAddress("game::ObjectTableWriteClips"), table, stream, 7u), 0u)
      << "the second clip failed";
  EXPECT_EQ(written, (std::vector<std::string>{"first", "second"}));
  const std::vector<u8> bytes = CloseWrite(stream);
  ASSERT_EQ(bytes.size(), 16u);
  u32 size = 0;
  u32 count = 0;
  std::memcpy(&size, bytes.data() + 4, 4);
  std::memcpy(&count, bytes.data() + 12, 4);
  EXPECT_EQ(size, 2u * 68 + 4);
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace qv::game

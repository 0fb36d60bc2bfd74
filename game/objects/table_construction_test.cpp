// The object table's construction and destruction: its words, the generators' first handles
// and bounds, the members' order of destruction and the frame that destroys what was built;
// the node destructor's chain of deletions; the clip chunk of an empty and a full list.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "game/records/world_root.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/game/objects.h"

namespace qv::game::table_construction_test {
namespace {

using testing::Fake;
using testing::TableFixture;

using TableConstruction = TableFixture;

constexpr u32 kNext = sym::game::IdAllocatorNext.address;

// Builds nothing itself: it reads the words of the fixture's table straight from guest memory,
// then draws one handle from each generator.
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
  // The last handle starts at the low bound and the step is added before a handle is given out, so
  // the first is 0x2000000 + 2 and the low bound itself is skipped.
  EXPECT_EQ(CallThiscall(kNext, T().handles().Address()), 0x2000002u);
  EXPECT_EQ(CallThiscall(kNext, T().resource_ids().Address()), 0x2800002u);
  EXPECT_EQ(u32{T().handles().issued()}, 1u);
}

// The bounds 10 and 0xF0000000 also show that the comparison is unsigned: as signed numbers the
// second would be negative and the two would change places.
TEST_F(TableConstruction, AGeneratorTakesItsBoundsInEitherOrderAndAZeroStepLeavesTheStep) {
  const u32 init = sym::game::HandleGeneratorInit.address;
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
  // A marker no earlier call wrote, so a step left alone can be told from one written again as 4
  // or as 0.
  E()[Guest<IdAllocator>{a}].step() = 0x5A5A;
  CallThiscall(init, a, 1u, 2u, 0u);
  EXPECT_EQ(u32{E()[Guest<IdAllocator>{a}].step()}, 0x5A5Au);
}

TEST_F(TableConstruction, DestructionGoesObjectListClipListObjectGeneratorClipGenerator) {
  // Both member destructors are replaced by fakes that only note the address they get. The order
  // becomes visible, and the table's memory stays readable for the address checks that follow.
  std::vector<u32> order;
  Fake<void(u32), Convention::kThiscall> list_destroy{sym::game::ObjectListDestroy.address,
                                                      [&](u32 at) { order.push_back(at); }};
  Fake<u32(u32), Convention::kThiscall> generator_destroy{sym::game::IdAllocatorDestroy.address,
                                                          [&](u32 at) {
                                                            order.push_back(at);
                                                            return at;
                                                          }};
  CallThiscall<void>(sym::game::ObjectTableDestroy.address, table);
  EXPECT_EQ(order, (std::vector<u32>{T().objects().Address(), T().resources().Address(),
                                     T().handles().Address(), T().resource_ids().Address()}));
  // The members' frame, as an unwind finds it, destroys what its state says is built.
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  // Structured exception handling passes over the frames twice, first to search and then to
  // unwind; cleanups belong to the second pass, which this flag marks.
  E()[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  const u32 frame = Allocate(ExceptionFrameRecord::kSize);
  const ExceptionFrameRecord f = E()[Guest<ExceptionFrameRecord>{frame}];
  // The frame record is made by hand, with just the table's address and, for each case, the state
  // filled in.
  f.object() = table;
  const GuestFn<u32(u32, u32, u32, u32)> unwind{sym::game::ObjectTableMembersUnwind.address};
  // Each higher state puts one more member in front of those already listed, the reverse of the
  // building order. The object list appears in none, since no state stands for it.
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
    // The handler cleans up but does not claim the exception, so the search goes on whatever the
    // state was.
    EXPECT_EQ(g.Call(unwind, record, frame, 0u, 0u), kContinueSearch);
    EXPECT_EQ(order, destroyed) << state;
  }
  table = NewTable();  // a live table for the fixture's tear-down
}

// Enters through the copy of the deleting destructor, which also covers the plain one it forwards
// to. The payloads are expected as a, b, c because a node deletes its payload before it passes on
// to the next node.
TEST_F(TableConstruction, DeletingTheFirstNodeDeletesTheChainAndItsPayloads) {
  const u32 a = AddObject("a", 0x2000002);
  const u32 b = AddObject("b", 0x2000004);
  const u32 c = AddObject("c", 0x2000006);
  const ObjectList list = T().objects();
  // Cut before the end node, as the list's clear does.
  const u32 last = E()[Guest<ObjectListNode>{u32{list.end()}}].prev();
  // With this link left in place the chain would run on into the end node inside the list and hand
  // that address to operator delete.
  E()[Guest<ObjectListNode>{last}].next() = 0;
  const u32 first = list.first();
  EXPECT_EQ(CallThiscall(sym::game::ObjectListNodeDeleteCopy.address, first, 1u), first);
  EXPECT_EQ(deleted, (std::vector<u32>{a, b, c}));
  // The nodes are gone but the list still points at them, so its links and count are put back to
  // those of an empty list before anything walks it again.
  list.end_node().prev() = 0;
  list.first() = u32{list.end()};
  list.count() = 0;
  // A node with neither payload nor next deletes nothing but itself.
  const u32 node = Allocate(ObjectListNode::kSize);
  CallThiscall(sym::game::ObjectListNodeInit.address, node);
  // ObjectListNodeInit does not set next, and the destructor would follow whatever the fresh
  // memory held.
  E()[Guest<ObjectListNode>{node}].next() = 0;
  CallThiscall<void>(sym::game::ObjectListNodeDestroy.address, node);
  EXPECT_EQ(deleted.size(), 3u);
}

TEST_F(TableConstruction, TheClipChunkCountsItsRecordsAndWritesEachClip) {
  std::vector<std::string> written;
  // The fake accepts the first clip and refuses the second. It writes no record bytes, so the
  // stream holds just what ObjectTableWriteClips puts there itself.
  Fake<u32(u32, u32, u32, u32), Convention::kThiscall> write{
      sym::game::ResourceWrite.address, [&](u32 clip, u32, u32 argument, u32 owner) {
        EXPECT_EQ(argument, 7u);
        EXPECT_EQ(owner, table);
        written.push_back(Text(R(clip).second_name().Address()));
        return written.size() == 1 ? 1u : 0u;
      }};
  const u32 empty = OpenWrite();
  // An empty list is a success: the chunk is still written, with a count of zero and no records.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableWriteClips.address, table, empty, 7u), 1u);
  EXPECT_EQ(CloseWrite(empty),
            qv::testing::ChunkBytes().Open(0x26AA607, 0x33002, 0xFFFF).Word(0).Close().bytes());
  AddClip("a.anm", "first", 0x2800002);
  AddClip("b.anm", "second", 0x2800004);
  const u32 stream = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableWriteClips.address, table, stream, 7u), 0u)
      << "the second clip failed";
  // Both names are present although the call returned 0, so a refusal does not cut the walk short.
  EXPECT_EQ(written, (std::vector<std::string>{"first", "second"}));
  const std::vector<u8> bytes = CloseWrite(stream);
  // Twelve bytes of chunk header and four of count. The header still announces 2 * 68 + 4 = 140
  // bytes, since the size is worked out before any record is written.
  ASSERT_EQ(bytes.size(), 16u);
  u32 size = 0;
  u32 count = 0;
  // The size is the second word of the header, at offset 4; the count follows the three header
  // words, at offset 12.
  std::memcpy(&size, bytes.data() + 4, 4);
  std::memcpy(&count, bytes.data() + 12, 4);
  EXPECT_EQ(size, 2u * 68 + 4);
  EXPECT_EQ(count, 2u);
}

// A clip as the test plants it: its file name, record name, handle and animation.
struct ClipSeen {
  std::string file_name, name;
  u32 handle, kind, animation, borrowed;
  // Compares member by member, which lets whole vectors of clips be checked with one EXPECT_EQ.
  friend bool operator==(const ClipSeen&, const ClipSeen&) = default;
};

// Writes a table's clips, reads the bytes into a second table and compares what arrived.
// ResourceWrite and the reader run for real here; only the animation streams and the clip
// constructor are faked.
TEST_F(TableConstruction, TheClipChunkReadsBackIntoAnotherTableWithItsAnimations) {
  PlantTextAt(kKind2TextA, ".anm");
  PlantTextAt(kKind2TextB, ".ANM");
  PlantTextAt(kKind16TextA, ".key");
  PlantTextAt(kKind16TextB, ".KEY");
  // The engine's animation chunks as one word each: the animation's address.
  const auto write_chunk = [this](Env& g, u32 type, u32 animation, u32 stream) {
    const u32 word = Allocate(4);
    g.Store<u32>(word, animation);
    const GuestFn<u32(u32, u32, u32, u32, u32)> header{sym::game::StreamWriteChunkHeader.address};
    const GuestFn<u32(u32, u32, u32)> write{sym::game::StreamWrite.address};
    return g.Call(header, stream, type, 4u, 0x33002u, 0xFFFFu) != 0 &&
                   g.Call(write, stream, word, 4u) != 0
               ? 1u
               : 0u;
  };
  // Reads the word alone, so the chunk's header must already have been consumed by the caller. A
  // short read gives 0, which matches none of the planted animations.
  const auto read_word = [this](Env& g, u32 stream) {
    const u32 word = Allocate(4);
    const GuestFn<u32(u32, u32, u32)> read{sym::game::StreamRead.address};
    return g.Call(read, stream, word, 4u) == 4 ? g.Load<u32>(word) : 0u;
  };
  Fake<u32(u32, u32)> write_hierarchy{
      sym::game::AnimationStreamWrite.address,
      [&](Env& g, u32 animation, u32 stream) { return write_chunk(g, 27, animation, stream); }};
  Fake<u32(u32, u32)> write_keys{
      sym::game::DeltaAnimationStreamWrite.address,
      [&](Env& g, u32 keys, u32 stream) { return write_chunk(g, 30, keys, stream); }};
  Fake<u32(u32)> read_hierarchy{sym::game::AnimationStreamRead.address, read_word};
  Fake<u32(u32)> read_keys{sym::game::DeltaAnimationStreamRead.address, read_word};
  // The records read are built with the planted clips' class.
  Fake<u32(u32), Convention::kThiscall> construct{sym::game::ClipResourceInit.address,
                                                  [this](Env& g, u32 self) {
                                                    // Clearing the whole record first gives known values
                                                    // to the fields the reader does not fill.
                                                    std::memset(g.mem + self, 0, Resource::kSize);
                                                    R(self).vtable() = clip_vtable;
                                                    return self;
                                                  }};

  // The first two clips share a file name and an animation but differ in record name and handle,
  // which is what makes sharing possible. The third has another kind and an animation of its own.
  const ClipSeen walk{"walk.anm", "walk", 0x2800002, kResourceKind2, 0xA000, 0};
  const ClipSeen walk_fast{"walk.anm", "walk fast", 0x2800004, kResourceKind2, 0xA000, 0};
  const ClipSeen jump{"jump.key", "jump", 0x2800006, kResourceKind16, 0xB000, 0};
  const struct Case {
    const char* what;
    u32 level_version;
    std::vector<ClipSeen> clips;
    size_t animations_written;
    const char* borrower;  // the record that borrows its file name's animation
  } cases[] = {
      // A second clip of a file name shares the first one's animation, written once.
      {"a level after the embedding versions", 0x100A, {walk, walk_fast, jump}, 2, "walk fast"},
      // The reader takes an animation after every record: each is written.
      {"a level of the embedding versions", 0x1000, {walk, walk_fast, jump}, 3, ""},
      {"the last embedding version", 0x1009, {walk, jump}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The level version is found through the global world root pointer, so each case plants its
    // own root before writing and reading.
    const u32 root = PlantRecord<WorldRoot>().address;
    E().Store<u32>(kWorldRootPointer.address, root);
    E()[Guest<WorldRoot>{root}].level_version() = c.level_version;
    const u32 source = NewTable();
    for (const ClipSeen& clip : c.clips) {
      const Resource r = R(AddClip(clip.file_name, clip.name, clip.handle, source));
      r.kind() = clip.kind;
      // The kind decides which field holds the animation; reading the clips back below makes the
      // same choice.
      if (clip.kind == kResourceKind2) {
        r.kind2_object() = clip.animation;
      } else {
        r.kind16_object() = clip.animation;
      }
    }
    const u32 out = OpenWrite();
    ASSERT_EQ(CallThiscall(sym::game::ObjectTableWriteClips.address, source, out, 0u), 1u);
    const std::vector<u8> bytes = CloseWrite(out);
    // For the first case this is 16 + 68 * 3 + 16 * 2 = 252 bytes; for the second, with an
    // animation after each record, 16 + 204 + 48 = 268.
    EXPECT_EQ(bytes.size(), 16 + 68 * c.clips.size() + 16 * c.animations_written);

    // A fresh table, so whatever is found in it came from the bytes.
    const u32 read = NewTable();
    const u32 in = OpenRead(bytes);
    EXPECT_EQ(CallThiscall(sym::game::ObjectTableReadResources.address, read, in,
                           PlantText("d:\\clips\\"), 1u),
              1u);
    CallCdecl(sym::game::StreamClose.address, in, 0u);
    std::vector<ClipSeen> seen;
    for (const u32 p : Payloads(E()[Guest<ObjectTable>{read}].resources())) {
      const Resource r = R(p);
      seen.push_back({Text(r.name().Address(), 32), Text(r.second_name().Address(), 32), r.id(),
                      r.kind(), r.kind() == kResourceKind2 ? r.kind2_object() : r.kind16_object(),
                      r.flags() & kResourceBorrowed});
    }
    // Each record read goes in at the front.
    std::vector<ClipSeen> want(c.clips.rbegin(), c.clips.rend());
    // In the first case "walk fast" is expected to carry the borrowed flag: its animation was not
    // written again and comes from the clip read before it. The expected order there is jump, walk
    // fast, walk.
    for (ClipSeen& clip : want) clip.borrowed = clip.name == c.borrower ? 1 : 0;
    EXPECT_EQ(seen, want);
    // Empties the clip lists of both tables before the next case makes new ones.
    for (const u32 t : {source, read}) {
      CallThiscall<void>(sym::game::ObjectListRemoveAll.address,
                         E()[Guest<ObjectTable>{t}].resources().Address());
    }
  }
}

}  // namespace
}  // namespace qv::game::table_construction_test

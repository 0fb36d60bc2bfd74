/*
 * Calls the mesh functions by name and checks their results, the guest memory they leave and the
 * exact words of the stored form. The fixture has opened the module once before a test body
 * starts, so block and pool are ready. Most stream checks build a header from triangles, write it
 * to memory and read it back with the same owner and material list. Failure cases compare the
 * number of live blocks before and after, to show that nothing stays allocated.
 */
#include "engine/worlds/meshes.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/mesh_fixture.h"

namespace qv::meshes_test {
namespace {

using testing::MeshSeen;
using testing::Triangle;
using Words = std::vector<uint32_t>;
using Indices = std::vector<uint16_t>;
// Core codes are recorded without their module.
constexpr std::pair<uint32_t, uint32_t> kOutOfMemory{0, 0x80000013};

class MeshModule : public testing::MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    // Gives Walk a guest address, which MeshHeaderForAllMeshes needs for its callback.
    walker = FakeMethod(&MeshModule::Walk);
  }
  u32 Walk(u32 mesh, u32 header, u32 data) {
    // The call is recorded before the stop is decided, so the mesh that ends the walk is in the
    // list too. The size is at least 1 by then, so a stop_after of 0 never matches and the walk
    // runs to its end.
    walked.push_back({mesh, header, data});
    return walked.size() == stop_after ? 0 : mesh;
  }

  // A material in the owner's list, with the test's reference dropped at the end.
  uint32_t Listed(uint32_t list) {
    const uint32_t m = NewMaterial();
    Hold(m);
    CallNamed("game::MaterialListAppend", {list, m});
    return m;
  }
  // A triangle-list header of the triangles (the fake qsort keeps equal materials in order).
  uint32_t Build(std::span<const Triangle> triangles) {
    return CallNamed("game::MeshBuild", {BuildList(triangles), 0});
  }
  std::vector<uint8_t> Write(uint32_t header, uint32_t owner, uint32_t list) {
    const uint32_t stream = OpenMemoryWrite();
    // Getting the same stream back is the sign of success, as a failed write returns 0.
    EXPECT_EQ(CallNamed("game::MeshStreamWrite", {header, owner, stream, list}), stream);
    return CloseMemory(stream);
  }
  uint32_t Read(const std::vector<uint8_t>& bytes, uint32_t owner, uint32_t list) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t header = CallNamed("game::MeshStreamRead", {stream, owner, list});
    // Closed whether or not the read worked, so callers can compare live blocks straight
    // afterwards.
    Close(stream);
    return header;
  }

  uint32_t walker = 0;
  size_t stop_after = 0;
  std::vector<Words> walked;
};

TEST_F(MeshModule, MeshModuleOpenSetsTheBlockAndKeepsOnePoolForAllOpens) {
  // Nothing is opened here yet: these values come from the fixture's own open.
  const game::MeshModuleData d = game::MeshModuleBlock(env());
  EXPECT_EQ(d.next_serial(), 1);
  EXPECT_EQ(d.list_code(), 3);
  EXPECT_EQ(d.strip_code(), 4);
  EXPECT_EQ(d.kind2_code(), 5);
  EXPECT_EQ(d.byte12(), 1);
  EXPECT_EQ(d.byte16(), 2);
  EXPECT_EQ(d.byte24(), 6);
  EXPECT_EQ(GuestBytes(d.bytes40(), 6), (std::vector<uint8_t>{4, 8, 0, 1, 2, 16}));
  const uint32_t pool = Load<uint32_t>(mem, game::kBuildListPool);
  ASSERT_NE(pool, 0u);
  // The slot holds one TriangleBuildList of three words, and the 50 is kBuildListsPerBlock.
  EXPECT_EQ(env()[Guest<game::FixedPool>{pool}].slot_size(), 12u);
  EXPECT_EQ(env()[Guest<game::FixedPool>{pool}].slots_per_block(), 50u);

  const uint32_t args[] = {game::kEngineGlobals, testing::kMeshModuleBlockOffset, 48};
  // This open takes the count from 1 to 2 and the close takes it back to 1. The pool must keep its
  // address through both, because lists made earlier still belong to it.
  EXPECT_EQ(CallNamed("game::MeshModuleOpen", {args[0], args[1], args[2]}), game::kEngineGlobals);
  EXPECT_EQ(Load<uint32_t>(mem, game::kBuildListPool), pool);
  EXPECT_EQ(CallNamed("game::MeshModuleClose", {args[0], args[1], args[2]}), game::kEngineGlobals);
  EXPECT_EQ(Load<uint32_t>(mem, game::kBuildListPool), pool);
  EXPECT_EQ(Load<uint32_t>(mem, game::kMeshModuleOpenCount), 1u);
}

TEST_F(MeshModule, MeshNextSerialWrapsAtSixteenBits) {
  game::MeshModuleBlock(env()).next_serial() = 0xFFFF;
  // The function returns 16 bits and CallNamed gives 32, so only the low half is compared.
  EXPECT_EQ(CallNamed("game::MeshNextSerial", {}) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(CallNamed("game::MeshNextSerial", {}) & 0xFFFF, 0u);
  EXPECT_EQ(CallNamed("game::MeshNextSerial", {}) & 0xFFFF, 1u);
}

TEST_F(MeshModule, TriangleBuildListCreateWithCapacityZeroGrowsOneEntryAtATime) {
  const uint32_t list = CallNamed("game::TriangleBuildListCreate", {0});
  ASSERT_NE(list, 0u);
  const auto l = env()[Guest<game::TriangleBuildList>{list}];
  EXPECT_EQ(l.entries(), 0u);
  EXPECT_EQ(l.capacity(), 0u);
  // The block grows to 12, 24 and then 36 bytes. The view l reads guest memory at each use, so it
  // shows the new entries address after every add.
  for (uint32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(CallNamed("game::TriangleBuildListAdd", {list, 0x50 + n, n, n + 1, n + 2}), list);
    EXPECT_EQ(l.capacity(), n);
    EXPECT_EQ(BlockSize(l.entries()), 12 * n);
  }
  // The third entry starts at 2 x 12 = 24 and holds what the pass with n = 3 added.
  const auto e = env()[Guest<game::BuildEntry>{l.entries() + 24}];
  EXPECT_EQ((Words{e.a(), e.b(), e.c(), e.material()}), (Words{3, 4, 5, 0x53}));

  // A failed growth leaves the list as it was.
  const uint32_t entries = l.entries();
  // The list is full at 3 of 3, so the next add has to allocate and meets the failure.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::TriangleBuildListAdd", {list, 0, 0, 1, 2}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(l.entries(), entries);
  EXPECT_EQ(l.count(), 3u);
  EXPECT_EQ(CallNamed("game::TriangleBuildListDestroy", {list}), 1u);

  // A create that fails must leave the number of live blocks unchanged.
  const uint32_t live = LiveBlocks();
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::TriangleBuildListCreate", {10}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(MeshModule, MeshHeaderFreeLeavesHeadersOfFiveZeroFieldsAlone) {
  // The shared header has five zero fields, so the call reports success without freeing it.
  EXPECT_EQ(CallNamed("game::MeshHeaderFree", {game::kEmptyMeshHeader}), 1u);
  const Triangle t[] = {{0, 1, 2}};
  const uint32_t header = Build(t);
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(CallNamed("game::MeshHeaderFree", {header}), 1u);
  // Exactly one block goes, because header, mesh records and indices are a single allocation.
  EXPECT_EQ(LiveBlocks(), live - 1);
}

TEST_F(MeshModule, MeshHeaderForAllMeshesStartsAtTheFirstMeshOffsetAndStopsAtNull) {
  // A 16-byte header, a gap of 8 and three meshes of 12 put the meshes at 24, 36 and 48. The walk
  // ends at the second, so the one at 48 must not appear.
  const uint32_t header = Allocate(16 + 8 + 3 * 12);
  Store<uint16_t>(mem, header + 4, 3);
  Store<uint32_t>(mem, header + 12, 8);
  stop_after = 2;
  EXPECT_EQ(CallNamed("game::MeshHeaderForAllMeshes", {header, walker, 0x77}), header);
  EXPECT_EQ(walked, (std::vector<Words>{{header + 24, header, 0x77}, {header + 36, header, 0x77}}));
}

TEST_F(MeshModule, MeshStreamRoundTripsForGeometryAndSectorOwners) {
  // These are the two types whose format word decides whether indices are stored. The owners are
  // made with format 0, so they are.
  for (const uint8_t type : {game::kObjectGeometry, game::kObjectWorld}) {
    SCOPED_TRACE(type);
    uint32_t list = 0;
    const uint32_t owner = NewOwner(type, 0, list);
    const uint32_t a = Listed(list), b = Listed(list);
    // The materials alternate so that the build has to group them: a gets one mesh of 3 indices, b
    // one of 6 joined from the first and last triangles.
    const Triangle t[] = {{0, 1, 2, b}, {2, 1, 3, a}, {3, 4, 5, b}};
    const uint32_t header = Build(t);
    const std::vector<MeshSeen> built = Meshes(header);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(CallNamed("game::MeshStreamSize", {header, owner}), 12u + 16 + 4 * 9);
    const std::vector<uint8_t> bytes = Write(header, owner, list);
    testing::ChunkBytes expected;
    // Kind 0, 2 meshes and 9 indices come first. Then 3 indices of material 0 are followed by 2,
    // 1, 3, and 6 indices of material 1 by 0 to 5.
    expected.Words({0, 2, 9, 3, 0, 2, 1, 3, 6, 1, 0, 1, 2, 3, 4, 5});
    EXPECT_EQ(bytes, expected.bytes());
    const uint32_t read = Read(bytes, owner, list);
    ASSERT_NE(read, 0u);
    EXPECT_EQ(Meshes(read), built);
    // Reading takes a new serial and does not restore the old one, which the stream does not hold.
    EXPECT_EQ(Header(read).serial(), Header(header).serial() + 1);
    EXPECT_EQ(Header(read).total_indices(), 9u);
    // In memory an index takes 2 bytes, so 9 take 18 here against 36 in the stream.
    EXPECT_EQ(BlockSize(read), 16u + 24 + 18);
    FreeHeader(read);
    FreeHeader(header);
    CallNamed("game::MaterialListFree", {list});
  }
}

TEST_F(MeshModule, MeshStreamOfANativeOwnerHasNoIndicesAndAMissingMaterialIsZero) {
  uint32_t list = 0;
  const uint32_t owner = NewOwner(game::kObjectGeometry, game::kFormatNative, list);
  const uint32_t a = Listed(list);
  const uint32_t stranger = NewMaterial();
  Hold(stranger);
  const Triangle t[] = {{0, 1, 2, stranger}, {3, 4, 5, a}, {0, 2, 6, a}};
  const uint32_t header = Build(t);
  EXPECT_EQ(CallNamed("game::MeshStreamSize", {header, owner}), 12u + 16);
  const std::vector<uint8_t> bytes = Write(header, owner, list);
  // The material made later sorts last; it is not in the list and is written as 0.
  ASSERT_EQ(Meshes(header)[1].material, stranger);
  testing::ChunkBytes expected;
  // The total stays 9 although no indices follow. The first mesh's 0 is the true place of a in the
  // list, the second's stands for the missing material, so both read back as a.
  expected.Words({0, 2, 9, 6, 0, 3, 0});
  EXPECT_EQ(bytes, expected.bytes());
  const uint32_t read = Read(bytes, owner, list);
  ASSERT_NE(read, 0u);
  // With no indices stored the block ends after the mesh records, and both meshes point there.
  const uint32_t end = read + 16 + 2 * 12;
  for (uint32_t i = 0; i < 2; ++i) {
    const auto m = env()[Guest<game::Mesh>{read + 16 + 12 * i}];
    EXPECT_EQ(m.indices(), end);
    EXPECT_EQ(m.index_count(), i == 0 ? 6u : 3u);
    EXPECT_EQ(m.material(), a);
  }
  EXPECT_EQ(BlockSize(read), 16u + 24);
  FreeHeader(read);
  FreeHeader(header);
  CallNamed("game::MaterialListFree", {list});
}

TEST_F(MeshModule, MeshStreamReadRefusesStartRecordsItCannotHoldAndLeavesNothing) {
  uint32_t list = 0;
  const uint32_t owner = NewOwner(game::kObjectWorld, 0, list);
  const uint32_t a = Listed(list);
  // A material index past the owner's list gives that mesh no material.
  testing::ChunkBytes past;
  // The second mesh asks for material 1 of a list that holds only material 0. Its indices must
  // still be read.
  past.Words({0, 2, 6, 3, 0, 0, 1, 2, 3, 1, 3, 4, 5});
  const uint32_t read = Read(past.bytes(), owner, list);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(Meshes(read), (std::vector<MeshSeen>{{a, {0, 1, 2}}, {0, {3, 4, 5}}}));
  FreeHeader(read);

  struct Case {
    const char* name;
    Words words;
  };
  // The first two are refused before anything is allocated. The third fails at its second mesh,
  // where 3 indices are asked for and 3 - 3 = 0 are left, and the last when the stream runs out,
  // so these two must free the new block.
  const Case cases[] = {
      {"more meshes than the header's 16 bits", {0, 0x10000, 3, 3, 0, 0, 1, 2}},
      // 16 + 12 + 2 x 0x80000000 wraps to 28 in 32 bits.
      {"a block that does not fit", {0, 1, 0x80000000, 3, 0, 0, 1, 2}},
      {"indices past the start record's total", {0, 2, 3, 3, 0, 0, 1, 2, 3, 0, 3, 4, 5}},
      {"a missing index piece", {0, 1, 3, 3, 0}},
  };
  // Taken once for all cases, so a block left by one case would show in the later ones as well.
  const uint32_t live = LiveBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ChunkBytes bytes;
    for (const uint32_t w : c.words) bytes.Word(w);
    EXPECT_EQ(Read(bytes.bytes(), owner, list), 0u);
    EXPECT_EQ(LiveBlocks(), live);
  }
  CallNamed("game::MaterialListFree", {list});
}

}  // namespace
}  // namespace qv::meshes_test

/*
 * Builds small worlds in guest memory, writes them to a memory stream, reads them back and
 * compares the result with the source, a golden dump or a refusal. WorldStreams makes its sample
 * tree by hand and registers a sector plugin that counts constructions and destructions, so a read
 * that fails halfway can be checked for sectors left behind. NativeWorldStreams runs on the device
 * draw fixture instead and compares instance data, buffers and draw logs. Tests that need altered
 * input change single words of a valid stream, or assemble chunks directly with PlaneChain.
 * Written bytes begin with the world's 12-byte chunk header, which the reader expects to be
 * consumed already.
 */
#include "engine/worlds/world_streams.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/meshes.h"

namespace qv::world_streams_test {
namespace {

using testing::ChunkBytes;
using testing::Point;
using testing::Word;
using Bytes = std::vector<uint8_t>;
using Error = std::pair<uint32_t, uint32_t>;

constexpr uint32_t kFormat = 0x1C;  // normals, prelight, one set
constexpr uint32_t kPluginId = 0x7C1;
// Where the header's words lie in a world chunk: its header, the struct's header, then the
// struct.
constexpr size_t kHeaderAt = 24;

// Copies through memcpy because callers also pass offsets that are not multiples of 4, such as the
// byte-by-byte search for the cell tree.
uint32_t WordAt(const Bytes& bytes, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}
void SetWord(Bytes& bytes, size_t at, uint32_t w) {
  std::memcpy(bytes.data() + at, &w, 4);
}

// Trailing newlines are dropped so that an editor's final line end does not break the comparison
// with the dump. A file that cannot be opened gives an empty string.
std::string GoldenText() {
  std::ifstream file(QV_WORLD_GOLDEN);
  std::stringstream text;
  text << file.rdbuf();
  std::string golden = text.str();
  while (!golden.empty() && golden.back() == '\n') golden.pop_back();
  return golden;
}

// A whole sector chunk: type 9 around an 11-word (44-byte) struct and an empty extension of type
// 3. Every chunk opened here is also closed here, so the caller's enclosing chunk is the one still
// open on return.
ChunkBytes& SectorChunk(ChunkBytes& c, uint32_t triangles = 0, uint32_t vertices = 0) {
  c.Open(9).Open(1).Words({0, triangles, vertices, 0, 0, 0, 0, 0, 0, 0, 0}).Close();
  return c.Open(3).Close().Close();
}

class WorldStreams : public testing::WorldsFixture {
 protected:
  // The plugin asks for 4 bytes per sector. Being the first, it must land exactly at the base
  // size, which is why hand-made sectors are allocated with kSectorBaseSize + 4 bytes.
  void RegisterPlugins() override {
    // A sector plugin that counts its constructions and destructions.
    sector_plugin = static_cast<uint32_t>(CallNamed(
        "game::WorldSectorRegisterPlugin", {4, kPluginId, FakeMethod(&WorldStreams::Construct),
                                            FakeMethod(&WorldStreams::Destruct), 0}));
    ASSERT_EQ(sector_plugin, testing::kSectorBaseSize);
  }
  void SetUp() override { WorldsFixture::SetUp(); }

  // Arrays come from the engine's allocator because destroying a world built from separate blocks
  // hands each of them back to the engine's free function.
  uint32_t Array(std::initializer_list<float> values) {
    const uint32_t at =
        CallNamed("game::EngineAllocate", {static_cast<uint32_t>(4 * values.size())});
    uint32_t i = 0;
    for (const float v : values) env().Store<f32>(at + 4 * i++, v);
    return at;
  }
  uint32_t Words16(std::initializer_list<uint16_t> values) {
    const uint32_t at =
        CallNamed("game::EngineAllocate", {static_cast<uint32_t>(2 * values.size())});
    uint32_t i = 0;
    for (const uint16_t v : values) env().Store<u16>(at + 2 * i++, v);
    return at;
  }
  // The axis is a byte offset into a vector, not an index: 0 is x, 4 is y and 8 is z. The two
  // extents are given apart from the value because the two sides of a plane may overlap.
  uint32_t PlaneOf(uint32_t axis, float value, uint32_t left, uint32_t right, float le, float re) {
    const uint32_t at = CallNamed("game::EngineAllocate", {24});
    const game::PlaneSector p = env()[Guest<game::PlaneSector>{at}];
    p.type() = static_cast<s32>(axis);
    p.value() = value;
    p.left() = left;
    p.right() = right;
    p.left_extent() = le;
    p.right_extent() = re;
    return at;
  }
  // Mirrors by hand what sector creation does, without running any plugin constructor. The maximum
  // corner is stored before the minimum.
  uint32_t SectorOf(const Point& max, const Point& min) {
    const uint32_t at = CallNamed("game::EngineAllocate", {testing::kSectorBaseSize + 4});
    for (uint32_t i = 0; i < testing::kSectorBaseSize + 4; ++i) env().Store<u8>(at + i, 0);
    const game::WorldSector s = SectorAt(at);
    s.type() = -1;
    // An empty list is a head whose two links point at itself. Zeroed links would send a walk to
    // address 0 instead of ending it.
    for (const uint32_t list : {56u, 64u, 72u}) {
      env().Store<u32>(at + list, at + list);
      env().Store<u32>(at + list + 4, at + list);
    }
    for (uint32_t k = 0; k < 3; ++k) {
      env().Store<f32>(at + 104 + 4 * k, max[k]);
      env().Store<f32>(at + 116 + 4 * k, min[k]);
    }
    return at;
  }

  // A root plane on x over a plane on y (two leaves) and a leaf: the first leaf with three
  // vertices, a triangle and a cell tree, the second with a triangle and no vertex, the
  // third empty; one material.
  uint32_t Sample(uint32_t format = kFormat) {
    // The world arrives with one sector as its root. That sector becomes the first leaf, and the
    // root is replaced by a plane further down.
    const uint32_t world = NewWorld({1, 1, 1}, {-1, -1, -1});
    const game::World w = WorldAt(world);
    const uint32_t a = w.root();
    const game::WorldSector sa = SectorAt(a);
    for (uint32_t k = 0; k < 3; ++k) {
      env().Store<f32>(a + 104 + 4 * k, k == 0 ? 0.5f : 0.0f);
      env().Store<f32>(a + 116 + 4 * k, -1.0f);
    }
    sa.vertex_count() = 3;
    sa.triangle_count() = 1;
    sa.vertices() = Array({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // The packed normals and colours go through the float helper as bit patterns, not as values.
    // Each colour word here has the exponent 254, so it is a finite float and not a NaN whose bits
    // might change on the way.
    sa.normals() = Array({std::bit_cast<float>(0x007F0000u), std::bit_cast<float>(0x00007F00u),
                          std::bit_cast<float>(0x0000007Fu)});
    sa.prelight() = Array({std::bit_cast<float>(0xFF102030u), std::bit_cast<float>(0xFF405060u),
                           std::bit_cast<float>(0xFF708090u)});
    sa.texture_sets()[0] = Array({0, 0, 1, 0, 0, 1});
    // Four 16-bit values per triangle: the material index first, then three vertex indices. This
    // one uses material 0 and vertices 0, 1 and 2.
    sa.triangles() = Words16({0, 0, 1, 2});
    // Node 1 inner, nodes 2 and 3 leaves: 12 bytes.
    const uint32_t tree = CallNamed("game::EngineAllocate", {12});
    // The filler 0x10 + i gives each remaining byte a value of its own, so a shifted copy shows.
    // Node n starts at byte 3 * n, hence the writes at 3, 6 and 9.
    for (uint32_t i = 0; i < 12; ++i) env().Store<u8>(tree + i, static_cast<u8>(0x10 + i));
    env().Store<u8>(tree + 3, 0x81);
    env().Store<u8>(tree + 6, 0x02);
    env().Store<u8>(tree + 9, 0x03);
    sa.cell_tree() = tree;
    const uint32_t b = SectorOf({0.5f, 1, 1}, {-1, 0, -1});
    SectorAt(b).triangle_count() = 1;
    SectorAt(b).triangles() = Words16({0, 0, 0, 0});
    const uint32_t c = SectorOf({1, 1, 1}, {0.5f, -1, -1});
    const uint32_t inner = PlaneOf(4, 0.0f, a, b, 0.0f, 0.0f);
    // The plane's value 0.25 differs from both extents, 0.5 and -0.5. A reader that took the value
    // in place of an extent would therefore be caught.
    w.root() = PlaneOf(0, 0.25f, inner, c, 0.5f, -0.5f);
    w.format() = format;
    w.set_count() = 1;
    // Gives the origin -2, -4, -6: distinct values, so that both the sign change in the stream and
    // a swapped axis are visible.
    for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(w.origin().address + 4 * k, -2.0f * (k + 1));
    const float factors[] = {0.5f, 0.25f, 0.75f};
    for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(w.factors().address + 4 * k, factors[k]);
    const uint32_t material = CallNamed("game::MaterialCreate", {});
    env().Store<u32>(material + 4, 0x80C0FFEE);
    CallNamed("game::MaterialListAppend", {w.materials().address, material});
    // Gives up the test's own reference; from here on the material is reached through the world's
    // list.
    CallNamed("game::MaterialRelease", {material});
    // The meshes are rebuilt from the arrays now there.
    CallNamed("game::WorldFreeSectorMeshes", {world});
    // WorldBuildSectorMeshes passes over a sector that already has a mesh header. Without the free
    // just before, a header made when the first sector had no triangles would stay in place.
    EXPECT_EQ(CallNamed("game::WorldBuildSectorMeshes", {world}), world);
    return world;
  }
  Bytes Write(uint32_t world) {
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::WorldStreamWrite", {world, out}), world);
    return CloseMemory(out);
  }
  // The first 12 bytes are the world's own chunk header. The reader starts behind it, so the
  // stream is opened past them.
  uint32_t Read(const Bytes& bytes) {
    const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
    const uint32_t world = CallNamed("game::WorldStreamRead", {in});
    Close(in);
    return world;
  }
  // Counts the nodes of the module's circular world list by following links until the head comes
  // round again. Comparing counts before and after a refused read shows whether a world stayed
  // registered.
  uint32_t Worlds() {
    uint32_t n = 0;
    const uint32_t head = env().Load<u32>(game::kWorldModuleOffset) + game::kEngineGlobals + 4;
    for (uint32_t node = env().Load<u32>(head); node != head; node = env().Load<u32>(node)) ++n;
    return n;
  }

  // Returns the object, since a constructor that returned 0 would count as a failure.
  u32 Construct(u32 object, u32, u32) {
    ++constructed;
    return object;
  }
  u32 Destruct(u32 object, u32, u32) {
    ++destructed;
    return object;
  }
  uint32_t constructed = 0, destructed = 0;
  uint32_t sector_plugin = 0;
};

TEST_F(WorldStreams, WorldStreamWriteMatchesTheGoldenAndReadsBackIntoOneBlock) {
  const uint32_t world = Sample();
  const uint32_t size = CallNamed("game::WorldStreamSize", {world});
  const Bytes bytes = Write(world);
  // WorldStreamSize leaves out the world's own chunk header, hence the 12 bytes more in the
  // written stream.
  ASSERT_EQ(bytes.size(), size + 12u);
  EXPECT_EQ(WordAt(bytes, 0), 11u);
  // Stored origin: the world's times the factor -1; counts 2 triangles, 3 vertices, 2 planes,
  // 3 sectors, 12 tree bytes; the flags with the set count and 0x40000000.
  EXPECT_EQ(WordAt(bytes, kHeaderAt), 0u);
  // The x origin is -2, so the stored word is -2 * -1 = 2.
  EXPECT_EQ(WordAt(bytes, kHeaderAt + 4), Word(2.0f));
  for (const auto& [at, value] : std::vector<std::pair<size_t, uint32_t>>{
           {28, 2}, {32, 3}, {36, 2}, {40, 3}, {44, 12}, {48, 0x4001001C}}) {
    EXPECT_EQ(WordAt(bytes, kHeaderAt + at), value) << at;
  }
  EXPECT_EQ(testing::DumpBytes(bytes), GoldenText()) << testing::DumpBytes(bytes);
  CallNamed("game::WorldDestroy", {world});
  // The hand-made sectors had no constructors run: count the read world's alone.
  constructed = destructed = 0;

  const uint32_t copy = Read(bytes);
  ASSERT_NE(copy, 0u);
  const game::World w = WorldAt(copy);
  EXPECT_EQ(w.private_flags() & 1, 1);
  // The read world keeps the stored word as it is: 0x1C from the sample, 1 << 16 for its one
  // texture set, and 0x40000000 for separate extents.
  EXPECT_EQ(w.format(), 0x4001001Cu);
  EXPECT_EQ(w.set_count(), 1u);
  EXPECT_EQ(w.sector_order(), 2u);
  EXPECT_EQ(env().Load<f32>(w.origin().address + 8), -6.0f);
  const std::vector<uint32_t> leaves = Leaves(copy);
  ASSERT_EQ(leaves.size(), 3u);
  // The block's size is summed from the parts: the world, three sectors with 4 plugin bytes each,
  // two 24-byte planes, then 36 bytes of positions, 12 of normals, 12 of prelight, 24 of texture
  // coordinates, 16 for two triangles and 12 of cell tree.
  const uint32_t block_end = copy + testing::kWorldBaseSize + 3 * (testing::kSectorBaseSize + 4) +
                             2 * 24 + 36 + 12 + 12 + 24 + 16 + 12;
  for (const uint32_t leaf : leaves) {
    EXPECT_GT(leaf, copy);
    EXPECT_LT(leaf, block_end);
    EXPECT_EQ(CallNamed("game::SectorGetWorld", {leaf}), copy);
    EXPECT_NE(SectorAt(leaf).mesh_header(), 0u);
  }
  // A pointer inside the block, not a sector, finds the world too.
  EXPECT_EQ(CallNamed("game::SectorGetWorld", {leaves[0] + 9}), copy);
  const game::WorldSector a = SectorAt(leaves[0]);
  EXPECT_EQ(a.vertex_count(), 3);
  EXPECT_EQ(env().Load<u8>(a.cell_tree() + 3), 0x81);
  // Byte 11 was never overwritten in the sample, so it still holds the filler 0x10 + 11 = 0x1B.
  // This proves the tree was copied to its last byte.
  EXPECT_EQ(env().Load<u8>(a.cell_tree() + 11), 0x1B);
  EXPECT_EQ(env().Load<u32>(a.prelight() + 8), 0xFF708090u);
  // The second leaf keeps its triangle without vertices; the third is empty.
  EXPECT_EQ(SectorAt(leaves[1]).vertices(), 0u);
  EXPECT_NE(SectorAt(leaves[1]).triangles(), 0u);
  EXPECT_EQ(SectorAt(leaves[2]).triangle_count(), 0);
  // The root plane's extents as written; the world box from the sectors; space boxes cut.
  const game::PlaneSector root = env()[Guest<game::PlaneSector>{w.root()}];
  EXPECT_EQ(f32{root.left_extent()}, 0.5f);
  EXPECT_EQ(f32{root.right_extent()}, -0.5f);
  EXPECT_EQ(env().Load<f32>(w.box().address), 1.0f);
  EXPECT_EQ(env().Load<f32>(w.box().address + 12), -1.0f);
  // The third leaf lies right of the root, so its minimum x is the root's right extent, -0.5. The
  // first leaf lies left of both planes: its maximum x is the root's left extent, 0.5, and its
  // maximum y the inner plane's left extent, 0.
  EXPECT_EQ(env().Load<f32>(SectorAt(leaves[2]).space_box().address + 12), -0.5f);
  EXPECT_EQ(env().Load<f32>(SectorAt(leaves[0]).space_box().address), 0.5f);
  EXPECT_EQ(env().Load<f32>(SectorAt(leaves[0]).space_box().address + 4), 0.0f);
  // Writing the copy again must give the same bytes, which also covers fields that the checks
  // above do not look at.
  EXPECT_EQ(Write(copy), bytes);
  CallNamed("game::WorldDestroy", {copy});
  EXPECT_EQ(destructed, constructed);
  // The address is only compared with the worlds still listed and is not read through, so a
  // pointer into a destroyed world can be passed and finds nothing.
  EXPECT_EQ(CallNamed("game::SectorGetWorld", {leaves[0]}), 0u);
}

// The format bit 0x01000000 makes the writer leave out vertex and triangle arrays. This fixture
// has no native-data plugin, so nothing else fills them in after the read.
TEST_F(WorldStreams, ANativeWorldStoresOnlyItsStructsTreesAndExtensionsAndKeepsItsCounts) {
  const uint32_t world = Sample(kFormat | 0x01000000);
  const Bytes bytes = Write(world);
  CallNamed("game::WorldDestroy", {world});
  // The first leaf's struct is followed straight by its cell-tree record.
  const uint32_t copy = Read(bytes);
  ASSERT_NE(copy, 0u);
  const std::vector<uint32_t> leaves = Leaves(copy);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(SectorAt(leaves[0]).vertex_count(), 3);
  // The counts survive although the arrays do not. Code that walks triangles must therefore test
  // the array's address and not the count alone.
  EXPECT_EQ(SectorAt(leaves[0]).triangle_count(), 1);
  EXPECT_EQ(SectorAt(leaves[0]).vertices(), 0u);
  EXPECT_EQ(SectorAt(leaves[0]).triangles(), 0u);
  EXPECT_NE(SectorAt(leaves[0]).cell_tree(), 0u);
  EXPECT_EQ(Write(copy), bytes);
  CallNamed("game::WorldDestroy", {copy});
}

TEST_F(WorldStreams, WorldStreamReadTakesOldFilesAndLongerSectorStructs) {
  const uint32_t world = Sample();
  Bytes bytes = Write(world);
  CallNamed("game::WorldDestroy", {world});
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // The header's flags without 0x40000000; the first leaf's struct announcing 48 bytes more
  // than its arrays (the reader takes 44 and the arrays right behind).
  const size_t first_struct = 24 + 52 + 12 + (WordAt(bytes, 24 + 52 + 4)) + 12 + 36 + 12 + 36 + 12;
  const Case cases[] = {
      {"no separate extents", kHeaderAt + 48, 0x0001001C},
      {"a longer struct", first_struct + 4, WordAt(bytes, first_struct + 4) + 48},
  };
  ASSERT_EQ(WordAt(bytes, first_struct), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = bytes;
    SetWord(changed, c.at, c.value);
    const uint32_t copy = Read(changed);
    ASSERT_NE(copy, 0u);
    const game::PlaneSector root = env()[Guest<game::PlaneSector>{WorldAt(copy).root()}];
    const bool separate = (WorldAt(copy).format() & 0x40000000) != 0;
    // Without the flag both sides take the plane's value, 0.25. With it they keep the stored 0.5
    // and -0.5.
    EXPECT_EQ(f32{root.left_extent()}, separate ? 0.5f : 0.25f);
    EXPECT_EQ(f32{root.right_extent()}, separate ? -0.5f : 0.25f);
    // This is x of the second vertex, (1, 0, 0). It comes out right only if the positions were
    // taken from their proper place in the stream.
    EXPECT_EQ(env().Load<f32>(SectorAt(Leaves(copy)[0]).vertices() + 12), 1.0f);
    CallNamed("game::WorldDestroy", {copy});
  }
}

// A world of `planes` planes nested down their left children, each right child a leaf.
Bytes PlaneChain(uint32_t planes) {
  ChunkBytes c;
  c.Open(1)
      .Words(
          {0, 0, 0, 0, 0x3F800000, 0x3F800000, 0x3F800000, 0, 0, planes, planes + 1, 0, 0x40000000})
      .Close();
  c.Open(8).Open(1).Word(0).Close().Close();
  for (uint32_t i = 0; i < planes; ++i) {
    // The third word tells whether the left child is a leaf, true only for the innermost plane;
    // the fourth says the same of the right child. The plane's chunk stays open here because its
    // children are nested inside it.
    c.Open(10).Open(1).Words({0, 0, i + 1 == planes ? 1u : 0u, 1, 0, 0}).Close();
  }
  SectorChunk(c);
  // Each pass writes one right leaf and then closes the plane around it, from the innermost
  // outwards. The leaf written before the loop is the innermost plane's left child.
  for (uint32_t i = 0; i < planes; ++i) SectorChunk(c).Close();
  c.Open(3).Close();
  // Twelve zero bytes stand where the world's chunk header would be, because Read skips that many
  // without looking at them.
  Bytes bytes(12, 0);
  bytes.insert(bytes.end(), c.bytes().begin(), c.bytes().end());
  return bytes;
}

TEST_F(WorldStreams, WorldStreamReadRefusesWhatDoesNotFitAndGivesBackWhatItTook) {
  const uint32_t world = Sample();
  const Bytes bytes = Write(world);
  CallNamed("game::WorldDestroy", {world});
  const uint32_t base = Worlds();
  const uint32_t first_tree = [&] {
    // The cell-tree record follows the first leaf's arrays: its first word.
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
      // In little-endian order this word is the bytes 0x10, 0x11, 0x12, 0x81: three bytes of
      // filler and the marker of node 1.
      if (WordAt(bytes, i) == 0x81121110u) return static_cast<uint32_t>(i);
    }
    return 0u;
  }();
  ASSERT_NE(first_tree, 0u);
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint32_t>> words;
    Error error;
    bool single_bytes = false;
  };
  // The vertex count 0x20000000 needs 12 bytes of position per vertex, 0x180000000 in all, which
  // no longer fits 32 bits. The tree case sets nodes 1, 2, 4, 8, 16, 32 and 64 at 3 bytes each, so
  // that every node leads to the one with twice its number and the last to 128.
  const Case cases[] = {
      {"a header announcing too few sectors", {{kHeaderAt + 40, 2}}, {0, 0}},
      {"a block size past 32 bits", {{kHeaderAt + 32, 0x20000000}}, {0, 0x80000013}},
      {"a tree reaching node 128",
       {{first_tree + 3, 0x80},
        {first_tree + 6, 0x80},
        {first_tree + 12, 0x80},
        {first_tree + 24, 0x80},
        {first_tree + 48, 0x80},
        {first_tree + 96, 0x80},
        {first_tree + 192, 0x80}},
       {0, 0},
       true},
      // The search runs off the stream, whose end of data is the error kept.
      {"a later chunk missing", {{bytes.size() - 12, 5}}, {1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears an error left by the previous case, so the one checked below can only come from this
    // read.
    TakeError();
    constructed = destructed = 0;
    Bytes changed = bytes;
    for (const auto& [at, value] : c.words) {
      // Writing whole words would also overwrite the three bytes after each target, which belong
      // to the same or the next node. The tree case therefore changes single bytes.
      if (c.single_bytes) {
        changed[at] = static_cast<uint8_t>(value);
      } else {
        SetWord(changed, at, value);
      }
    }
    EXPECT_EQ(Read(changed), 0u);
    // An expected error of zero means the case checks only the refusal and the clean-up, not the
    // error value.
    if (c.error.second != 0) {
      EXPECT_EQ(TakeError(), c.error);
    }
    // Every sector read so far had its plugins destructed; the world left the list.
    EXPECT_EQ(destructed, constructed);
    EXPECT_EQ(Worlds(), base);
  }
  // The walks hold 64 plane levels: 64 nested planes are read, the 65th is refused.
  const uint32_t deep = Read(PlaneChain(64));
  EXPECT_NE(deep, 0u);
  EXPECT_EQ(Leaves(deep).size(), 65u);
  CallNamed("game::WorldDestroy", {deep});
  EXPECT_EQ(Read(PlaneChain(65)), 0u);
}

TEST_F(WorldStreams, ATriangleNamingAMaterialPastTheListGoesInWithoutOne) {
  const uint32_t world = Sample();
  const Bytes bytes = Write(world);
  CallNamed("game::WorldDestroy", {world});
  const uint32_t copy = Read(bytes);
  ASSERT_NE(copy, 0u);
  // The second leaf's triangle made to name entry 7 of a list of one.
  const uint32_t b = Leaves(copy)[1];
  // The first 16-bit value of a triangle is its material index, so this changes the material and
  // leaves the vertices alone.
  env().Store<u16>(SectorAt(b).triangles(), 7);
  CallNamed("game::MeshHeaderFree", {SectorAt(b).mesh_header()});
  // Only this sector's header is dropped and cleared. The build then redoes this sector and passes
  // over the others, which still have theirs.
  SectorAt(b).mesh_header() = 0;
  ASSERT_EQ(CallNamed("game::WorldBuildSectorMeshes", {copy}), copy);
  const uint32_t header = SectorAt(b).mesh_header();
  // The first mesh lies 16 bytes behind the header's start plus the offset stored at its byte 12.
  const game::Mesh mesh = env()[Guest<game::Mesh>{header + 16 + env().Load<u32>(header + 12)}];
  EXPECT_EQ(mesh.material(), 0u);
  CallNamed("game::WorldDestroy", {copy});
}

// Worlds on the device's draw fixture, whose sector registry carries the mesh and
// native-data plugins, with a sector render node of their own.
class NativeWorldStreams : public testing::DeviceDrawFixture {
 protected:
  void SetUp() override {
    DeviceDrawFixture::SetUp();
    sector_node = Allocate(40);
    // The node is cleared before set-up so that its fields start from zero; the private table is
    // the one field given a value beforehand.
    for (uint32_t i = 0; i < 10; ++i) env().Store<u32>(sector_node + 4 * i, 0);
    env()[Guest<game::PipelineNode>{sector_node}].private_table() = Allocate(16);
    ASSERT_EQ(CallNamed("game::SectorRenderNodeSetUp", {sector_node}), 1u);
  }
  uint32_t EngineBlock(uint32_t bytes) { return CallNamed("game::EngineAllocate", {bytes}); }
  // One run of the sector render node on the sector of the world made current.
  uint32_t RunSector(uint32_t world, uint32_t sector) {
    // The render path finds its world through the global and not through an argument. The sector
    // is passed indirectly, as the address of a word that holds it.
    env().Store<u32>(game::kCurrentWorld, world);
    const uint32_t data = Allocate(4);
    env().Store<u32>(data, sector);
    return CallNamed("game::SectorRenderNodeBody", {sector_node, data});
  }

  uint32_t sector_node = 0;
};

TEST_F(NativeWorldStreams, ANativeWorldsSectorReadsBackWithItsMeshesAndInstanceAndDrawsTheSame) {
  const uint32_t world = NewWorld({1, 1, 1}, {-1, -1, -1});
  worlds.push_back(world);
  const game::World w = WorldAt(world);
  const uint32_t sector = w.root();
  const game::WorldSector s = SectorAt(sector);
  s.vertex_count() = 4;
  s.triangle_count() = 2;
  s.vertices() = EngineBlock(48);
  for (uint32_t i = 0; i < 12; ++i) env().Store<f32>(s.vertices() + 4 * i, 0.25f * (i % 5));
  s.triangles() = EngineBlock(16);
  // Two triangles with different materials: material 0 on vertices 0, 1, 2 and material 1 on 1, 2,
  // 3. This gives more than one mesh to compare.
  const uint16_t triangles[] = {0, 0, 1, 2, 1, 1, 2, 3};
  for (uint32_t i = 0; i < 8; ++i) env().Store<u16>(s.triangles() + 2 * i, triangles[i]);
  for (const uint32_t colour : {testing::kColourA, testing::kColourB}) {
    const uint32_t m = Material(colour);
    CallNamed("game::MaterialListAppend", {w.materials().address, m});
    CallNamed("game::MaterialRelease", {m});
  }
  CallNamed("game::WorldFreeSectorMeshes", {world});
  ASSERT_EQ(CallNamed("game::WorldBuildSectorMeshes", {world}), world);
  // Running the node once creates the sector's instance. It has to happen before the native flag
  // is set and the world written, because the instance is what the comparison after the read
  // relies on.
  ASSERT_EQ(RunSector(world, sector), 1u);
  ASSERT_NE(u32{s.instance()}, 0u);
  w.format() = w.format() | game::kWorldNative;

  const uint32_t out = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::WorldStreamWrite", {world, out}), world);
  const Bytes bytes = CloseMemory(out);
  EXPECT_EQ(bytes.size(), 12 + CallNamed("game::WorldStreamSize", {world}));
  const uint32_t in = OpenMemoryRead(bytes);
  // The whole stream is opened here, so the search for chunk 11 consumes the header that
  // WorldStreams::Read skips by hand.
  ASSERT_NE(CallNamed("game::StreamFindChunk", {in, 11, 0, 0}), 0u);
  // Empties the device log, so the later check sees only what the read itself does: creating a
  // single vertex buffer.
  TakeLog();
  const uint32_t copy = CallNamed("game::WorldStreamRead", {in});
  Close(in);
  ASSERT_NE(copy, 0u);
  worlds.push_back(copy);
  const uint32_t read = WorldAt(copy).root();
  const game::WorldSector r = SectorAt(read);
  EXPECT_NE(WorldAt(copy).format() & game::kWorldNative, 0u);
  EXPECT_EQ(u32{r.vertex_count()}, 4u);
  EXPECT_EQ(u32{r.triangle_count()}, 2u);
  ASSERT_NE(u32{r.mesh_header()}, 0u);
  EXPECT_EQ(MeshColoursAndCounts(r.mesh_header()), MeshColoursAndCounts(s.mesh_header()));
  ASSERT_NE(u32{r.instance()}, 0u);
  // The instance's header starts 24 bytes into its arena block, for the written and the read
  // sector alike.
  const game::InstanceHeader h = Instance(r.instance() + 24);
  const game::InstanceHeader original = Instance(s.instance() + 24);
  EXPECT_EQ(u32{h.size()}, u32{original.size()});
  ASSERT_EQ(u32{h.mesh_count()}, u32{original.mesh_count()});
  for (uint32_t i = 0; i < h.mesh_count(); ++i) {
    EXPECT_EQ(GuestBytes(InstanceMeshAt(r.instance() + 24, i).indices(), 6),
              GuestBytes(InstanceMeshAt(s.instance() + 24, i).indices(), 6))
        << i;
  }
  const uint32_t vertex_bytes = original.vertex_count() * original.stride();
  EXPECT_EQ(GuestBytes(BufferData(h.vertex_buffer()), vertex_bytes),
            GuestBytes(BufferData(original.vertex_buffer()), vertex_bytes));
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"create buffer " + std::to_string(vertex_bytes)});

  // The read sector draws as the written one does.
  ASSERT_EQ(RunSector(copy, read), 1u);
  // The log is taken between the two runs, so that each list holds the draws of one sector only.
  const std::vector<std::string> drawn = TakeLog();
  ASSERT_EQ(RunSector(world, sector), 1u);
  const std::vector<std::string> written = TakeLog();
  ExpectSameDraws(drawn, written);
}

}  // namespace
}  // namespace qv::world_streams_test

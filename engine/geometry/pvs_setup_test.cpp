/*
 * Checks the set-up and the occluder frees by planting trees, boxes and lists in guest memory,
 * calling the functions by name and reading the sector and world records back. Record fields are
 * often reached by raw offsets from kPvsSectorOffset (cell maximum at 28, minimum at 40, centre at
 * 80, shifts at 92), so a change of the record's layout must be carried over here.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/pvs_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/image.h"

namespace qv::testing::pvs_setup_test {
namespace {

class PvsSetup : public PvsFixture {
 protected:
  // Plants a cell with its minimum corner at 10 on each axis, so that the centre check would
  // notice a set-up that ignored the position. Returns the three shifts.
  std::array<int32_t, 3> Levels(const HostPoint& extents) {
    const uint32_t sector = Allocate(kSectorSize);
    for (uint32_t k = 0; k < 3; ++k) {
      env().Store<f32>(sector + kPvsSectorOffset + 28 + 4 * k, 10 + extents[k]);
      env().Store<f32>(sector + kPvsSectorOffset + 40 + 4 * k, 10);
    }
    EXPECT_EQ(CallNamed("game::PvsSectorSetLevels", {sector, 0}), sector);
    std::array<int32_t, 3> shift;
    for (uint32_t k = 0; k < 3; ++k)
      shift[k] = env().Load<s32>(sector + kPvsSectorOffset + 92 + 4 * k);
    EXPECT_EQ(env().Load<f32>(sector + kPvsSectorOffset + 80), 10 + 0.5f * extents[0]);
    return shift;
  }
};

TEST_F(PvsSetup, LevelShifts) {
  struct Case {
    HostPoint extents;
    std::array<int32_t, 3> shift;
  };
  // Quotients are truncated, not rounded: 16 / 3 is about 5.33, whose base 2 logarithm of about
  // 2.4 gives -2. A flat axis, and a cell with no extent at all, must give 0.
  const Case cases[] = {
      {{8, 4, 2}, {0, -1, -2}}, {{16, 3, 1}, {0, -2, -4}}, {{2, 4, 3}, {-1, 0, 0}},
      {{5, 5, 5}, {0, 0, 0}},   {{5, 5, 0}, {0, 0, 0}},    {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Levels(c.extents), c.shift) << c.extents[0];
  // 1e-30 beside 4: the extent lands in [10, 10 + 1e-30], so plant the corners directly.
  const uint32_t sector = Allocate(kSectorSize);
  const float corners[] = {4, 1e-30f, 4, 0, 0, 0};
  for (uint32_t k = 0; k < 6; ++k)
    env().Store<f32>(sector + kPvsSectorOffset + 28 + 4 * k, corners[k]);
  CallNamed("game::PvsSectorSetLevels", {sector, 0});
  // The y shift: 4 / 1e-30 is 4e30, whose base 2 logarithm is about 101.7, truncated to 101.
  EXPECT_EQ(env().Load<s32>(sector + kPvsSectorOffset + 96), -101);
  PlantLevelBase(3.0);
  // In exact arithmetic 27 / 9 is one whole step of base 3 and would give -1. The f32 reciprocal
  // leaves the quotient slightly short, and truncation makes it 0.
  EXPECT_EQ(Levels({27, 9, 2})[1], 0);
}

TEST_F(PvsSetup, CellsCutTheWorldBoxAlongThePath) {
  HostSector a, b, c;
  a.max = {1, 1, 1};
  const uint32_t sa = Sector(a), sb = Sector(b), sc = Sector(c);
  // x at 4: below it sa; above it a y split at 6 into sb and sc. Region limits play no part.
  const uint32_t inner = Split(1, -100, 100, sb, sc);
  // Overwrites the word at +4, which the set-up takes as the cut, with a value that differs from
  // the limits given to Split.
  env().Store<f32>(inner + 4, 6);
  const uint32_t root = Split(0, -100, 100, sa, inner);
  env().Store<f32>(root + 4, 4);
  const uint32_t world = PvsWorld(root, {10, 10, 10}, {0, 0, 0});
  Construct(world, {sa, sb, sc});
  auto cell = [&](uint32_t s) {
    std::array<float, 6> v;
    for (uint32_t k = 0; k < 6; ++k) v[k] = env().Load<f32>(s + kPvsSectorOffset + 28 + 4 * k);
    return v;
  };
  // The root cut lowers only sa's maximum x to 4; sb and sc take 4 as their minimum x and then
  // share the cut at y = 6.
  EXPECT_EQ(cell(sa), (std::array<float, 6>{4, 10, 10, 0, 0, 0}));
  EXPECT_EQ(cell(sb), (std::array<float, 6>{10, 6, 10, 4, 0, 0}));
  EXPECT_EQ(cell(sc), (std::array<float, 6>{10, 10, 10, 4, 6, 0}));
  EXPECT_EQ(env().Load<f32>(sa + kPvsSectorOffset + 52), 1.0f);  // the sector's own box
  EXPECT_EQ(env().Load<s32>(game::kPvsSectorCount), 3);
  EXPECT_NEAR(env().Load<f32>(game::kPvsWorldDiagonal), 17.3205f, 1e-3f);
  // The cell measures 4 by 10 by 10, so its diagonal is the root of 216; sa's own box would give a
  // much smaller value.
  EXPECT_NEAR(SectorRecord(sa).cell_diagonal(), 14.6969f, 1e-3f);
}

// Each split has a leaf below and the rest of the tree above, 2000 splits deep, where a recursive
// walk would need a frame per level.
TEST_F(PvsSetup, ADeepTreeOfLeftLeaves) {
  HostSector leaf;
  const uint32_t last = Sector(leaf);
  uint32_t node = last;
  std::vector<uint32_t> leaves{last};
  for (int i = 0; i < 2000; ++i) {
    const uint32_t s = Sector(leaf);
    leaves.push_back(s);
    node = Split(0, 0, 0, s, node);
    // The first split made is the deepest and cuts at 2000, the root at 1, so the last leaf's cell
    // runs from 2000 to 3000.
    env().Store<f32>(node + 4, static_cast<float>(2000 - i));
  }
  const uint32_t world = PvsWorld(node, {3000, 1, 1}, {0, 0, 0});
  Construct(world, leaves);
  EXPECT_EQ(env().Load<s32>(game::kPvsSectorCount), 2001);
  EXPECT_EQ(env().Load<f32>(last + kPvsSectorOffset + 40), 2000.0f);
  EXPECT_EQ(env().Load<f32>(last + kPvsSectorOffset + 28), 3000.0f);
}

TEST_F(PvsSetup, CountingWithoutAWorldAndFreeingOccluders) {
  // The -1 answer read as unsigned.
  EXPECT_EQ(CallNamed("game::PvsCountSectors", {0}), 0xFFFFFFFFu);
  EXPECT_EQ(TakeError(), CoreError(0x80000016));
  EXPECT_EQ(CallNamed("game::PvsCountSectorsCallback", {0, Allocate(4)}), 0u);
  EXPECT_EQ(TakeError(), CoreError(0x80000016));

  // A single leaf: its cell is the whole world box, not its own (zero) box.
  HostSector s;
  const uint32_t sector = Sector(s);
  const uint32_t world = PvsWorld(sector, {3, 4, 5}, {-1, -2, -3});
  Construct(world, {sector});
  const float world_box[] = {3, 4, 5, -1, -2, -3};
  for (uint32_t k = 0; k < 6; ++k)
    EXPECT_EQ(env().Load<f32>(sector + kPvsSectorOffset + 28 + 4 * k), world_box[k]) << k;
  auto block = [&](uint32_t n) { return CallNamed("game::CrtMalloc", {n}); };
  // Polygon blocks link at +88 and hold their vertex list at +12; vertex blocks link at +12. The
  // second polygon has no vertices, which covers the empty list.
  const uint32_t second = block(92), first = block(92);
  env().Store<u32>(first + 88, second);
  env().Store<u32>(second + 88, 0);
  const uint32_t v1 = block(48), v0 = block(48);
  env().Store<u32>(v0 + 12, v1);
  env().Store<u32>(v1 + 12, 0);
  env().Store<u32>(first + 12, v0);
  env().Store<u32>(second + 12, 0);
  WorldRecord(world).occluder_list() = first;
  CallNamed("game::PvsWorldDestruct", {world, 0, 0});
  EXPECT_EQ(WorldRecord(world).occluder_list(), first);  // not ready: kept
  // The polygons' vertices, then the polygons, through the engine's free hook.
  std::vector<uint32_t> freed;
  // Still frees each block after noting its address, so the order is seen without leaking.
  const Fake<void(u32)> free_and_record([&freed](Env& g, u32 at) {
    freed.push_back(at);
    g.Call(sym::game::CrtFree, at);
  });
  game::EngineMemory(env()).free() = free_and_record.fn();
  WorldRecord(world).occluders_ready() = 1;
  CallNamed("game::PvsWorldDestruct", {world, 0, 0});
  // Put back before the checks, since the hook refers to a fake that lives only as long as this
  // test.
  game::EngineMemory(env()).free() = sym::game::CrtFree;
  // All vertices come before the first polygon, each list from its head.
  EXPECT_EQ(freed, (std::vector<uint32_t>{v0, v1, first, second}));
  EXPECT_EQ(WorldRecord(world).occluder_list(), 0u);
  EXPECT_EQ(WorldRecord(world).occluders_ready(), 0u);
}

}  // namespace
}  // namespace qv::testing::pvs_setup_test

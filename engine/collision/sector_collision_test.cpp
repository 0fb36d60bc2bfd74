#include "engine/collision/sector_collision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/collision_data.h"
#include "engine/testing/world_fixture.h"

namespace qv::sector_collision_test {
namespace {

using testing::HostSector;

// Two triangles over a unit square at height z.
HostSector Square(float x, float z) {
  return {{{x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z}, {x, 1, z}},
          {{0, 1, 2}, {0, 2, 3}},
          {x + 1, 1, z},
          {x, 0, z}};
}

class SectorCollision : public testing::WorldFixture {
 protected:
  // Three sectors with triangles and one without, left to right.
  void SetUp() override {
    WorldFixture::SetUp();
    for (int i = 0; i < 3; ++i) sectors.push_back(Sector(Square(static_cast<float>(i), 0)));
    // The middle sector a bumpy grid, whose tree has splits.
    const testing::HostMesh grid = testing::GridMesh(4, 4, 3);
    sectors[1] = Sector({grid.vertices, grid.triangles, {2, 1, 1}, {1, 0, 0}});
    sectors.push_back(Sector({}));
    const uint32_t right = Split(0, 3, 3, sectors[2], sectors[3]);
    const uint32_t middle = Split(0, 2, 2, sectors[1], right);
    live_at_start = LiveBlocks();
    world = World(Split(0, 1, 1, sectors[0], middle), {4, 1, 1}, {0, 0, 0});
  }
  void TearDown() override {
    CallNamed("game::VisitWithCallbackB", {world});
    EXPECT_EQ(LiveBlocks(), live_at_start);
    WorldFixture::TearDown();
  }

  std::vector<uint32_t> sectors;
  uint32_t world = 0;
  uint32_t live_at_start = 0;
};

TEST_F(SectorCollision, BuildCopiesTheVertexIndicesAndReplacesEarlierData) {
  BuildCollision(sectors[0]);
  const testing::HostTree first = ReadData(SlotOf(sectors[0]));
  EXPECT_EQ(first.map.size(), 2u);
  // The grid's data as the builder makes it from the mesh's own index triples.
  BuildCollision(sectors[1]);
  const uint32_t direct = CreateData(PlantMesh(testing::GridMesh(4, 4, 3)));
  EXPECT_EQ(ReadData(SlotOf(sectors[1])), ReadData(direct));
  DestroyData(direct);
  BuildCollision(sectors[0]);
  EXPECT_EQ(ReadData(SlotOf(sectors[0])), first);
  EXPECT_EQ(CallNamed("game::SectorHasCollision", {sectors[0]}), 1u);
  EXPECT_EQ(CallNamed("game::SectorHasCollision", {sectors[2]}), 0u);
  // Data with no triangle array left: the old data goes, the slot stays empty.
  env()[Guest<game::WorldSector>{sectors[0]}].triangles() = 0;
  EXPECT_EQ(CallNamed("game::SectorBuildCollision", {sectors[0], 0}), sectors[0]);
  EXPECT_EQ(SlotOf(sectors[0]), 0u);
}

TEST_F(SectorCollision, FailedAllocationsLeaveTheSlotEmpty) {
  FailAllocation(1);  // the temporary triangle records
  EXPECT_EQ(CallNamed("game::SectorBuildCollision", {sectors[0], 0}), 0u);
  EXPECT_EQ(SlotOf(sectors[0]), 0u);
  EXPECT_EQ(TakeError(), testing::CoreError(0x80000013));
  FailAllocation(2);  // the builder's data block
  EXPECT_EQ(CallNamed("game::SectorBuildCollision", {sectors[0], 0}), 0u);
  EXPECT_EQ(SlotOf(sectors[0]), 0u);
  EXPECT_EQ(LiveBlocks(), live_at_start);
}

TEST_F(SectorCollision, TheWorldBuildStopsAtTheFirstFailingSector) {
  // Each built sector takes the records, the data block and the builder's blocks; fail the
  // second sector's first allocation.
  const uint32_t start = Allocations();
  BuildCollision(sectors[0]);
  const uint32_t per_sector = Allocations() - start;
  CallNamed("game::VisitWithCallbackB", {world});
  FailAllocation(per_sector + 1);
  EXPECT_EQ(CallNamed("game::VisitWithCallbackA", {world, 0}), 0u);
  EXPECT_NE(SlotOf(sectors[0]), 0u);
  EXPECT_EQ(SlotOf(sectors[1]), 0u);
  EXPECT_EQ(SlotOf(sectors[2]), 0u);
  EXPECT_EQ(CallNamed("game::VisitWithCallbackC", {world}), 1u);
  FailAllocation(0);
  EXPECT_EQ(CallNamed("game::VisitWithCallbackA", {world, 0}), world);
  for (int i = 0; i < 3; ++i) EXPECT_NE(SlotOf(sectors[i]), 0u);
  EXPECT_EQ(SlotOf(sectors[3]), 0u);
  EXPECT_EQ(CallNamed("game::VisitWithCallbackB", {world}), world);
  for (uint32_t s : sectors) EXPECT_EQ(SlotOf(s), 0u);
  EXPECT_EQ(CallNamed("game::VisitWithCallbackC", {world}), 0u);
}

TEST_F(SectorCollision, SectorsWithoutTrianglesAreLeftAlone) {
  // A slot word on the empty sector that B must not free and C must not count.
  env().Store<u32>(sectors[3] + testing::kSectorSlotOffset, 0x1234);
  EXPECT_EQ(CallNamed("game::VisitWithCallbackC", {world}), 0u);
  CallNamed("game::VisitWithCallbackB", {world});
  EXPECT_EQ(SlotOf(sectors[3]), 0x1234u);
  // The destroy callback itself frees whatever the slot holds; clear it before it does.
  env().Store<u32>(sectors[3] + testing::kSectorSlotOffset, 0);
  // A stored tree alone counts as collision data.
  SetStoredTree(sectors[1], {{0, 0, 0}, testing::StoredLeaf(2, 0)});
  EXPECT_EQ(CallNamed("game::VisitWithCallbackC", {world}), 1u);
}

TEST_F(SectorCollision, TheShiftMovesRunTimeTreesByMinusTheWorldOffset) {
  BuildCollision(sectors[0]);
  BuildCollision(sectors[1]);
  const testing::HostTree before = ReadData(SlotOf(sectors[1]));
  ASSERT_FALSE(before.nodes.empty());
  const auto set_offset = [&](float x, float y, float z) {
    env().Store<f32>(world + 68, x);
    env().Store<f32>(world + 72, y);
    env().Store<f32>(world + 76, z);
  };
  set_offset(0, 0, 0);
  EXPECT_EQ(CallNamed("game::WorldCollisionShift", {world}), 1u);
  EXPECT_EQ(ReadData(SlotOf(sectors[1])), before);
  set_offset(0.5f, 0.25f, 2);
  EXPECT_EQ(CallNamed("game::WorldCollisionShift", {world}), 1u);
  const testing::HostTree after = ReadData(SlotOf(sectors[1]));
  for (size_t k = 0; k < before.nodes.size(); ++k) {
    const float d = before.nodes[k].axis == 0 ? 0.5f : (before.nodes[k].axis == 4 ? 0.25f : 2);
    EXPECT_EQ(after.nodes[k].left_bound, before.nodes[k].left_bound - d);
    EXPECT_EQ(after.nodes[k].right_bound, before.nodes[k].right_bound - d);
  }
  // A NaN compares unequal: the walk runs (and moves the bounds by NaN).
  set_offset(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  EXPECT_EQ(CallNamed("game::WorldCollisionShift", {world}), 1u);
  const testing::HostTree nan = ReadData(SlotOf(sectors[1]));
  bool moved = false;
  for (size_t k = 0; k < nan.nodes.size(); ++k) {
    if (nan.nodes[k].axis == 0) moved = moved || std::isnan(nan.nodes[k].left_bound);
  }
  EXPECT_EQ(moved, std::any_of(before.nodes.begin(), before.nodes.end(),
                               [](const testing::HostNode& n) { return n.axis == 0; }));
}

TEST_F(SectorCollision, TheSectorCallbackRowsKeepTheCallingContract) {
  const uint32_t context = PlantWords({0, 0});
  EXPECT_EQ(CallNamed("game::SectorBuildCollisionCallback", {sectors[0], context}), sectors[0]);
  EXPECT_EQ(CallNamed("game::SectorBuildCollisionCallback", {sectors[3], context}), sectors[3]);
  const uint32_t flag = PlantWords({0});
  EXPECT_EQ(CallNamed("game::SectorAnyCollisionCallback", {sectors[2], flag}), sectors[2]);
  EXPECT_EQ(env().Load<u32>(flag), 0u);
  EXPECT_EQ(CallNamed("game::SectorAnyCollisionCallback", {sectors[0], flag}), sectors[0]);
  EXPECT_EQ(env().Load<u32>(flag), 1u);
  const uint32_t vector = PlantWords({0, 0, 0});
  EXPECT_EQ(CallNamed("game::SectorCollisionShift", {sectors[0], vector}), sectors[0]);
  EXPECT_EQ(CallNamed("game::SectorDestroyCollisionIfTriangles", {sectors[3], 0}), sectors[3]);
  EXPECT_EQ(CallNamed("game::SectorDestroyCollisionCallback", {sectors[0], 0}), sectors[0]);
  EXPECT_EQ(SlotOf(sectors[0]), 0u);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::SectorBuildCollisionCallback", {sectors[0], context}), 0u);
  EXPECT_EQ(env().Load<u32>(context + 4), 1u);
  TakeError();
}

}  // namespace
}  // namespace qv::sector_collision_test

// The scene fakes as the level controllers' tests use them: children by id with their
// point lists, level objects and their copies, objects by handle with their frames, the
// clocks and the generator, and the one call log.

#include "game/testing/scene_fakes.h"

#include <gtest/gtest.h>

#include "symbols/engine/utilities.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"

namespace qv::game::testing::scene_fakes_test {
namespace {

class SceneFakes : public SceneFixture {};

TEST_F(SceneFakes, ChildListFindByIdFindsPlantedChildrenWithTheirPointLists) {
  const u32 node = AddChild(0x4000010, 0x2000030, 3);
  const auto find = [&](u32 id) {
    return CallThiscall(sym::game::ChildListFindById.address, child_owner, id);
  };
  EXPECT_EQ(find(0x4000010), node);
  EXPECT_EQ(find(0x4000011), 0u);
  const SceneChild child = env()[Guest<SceneChild>{node}];
  EXPECT_EQ(child.handle(), 0x2000030u);
  EXPECT_NE(child.entry(), 0u);
  const ScenePointList points = env()[Guest<ScenePointList>{child.points()}];
  EXPECT_EQ(points.count(), 3u);
  // first() gives the address of a word, not of a record, so one more load is needed to reach the
  // first point record.
  EXPECT_NE(env().Load<u32>(points.first()), 0u);
  // The whole log is compared: the search that finds nothing is logged too, the child owner comes
  // first as the call's object, and AddChild itself writes nothing.
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ChildListFindById", {child_owner, 0x4000010}},
                                         {"ChildListFindById", {child_owner, 0x4000011}}}));
}

TEST_F(SceneFakes, ObjectsLevelObjectsClocksAndTheGenerator) {
  AddObject(0x2000002);
  const u32 position = CallThiscall(sym::game::HandleGetPosition.address, table, 0x2000002u);
  // The answer points into the object's frame: the matrix starts at +16 and its translation row 48
  // bytes later, so 16 + 48 = 64.
  EXPECT_EQ(position, FrameOf(0x2000002) + 64);
  EXPECT_EQ(CallThiscall(sym::game::HandleGetPosition.address, table, 0x2000004u), 0u);
  EXPECT_EQ(CallThiscall(sym::game::HandleSetInWorld.address, table, 0x2000002u, 0u, 0u), 0u);
  EXPECT_EQ(ObjectOf(0x2000002).in_world(), 0u);

  const u32 node = AddLevelObject(0x7100001);
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectFindById.address, level_objects, 0x7100001u), node);
  const u32 copy = CallThiscall(sym::game::LevelObjectCloneById.address, level_objects, 0x7100001u);
  EXPECT_NE(copy, node);
  EXPECT_NE(BodyOf(copy), BodyOf(node));

  SetTime(100);
  // The second call moves the first reading into previous_time, so 100 and 130 can be told apart
  // below.
  SetTime(130);
  EXPECT_EQ(World().time(), 130u);
  EXPECT_EQ(World().previous_time(), 100u);
  EXPECT_EQ(CallCdecl(sym::game::GetTimeMs.address), 130u);
  ScriptRandom({7, 9});
  EXPECT_EQ(CallCdecl(sym::game::Random.address), 7u);
  EXPECT_EQ(CallCdecl(sym::game::Random.address), 9u);
  // With both scripted values used, the third call starts again at the first.
  EXPECT_EQ(CallCdecl(sym::game::Random.address), 7u);
  // The lookup of the unknown handle is counted as well.
  EXPECT_EQ(CallsOf("HandleGetPosition").size(), 2u);
  // The clock and generator calls came later but are not logged, so the clone is still the last
  // entry.
  EXPECT_EQ(log.back().name, "LevelObjectCloneById");
}

}  // namespace
}  // namespace qv::game::testing::scene_fakes_test

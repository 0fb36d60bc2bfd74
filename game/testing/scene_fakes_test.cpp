// The scene fakes as the level controllers' tests use them: children by id with their
// point lists, level objects and their copies, objects by handle with their frames, the
// clocks and the generator, and the one call log.

#include "game/testing/scene_fakes.h"

#include <gtest/gtest.h>

#include "engine/symbols.h"

namespace qv::game::testing {
namespace {

class SceneFakes : public SceneFixture {};

TEST_F(SceneFakes, ChildListFindByIdFindsPlantedChildrenWithTheirPointLists) {
  const u32 node = AddChild(0x4000010, 0x2000030, 3);
  const auto find = [&](u32 id) {
    return CallThiscall(SymbolAddress("game::ChildListFindById"), child_owner, id);
  };
  EXPECT_EQ(find(0x4000010), node);
  EXPECT_EQ(find(0x4000011), 0u);
  const SceneChild child = env()[Guest<SceneChild>{node}];
  EXPECT_EQ(child.handle(), 0x2000030u);
  EXPECT_NE(child.entry(), 0u);
  const ScenePointList points = env()[Guest<ScenePointList>{child.points()}];
  EXPECT_EQ(points.count(), 3u);
  EXPECT_NE(env().Load<u32>(points.first()), 0u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ChildListFindById", {child_owner, 0x4000010}},
                                         {"ChildListFindById", {child_owner, 0x4000011}}}));
}

TEST_F(SceneFakes, ObjectsLevelObjectsClocksAndTheGenerator) {
  AddObject(0x2000002);
  const u32 position = CallThiscall(SymbolAddress("game::HandleGetPosition"), table, 0x2000002u);
  EXPECT_EQ(position, FrameOf(0x2000002) + 64);
  EXPECT_EQ(CallThiscall(SymbolAddress("game::HandleGetPosition"), table, 0x2000004u), 0u);
  EXPECT_EQ(CallThiscall(SymbolAddress("game::HandleSetInWorld"), table, 0x2000002u, 0u, 0u), 0u);
  EXPECT_EQ(ObjectOf(0x2000002).in_world(), 0u);

  const u32 node = AddLevelObject(0x7100001);
  EXPECT_EQ(CallThiscall(SymbolAddress("game::LevelObjectFindById"), level_objects, 0x7100001u),
            node);
  const u32 copy =
      CallThiscall(SymbolAddress("game::LevelObjectCloneById"), level_objects, 0x7100001u);
  EXPECT_NE(copy, node);
  EXPECT_NE(BodyOf(copy), BodyOf(node));

  SetTime(100);
  SetTime(130);
  EXPECT_EQ(World().time(), 130u);
  EXPECT_EQ(World().previous_time(), 100u);
  EXPECT_EQ(CallCdecl(SymbolAddress("game::GetTimeMs")), 130u);
  ScriptRandom({7, 9});
  EXPECT_EQ(CallCdecl(SymbolAddress("game::Random")), 7u);
  EXPECT_EQ(CallCdecl(SymbolAddress("game::Random")), 9u);
  EXPECT_EQ(CallCdecl(SymbolAddress("game::Random")), 7u);
  EXPECT_EQ(CallsOf("HandleGetPosition").size(), 2u);
  EXPECT_EQ(log.back().name, "LevelObjectCloneById");
}

}  // namespace
}  // namespace qv::game::testing

/*
 * Checks the world calls by building small worlds through the fixture, running the guest functions
 * by name and comparing what their callbacks recorded. Three fake callbacks stand in for drawing a
 * sector, drawing a part and visiting an object, and each appends its argument to a list that the
 * tests clear between cases. Tests that need a current world or camera store it into the engine's
 * globals and set it back to 0 before destroying the world. Objects are taken out of the world
 * before they are destroyed.
 */
#include "engine/worlds/worlds.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/worlds.h"

namespace qv::worlds_test {
namespace {

using testing::Point;

class Worlds : public testing::WorldsFixture {
 protected:
  void SetUp() override {
    WorldsFixture::SetUp();
    // Fakes are made once per test and kept as addresses, since the guest functions take callbacks
    // as 32-bit values.
    sector_callback = FakeMethod(&Worlds::DrawSector);
    part_callback = FakeMethod(&Worlds::DrawPart);
    walker = FakeMethod(&Worlds::Walk);
  }
  // Makes the camera's world current as its begin-update does, its own begin-update a no-op.
  void BeginUpdate(uint32_t camera) {
    const uint32_t record = camera + env().Load<u32>(game::kCameraWorldDataOffset);
    env()[Guest<game::CameraWorldData>{record}].saved_begin_update() = keep_sync.address;
    // The camera stays current after this call; a test that uses it has to clear the slot once the
    // camera is destroyed.
    env().Store<u32>(game::kEngineGlobals, camera);
    EXPECT_EQ(CallNamed("game::CameraWorldBeginUpdate", {camera}), camera);
  }

  std::vector<uint32_t> drawn_sectors, drawn_parts, walked;
  // One-based count of the visit at which Walk gives NULL. 0 never stops a walk, because the list
  // already holds one object when the count is compared.
  uint32_t stop_walk_at = 0;
  uint32_t sector_callback = 0, part_callback = 0, walker = 0;

  u32 DrawSector(u32 sector) {
    drawn_sectors.push_back(sector);
    return sector;
  }
  u32 DrawPart(u32 part) {
    drawn_parts.push_back(part);
    return part;
  }
  u32 Walk(u32 object, u32 /*data*/) {
    walked.push_back(object);
    // With stop_walk_at 1 the first object is still recorded and then 0 is returned, so a stopped
    // walk shows exactly that many objects.
    return walked.size() == stop_walk_at ? 0 : object;
  }
};

TEST_F(Worlds, WorldCreateKeepsAnUnorderedBoxAndTheDefaults) {
  // The first corner is lower in x but higher in y and z, so neither corner is the upper one. The
  // checks read x of each corner, 12 bytes (three floats) apart, and expect -1 and 1 in the order
  // given: a sorted box would swap them.
  const uint32_t world = NewWorld({-1, 2, 3}, {1, -2, -3});
  const game::World w = WorldAt(world);
  EXPECT_EQ(w.type(), 7);
  EXPECT_EQ(w.sector_order(), 2u);
  EXPECT_EQ(env().Load<f32>(w.box().address), -1.0f);
  EXPECT_EQ(env().Load<f32>(w.box().address + 12), 1.0f);
  const game::WorldSector s = SectorAt(w.root());
  EXPECT_EQ(s.type(), -1);
  EXPECT_EQ(env().Load<f32>(s.space_box().address), -1.0f);
  EXPECT_EQ(env().Load<f32>(s.bounds().address + 12), 1.0f);
  // The cursor of an empty model list points at the list's own head.
  EXPECT_EQ(w.model_cursor(), w.models().address);
  const uint32_t default_callback = sym::game::WorldDefaultSectorRenderCallback.address;
  EXPECT_EQ(CallNamed("game::WorldGetSectorRenderCallback", {world}), default_callback);
  CallNamed("game::WorldSetSectorRenderCallback", {world, sector_callback});
  EXPECT_EQ(CallNamed("game::WorldGetSectorRenderCallback", {world}), sector_callback);
  // Setting 0 brings the default callback back instead of leaving the world without one.
  CallNamed("game::WorldSetSectorRenderCallback", {world, 0});
  EXPECT_EQ(CallNamed("game::WorldGetSectorRenderCallback", {world}), default_callback);
  // A created world answers for its exact sectors only, and not once destroyed.
  EXPECT_EQ(CallNamed("game::SectorGetWorld", {w.root()}), world);
  EXPECT_EQ(CallNamed("game::SectorGetWorld", {w.root() + 4}), 0u);
  // Read before the destroy, as the world's record must not be used afterwards.
  const uint32_t root = w.root();
  EXPECT_EQ(CallNamed("game::WorldDestroy", {world}), 1u);
  EXPECT_EQ(CallNamed("game::SectorGetWorld", {root}), 0u);
}

TEST_F(Worlds, WorldDefaultSectorRenderCallbackTakesTheFirstPipelineThere) {
  const uint32_t world = NewWorld({1, 1, 1}, {-1, -1, -1});
  const uint32_t sector = WorldAt(world).root();
  // Stored directly, so no camera update is needed to run the callback.
  env().Store<u32>(game::kCurrentWorld, world);
  const game::PipelineModule module = env()[game::PipelineModuleBlock(env())];
  struct Case {
    const char* what;
    uint16_t triangles;
    uint32_t sector_pipeline, world_pipeline, current_pipeline, runs;
    uint32_t result, ran;  // ran: the pipeline run, 0 none
  };
  // The search order is sector, world, then current pipeline, and each case blanks one more of
  // them. The three values differ, so the recorded one tells which was chosen. No triangles counts
  // as success without a run; a run that gives 0, or no pipeline at all, makes the callback return
  // 0.
  const Case cases[] = {
      {"an empty sector", 0, 0x51, 0x52, 0x53, 1, sector, 0},
      {"the sector's", 1, 0x51, 0x52, 0x53, 1, sector, 0x51},
      {"the world's", 1, 0, 0x52, 0x53, 1, sector, 0x52},
      {"the current one", 1, 0, 0, 0x53, 1, sector, 0x53},
      {"a failed run", 1, 0, 0, 0x53, 0, 0, 0x53},
      {"none at all", 1, 0, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    executed.clear();
    pipeline_runs = c.runs;
    SectorAt(sector).triangle_count() = c.triangles;
    SectorAt(sector).pipeline() = c.sector_pipeline;
    WorldAt(world).pipeline() = c.world_pipeline;
    module.current_sector_pipeline() = c.current_pipeline;
    EXPECT_EQ(CallNamed("game::WorldDefaultSectorRenderCallback", {sector}), c.result);
    if (c.ran == 0) {
      EXPECT_TRUE(executed.empty());
    } else {
      ASSERT_EQ(executed.size(), 1u);
      EXPECT_EQ(executed[0], std::make_pair(c.ran, sector));
    }
  }
  // The last case left both pipelines of the world at 0 but the triangle count at 1; that count
  // and the current world are put back before the world goes.
  SectorAt(sector).triangle_count() = 0;
  module.current_sector_pipeline() = 0;
  env().Store<u32>(game::kCurrentWorld, 0);
  CallNamed("game::WorldDestroy", {world});
}

TEST_F(Worlds, WorldRenderDrawsEachVisibleSectorAndEachFlaggedPartOnce) {
  // The split lies at x = 0. A part of radius 1 centred there spans -1 to 1 and so touches both
  // leaves, while the parts centred at 2 and -2 lie in one leaf each.
  const uint32_t world = SplitWorld({4, 4, 4}, {-4, -4, -4}, 0);
  const uint32_t model = NewModel();
  // Across the split; in the second list; not drawn; in the left leaf only.
  const uint32_t across = AddPart(model, {0, 0, 0}, 1, 0x05);
  const uint32_t second = AddPart(model, {2, 0, 0}, 1, 0x04);
  // 0x01 lacks the 0x04 bit that the three drawn parts share, so this part is tied to a sector
  // like the others yet must not be drawn.
  const uint32_t hidden = AddPart(model, {-2, 0, 0}, 1, 0x01);
  const uint32_t left = AddPart(model, {-2, 0, 0}, 1, 0x05);
  for (const uint32_t part : {across, second, hidden, left}) {
    env()[Guest<game::ModelPart>{part}].render() = GuestFn<u32(u32)>{part_callback};
  }
  ASSERT_EQ(CallNamed("game::WorldAddModel", {world, model}), world);
  const uint32_t camera = NewCamera({-3, 0, 0});
  CallNamed("game::CameraSetWorldParameter", {world, camera});
  SyncFrames();
  // Both leaves have to be visible; otherwise the part across the split would be met only once and
  // drawing it once would prove nothing.
  ASSERT_EQ(Visible(camera).size(), 2u);
  CallNamed("game::WorldSetSectorRenderCallback", {world, sector_callback});
  // The second frame shows that whatever keeps a part from being drawn twice in one frame does not
  // keep it from being drawn in the next.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    drawn_sectors.clear();
    drawn_parts.clear();
    BeginUpdate(camera);
    EXPECT_EQ(CallNamed("game::WorldRender", {world}), world);
    EXPECT_EQ(drawn_sectors, Visible(camera));
    // Sectors must come in the order of the visible list, but the order of parts is left open, so
    // both part lists are sorted before the comparison. A part drawn twice would still show as an
    // extra entry.
    std::vector<uint32_t> sorted = drawn_parts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> want{across, second, left};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
  }
  // The model leaves the world before it is destroyed, and the visible sectors are freed while
  // both world and camera still exist.
  CallNamed("game::WorldRemoveModel", {world, model});
  CallNamed("game::ModelDestroy", {model});
  CallNamed("game::CameraFreeVisibleSectors", {world, camera});
  CallNamed("game::CameraDestroy", {camera});
  env().Store<u32>(game::kEngineGlobals, 0);
  CallNamed("game::WorldDestroy", {world});
}

TEST_F(Worlds, TheWalksVisitInTheirOrdersAndStopAtNull) {
  const uint32_t world = SplitWorld({4, 4, 4}, {-4, -4, -4}, 0);
  const game::World w = WorldAt(world);
  const uint32_t global = CallNamed("game::LightCreate", {1});
  const uint32_t local = CallNamed("game::LightCreate", {0x81});
  // The local light (0x81) is added first on purpose: the walk is expected to give the global one
  // first, whatever the order of adding.
  CallNamed("game::WorldAddLight", {world, local});
  CallNamed("game::WorldAddLight", {world, global});
  struct Case {
    const char* walk;
    uint32_t stop_at;
    std::vector<uint32_t> want;
  };
  const std::vector<uint32_t> leaves = Leaves(world);
  const Case cases[] = {
      {"game::WorldForAllLights", 0, {global, local}},
      {"game::WorldForAllLights", 1, {global}},
      {"game::WorldForAllSectors", 0, leaves},
      {"game::WorldForAllSectors", 1, {leaves[0]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.walk);
    walked.clear();
    stop_walk_at = c.stop_at;
    // A walk returns the world even when the callback stopped it, so the result does not tell a
    // full walk from a stopped one.
    EXPECT_EQ(CallNamed(c.walk, {world, walker, 0}), world);
    EXPECT_EQ(walked, c.want);
  }
  walked.clear();
  stop_walk_at = 0;
  // This walk takes no world argument and works on the current one; it visits the global light
  // only and returns 1.
  env().Store<u32>(game::kCurrentWorld, world);
  EXPECT_EQ(CallNamed("game::CurrentWorldForAllGlobalLights", {walker, 0}), 1u);
  EXPECT_EQ(walked, std::vector<uint32_t>{global});
  env().Store<u32>(game::kCurrentWorld, 0);
  CallNamed("game::WorldRemoveLight", {world, local});
  CallNamed("game::WorldRemoveLight", {world, global});
  // An empty list's head links to itself, which shows that the removal unlinked the light.
  EXPECT_EQ(env().Load<u32>(w.global_lights().address), w.global_lights().address);
  CallNamed("game::LightDestroy", {global});
  CallNamed("game::LightDestroy", {local});
  CallNamed("game::WorldDestroy", {world});
}

}  // namespace
}  // namespace qv::worlds_test

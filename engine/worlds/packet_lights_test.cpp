/*
 * Runs the light and hand-off nodes against guest records. The first fixture builds a three-cell
 * world, adds parts and lights to it, runs a node in a rig and reads cluster 0 of the packet the
 * rig saw, so tests compare plain lists of light addresses. The second plants target pipelines
 * whose only node body is a method of the fixture, then calls the hand-off body directly and looks
 * at the running pipeline, success flag and packet states it leaves. Both rely on global words
 * being set before the body is called.
 */
#include "engine/worlds/packet_lights.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/testing/placement.h"
#include "engine/worlds/default_pipelines.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/packet_records.h"
#include "engine/worlds/world_records.h"

namespace qv::packet_lights_test {
namespace {

class PacketLights : public testing::DeviceDrawFixture {
 protected:
  void SetUp() override {
    DeviceDrawFixture::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so without this test
    // the world would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    // Three unit cells along x.
    world = LineWorld(3);
    worlds.push_back(world);
    env().Store<u32>(game::kCurrentWorld, world);
  }
  // Models and lights leave the world while the base fixture still stands; its own tear-down has
  // to come last.
  void TearDown() override {
    for (uint32_t model : models) {
      CallNamed("game::WorldRemoveModel", {world, model});
      CallNamed("game::ModelDestroy", {model});
    }
    for (uint32_t light : lights) CallNamed("game::WorldRemoveLight", {world, light});
    DeviceDrawFixture::TearDown();
  }
  // The flag byte picks the lists that take the light: 0x01 parts, 0x02 sectors, 0x03 both. Frame,
  // radius and world are set before SyncFrames, and the tests count the light's ties only after
  // it.
  uint32_t NewLight(uint32_t type, uint8_t flags, const testing::Point& at, float radius) {
    const uint32_t light = CallNamed("game::LightCreate", {type});
    env()[Guest<game::Light>{light}].object_flags() = flags;
    CallNamed("game::ObjectSetFrame", {light, NewFrame(at)});
    CallNamed("game::LightSetRadius", {light, testing::Word(radius)});
    CallNamed("game::WorldAddLight", {world, light});
    SyncFrames();
    lights.push_back(light);
    return light;
  }
  // A part over all three cells, in the world.
  uint32_t WorldPart(uint32_t format) {
    const uint32_t model = NewModel();
    const uint32_t part = AddPart(model, {1.5f, 0.5f, 0.5f}, 2.0f);
    CallNamed("game::ModelPartSetGeometry", {part, Geometry(format), 0});
    // The geometry's sphere, which the part's follows: over all three cells.
    const game::Geometry geo =
        game::GeometryAt(env(), env()[Guest<game::ModelPart>{part}].geometry());
    const game::MorphTarget t = env()[geo.TargetAt(0)];
    // The centre is local to the part's place at x 1.5, so radius 2 reaches from -0.5 to 3.5 and
    // covers the cells from 0 to 3.
    t.centre_x() = 0.0f;
    t.centre_y() = 0.0f;
    t.centre_z() = 0.0f;
    t.radius() = 2.0f;
    CallNamed("game::ModelPartUpdateLocalSphere", {part});
    CallNamed("game::WorldAddModel", {world, model});
    SyncFrames();
    models.push_back(model);
    return part;
  }
  // The lights the node listed.
  std::vector<uint32_t> Collect(uint32_t definition, const char* body, uint32_t object) {
    const Rig rig = MakeRig(definition, body);
    seen.clear();
    EXPECT_EQ(Run(rig, object), 1u);
    EXPECT_EQ(seen.size(), 1u);
    std::vector<uint32_t> listed;
    // EXPECT does not stop the function, so the empty case must return before seen[0] is read.
    if (seen.empty()) return listed;
    const testing::ClusterCopy& list = seen[0][0];
    EXPECT_EQ(list.stride, 4u);
    allocated = list.allocated;
    for (uint32_t i = 0; i < list.used; ++i) listed.push_back(list.Word(4 * i));
    return listed;
  }
  std::vector<uint32_t> CollectForPart(uint32_t part) {
    return Collect(game::kPartLightCollectNodeDefinitionRecord, "game::PartLightCollectNodeBody",
                   part);
  }

  uint32_t world = 0;
  uint32_t allocated = 0;
  std::vector<uint32_t> models;
};

// Part and local light both touch all three sectors, so the walk meets the local light three times
// and the stamp alone keeps it to one entry. The sectors-only lights would show up in the list if
// the flag test were lost.
TEST_F(PacketLights, PartLightCollectNodeBodyListsGlobalAndTiedLightsOnce) {
  const uint32_t part = WorldPart(game::kFormatLit | game::kFormatNormals);
  ASSERT_EQ(TiedSectors(part + 100).size(), 3u);
  const uint32_t global = NewLight(1, 0x01, {0, 0, 0}, 1);
  NewLight(1, 0x02, {0, 0, 0}, 1);  // lights sectors only
  const uint32_t local = NewLight(0x80, 0x03, {1.5f, 0.5f, 0.5f}, 3);
  NewLight(0x80, 0x02, {1.5f, 0.5f, 0.5f}, 3);
  ASSERT_EQ(TiedSectors(local + 44).size(), 3u);
  const u16 stamp = env().Load<u16>(game::kEngineLightStamp);
  EXPECT_EQ(CollectForPart(part), (std::vector<uint32_t>{global, local}));
  EXPECT_EQ(allocated, 8u);
  EXPECT_EQ(env().Load<u16>(game::kEngineLightStamp), static_cast<u16>(stamp + 1));
  EXPECT_EQ(env()[Guest<game::Light>{local}].stamp(), static_cast<u16>(stamp + 1));
  // The next run stamps again and lists the local light again.
  EXPECT_EQ(CollectForPart(part), (std::vector<uint32_t>{global, local}));
}

// The light's 0x03 flags pass either filter, so an empty list can come only from the gate in the
// body. The unchanged stamp shows that the gate closes before the stamp is raised.
TEST_F(PacketLights, PartLightCollectNodeBodyListsNothingUnlitOrWithoutAWorld) {
  NewLight(1, 0x03, {0, 0, 0}, 1);
  const struct {
    const char* name;
    uint32_t format;
    bool current_world;
  } cases[] = {
      {"unlit geometry", game::kFormatNormals, true},
      {"no current world", game::kFormatLit, false},
  };
  for (const auto& c : cases) {
    const uint32_t part = WorldPart(c.format);
    env().Store<u32>(game::kCurrentWorld, c.current_world ? world : 0);
    const u16 stamp = env().Load<u16>(game::kEngineLightStamp);
    EXPECT_TRUE(CollectForPart(part).empty()) << c.name;
    EXPECT_EQ(env().Load<u16>(game::kEngineLightStamp), stamp) << c.name;
  }
}

// Eight lights fill the first room; the ninth makes the list grow by 8, so 16 elements are
// allocated for 9 in use.
TEST_F(PacketLights, LightListAppendGrowsByEight) {
  std::vector<uint32_t> expected;
  for (int i = 0; i < 9; ++i) expected.push_back(NewLight(1, 0x01, {0, 0, 0}, 1));
  const uint32_t part = WorldPart(game::kFormatLit);
  std::vector<uint32_t> listed = CollectForPart(part);
  EXPECT_EQ(allocated, 16u);
  // The most recent global light comes first.
  EXPECT_EQ(listed, std::vector<uint32_t>(expected.rbegin(), expected.rend()));
}

// Stands in for a resize that loses the block: data and counts are zero afterwards, yet the
// cluster's address still comes back.
u32 ResizeWithoutBlock(Env& g, u32 cluster, u32 /*count*/) {
  const game::Cluster c = g[Guest<game::Cluster>{cluster}];
  c.data() = 0;
  c.current() = 0;
  c.allocated() = 0;
  c.used() = 0;
  return cluster;
}

// The first case is full at 1 of 1 and goes through the fake; the second has room at 0 of 8, so no
// resize happens and the data test alone must stop the store.
TEST_F(PacketLights, LightListAppendStoresNothingWithoutData) {
  InstallFakeOver(SymbolNamed("game::ClusterResize"), Cdecl<ResizeWithoutBlock>);
  const struct {
    const char* name;
    uint32_t data, allocated, used;
  } cases[] = {
      {"full, and the growth finds no block", 1, 1, 1},
      {"allocated without a block", 0, 8, 0},
  };
  for (const auto& c : cases) {
    const Guest<game::Cluster> list = PlantRecord<game::Cluster>();
    // A non-zero data entry only asks for a real block; the value 1 is never used as an address.
    const uint32_t data = c.data != 0 ? Allocate(16) : 0;
    const game::Cluster r = env()[list];
    r.flags() = game::kClusterValid;
    r.stride() = 4;
    r.data() = data;
    r.allocated() = c.allocated;
    r.used() = c.used;
    EXPECT_EQ(CallNamed("game::LightListAppend", {list.address, 0x1234}), 1u) << c.name;
    EXPECT_EQ(r.used(), 0u) << c.name;
    EXPECT_EQ(r.data(), 0u) << c.name;
  }
}

TEST_F(PacketLights, SectorLightCollectNodeBodyListsLightsOfSectors) {
  const uint32_t sector = Leaves(world)[0];
  const uint32_t global = NewLight(1, 0x02, {0, 0, 0}, 1);
  NewLight(1, 0x01, {0, 0, 0}, 1);  // lights parts only
  // Radius 0.25 keeps each local light within one cell: x 0.25 to 0.75 here, 2.25 to 2.75 for the
  // other.
  const uint32_t local = NewLight(0x80, 0x03, {0.5f, 0.5f, 0.5f}, 0.25f);
  NewLight(0x80, 0x03, {2.5f, 0.5f, 0.5f}, 0.25f);  // another sector's
  const auto collect = [&] {
    return Collect(game::kSectorLightCollectNodeDefinitionRecord,
                   "game::SectorLightCollectNodeBody", sector);
  };
  // The same lights are listed once the world's format has the lit flag, so this empty result is
  // due to the flag alone.
  EXPECT_TRUE(collect().empty()) << "the world is not lit";
  WorldAt(world).format() = WorldAt(world).format() | game::kFormatLit;
  const u16 stamp = env().Load<u16>(game::kEngineLightStamp);
  EXPECT_EQ(collect(), (std::vector<uint32_t>{global, local}));
  EXPECT_EQ(env().Load<u16>(game::kEngineLightStamp), stamp) << "no stamp for sectors";
}

class HandOff : public testing::DeviceDrawFixture {
 protected:
  // A target pipeline of one node whose body records the running pipeline.
  uint32_t Target() {
    const Guest<game::NodeDefinition> d = PlantRecord<game::NodeDefinition>();
    env()[d].body() = GuestFn<u32(u32, u32)>{FakeMethod(&HandOff::Body)};
    const Guest<game::PipelineNode> first = PlantRecord<game::PipelineNode>();
    env()[first].definition() = d.address;
    const Guest<game::Pipeline> p = PlantRecord<game::Pipeline>();
    const uint32_t packet = Allocate(game::Packet::kSize);
    // Cleared word by word, so the pipeline word set next is the packet's only non-zero field.
    for (uint32_t i = 0; i < game::Packet::kSize; i += 4) env().Store<u32>(packet + i, 0);
    env()[Guest<game::Packet>{packet}].pipeline() = p.address;
    env()[p].nodes() = first.address;
    env()[p].node_count() = 1;
    env()[p].packet() = packet;
    env()[p].packet_state() = game::kPacketUnused;
    return p.address;
  }
  // The body neither takes nor finishes the packet, so the target still holds it on return and the
  // hand-off node has to destroy it.
  u32 Body(Env& g, u32 at_node, u32 data) {
    ran.push_back({g.Load<u32>(game::kRunningPipeline), at_node, data});
    return answer;
  }
  std::vector<std::array<uint32_t, 3>> ran;
  u32 answer = 1;
};

TEST_F(HandOff, MaterialHandOffNodeBodyRunsTheMaterialsOrTheGenericPipeline) {
  const uint32_t own = Target();
  const uint32_t generic = Target();
  game::DefaultPipelineWordsOf(env()).current_generic() = generic;
  const struct {
    const char* name;
    uint32_t material_pipeline;
    uint32_t succeeded;
    u32 answer;
    uint32_t target;
    uint32_t succeeded_after;
  } cases[] = {
      {"the material's own pipeline", own, 1, 1, own, 1},
      {"the current generic pipeline", 0, 1, 1, generic, 1},
      {"a failing target clears the flag", 0, 1, 0, generic, 0},
      {"a run that failed already", own, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const Rig rig =
        MakeRig(game::kMaterialHandOffNodeDefinitionRecord, "game::MaterialHandOffNodeBody");
    const Guest<game::PacketObject> object = PlantRecord<game::PacketObject>();
    env()[object].pipeline() = c.material_pipeline;
    // One object record of 208 bytes in cluster 0, where the body looks for the material's
    // pipeline before it falls back to the generic one.
    SetCluster(rig, 0, object.address, 208, 1);
    ran.clear();
    answer = c.answer;
    // The body is called without a pipeline run around it, so the test sets the global words and
    // the pending state that the body reads.
    env().Store<u32>(game::kRunningPipeline, rig.pipeline);
    env().Store<u32>(game::kRunParameters, 0x55);
    env()[Guest<game::Pipeline>{rig.pipeline}].packet_state() = game::kPacketPending;
    env().Store<u32>(game::kRunSucceeded, c.succeeded);
    EXPECT_EQ(CallNamed("game::MaterialHandOffNodeBody", {rig.node, game::kRunParameters}), 1u);
    EXPECT_EQ(env().Load<u32>(game::kRunningPipeline), rig.pipeline) << c.name;
    EXPECT_EQ(env().Load<u32>(game::kRunSucceeded), c.succeeded_after) << c.name;
    if (c.target == 0) {
      EXPECT_TRUE(ran.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(ran.size(), 1u) << c.name;
    EXPECT_EQ(ran[0][0], c.target) << c.name << ": the target runs as the running pipeline";
    EXPECT_EQ(ran[0][1], env()[Guest<game::Pipeline>{c.target}].nodes()) << c.name;
    EXPECT_EQ(ran[0][2], game::kRunParameters) << c.name;
    EXPECT_EQ(env()[Guest<game::Pipeline>{c.target}].packet_state(), game::kPacketUnused)
        << c.name << ": the target's packet destroyed";
    EXPECT_EQ(env()[Guest<game::Pipeline>{rig.pipeline}].packet_state(), game::kPacketUnused)
        << c.name << ": handed over";
  }
}

}  // namespace
}  // namespace qv::packet_lights_test

/*
 * Boots the engine in steps, so that world modules can be registered between initialisation and
 * opening, and then builds the geometries and parts that tests draw. SetUp plants image values and
 * installs fakes before engine code runs, attaches the modules, calls the RegisterPlugins hook and
 * opens on a fake device. The helpers build objects through the engine's named functions and write
 * target data straight into guest memory. The fakes share state with the tests through rendered,
 * failing_renders and part_world.
 */
#include "engine/testing/model_fixture.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/mesh_fixture.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/meshes.h"
#include "symbols/engine/worlds.h"

namespace qv::testing {
namespace {

// Where the world modules' blocks lie in the engine globals as their registrations give
// them: the fixture asks for them in this order.
constexpr uint32_t kMaterialPlugin = 0x501;
constexpr uint32_t kMeshPlugin = 0x502;

}  // namespace

// The constructor clears boot_in_setup and the boot steps run here instead, which leaves room for
// registrations between InitAsGame and OpenWithFakeDevice. A step that registers something belongs
// before the open.
void ModelFixture::SetUp() {
  BootedEngineFixture::SetUp();
  PlantImageData(MeshImageData());
  PlantImageData(LedgerData({game::kModelPartRegistry, game::kModelRegistry, game::kLightRegistry,
                             game::kLightConeAngleMin, game::kLightConeAngleMax}));
  {
    // The inner block ends the batch's lifetime before InitAsGame.
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::ModelPartDefaultRender.address, &ModelFixture::DefaultRender);
    FakeMethodAt(sym::game::ModelPartGetWorld.address, &ModelFixture::PartGetWorld);
    FakeMethodAt(sym::game::CountingCallback.address, &ModelFixture::Counting);
    FakeMethodAt(sym::game::LightRegisterPlugin.address, &ModelFixture::LightRegister);
  }
  InitAsGame();
  RegisterStartUpPlugins();
  // ASSERT_NE returns without a value, so this lambda has to stay void.
  const auto attach = [this](uint32_t size, uint32_t id, const char* open, const char* close) {
    ASSERT_NE(
        CallNamed("game::EngineRegisterPlugin", {size, id, SymbolNamed(open), SymbolNamed(close)}),
        0xFFFFFFFFu);
  };
  attach(4, kMaterialPlugin, "game::MaterialModuleOpen", "game::MaterialModuleClose");
  attach(game::MeshModuleData::kSize, kMeshPlugin, "game::MeshModuleOpen", "game::MeshModuleClose");
  attach(game::ModelModule::kSize, game::kModelPlugin, "game::ModelModuleOpen",
         "game::ModelModuleClose");
  attach(game::LightModule::kSize, game::kLightPlugin, "game::LightModuleOpen",
         "game::LightModuleClose");
  ASSERT_EQ(CallNamed("game::ModelMembershipRegister", {}), 1u);
  RegisterPlugins();
  OpenWithFakeDevice();
  SelectGameVideoMode();
  Start();
}

void ModelFixture::TearDown() {
  ShutDown();
  BootedEngineFixture::TearDown();
}

// GeometryCreate already gives one target, so targets - 1 more are added: with 3 targets the call
// asks for 2, and target 2 gets the sphere {2, 4, 6, 3}.
uint32_t ModelFixture::NewGeometry(int32_t targets) {
  const uint32_t geometry = CallNamed("game::GeometryCreate", {3, 1, 0});
  EXPECT_NE(geometry, 0u);
  if (targets > 1) {
    EXPECT_NE(
        CallNamed("game::GeometryAddMorphTargets", {geometry, static_cast<uint32_t>(targets - 1)}),
        0xFFFFFFFFu);
  }
  const game::Geometry geo = game::GeometryAt(env(), geometry);
  for (int32_t t = 0; t < targets; ++t) {
    const float i = static_cast<float>(t);
    SetTargetSphere(geometry, static_cast<uint32_t>(t), {i, 2 * i, 3 * i, i + 1});
    const uint32_t positions = env()[geo.TargetAt(static_cast<uint32_t>(t))].positions();
    // Nine floats are three vertices of x, y, z, the same in each target: vertex 1 is at (3, 4,
    // 5).
    for (uint32_t v = 0; v < 9; ++v) env().Store<f32>(positions + 4 * v, static_cast<float>(v));
  }
  CallNamed("game::TriangleSetVertices", {geometry, geo.TriangleAt(0).address, 0, 1, 2});
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  return geometry;
}

int16_t ModelFixture::References(uint32_t geometry) {
  return game::GeometryAt(env(), geometry).references();
}

// Writes the record directly, without locking the geometry. The sphere's four floats start 4 bytes
// into the target.
void ModelFixture::SetTargetSphere(uint32_t geometry, uint32_t target,
                                   const std::array<float, 4>& sphere) {
  const uint32_t at = game::GeometryAt(env(), geometry).TargetAt(target).address + 4;
  for (uint32_t i = 0; i < 4; ++i) env().Store<f32>(at + 4 * i, sphere[i]);
}

// Takes the address of the first float, not of the record that holds the sphere.
std::array<float, 4> ModelFixture::SphereAt(uint32_t at) {
  return {env().Load<f32>(at), env().Load<f32>(at + 4), env().Load<f32>(at + 8),
          env().Load<f32>(at + 12)};
}

// A frame of 0 leaves the part without a frame.
uint32_t ModelFixture::AddPart(uint32_t model, uint32_t frame, uint32_t geometry) {
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  if (frame != 0) CallNamed("game::ModelPartSetFrame", {part, frame});
  CallNamed("game::ModelAddPart", {model, part});
  return part;
}

// The part is recorded before the failing list is searched, so a failing part still appears in
// rendered, and a part drawn twice appears twice.
u32 ModelFixture::DefaultRender(u32 part) {
  rendered.push_back(part);
  for (const uint32_t failing : failing_renders) {
    if (failing == part) return 0;
  }
  return part;
}

u32 ModelFixture::PartGetWorld(u32 /*part*/) {
  return part_world;
}

// The counter is the guest address of a word. The caller sets its starting value, as this fake
// just adds one.
u32 ModelFixture::Counting(Env& g, u32 object, u32 counter) {
  g.Store<u32>(counter, g.Load<u32>(counter) + 1);
  return object;
}

// Puts the light registry in front of the arguments and hands back the registry's own answer, so a
// failed registration reaches the caller unchanged.
s32 ModelFixture::LightRegister(Env& g, s32 size, u32 id, u32 constructor, u32 destructor,
                                u32 copy) {
  return game::PluginRegistryAdd(g, game::LightRegistry(), size, id,
                                 game::PluginConstructor{constructor},
                                 game::PluginConstructor{destructor}, game::PluginCopyFn{copy});
}

}  // namespace qv::testing

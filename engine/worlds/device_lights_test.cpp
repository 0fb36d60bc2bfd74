/*
 * Checks the device light functions through the calls the fixture logs, the wanted render states
 * and the shared local light record. Each test gets a fresh world, made current, and a counter
 * word at 0, which the tests of the apply functions pass in directly. Lights come from NewLight
 * with a fixed radius and position, so the expected range, attenuation and coordinates follow from
 * those numbers. TakeLog separates the steps, so a comparison sees only the calls made since the
 * last one.
 */
#include "engine/worlds/device_lights.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/device_draw_fixture.h"
#include "engine/testing/placement.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"

namespace qv::device_lights_test {
namespace {

class DeviceLights : public testing::DeviceDrawFixture {
 protected:
  void SetUp() override {
    DeviceDrawFixture::SetUp();
    if (HasFatalFailure()) return;
    world = NewWorld({10, 10, 10}, {-10, -10, -10});
    worlds.push_back(world);
    env().Store<u32>(game::kCurrentWorld, world);
    counter = Allocate(4);
    env().Store<u32>(counter, 0);
  }
  // The default flags of 3 are kLightsParts and kLightsSectors together, so a light passes either
  // mask. The radius of 2 and the frame at (4, 5, 6) are what the local light test expects to find
  // in the record.
  uint32_t NewLight(uint32_t type, std::array<float, 4> colour, uint8_t flags = 3) {
    const uint32_t light = CallNamed("game::LightCreate", {type});
    const game::Light l = env()[Guest<game::Light>{light}];
    for (uint32_t i = 0; i < 4; ++i) l.colour()[i] = colour[i];
    l.object_flags() = flags;
    l.radius() = 2.0f;
    CallNamed("game::ObjectSetFrame", {light, NewFrame({4, 5, 6})});
    SyncFrames();
    lights.push_back(light);
    return light;
  }
  uint32_t Ambient() { return env().Load<u32>(game::WantedRenderState(115)); }
  uint32_t Lighting() { return env().Load<u32>(game::WantedRenderState(game::kRsLighting)); }
  // The record that DeviceLightApplyLocal refills for each light, so it still shows the last light
  // after the call.
  game::DeviceLight Local() { return env()[Guest<game::DeviceLight>{game::kLocalDeviceLight}]; }

  uint32_t world = 0;
  uint32_t counter = 0;
};

TEST_F(DeviceLights, DeviceLightsApplyGlobalSetsDirectionalLightsAndSumsTheAmbientOnes) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, std::array<float, 4>>> lights;
    uint32_t mask;
    uint32_t result, count, ambient;
  } cases[] = {
      {"two directional, three ambient",
       {{1, {1, 1, 1, 1}},
        {2, {0.1f, 0.2f, 0.3f, 0.0f}},
        {1, {1, 1, 1, 1}},
        {2, {0.1f, 0.2f, 0.3f, 0.5f}},
        {2, {0.1f, 0.0f, 0.1f, 0.25f}}},
       1,
       1,
       2,
       0xBF4C66B2},  // 255 x (0.3, 0.4, 0.7, 0.75), truncated
      {"above one and below zero", {{2, {2.0f, -0.5f, 0.5f, 1.0f}}}, 1, 1, 0, 0xFFFF007F},
      {"no light passes the mask", {{2, {1, 1, 1, 1}}}, 4, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, or the lights of the earlier cases would count towards the sums.
    world = NewWorld({10, 10, 10}, {-10, -10, -10});
    worlds.push_back(world);
    env().Store<u32>(game::kCurrentWorld, world);
    env().Store<u32>(counter, 0);
    for (const auto& [type, colour] : c.lights)
      CallNamed("game::WorldAddLight", {world, NewLight(type, colour)});
    // A marker that differs from every expected colour, so a pass that failed to write the ambient
    // state would show.
    game::SetWantedRenderState(env(), 115, 0x12345678);
    EXPECT_EQ(CallNamed("game::DeviceLightsApplyGlobal", {counter, c.mask}), c.result);
    EXPECT_EQ(env().Load<u32>(counter), c.count);
    EXPECT_EQ(Ambient(), c.ambient);
    // Only the directional lights reach the device, with indices from 0 upwards. The type reads 0
    // because the global pass does not write that field.
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < c.count; ++i)
      expected.push_back("light " + std::to_string(i) + " type 0");
    EXPECT_EQ(TakeLog(), expected);
  }
}

TEST_F(DeviceLights, DeviceLightApplyLocalSetsPointAndSpotLights) {
  // The cone angle is asked of a real light and not written as a constant; the same value serves
  // for both spot types below.
  const float cone =
      CallSymbol(SymbolNamed("game::LightGetConeAngle"), {NewLight(0x81, {1, 1, 1, 1})}).st0;
  const struct {
    uint32_t type;
    uint32_t result, device_type;
    float theta, phi;
  } cases[] = {
      {0x80, 1, 1, 0, 0},
      {0x81, 1, 2, 2 * cone, 2 * cone},
      {0x82, 1, 2, 0, 2 * cone},
      {0x01, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Starting at 3 shows that the light goes to the index in the counter word and that the
    // counter moves to 4 only when a light is set.
    env().Store<u32>(counter, 3);
    // The record is shared between cases, and a point light leaves both angles unwritten, so
    // values from the previous case would otherwise show through.
    Local().type() = 0;
    Local().theta() = 0;
    Local().phi() = 0;
    const uint32_t light = NewLight(c.type, {0.5f, 0.25f, 1, 1});
    TakeLog();
    EXPECT_EQ(CallNamed("game::DeviceLightApplyLocal", {light, counter}), c.result);
    EXPECT_EQ(env().Load<u32>(counter), 3 + c.result);
    EXPECT_EQ(u32{Local().type()}, c.device_type);
    EXPECT_FLOAT_EQ(Local().theta(), c.theta);
    EXPECT_FLOAT_EQ(Local().phi(), c.phi);
    // These hold for the directional case too, since the record is filled before the type is
    // turned down.
    EXPECT_EQ(float{Local().diffuse()[1]}, 0.25f);
    EXPECT_EQ(float{Local().position()[2]}, 6.0f);
    EXPECT_EQ(float{Local().range()}, 2.0f);
    EXPECT_EQ(float{Local().attenuation0()}, 1.0f);
    // The radius of 2 squared gives the divisor 4.
    EXPECT_EQ(float{Local().attenuation2()}, testing::kAttenuationFactor / 4.0f);
    EXPECT_EQ(TakeLog(), c.result != 0 ? std::vector<std::string>{"light 3 type " +
                                                                  std::to_string(c.device_type)}
                                       : std::vector<std::string>{});
  }
}

TEST_F(DeviceLights, DeviceLightsSetCountEnablesUpwardsDisablesDownwardsAndSwitchesLighting) {
  // Starts with no light enabled, so five calls are expected, with indices 0 to 4.
  CallNamed("game::DeviceLightsSetCount", {5, 1});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enable 0 1", "enable 1 1", "enable 2 1",
                                                 "enable 3 1", "enable 4 1"}));
  EXPECT_EQ(Lighting(), 1u);
  // Going from five to three takes off the highest index first and leaves 0 to 2 alone.
  CallNamed("game::DeviceLightsSetCount", {3, 1});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enable 4 0", "enable 3 0"}));
  EXPECT_EQ(env().Load<s32>(game::kDeviceLightCount), 3);
  // No light: only the switch goes off; the enabled lights stay.
  CallNamed("game::DeviceLightsSetCount", {0, 0});
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
  EXPECT_EQ(Lighting(), 0u);
  EXPECT_EQ(env().Load<s32>(game::kDeviceLightCount), 3);
}

TEST_F(DeviceLights, SectorDefaultLightingCallbackOfAnUnlitWorldSwitchesLightingOff) {
  // Enables two lights and turns lighting on first, so that the unlit world has something to
  // switch off and a count to leave alone.
  CallNamed("game::DeviceLightsSetCount", {2, 1});
  TakeLog();
  const uint32_t sector = WorldAt(world).root();
  WorldAt(world).format() = 0;
  CallNamed("game::SectorDefaultLightingCallback", {sector});
  EXPECT_EQ(Lighting(), 0u);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{});
  EXPECT_EQ(env().Load<s32>(game::kDeviceLightCount), 2);

  // A lit world with no light passing still writes the ambient colour (0).
  WorldAt(world).format() = 0x20;
  // The marker has to be gone after the call: the global pass runs for a lit world and writes 0,
  // though with no light found lighting still ends up off.
  game::SetWantedRenderState(env(), 115, 0x12345678);
  CallNamed("game::SectorDefaultLightingCallback", {sector});
  EXPECT_EQ(Lighting(), 0u);
  EXPECT_EQ(Ambient(), 0u);
}

TEST_F(DeviceLights, ModelPartApplyLightsSetsALightTiedToSeveralSectorsOnce) {
  // Splitting at 0 gives two sectors, and the part of radius 1 placed at the origin reaches into
  // both.
  const uint32_t split = SplitWorld({10, 10, 10}, {-10, -10, -10}, 0.0f);
  worlds.push_back(split);
  env().Store<u32>(game::kCurrentWorld, split);
  const uint32_t model = NewModel();
  const uint32_t part = AddPart(model, {0, 0, 0}, 1.0f);
  const uint32_t light = NewLight(0x80, {1, 1, 1, 1});
  // With NewLight's radius of 2, a sphere around (4, 5, 6) stays above 0 on all axes; 20 carries
  // it across the split. It is set before the light is added to the world.
  env()[Guest<game::Light>{light}].radius() = 20.0f;
  CallNamed("game::WorldAddLight", {split, light});
  ASSERT_EQ(CallNamed("game::WorldAddModel", {split, model}), split);
  SyncFrames();
  // A lit geometry, which the part's release at the close takes.
  env()[Guest<game::ModelPart>{part}].geometry() =
      CallNamed("game::GeometryCreate", {3, 1, game::kFormatLit});
  // Without two ties on both sides the light would be met only once, and the test would pass
  // without exercising the stamp.
  ASSERT_EQ(TiedSectors(env()[Guest<game::ModelPart>{part}].ties().address).size(), 2u);
  ASSERT_EQ(TiedSectors(env()[Guest<game::Light>{light}].ties().address).size(), 2u);
  TakeLog();
  CallNamed("game::ModelPartApplyLights", {part});
  // The light is met in both sectors. Setting it twice would add a light at index 1 and enable a
  // second device light.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"light 0 type 1", "enable 0 1"}));
  EXPECT_EQ(Lighting(), 1u);
}

}  // namespace
}  // namespace qv::device_lights_test

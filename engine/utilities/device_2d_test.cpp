/*
 * Checks the 2-D draws and small callbacks by calling them by symbol name on a recording device,
 * then comparing its text log and the wanted states. A typical draw test plants eight vertices,
 * empties the log, makes the call and reads the log back. The fixture aliases let each test carry
 * the name of the function it covers.
 */
#include "engine/utilities/device_2d.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/recording_device.h"
#include "engine/utilities/device_layer.h"

namespace qv::device_2d_test {
namespace {

class Device2D : public testing::RecordingDeviceFixture {
 protected:
  // Eight 2-D vertices, vertex i at (i, 2i).
  uint32_t Vertices() {
    // Each vertex takes 28 bytes, with x at 0, y at 4 and the colour at 16. Vertex 3 is (3, 6)
    // with colour 0xFF000003, so a logged vertex shows which index fetched it.
    const uint32_t v = Allocate(28 * 8);
    for (uint32_t i = 0; i < 8; ++i) {
      env().Store<f32>(v + 28 * i, static_cast<float>(i));
      env().Store<f32>(v + 28 * i + 4, static_cast<float>(2 * i));
      env().Store<u32>(v + 28 * i + 16, 0xFF000000 | i);
    }
    return v;
  }
  uint32_t CallName(const char* name, const std::vector<uint32_t>& words) {
    return Call(name, words);
  }
};

using Device2DSetup = Device2D;
using Device2DDrawLine = Device2D;
using Device2DDrawTriangle = Device2D;
using Device2DDrawPrimitive = Device2D;
using Device2DDrawIndexedPrimitive = Device2D;
using FloatToIntTruncate = Device2D;
using DeviceCallbackEmptyA = Device2D;

TEST_F(Device2DSetup, SelectsTheDiffuseColourOrModulatesTheBoundTexture) {
  const uint32_t v = Vertices();
  EXPECT_EQ(Call("game::Device2DDrawTriangle", {v, 8, 0, 1, 2}), 1u);
  EXPECT_EQ(WantedStage(0, game::kTssColourOp), game::kStageSelectArg1);
  EXPECT_EQ(WantedStage(0, game::kTssAlphaOp), game::kStageSelectArg1);
  EXPECT_EQ(WantedStage(0, game::kTssColourArg1), game::kArgDiffuse);
  EXPECT_EQ(WantedStage(0, game::kTssAlphaArg1), game::kArgDiffuse);
  // No raster is bound yet, so the set-up skips the second arguments and this one still reads 0.
  EXPECT_EQ(WantedStage(0, game::kTssColourArg2), 0u);
  EXPECT_EQ(WantedRender(game::kRsLighting), 0u);

  // Any nonzero value serves as a raster here, since the set-up only compares it with 0.
  engine_states[game::kErsTextureRaster] = 0x5000;
  // Lighting is turned on before the snapshot so that the set-up's write of 0 shows up as a change
  // in the log. The first arguments, already set by the earlier draw, have no line in the expected
  // text.
  SetWantedRender(game::kRsLighting, 1);
  SnapshotWanted();
  TakeLog();
  EXPECT_EQ(Call("game::Device2DDrawTriangle", {v, 8, 0, 1, 2}), 1u);
  EXPECT_EQ(TakeLog(),
            "vertex shader 0x144\n"
            "pixel shader 0x0\n"
            "  rs 102 = 0x0\n"
            "  tss 0.12 = 0x4\n"
            "  tss 0.15 = 0x2\n"
            "  tss 0.16 = 0x4\n"
            "  tss 0.19 = 0x2\n"
            "draw indexed up 5 3 stride 28\n"
            "  indices: 0 1 2\n"
            "  v0: 0 0 0 0 0xFF000000 0 0\n"
            "  v1: 1 2 0 0 0xFF000001 0 0\n"
            "  v2: 2 4 0 0 0xFF000002 0 0\n");
}

TEST_F(Device2DDrawLine, DrawsOneLineOfTheLowIndexWords) {
  const uint32_t v = Vertices();
  TakeLog();
  // The second index has a bit above the low 16, which must be lost: 0x10006 is drawn as 6.
  EXPECT_EQ(Call("game::Device2DDrawLine", {v, 8, 3, 0x10006}), 1u);
  const std::string text = TakeLog();
  EXPECT_NE(text.find("draw indexed up 2 2 stride 28\n  indices: 3 6\n"), std::string::npos)
      << text;
}

TEST_F(Device2DDrawPrimitive, ConvertsTheEngineTypeThroughTheTable) {
  const uint32_t v = Vertices();
  TakeLog();
  // Engine type 3 must come out as device type 4, with the vertex count of 6 passed on unchanged.
  EXPECT_EQ(Call("game::Device2DDrawPrimitive", {3, v, 6}), 1u);
  std::string text = TakeLog();
  EXPECT_NE(text.find("draw up 4 6 stride 28\n"), std::string::npos) << text;
  // Each planted word holds two 16-bit indices, low half first, so 0x00050001 reads as 1 and then
  // 5.
  const uint32_t indices = PlantWords({0x00050001, 0x00070002});
  EXPECT_EQ(Call("game::Device2DDrawIndexedPrimitive", {5, v, 8, indices, 4}), 1u);
  text = TakeLog();
  EXPECT_NE(text.find("draw indexed up 6 4 stride 28\n  indices: 1 5 2 7\n"), std::string::npos)
      << text;
}

TEST_F(FloatToIntTruncate, TruncatesTowardZeroAndGivesTheIndefiniteValueOutOfRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    uint32_t result;
  } cases[] = {{-2.7f, static_cast<uint32_t>(-2)},
               {3.9f, 3},
               {3e9f, 0x80000000},
               {-3e9f, 0x80000000},
               {nan, 0x80000000},
               {-0.5f, 0}};
  for (const auto& c : cases) {
    // The float travels as its raw bits because Call takes 32-bit words, and the signed result is
    // compared as an unsigned word, where -2 is 0xFFFFFFFE.
    EXPECT_EQ(Call("game::FloatToIntTruncate", {std::bit_cast<uint32_t>(c.value)}), c.result)
        << c.value;
  }
}

TEST_F(DeviceCallbackEmptyA, BothLeaveEaxAsItWas) {
  // The checked call poisons eax and holds a function of no result to leaving it.
  Call("game::DeviceCallbackEmptyA", {});
  Call("game::DeviceCallbackEmptyB", {});
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
}  // namespace qv::device_2d_test

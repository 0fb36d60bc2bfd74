#include "gpu/shadergen/fixed_function_key.h"

#include <memory>

#include <gtest/gtest.h>

#include "gpu/shadergen/testing/draw_states.h"

namespace qv::gpu::fixed_function_key_test {
namespace {

using testing::DrawStateBuilder;
using testing::DrawStateNamed;

FixedFunctionVertexKey KeyOf(const DeviceState& state) {
  FixedFunctionVertexKey key;
  key.lighting = key.lightTypes = 0xDEADBEEF;
  key.stageCoords.fill(0xDEADBEEF);
  MakeFixedFunctionVertexKey(key, state);
  return key;
}

uint32_t ComponentsOf(uint32_t stage_word) {
  return (stage_word >> 12) & 7;
}

TEST(FixedFunctionKeyTest, LightingOffLeavesLightingWordsZero) {
  DeviceState state = DrawStateBuilder("")
                          .RenderState(testing::kRsSpecular, 1)
                          .RenderState(testing::kRsLocalViewer, 1)
                          .RenderState(testing::kRsNormalize, 1)
                          .RenderState(testing::kRsColorVertex, 1)
                          .RenderState(testing::kRsDiffuseSource, 1)
                          .Light(0, testing::kPointLight)
                          .Build()
                          .state;
  FixedFunctionVertexKey key = KeyOf(state);
  EXPECT_EQ(key.lighting, 0u);
  EXPECT_EQ(key.lightTypes, 0u);
  // The stage words are still filled (set 0, two components from the format code).
  for (uint32_t word : key.stageCoords) EXPECT_EQ(word, 0x2000u);
}

TEST(FixedFunctionKeyTest, LightingFlagsAndColorSources) {
  EXPECT_EQ(KeyOf(DrawStateNamed("ColorFromVertex").state).lighting,
            1u | 2u | 1u << 8 | 2u << 10 | 2u << 12 | 1u << 14);
  // A stored 3 is kept; the generator reads it as the material.
  EXPECT_EQ(KeyOf(DrawStateNamed("ColorFromVertexMissing").state).lighting,
            1u | 1u << 8 | 2u << 10 | 3u << 12 | 2u << 14);
  // Colour from the vertex off: every source is the material.
  EXPECT_EQ(KeyOf(DrawStateNamed("SourcesWithoutColorVertex").state).lighting, 1u);
  EXPECT_EQ(KeyOf(DrawStateNamed("SpotLocalViewerNormalize").state).lighting, 1u | 2u | 4u | 8u);
}

TEST(FixedFunctionKeyTest, OnlyEnabledLightsWithATypeCount) {
  // Light 3 has type 0 and light 4 is off.
  EXPECT_EQ(KeyOf(DrawStateNamed("EightLights").state).lightTypes,
            1u | 2u << 2 | 3u << 4 | 3u << 10 | 1u << 12 | 2u << 14);
  EXPECT_EQ(KeyOf(DrawStateNamed("SpotLocalViewerNormalize").state).lightTypes, 2u << 10);
  // Only the low two bits of the type count.
  DeviceState state =
      DrawStateBuilder("").RenderState(testing::kRsLighting, 1).Light(7, 5).Build().state;
  EXPECT_EQ(KeyOf(state).lightTypes, 1u << 14);
}

TEST(FixedFunctionKeyTest, StageWordsOfEveryStage) {
  // Set, generation, transform count, projected bit and components; stages past the first
  // are filled although no stage is on.
  FixedFunctionVertexKey key = KeyOf(DrawStateNamed("Generations").state);
  EXPECT_EQ(key.stageCoords[0], 0u | 1u << 4 | 3u << 8 | 2u << 12);
  EXPECT_EQ(key.stageCoords[1], 1u | 2u << 4 | 4u << 8 | 0x800u | 2u << 12);
  EXPECT_EQ(key.stageCoords[2], 2u | 3u << 4 | 2u << 12);
  EXPECT_EQ(key.stageCoords[3], 3u | 5u << 4 | 2u << 8 | 2u << 12);
  // Bits beyond the fields are dropped.
  DeviceState state = DrawStateBuilder("")
                          .StageState(3, testing::kTssCoordIndex, 0xFFFFFFFF)
                          .StageState(3, testing::kTssTransformFlags, 0xFFFFFFFF)
                          .Build()
                          .state;
  EXPECT_EQ(KeyOf(state).stageCoords[3], 3u | 7u << 4 | 7u << 8 | 0x800u | 2u << 12);
}

TEST(FixedFunctionKeyTest, ComponentsFromTheFormatCodeSizeFields) {
  const uint32_t expected[4] = {2, 3, 4, 1};
  for (uint32_t field = 0; field < 4; ++field) {
    DeviceState state = DrawStateBuilder("")
                            .Fvf(0x112 | field << 18)
                            .StageState(2, testing::kTssCoordIndex, 1)
                            .Build()
                            .state;
    EXPECT_EQ(ComponentsOf(KeyOf(state).stageCoords[2]), expected[field]) << field;
  }
  FixedFunctionVertexKey key = KeyOf(DrawStateNamed("FvfSizes").state);
  EXPECT_EQ(ComponentsOf(key.stageCoords[0]), 1u);
  EXPECT_EQ(ComponentsOf(key.stageCoords[1]), 2u);
  EXPECT_EQ(ComponentsOf(key.stageCoords[2]), 3u);
  EXPECT_EQ(ComponentsOf(key.stageCoords[3]), 4u);
}

TEST(FixedFunctionKeyTest, ComponentsFromADeclarationOnlyRecord) {
  struct Case {
    uint32_t format;
    uint32_t components;
  };
  const Case cases[] = {{0x72, 3}, {0x42, 4}, {0x12, 1}, {0x16, 3}, {0x00, 2},
                        {0x22, 2}, {0x32, 3}, {0x50, 3}, {0x45, 4}, {0x1FF, 3}};
  for (const Case& c : cases) {
    DeviceState state = DrawStateBuilder("")
                            .Declaration({{11, c.format}})
                            .StageState(1, testing::kTssCoordIndex, 2)
                            .Build()
                            .state;
    EXPECT_EQ(ComponentsOf(KeyOf(state).stageCoords[1]), c.components) << std::hex << c.format;
  }
  FixedFunctionVertexKey key = KeyOf(DrawStateNamed("DeclarationSizes").state);
  EXPECT_EQ(ComponentsOf(key.stageCoords[0]), 3u);
  EXPECT_EQ(ComponentsOf(key.stageCoords[1]), 4u);
  EXPECT_EQ(ComponentsOf(key.stageCoords[2]), 1u);
  EXPECT_EQ(ComponentsOf(key.stageCoords[3]), 3u);

  // A record under a format code (handle bit 0 clear) does not count: the code's size
  // field does.
  DeviceState stale = DrawStateBuilder("").Declaration({{9, 0x42}}).Build().state;
  stale.vertex_shader_handle = 3u << 16;
  EXPECT_EQ(ComponentsOf(KeyOf(stale).stageCoords[0]), 1u);
  // Nor does an odd handle without a record.
  stale.vertex_shader.reset();
  stale.vertex_shader_handle = 1 | 2u << 16;
  EXPECT_EQ(ComponentsOf(KeyOf(stale).stageCoords[0]), 4u);
}

}  // namespace
}  // namespace qv::gpu::fixed_function_key_test

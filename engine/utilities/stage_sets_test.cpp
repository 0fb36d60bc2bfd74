/*
 * Calls the stage set functions by name on a recording device and checks two results: the wanted
 * states left in memory and the log of what reached the device. The fixture plants a split, a
 * material and the transform state table, and its helpers build descriptions from counting words,
 * so that a word sent to the wrong state shows up as a wrong number. Tests call TakeLog after
 * their setup to empty the log, so that the text they search comes from the calls under test.
 */
#include "engine/utilities/stage_sets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/recording_device.h"
#include "engine/utilities/device_layer.h"

namespace qv::stage_sets_test {
namespace {

class StageSets : public testing::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    PlantImageData(std::vector<testing::ImageDatum>{
        testing::ImageWords(game::kStageTransformStates, {2, 3, 4, 5})});
    material = Allocate(16);
    // By offset: 12 indices at +8, the indices 0x9000 at +12, the material at +16, vertex shader
    // 0x152 at +20 and pixel shader 0x7700 at +24.
    split = PlantWords({0, 0, 12, 0x9000, material, 0x152, 0x7700, 0});
  }
  // A description whose words count up from `base`, with its two operations.
  uint32_t Descriptions(const std::vector<std::pair<uint32_t, uint32_t>>& ops) {
    const uint32_t d = Allocate(136 * static_cast<uint32_t>(ops.size()));
    for (uint32_t i = 0; i < ops.size(); ++i) {
      // Word w of description i is 100 * (i + 1) + w, so the word at +68 of the first one is 117
      // and a check can tell where a value came from. The two operations then replace words 0 and
      // 4.
      for (uint32_t w = 0; w < 34; ++w) env().Store<u32>(d + 136 * i + 4 * w, 100 * (i + 1) + w);
      env().Store<u32>(d + 136 * i, ops[i].first);
      env().Store<u32>(d + 136 * i + 16, ops[i].second);
    }
    return d;
  }
  // A stage set of `textures` textures (texture i a record whose raster word is 0xA0 + i)
  // and a program of the descriptions.
  uint32_t Set(uint32_t textures, uint32_t descriptions, uint32_t count, uint32_t source = 0x302,
               uint32_t destination = 0x303) {
    // The stage data starts 48 bytes into the program and is five words long.
    const uint32_t program = Allocate(48 + 20);
    env().Store<u32>(program + 48, count);
    env().Store<u32>(program + 52, descriptions);
    env().Store<u32>(program + 56, source);
    env().Store<u32>(program + 60, destination);
    env().Store<u32>(program + 64, 0xFFC0FFEE);
    const uint32_t set = Allocate(game::MaterialStageSet::kSize);
    const game::MaterialStageSet s = env()[Guest<game::MaterialStageSet>{set}];
    s.stage_count() = textures;
    // The eight entries are filled whatever the count is, so a test can ask for more than four
    // textures and still have real records behind them.
    for (uint32_t i = 0; i < 8; ++i) {
      s.textures()[i] = PlantWords({0xA0 + i});
      s.default_coordinates()[i] = static_cast<uint8_t>(i);
    }
    s.program() = program;
    return set;
  }
  void Opaque(bool opaque) { env().Store<u8>(material + 7, opaque ? 0xFF : 0x80); }

  uint32_t material = 0;
  uint32_t split = 0;
};

using StageSetApply = StageSets;
using StageSetEnd = StageSets;
using StageSetDrawSplit = StageSets;
using BlendToEngine = StageSets;
using SetEngineBlends = StageSets;
using StageDescApplyTransform = StageSets;

TEST_F(StageSetApply, WritesEachDescribedStageAndSkipsDisabledOnes) {
  SetWantedStage(2, game::kTssColourOp, 1);
  env().Store<u32>(game::kWantedStageTextures + 8, 0x1234);
  // The middle description has the disabling operation 1, and three descriptions go with a set of
  // two textures, which shows that the two counts are used separately.
  const uint32_t d = Descriptions({{4, 4}, {1, 4}, {4, 4}});
  env().Store<u32>(d + 2 * 136 + 64, 0);  // the third takes the set's default coordinates
  Opaque(true);
  TakeLog();
  EXPECT_EQ(Call("game::StageSetApply", {0, Set(2, d, 3), 0, split}), 1u);
  // Textures only for the set's two stages; stage 2 keeps what it had.
  EXPECT_EQ(env().Load<u32>(game::kWantedStageTextures + 0), 0xA0u);
  EXPECT_EQ(env().Load<u32>(game::kWantedStageTextures + 4), 0xA1u);
  EXPECT_EQ(env().Load<u32>(game::kWantedStageTextures + 8), 0x1234u);
  for (uint32_t state = 12; state <= 20; ++state) {
    // Words 0 and 4 were replaced by the operations, so states 12 and 16 read 4 and the others
    // follow the count: state 13 reads 101.
    EXPECT_EQ(WantedStage(0, state), state == 12 ? 4u : state == 16 ? 4u : 100 + state - 12);
  }
  EXPECT_EQ(WantedStage(0, game::kTssBorderColour), 117u);
  // In the record bump_10 is word 15 and bump_11 is word 14, hence 115 and then 114.
  EXPECT_EQ(WantedStage(0, game::kTssBumpMatrix10), 115u);
  EXPECT_EQ(WantedStage(0, game::kTssBumpMatrix11), 114u);
  EXPECT_EQ(WantedStage(0, game::kTssTransformFlags), 109u);
  EXPECT_EQ(WantedStage(0, game::kTssCoordinateIndex), 116u);
  EXPECT_EQ(WantedStage(1, game::kTssColourOp), 0u);
  EXPECT_EQ(WantedStage(1, game::kTssBorderColour), 0u);
  EXPECT_EQ(WantedStage(2, game::kTssCoordinateIndex), 2u);
  EXPECT_EQ(WantedRender(game::kRsTextureFactor), 0xFFC0FFEEu);
  // Opaque: no blending, no alpha test, the blend pair unused.
  EXPECT_EQ(WantedRender(game::kRsAlphaBlendEnable), 0u);
  EXPECT_EQ(WantedRender(game::kRsAlphaTestEnable), 0u);
  const std::string text = TakeLog();
  EXPECT_EQ(text.find("set "), std::string::npos) << text;
  // Stages 0 and 2 use transform states 2 and 4 of the planted table; state 3 belongs to the
  // skipped stage 1.
  EXPECT_NE(text.find("transform 2: "), std::string::npos) << text;
  EXPECT_NE(text.find("transform 4: "), std::string::npos) << text;
  EXPECT_EQ(text.find("transform 3: "), std::string::npos) << text;
  EXPECT_NE(text.find("pixel shader 0x7700\nvertex shader 0x152\n"), std::string::npos) << text;
}

TEST_F(StageSetApply, BlendsTranslucentMaterialsAndLeavesTransformsWhenAsked) {
  Opaque(false);
  TakeLog();
  EXPECT_EQ(Call("game::StageSetApply", {1, Set(1, Descriptions({{4, 4}}), 1), 0, split}), 1u);
  EXPECT_EQ(WantedRender(game::kRsAlphaBlendEnable), 1u);
  EXPECT_EQ(WantedRender(game::kRsAlphaTestEnable), 1u);
  EXPECT_EQ(WantedStage(0, game::kTssTransformFlags), 0u);
  const std::string text = TakeLog();
  // Source 0x302 and destination 0x303 come out as 5 and 6. The pixel shader is set even though
  // the vertex shader is not.
  EXPECT_NE(text.find("set 10 = 0x5\nset 11 = 0x6\npixel shader 0x7700\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("vertex shader"), std::string::npos) << text;
  EXPECT_EQ(text.find("transform"), std::string::npos) << text;
}

TEST_F(StageSetApply, TouchesOnlyTheDevicesFourStages) {
  // Six textures and six descriptions: stage 4 and 5 would write the words of other states.
  const uint32_t d = Descriptions({{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}});
  const uint32_t set = Set(6, d, 6);
  // The word just after the four stage textures, marked so that a fifth binding would change it.
  const uint32_t past = game::kWantedStageTextures + 16;
  env().Store<u32>(past, 0x5A5A5A5A);
  SnapshotWanted();
  TakeLog();
  EXPECT_EQ(Call("game::StageSetApply", {0, set, 0, split}), 1u);
  EXPECT_EQ(Call("game::StageSetEnd", {0, set}), 1u);
  const std::string text = TakeLog();
  EXPECT_EQ(text.find("stage texture 4"), std::string::npos) << text;
  EXPECT_EQ(text.find("transform 6"), std::string::npos) << text;
  EXPECT_NE(text.find("stage texture 3 0x0"), std::string::npos) << text;
  EXPECT_EQ(env().Load<u32>(past), 0x5A5A5A5Au);
  // Stage 3's words are its own; state 13 of stage 0 is where "stage 4, state 12" would lie.
  EXPECT_EQ(WantedStage(0, game::kTssColourArg0), 101u);
}

TEST_F(StageSetEnd, ResetsAllFourStagesAndUnbindsOnlyTheSetsOwn) {
  for (uint32_t stage = 0; stage < 4; ++stage) {
    // 77 differs from the reset values, so these states pass the checks only if the end really
    // writes them.
    for (uint32_t state : {10u, 11u, 12u, 20u, 21u, 28u}) SetWantedStage(stage, state, 77);
  }
  TakeLog();
  EXPECT_EQ(Call("game::StageSetEnd", {0, Set(2, 0, 0)}), 1u);
  for (uint32_t stage = 0; stage < 4; ++stage) {
    EXPECT_EQ(WantedStage(stage, game::kTssColourOp), 1u);
    EXPECT_EQ(WantedStage(stage, game::kTssResultArg), 1u);
    EXPECT_EQ(WantedStage(stage, game::kTssColourSign), 0u);
    EXPECT_EQ(WantedStage(stage, game::kTssAlphaKill), 0u);
    EXPECT_EQ(WantedStage(stage, game::kTssTransformFlags), 0u);
    EXPECT_EQ(WantedStage(stage, game::kTssCoordinateIndex), 0u);
  }
  EXPECT_EQ(TakeLog(), "stage texture 0 0x0\nstage texture 1 0x0\n");
  // The second call skips transforms, so the marker in stage 1's transform flags has to survive
  // it.
  SetWantedStage(1, game::kTssTransformFlags, 77);
  EXPECT_EQ(Call("game::StageSetEnd", {1, Set(0, 0, 0)}), 1u);
  EXPECT_EQ(WantedStage(1, game::kTssTransformFlags), 77u);
}

TEST_F(StageSetDrawSplit, AppliesDrawsTheSplitAndEnds) {
  Opaque(true);
  const uint32_t mesh = PlantWords({0, 0, 5});
  TakeLog();
  EXPECT_EQ(Call("game::StageSetDrawSplit", {mesh, 0, split, 0, Set(1, Descriptions({{4, 4}}), 1)}),
            1u);
  const std::string text = TakeLog();
  const size_t draw = text.find("draw indexed 5 12 0x9000\n");
  ASSERT_NE(draw, std::string::npos) << text;
  // A missing text gives npos, the largest value, so this also fails when no vertex shader was
  // set.
  EXPECT_LT(text.find("vertex shader 0x152"), draw);
  EXPECT_GT(text.find("stage texture 0 0x0"), draw);
}

TEST_F(StageDescApplyTransform, TakesTheDefaultCoordinatesAndGivesTheTransformsResult) {
  const uint32_t d = Descriptions({{4, 4}});
  env().Store<u32>(d + 64, 0);
  TakeLog();
  // Stage 3 maps to transform state 5, and only the low byte 6 of the default 0x106 is kept.
  EXPECT_EQ(Call("game::StageDescApplyTransform", {d, 3, 0x106}), 0u);
  EXPECT_EQ(WantedStage(3, game::kTssCoordinateIndex), 6u);
  EXPECT_EQ(TakeLog().substr(0, 14), "transform 5: 1");
}

TEST_F(BlendToEngine, MapsConsoleBlendsToEngineNumbers) {
  // Covers both ends of the run from 0x300 to 0x308 and values outside it: 0x309, 0x2FF and 2 give
  // 0.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},      {1, 2},     {0x300, 3}, {0x304, 7},
                                                 {0x308, 11}, {0x309, 0}, {2, 0},     {0x2FF, 0}};
  for (const auto& [blend, engine] : cases) {
    EXPECT_EQ(Call("game::BlendToEngine", {blend}), engine) << blend;
  }
  TakeLog();
  // The two words are source, then destination: 0x306 gives 9 and 1 gives 2.
  Call("game::SetEngineBlends", {PlantWords({0x306, 1})});
  EXPECT_EQ(TakeLog(), "set 10 = 0x9\nset 11 = 0x2\n");
}

}  // namespace
}  // namespace qv::stage_sets_test

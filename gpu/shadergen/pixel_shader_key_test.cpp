/*
 * Checks how device state becomes key bytes. Draw states come from a shared table or a builder,
 * KeyOf turns them into keys over a dirty buffer, and the tests read single fields or whole byte
 * ranges. They cover the state shared by both paths, the copy of definition words, the fitting of
 * texture modes, and the fixed-function walk with its substitutions and its stopping point. Many
 * expected values are written as shifts, so that the stage they belong to can be read off.
 */
#include "gpu/shadergen/pixel_shader_key.h"

#include <cstring>

#include <gtest/gtest.h>

#include "gpu/shadergen/testing/draw_states.h"

namespace qv::gpu::pixel_shader_key_test {
namespace {

using testing::DrawState;
using testing::DrawStateBuilder;
using testing::DrawStateNamed;

// Fills the key with 0xA5 before building it, so a byte that MakePixelShaderKey failed to write
// would show up in any test that expects zero there.
PixelShaderKey KeyOf(const DrawState& row) {
  PixelShaderKey key;
  // The member initializers make the type non-trivial, and the cast to void* keeps compilers from
  // warning about a raw memset on it.
  std::memset(static_cast<void*>(&key), 0xA5, sizeof(key));
  MakePixelShaderKey(key, row.state, row.textures);
  return key;
}

// Used on ranges of whole records, where naming each field would miss one added later.
bool AllZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t n = 0; n < size; ++n) {
    if (bytes[n] != 0) return false;
  }
  return true;
}

// Builds each row of the table twice, over a zeroed key and over a patterned one. A field that was
// skipped, or set by OR without clearing first, would differ between the two.
TEST(PixelShaderKeyTest, TheSameStateGivesTheSameBytesWhateverTheKeyHeld) {
  for (const DrawState& row : testing::DrawStateTable()) {
    PixelShaderKey zeroed{};
    MakePixelShaderKey(zeroed, row.state, row.textures);
    PixelShaderKey patterned = KeyOf(row);
    EXPECT_EQ(std::memcmp(&zeroed, &patterned, sizeof(PixelShaderKey)), 0) << row.name;
    EXPECT_TRUE(zeroed == patterned) << row.name;
    // The backend stores the unstretch flag itself.
    EXPECT_EQ(patterned.edge_unstretch, 0u) << row.name;
  }
  PixelShaderKey a = KeyOf(DrawStateNamed("Unlit"));
  PixelShaderKey b = a;
  // Bit 31 of the last word is in byte 367, the final one, so a comparison that stopped short of
  // the end would still call the keys equal.
  b.color_key_modes ^= 1u << 31;
  EXPECT_FALSE(a == b);
}

TEST(PixelShaderKeyTest, ColorKeysOnTwoDimensionalStagesOnly) {
  // The empty entry stands for a stage with no texture; like cube and volume textures it must drop
  // the colour key, even though the operation and colour are set.
  const StageTextureInfo other[] = {testing::kTextureCube, testing::kTextureVolume, {}};
  for (int s = 0; s < kTextureStageCount; ++s) {
    for (const StageTextureInfo& texture : other) {
      DrawState row = DrawStateBuilder("")
                          .StageState(s, testing::kTssColorKeyOp, 3)
                          .StageState(s, testing::kTssColorKeyColor, 0x00ABCDEF)
                          .Texture(s, texture)
                          .Build();
      PixelShaderKey key = KeyOf(row);
      EXPECT_EQ(key.color_key_ops, 0u);
      EXPECT_EQ(key.color_key_colors[s], 0u);
      EXPECT_EQ(key.color_key_modes, 0u);
    }
  }
  PixelShaderKey key = KeyOf(DrawStateNamed("ColorKeyFlatAlphaTest"));
  // Two bits a stage: 2 here is operation 2 on stage 0. The modes below are bit 0 for the
  // magnification filter and bit 1 for U.
  EXPECT_EQ(key.color_key_ops, 2u);
  EXPECT_EQ(key.color_key_colors[0], 0x123456u);
  EXPECT_EQ(key.color_key_modes, 1u | 2u);

  // Operation 5 is cut to its low two bits and becomes 1, stored at bit 4 for stage 2. Filter 2
  // leaves mode bit 0 clear and V address 4 sets bit 2, so the nibble is 4, at bit 8.
  DrawState row = DrawStateBuilder("")
                      .StageState(2, testing::kTssColorKeyOp, 5)
                      .StageState(2, testing::kTssColorKeyColor, 0x808080)
                      .StageState(2, testing::kTssMagFilter, 2)
                      .StageState(2, testing::kTssAddressV, 4)
                      .Texture(2, testing::kTexture2D)
                      .Build();
  key = KeyOf(row);
  EXPECT_EQ(key.color_key_ops, 1u << 4);
  EXPECT_EQ(key.color_key_colors[2], 0x808080u);
  EXPECT_EQ(key.color_key_modes, 4u << 8);
}

TEST(PixelShaderKeyTest, TextureModesFitTheBoundTextures) {
  struct Case {
    uint32_t mode;
    StageTextureInfo texture;
    uint32_t expected;
  };
  // Each row is mode, bound texture, fitted mode. The rows cover the collapse of 1 to 3 and of 13
  // and 14, the four modes that survive without a texture, and modes such as 9 and 31 that pass
  // through untouched.
  const Case cases[] = {
      {1, testing::kTextureCube, 3},
      {1, testing::kDepth16, 2},
      {3, testing::kTexture2D, 1},
      {2, testing::kTextureVolume, 2},
      {1, {1, 0, 1, 0}, 2},
      {6, {}, 0},
      {1, {}, 0},
      {17, {}, 17},
      {4, {}, 4},
      {5, {}, 5},
      {10, {}, 10},
      {13, testing::kTextureCube, 14},
      {14, testing::kTexture2D, 13},
      {14, testing::kTextureVolume, 13},
      {9, testing::kTextureCube, 9},
      {31, testing::kTexture2D, 31},
  };
  std::array<uint32_t, kPixelShaderDefinitionWords> words{};
  for (const Case& c : cases) {
    // Stages 0 and 3 are the two ends of the packed word, at shifts 0 and 15, so a wrong shift or
    // a spill into a neighbour shows.
    for (int s : {0, 3}) {
      DrawState row = DrawStateBuilder("")
                          .Definition(words)
                          .RenderState(testing::kRsTextureModes, c.mode << (5 * s))
                          .Texture(s, c.texture)
                          .Build();
      EXPECT_EQ(KeyOf(row).texture_modes, c.expected << (5 * s))
          << c.mode << " " << int(c.texture.dimension) << " stage " << s;
    }
  }
}

TEST(PixelShaderKeyTest, DefinitionWordsLandInTheirFields) {
  PixelShaderKey key = KeyOf(DrawStateNamed("Definition"));
  // The row is expected to hold 0x1000 + n in word n, so a field's value names the word it came
  // from: 0x1035 can only be word 53.
  auto word = [](int n) { return 0x1000u + n; };
  EXPECT_EQ(key.programmable, 1u);
  EXPECT_EQ(key.combiner_count, word(53));
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(key.rgb_inputs[n], word(34 + n));
    EXPECT_EQ(key.rgb_outputs[n], word(45 + n));
    EXPECT_EQ(key.alpha_inputs[n], word(0 + n));
    EXPECT_EQ(key.alpha_outputs[n], word(26 + n));
  }
  EXPECT_EQ(key.final_inputs_abcd, word(8));
  EXPECT_EQ(key.final_inputs_efg, word(9));
  EXPECT_EQ(key.dot_mapping, word(55));
  EXPECT_EQ(key.input_texture, word(56));
  EXPECT_EQ(key.compare_mode, word(42));
  // From render state 136, not word 54: 6 unbound, 17 on 2D and unbound, 13 on a cube.
  EXPECT_EQ(key.texture_modes, 17u << 5 | 17u << 10 | 14u << 15);
  // With a definition bound the function returns before the walk, so no stage record is filled.
  EXPECT_TRUE(AllZero(&key.stages, sizeof(key.stages)));
  EXPECT_EQ(key.stage_textures[3].dimension, 3);

  // Without a definition the definition fields and the modes are zero.
  key = KeyOf(DrawStateNamed("StagesModulate"));
  EXPECT_EQ(key.programmable, 0u);
  // The range runs from programmable up to the first stage record, 160 bytes, and so takes in
  // texture_modes as well.
  EXPECT_TRUE(AllZero(&key, offsetof(PixelShaderKey, stages)));
}

TEST(PixelShaderKeyTest, StageRecordsInKeyOrder) {
  DrawStateBuilder b("");
  // State t holds 0x100 + t, so a value tells which state was read: 0x10D in color_arg0 is state
  // 13. The values of the two operations are also far above 1, so stage 1 does not end the walk.
  for (int t = 12; t <= 20; ++t) b.StageState(1, t, 0x100u + t);
  // Stage 0 needs an operation of 2 or more for the walk to reach stage 1, and both stages need a
  // texture so that nothing is substituted.
  b.StageState(0, testing::kTssColorOp, 4).Texture(0, testing::kTexture2D);
  b.Texture(1, testing::kTexture2D);
  PixelShaderKey key = KeyOf(b.Build());
  const PixelStageKey& s = key.stages[1];
  EXPECT_EQ(s.color_op, 0x10Cu);
  EXPECT_EQ(s.color_arg1, 0x10Eu);
  EXPECT_EQ(s.color_arg2, 0x10Fu);
  EXPECT_EQ(s.color_arg0, 0x10Du);
  EXPECT_EQ(s.alpha_op, 0x110u);
  EXPECT_EQ(s.alpha_arg1, 0x112u);
  EXPECT_EQ(s.alpha_arg2, 0x113u);
  EXPECT_EQ(s.alpha_arg0, 0x111u);
  EXPECT_EQ(s.result_arg, 0x114u);
  // Stage 2's colour op 0 after stage 1: the walk stops after stage 2.
  EXPECT_TRUE(AllZero(&key.stages[3], sizeof(PixelStageKey)));
}

TEST(PixelShaderKeyTest, StagesWithoutTextureStopReadingIt) {
  struct Case {
    uint32_t op, arg0, arg1, arg2;
    bool alpha;
    bool replaced;
  };
  // Columns are operation, arguments 0, 1 and 2, alpha, replaced. The pairs matter most: operation
  // 19 with source 2 in argument 2 is replaced in colour but not in alpha, and 0x12 counts as
  // source 2 because the upper bits are ignored.
  const Case cases[] = {
      {4, 0, 2, 1, false, true},  {4, 0, 0x12, 1, false, true},  {4, 0, 1, 2, false, true},
      {4, 2, 1, 3, false, false}, {14, 0, 1, 1, false, true},    {16, 0, 0, 0, false, true},
      {23, 2, 1, 1, false, true}, {24, 0x22, 1, 1, false, true}, {23, 1, 1, 3, false, false},
      {3, 0, 2, 1, false, false}, {3, 0, 1, 0x32, false, true},  {2, 0, 1, 2, false, false},
      {2, 0, 2, 1, false, true},  {1, 2, 2, 2, false, false},    {0, 2, 2, 2, false, false},
      {19, 0, 1, 2, false, true}, {19, 0, 1, 2, true, false},    {19, 0, 2, 1, true, true},
      {18, 2, 1, 1, true, false}, {21, 0, 0x12, 0, true, true},  {22, 0, 1, 2, true, true},
      {14, 0, 1, 1, true, true},  {4, 0, 2, 1, true, true},
  };
  for (const Case& c : cases) {
    int first = c.alpha ? testing::kTssAlphaOp : testing::kTssColorOp;
    int arg0 = c.alpha ? testing::kTssAlphaArg0 : testing::kTssColorArg0;
    int arg1 = c.alpha ? testing::kTssAlphaArg1 : testing::kTssColorArg1;
    int arg2 = c.alpha ? testing::kTssAlphaArg2 : testing::kTssColorArg2;
    DrawStateBuilder b("");
    b.StageState(0, first, c.op).StageState(0, arg0, c.arg0).StageState(0, arg1, c.arg1);
    b.StageState(0, arg2, c.arg2);
    if (c.alpha) b.StageState(0, testing::kTssColorOp, 2);
    DrawState row = b.Build();
    PixelShaderKey key = KeyOf(row);
    const PixelStageKey& s = key.stages[0];
    uint32_t op = c.alpha ? s.alpha_op : s.color_op;
    uint32_t a1 = c.alpha ? s.alpha_arg1 : s.color_arg1;
    uint32_t a0 = c.alpha ? s.alpha_arg0 : s.color_arg0;
    uint32_t a2 = c.alpha ? s.alpha_arg2 : s.color_arg2;
    std::string what = std::to_string(c.op) + (c.alpha ? " alpha" : " colour");
    // A replaced stage has operation 2 with argument 1 set to 1. Arguments 0 and 2 are expected
    // unchanged either way.
    EXPECT_EQ(op, c.replaced ? 2u : c.op) << what;
    EXPECT_EQ(a1, c.replaced ? 1u : c.arg1) << what;
    EXPECT_EQ(a0, c.arg0) << what;
    EXPECT_EQ(a2, c.arg2) << what;
    // With a texture bound nothing is replaced.
    row.textures[0] = testing::kTextureVolume;
    key = KeyOf(row);
    EXPECT_EQ(c.alpha ? key.stages[0].alpha_op : key.stages[0].color_op, c.op) << what;
  }
}

TEST(PixelShaderKeyTest, TheWalkStopsAfterTheFirstStageThatIsOff) {
  // Stage 0 has operation 1, so it ends the walk, while stage 1 is set up fully with the projected
  // flag. Anything of stage 1 in the key would mean the walk ran on.
  DrawStateBuilder b("");
  b.StageState(0, testing::kTssColorOp, 1).StageState(0, testing::kTssColorArg1, 2);
  b.StageState(1, testing::kTssColorOp, 4).StageState(1, testing::kTssTransformFlags, 0x100);
  b.Texture(0, testing::kTexture2D).Texture(1, testing::kTexture2D);
  DrawState fixed_function = b.Build();
  DrawState program = b.VertexProgram({0, 0, 0, 1}).Build();

  PixelShaderKey key = KeyOf(fixed_function);
  EXPECT_EQ(key.stages[0].color_op, 1u);
  EXPECT_EQ(key.stages[0].color_arg1, 2u);
  // The three records are checked as one range because they lie next to each other without
  // padding.
  EXPECT_TRUE(AllZero(&key.stages[1], 3 * sizeof(PixelStageKey)));
  EXPECT_EQ(key.projected_mask, 0u);
  // Under a vertex program the stage that stops is still projected; the ones after it not.
  key = KeyOf(program);
  EXPECT_EQ(key.projected_mask, 1u);
  EXPECT_TRUE(AllZero(&key.stages[1], 3 * sizeof(PixelStageKey)));

  // A record without a program is no vertex program.
  program.state.vertex_shader->program.clear();
  EXPECT_EQ(KeyOf(program).projected_mask, 0u);
  // The projected flag of the stage's transform flags counts on its own.
  fixed_function.state.texture_stages[testing::kTssColorOp] = 4;
  // Stage 0 is now on, so the walk reaches stage 1 and its flag sets bit 1, which is 2. Stage 0
  // has no flag and adds nothing.
  EXPECT_EQ(KeyOf(fixed_function).projected_mask, 2u);
}

TEST(PixelShaderKeyTest, RegistersAndStatesOfBothBranches) {
  // One row without a pixel shader and one with: these fields are filled before the paths part, so
  // both must carry them.
  for (const char* name : {"ColorKeyFlatAlphaTest", "Definition"}) {
    DrawState row = DrawStateNamed(name);
    if (!row.state.pixel_shader) {
      PixelShaderKey key = KeyOf(row);
      EXPECT_EQ(key.flat_shading, 1u);
      EXPECT_EQ(key.alpha_test, 1u);
      EXPECT_EQ(key.two_sided_color, 1u);
      EXPECT_EQ(key.alpha_kill_mask, 1u);
      continue;
    }
    row.state.regs[0x37C / 4] = 0x1D00;
    row.state.regs[0x300 / 4] = 0x80;
    // Stage 3's kill state must give bit 3, hence the 8 below.
    row.state.texture_stages[3 * kTextureStageStateCount + testing::kTssAlphaKill] = 4;
    PixelShaderKey key = KeyOf(row);
    EXPECT_EQ(key.flat_shading, 1u);
    EXPECT_EQ(key.alpha_test, 1u);
    EXPECT_EQ(key.alpha_kill_mask, 8u);
    EXPECT_EQ(key.two_sided_color, 0u);
  }
  // Smooth shading, and kill modes other than 4.
  DrawState row =
      DrawStateBuilder("").Register(0x37C, 0x1D01).StageState(0, testing::kTssAlphaKill, 1).Build();
  // Flat shading is an exact match, so 0x1D01 does not count although it differs from 0x1D00 in
  // one bit.
  PixelShaderKey key = KeyOf(row);
  EXPECT_EQ(key.flat_shading, 0u);
  EXPECT_EQ(key.alpha_test, 0u);
  EXPECT_EQ(key.alpha_kill_mask, 0u);
}

}  // namespace
}  // namespace qv::gpu::pixel_shader_key_test

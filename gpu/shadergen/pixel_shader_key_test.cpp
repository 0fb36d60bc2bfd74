#include "gpu/shadergen/pixel_shader_key.h"

#include <cstring>

#include <gtest/gtest.h>

#include "gpu/shadergen/testing/draw_states.h"

namespace qv::gpu {
namespace {

using testing::DrawState;
using testing::DrawStateBuilder;
using testing::DrawStateNamed;

PixelShaderKey KeyOf(const DrawState& row) {
  PixelShaderKey key;
  std::memset(static_cast<void*>(&key), 0xA5, sizeof(key));
  MakePixelShaderKey(key, row.state, row.textures);
  return key;
}

bool AllZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t n = 0; n < size; ++n) {
    if (bytes[n] != 0) return false;
  }
  return true;
}

TEST(PixelShaderKeyTest, TheSameStateGivesTheSameBytesWhateverTheKeyHeld) {
  for (const DrawState& row : testing::DrawStateTable()) {
    PixelShaderKey zeroed{};
    MakePixelShaderKey(zeroed, row.state, row.textures);
    PixelShaderKey patterned = KeyOf(row);
    EXPECT_EQ(std::memcmp(&zeroed, &patterned, sizeof(PixelShaderKey)), 0) << row.name;
    EXPECT_TRUE(zeroed == patterned) << row.name;
    // The backend stores the unstretch flag itself.
    EXPECT_EQ(patterned.edgeUnstretch, 0u) << row.name;
  }
  PixelShaderKey a = KeyOf(DrawStateNamed("Unlit"));
  PixelShaderKey b = a;
  b.colorKeyModes ^= 1u << 31;
  EXPECT_FALSE(a == b);
}

TEST(PixelShaderKeyTest, ColorKeysOnTwoDimensionalStagesOnly) {
  const StageTextureInfo other[] = {testing::kTextureCube, testing::kTextureVolume, {}};
  for (int s = 0; s < kTextureStageCount; ++s) {
    for (const StageTextureInfo& texture : other) {
      DrawState row = DrawStateBuilder("")
                          .StageState(s, testing::kTssColorKeyOp, 3)
                          .StageState(s, testing::kTssColorKeyColor, 0x00ABCDEF)
                          .Texture(s, texture)
                          .Build();
      PixelShaderKey key = KeyOf(row);
      EXPECT_EQ(key.colorKeyOps, 0u);
      EXPECT_EQ(key.colorKeyColors[s], 0u);
      EXPECT_EQ(key.colorKeyModes, 0u);
    }
  }
  PixelShaderKey key = KeyOf(DrawStateNamed("ColorKeyFlatAlphaTest"));
  EXPECT_EQ(key.colorKeyOps, 2u);
  EXPECT_EQ(key.colorKeyColors[0], 0x123456u);
  EXPECT_EQ(key.colorKeyModes, 1u | 2u);

  DrawState row = DrawStateBuilder("")
                      .StageState(2, testing::kTssColorKeyOp, 5)
                      .StageState(2, testing::kTssColorKeyColor, 0x808080)
                      .StageState(2, testing::kTssMagFilter, 2)
                      .StageState(2, testing::kTssAddressV, 4)
                      .Texture(2, testing::kTexture2D)
                      .Build();
  key = KeyOf(row);
  EXPECT_EQ(key.colorKeyOps, 1u << 4);
  EXPECT_EQ(key.colorKeyColors[2], 0x808080u);
  EXPECT_EQ(key.colorKeyModes, 4u << 8);
}

TEST(PixelShaderKeyTest, TextureModesFitTheBoundTextures) {
  struct Case {
    uint32_t mode;
    StageTextureInfo texture;
    uint32_t expected;
  };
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
    for (int s : {0, 3}) {
      DrawState row = DrawStateBuilder("")
                          .Definition(words)
                          .RenderState(testing::kRsTextureModes, c.mode << (5 * s))
                          .Texture(s, c.texture)
                          .Build();
      EXPECT_EQ(KeyOf(row).textureModes, c.expected << (5 * s))
          << c.mode << " " << int(c.texture.dimension) << " stage " << s;
    }
  }
}

TEST(PixelShaderKeyTest, DefinitionWordsLandInTheirFields) {
  PixelShaderKey key = KeyOf(DrawStateNamed("Definition"));
  auto word = [](int n) { return 0x1000u + n; };
  EXPECT_EQ(key.programmable, 1u);
  EXPECT_EQ(key.combinerCount, word(53));
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(key.rgbInputs[n], word(34 + n));
    EXPECT_EQ(key.rgbOutputs[n], word(45 + n));
    EXPECT_EQ(key.alphaInputs[n], word(0 + n));
    EXPECT_EQ(key.alphaOutputs[n], word(26 + n));
  }
  EXPECT_EQ(key.finalInputsABCD, word(8));
  EXPECT_EQ(key.finalInputsEFG, word(9));
  EXPECT_EQ(key.dotMapping, word(55));
  EXPECT_EQ(key.inputTexture, word(56));
  EXPECT_EQ(key.compareMode, word(42));
  // From render state 136, not word 54: 6 unbound, 17 on 2D and unbound, 13 on a cube.
  EXPECT_EQ(key.textureModes, 17u << 5 | 17u << 10 | 14u << 15);
  EXPECT_TRUE(AllZero(&key.stages, sizeof(key.stages)));
  EXPECT_EQ(key.stageTextures[3].dimension, 3);

  // Without a definition the definition fields and the modes are zero.
  key = KeyOf(DrawStateNamed("StagesModulate"));
  EXPECT_EQ(key.programmable, 0u);
  EXPECT_TRUE(AllZero(&key, offsetof(PixelShaderKey, stages)));
}

TEST(PixelShaderKeyTest, StageRecordsInKeyOrder) {
  DrawStateBuilder b("");
  for (int t = 12; t <= 20; ++t) b.StageState(1, t, 0x100u + t);
  b.StageState(0, testing::kTssColorOp, 4).Texture(0, testing::kTexture2D);
  b.Texture(1, testing::kTexture2D);
  PixelShaderKey key = KeyOf(b.Build());
  const PixelStageKey& s = key.stages[1];
  EXPECT_EQ(s.colorOp, 0x10Cu);
  EXPECT_EQ(s.colorArg1, 0x10Eu);
  EXPECT_EQ(s.colorArg2, 0x10Fu);
  EXPECT_EQ(s.colorArg0, 0x10Du);
  EXPECT_EQ(s.alphaOp, 0x110u);
  EXPECT_EQ(s.alphaArg1, 0x112u);
  EXPECT_EQ(s.alphaArg2, 0x113u);
  EXPECT_EQ(s.alphaArg0, 0x111u);
  EXPECT_EQ(s.resultArg, 0x114u);
  // Stage 2's colour op 0 after stage 1: the walk stops after stage 2.
  EXPECT_TRUE(AllZero(&key.stages[3], sizeof(PixelStageKey)));
}

TEST(PixelShaderKeyTest, StagesWithoutTextureStopReadingIt) {
  struct Case {
    uint32_t op, arg0, arg1, arg2;
    bool alpha;
    bool replaced;
  };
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
    uint32_t op = c.alpha ? s.alphaOp : s.colorOp;
    uint32_t a1 = c.alpha ? s.alphaArg1 : s.colorArg1;
    uint32_t a0 = c.alpha ? s.alphaArg0 : s.colorArg0;
    uint32_t a2 = c.alpha ? s.alphaArg2 : s.colorArg2;
    std::string what = std::to_string(c.op) + (c.alpha ? " alpha" : " colour");
    EXPECT_EQ(op, c.replaced ? 2u : c.op) << what;
    EXPECT_EQ(a1, c.replaced ? 1u : c.arg1) << what;
    EXPECT_EQ(a0, c.arg0) << what;
    EXPECT_EQ(a2, c.arg2) << what;
    // With a texture bound nothing is replaced.
    row.textures[0] = testing::kTextureVolume;
    key = KeyOf(row);
    EXPECT_EQ(c.alpha ? key.stages[0].alphaOp : key.stages[0].colorOp, c.op) << what;
  }
}

TEST(PixelShaderKeyTest, TheWalkStopsAfterTheFirstStageThatIsOff) {
  DrawStateBuilder b("");
  b.StageState(0, testing::kTssColorOp, 1).StageState(0, testing::kTssColorArg1, 2);
  b.StageState(1, testing::kTssColorOp, 4).StageState(1, testing::kTssTransformFlags, 0x100);
  b.Texture(0, testing::kTexture2D).Texture(1, testing::kTexture2D);
  DrawState fixed_function = b.Build();
  DrawState program = b.VertexProgram({0, 0, 0, 1}).Build();

  PixelShaderKey key = KeyOf(fixed_function);
  EXPECT_EQ(key.stages[0].colorOp, 1u);
  EXPECT_EQ(key.stages[0].colorArg1, 2u);
  EXPECT_TRUE(AllZero(&key.stages[1], 3 * sizeof(PixelStageKey)));
  EXPECT_EQ(key.projectedMask, 0u);
  // Under a vertex program the stage that stops is still projected; the ones after it not.
  key = KeyOf(program);
  EXPECT_EQ(key.projectedMask, 1u);
  EXPECT_TRUE(AllZero(&key.stages[1], 3 * sizeof(PixelStageKey)));

  // A record without a program is no vertex program.
  program.state.vertexShader->program.clear();
  EXPECT_EQ(KeyOf(program).projectedMask, 0u);
  // The projected flag of the stage's transform flags counts on its own.
  fixed_function.state.textureStages[testing::kTssColorOp] = 4;
  EXPECT_EQ(KeyOf(fixed_function).projectedMask, 2u);
}

TEST(PixelShaderKeyTest, RegistersAndStatesOfBothBranches) {
  for (const char* name : {"ColorKeyFlatAlphaTest", "Definition"}) {
    DrawState row = DrawStateNamed(name);
    if (!row.state.pixelShader) {
      PixelShaderKey key = KeyOf(row);
      EXPECT_EQ(key.flatShading, 1u);
      EXPECT_EQ(key.alphaTest, 1u);
      EXPECT_EQ(key.twoSidedColor, 1u);
      EXPECT_EQ(key.alphaKillMask, 1u);
      continue;
    }
    row.state.regs[0x37C / 4] = 0x1D00;
    row.state.regs[0x300 / 4] = 0x80;
    row.state.textureStages[3 * kTextureStageStateCount + testing::kTssAlphaKill] = 4;
    PixelShaderKey key = KeyOf(row);
    EXPECT_EQ(key.flatShading, 1u);
    EXPECT_EQ(key.alphaTest, 1u);
    EXPECT_EQ(key.alphaKillMask, 8u);
    EXPECT_EQ(key.twoSidedColor, 0u);
  }
  // Smooth shading, and kill modes other than 4.
  DrawState row =
      DrawStateBuilder("").Register(0x37C, 0x1D01).StageState(0, testing::kTssAlphaKill, 1).Build();
  PixelShaderKey key = KeyOf(row);
  EXPECT_EQ(key.flatShading, 0u);
  EXPECT_EQ(key.alphaTest, 0u);
  EXPECT_EQ(key.alphaKillMask, 0u);
}

}  // namespace
}  // namespace qv::gpu

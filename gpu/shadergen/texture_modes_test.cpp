/*
 * Compares the HLSL that TextureModeHlsl returns with expected strings, nearly always whole, so a
 * change of spacing, brackets or number format here or in the sampling helpers fails a test. Keys
 * are filled in by hand and no shader is compiled, which lets some cases use keys that could not
 * work in a real shader. The tests move from modes that need no other stage, through the clip test
 * and the bump modes, to dot products that name variables of earlier stages.
 */
#include "gpu/shadergen/texture_modes.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::gpu::texture_modes_test {
namespace {

// The first number selects 2D, volume or cube. It shows in two-component lookups, where the
// expected text adds a third coordinate of 0 for a volume and 1 for a cube.
constexpr StageTextureInfo k2D{1, 0, 0, 0};
constexpr StageTextureInfo kVolume{2, 0, 0, 0};
constexpr StageTextureInfo kCube{3, 0, 0, 0};

// Assigning the whole mode word leaves the other stages at mode 0. Stage 2 with mode 5 gives 5 <<
// 10, or 5120.
PixelShaderKey KeyWithMode(int stage, uint32_t mode, StageTextureInfo texture) {
  PixelShaderKey key;
  key.programmable = 1;
  key.texture_modes = mode << (5 * stage);
  key.stage_textures[stage] = texture;
  return key;
}

TEST(TextureModeHlslTest, ModesWithoutDependencies) {
  // Rows pair a mode with a texture that changes the text. A depth texture turns mode 2 into a
  // shadow call, a set second field adds a division by texsize, and a sampling mode with an empty
  // texture gives the constant (0,0,0,1). Modes 8, 18 and 31 have no case of their own and give 0.
  struct Case {
    int stage;
    uint32_t mode;
    StageTextureInfo texture;
    const char* text;
  } cases[] = {
      {0, 0, k2D, "float4 t0 = float4(0,0,0,1);\n"},
      {1, 1, k2D, "float4 t1 = tex1.Sample(smp1, (tc1.xy / tc1.w) + texsize[1].zw);\n"},
      {2, 1, kCube, "float4 t2 = tex2.Sample(smp2, float3(tc2.xy / tc2.w, 1));\n"},
      {0, 2, kVolume, "float4 t0 = tex0.Sample(smp0, tc0.xyz / tc0.w);\n"},
      {0,
       2,
       {1, 0, 2, 0},
       "float4 t0 = shadow(tex0, smp0, (tc0.xy / tc0.w) + texsize[0].zw, tc0.z / tc0.w, 2, "
       "i.pos.xy, texsize[0].xy);\n"},
      {3, 3, kCube, "float4 t3 = tex3.Sample(smp3, tc3.xyz);\n"},
      {3,
       3,
       {1, 1, 0, 0},
       "float4 t3 = tex3.Sample(smp3, (tc3.xyz).xy / texsize[3].xy + texsize[3].zw);\n"},
      {2, 4, {}, "float4 t2 = tc2;\n"},
      {1, 8, k2D, "float4 t1 = 0;\n"},
      {1, 18, k2D, "float4 t1 = 0;\n"},
      {1, 31, k2D, "float4 t1 = 0;\n"},
      {0, 1, {}, "float4 t0 = float4(0,0,0,1);\n"},
  };
  // All rows share one assertion, so the stage and mode are printed to tell which one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(TextureModeHlsl(KeyWithMode(c.stage, c.mode, c.texture), c.stage), c.text)
        << "stage " << c.stage << " mode " << c.mode;
  }
}

TEST(TextureModeHlslTest, ClipTestComparesByTheStagesBits) {
  PixelShaderKey key = KeyWithMode(2, 5, {});
  EXPECT_EQ(TextureModeHlsl(key, 2),
            "float4 t2 = 0;\n"
            "if (tc2.x < 0) discard;\n"
            "if (tc2.y < 0) discard;\n"
            "if (tc2.z < 0) discard;\n"
            "if (tc2.w < 0) discard;\n");
  // 0xF00 sets the four bits of stage 2. 0x0A0 sets bits of stage 1, which must not affect this
  // text.
  key.compare_mode = 0xF00 | 0x0A0;
  EXPECT_EQ(TextureModeHlsl(key, 2),
            "float4 t2 = 0;\n"
            "if (tc2.x >= 0) discard;\n"
            "if (tc2.y >= 0) discard;\n"
            "if (tc2.z >= 0) discard;\n"
            "if (tc2.w >= 0) discard;\n");
  // 5 is binary 0101, so x and z switch to >= while y and w keep <. This pins the order of the
  // bits within a stage.
  key.compare_mode = 0x500;
  std::string text = TextureModeHlsl(key, 2);
  EXPECT_NE(text.find("tc2.x >= 0"), std::string::npos);
  EXPECT_NE(text.find("tc2.y < 0"), std::string::npos);
}

TEST(TextureModeHlslTest, BumpModesReadTheirInputStage) {
  // Stage 1 always reads t0, whatever the input word says.
  PixelShaderKey key = KeyWithMode(1, 6, k2D);
  key.input_texture = 0x00330000;
  EXPECT_EQ(TextureModeHlsl(key, 1),
            "float2 duv1 = sbyte(t0.bgr, 0, 256, 127).xy;\n"
            "float4 t1 = tex1.Sample(smp1, (tc1.xy + float2(dot(bumpmat[1].xz, duv1), "
            "dot(bumpmat[1].yw, duv1))) + texsize[1].zw);\n");
  // The volume gets 0 as its third coordinate, and mode 7 adds a line that scales the texel by red
  // of the same input, t1.
  key = KeyWithMode(2, 7, kVolume);
  key.input_texture = 1u << 16 | 2u << 20;
  EXPECT_EQ(TextureModeHlsl(key, 2),
            "float2 duv2 = sbyte(t1.bgr, 0, 256, 127).xy;\n"
            "float4 t2 = tex2.Sample(smp2, float3(tc2.xy + float2(dot(bumpmat[2].xz, duv2), "
            "dot(bumpmat[2].yw, duv2)), 0));\n"
            "t2 *= bumplum[2].x * t1.r + bumplum[2].y;\n");
  // Stages 3 and 0 take bits 20-23.
  key = KeyWithMode(3, 15, kCube);
  key.input_texture = 1u << 16 | 2u << 20;
  EXPECT_EQ(TextureModeHlsl(key, 3), "float4 t3 = tex3.Sample(smp3, float3(t2.ar, 1));\n");
  // KeyWithMode starts a fresh key, so the input word set above is gone and stage 3 reads t0.
  key = KeyWithMode(3, 15, kVolume);
  EXPECT_EQ(TextureModeHlsl(key, 3), "float4 t3 = tex3.Sample(smp3, float3(t0.ar, 0));\n");
  // t3 is not declared before stage 0's lines, so this pins the choice of bits and not a usable
  // shader.
  key = KeyWithMode(0, 16, k2D);
  key.input_texture = 3u << 20;
  EXPECT_EQ(TextureModeHlsl(key, 0), "float4 t0 = tex0.Sample(smp0, (t3.gb) + texsize[0].zw);\n");
}

TEST(TextureModeHlslTest, DotProductModes) {
  PixelShaderKey key;
  key.programmable = 1;
  // Each stage has a different mapping, so reading the wrong four bits would show in the sbyte
  // numbers. The mappings and inputs stay in force for the later cases until the key is rebuilt
  // for stage 0.
  key.dot_mapping = 1 | 2u << 4 | 3u << 8;
  key.input_texture = 1u << 16 | 2u << 20;
  // Stages 1 and 2 only make dp1 and dp2, which stage 3 joins with its own dp3 in mode 12.
  key.texture_modes = 17u << 5 | 17u << 10 | 12u << 15;
  key.stage_textures[3] = kCube;
  EXPECT_EQ(TextureModeHlsl(key, 1),
            "float dp1 = dot(tc1.xyz, sbyte(t0.rgb, 128, 128, 127));\nfloat4 t1 = 0;\n");
  EXPECT_EQ(TextureModeHlsl(key, 3),
            "float dp3 = dot(tc3.xyz, sbyte(t2.rgb, 0, 256, 127));\n"
            "float3 nrm3 = float3(dp1, dp2, dp3), eye3 = float3(tc1.w, tc2.w, tc3.w);\n"
            "float3 refl3 = 2 * nrm3 * dot(nrm3, eye3) / dot(nrm3, nrm3) - eye3;\n"
            "float4 t3 = tex3.Sample(smp3, refl3);\n");

  // Mode 9 on a volume reads at z = 0; mode 10 reads nothing.
  key.texture_modes = 17u << 5 | 9u << 10 | 10u << 15;
  key.stage_textures[2] = kVolume;
  EXPECT_EQ(TextureModeHlsl(key, 2),
            "float dp2 = dot(tc2.xyz, sbyte(t1.rgb, -0.5, 255.5, 127.5));\n"
            "float4 t2 = tex2.Sample(smp2, float3(float2(dp1, dp2), 0));\n");
  EXPECT_EQ(TextureModeHlsl(key, 3),
            "float dp3 = dot(tc3.xyz, sbyte(t2.rgb, 0, 256, 127));\nfloat4 t3 = 0;\n");

  // Mode 11 completes its normal from stage 3's coordinates with stage 3's mapping and
  // input.
  key.texture_modes = 17u << 5 | 11u << 10;
  key.stage_textures[2] = kCube;
  EXPECT_EQ(TextureModeHlsl(key, 2),
            "float dp2 = dot(tc2.xyz, sbyte(t1.rgb, -0.5, 255.5, 127.5));\n"
            "float dp2n = dot(tc3.xyz, sbyte(t2.rgb, 0, 256, 127));\n"
            "float4 t2 = tex2.Sample(smp2, float3(dp1, dp2, dp2n));\n");

  // Mode 13 on a 2D texture reads the first two products through the colour key.
  key.texture_modes = 17u << 5 | 17u << 10 | 13u << 15;
  key.stage_textures[3] = {1, 0, 0, 0x04};
  key.color_key_ops = 1u << 6;
  // The low byte lands in the third component, scaled so that 255 becomes 1.
  key.color_key_colors[3] = 0x0000FF;
  EXPECT_EQ(TextureModeHlsl(key, 3),
            "float dp3 = dot(tc3.xyz, sbyte(t2.rgb, 0, 256, 127));\n"
            "float4 t3 = cktex(tex3, (float3(dp1, dp2, dp3)).xy + texsize[3].zw, "
            "float3(0.000000, 0.000000, 1.000000), 1, 0);\n");

  // Stage 0 has no dot mapping; its input stage comes from bits 20-23.
  key = KeyWithMode(0, 17, {});
  // All three mapping fields are full, so a mapping that reached stage 0 would wrap the input in
  // sbyte. The plain t1.rgb shows that none did.
  key.dot_mapping = 0xFFF;
  key.input_texture = 1u << 20;
  EXPECT_EQ(TextureModeHlsl(key, 0), "float dp0 = dot(tc0.xyz, t1.rgb);\nfloat4 t0 = 0;\n");
}

}  // namespace
}  // namespace qv::gpu::texture_modes_test

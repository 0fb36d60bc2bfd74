/*
 * Pins the exact text of each builder in sampling_helpers, and of StageOpHlsl from
 * stage_operations, with tables of inputs and expected strings. Because whole strings are
 * compared, a change of spacing or parentheses fails here even when the HLSL would mean the same.
 * The expected spreadtap and cube reads are those of the default hooks, so the cases rely on no
 * other hooks being installed in the process. StageTextureInfo is filled by position: dimension,
 * linear, depthKind, flags.
 */
#include "gpu/shadergen/sampling_helpers.h"

#include <string>

#include <gtest/gtest.h>

#include "gpu/shadergen/stage_operations.h"

namespace qv::gpu::sampling_helpers_test {
namespace {

// Covers the named registers, three of the codes that fall back to cur (1, 7 and 15) and the two
// modifier bits alone and together. 0x1F3 carries extra high bits to show that they change
// nothing.
TEST(StageArgumentTextTest, RegisterThenReplicateThenComplementThenForm) {
  struct Case {
    uint32_t argument;
    int stage;
    bool alpha;
    const char* text;
  } cases[] = {
      {0, 0, false, "(v0).rgb"},
      {1, 0, true, "(cur).a"},
      {2, 3, false, "(t3).rgb"},
      {3, 0, true, "(tfactor).a"},
      {4, 0, false, "(v1).rgb"},
      {5, 0, false, "(tmp).rgb"},
      {7, 0, false, "(cur).rgb"},
      {15, 1, true, "(cur).a"},
      {0x12, 1, false, "((1 - t1)).rgb"},
      {0x22, 0, true, "((t0).aaaa).a"},
      {0x32, 2, false, "((1 - (t2).aaaa)).rgb"},
      {0x1F3, 1, false, "((1 - (tfactor).aaaa)).rgb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StageArgumentText(c.argument, c.stage, c.alpha), c.text) << c.argument;
  }
}

// Arguments are passed as finished texts in the form StageArgumentText returns, so the table shows
// how an operation combines them. Operations 12 to 15 differ only in the register whose alpha is
// the blend factor: v0, cur, t2 or tfactor, where t2 comes from the stage number 2 in the call.
TEST(StageOpHlslTest, OperationTexts) {
  const std::string a = "(t2).rgb", b = "(cur).rgb", c = "(v0).rgb";
  struct Case {
    uint32_t op;
    bool alpha;
    std::string expected;
  } cases[] = {
      {2, false, a},
      {3, false, b},
      {4, false, "(t2).rgb * (cur).rgb"},
      {5, false, "(t2).rgb * (cur).rgb * 2"},
      {6, false, "(t2).rgb * (cur).rgb * 4"},
      {7, false, "(t2).rgb + (cur).rgb"},
      {8, false, "(t2).rgb + (cur).rgb - 0.5"},
      {9, false, "((t2).rgb + (cur).rgb - 0.5) * 2"},
      {10, false, "(t2).rgb - (cur).rgb"},
      {11, false, "(t2).rgb + (cur).rgb * (1 - (t2).rgb)"},
      {12, false, "lerp((cur).rgb, (t2).rgb, v0.a)"},
      {13, false, "lerp((cur).rgb, (t2).rgb, cur.a)"},
      {14, false, "lerp((cur).rgb, (t2).rgb, t2.a)"},
      {15, false, "lerp((cur).rgb, (t2).rgb, tfactor.a)"},
      {16, false, "(t2).rgb + (cur).rgb * (1 - t2.a)"},
      {18, false, "(t2).rgb + (cur).rgb * (t2).a"},
      {19, false, "(t2).rgb * (cur).rgb + (t2).a"},
      {20, false, "(t2).rgb + (cur).rgb * (1 - (t2).a)"},
      {21, false, "(1 - (t2).rgb) * (cur).rgb + (t2).a"},
      {22, false, "saturate(dot(((t2).rgb - 0.5) * 2, ((cur).rgb - 0.5) * 2))"},
      {23, false, "(v0).rgb + (t2).rgb * (cur).rgb"},
      {24, false, "lerp((cur).rgb, (t2).rgb, (v0).rgb)"},
      // Modulate-and-add forms give argument 1 alone in alpha form.
      {18, true, a},
      {19, true, a},
      {20, true, a},
      {21, true, a},
      {22, true,
       "saturate(dot((float3((t2).rgb,0,0) - 0.5) * 2, (float3((cur).rgb,0,0) - 0.5) * 2))"},
      // Disabled, premodulate and unknown operations keep the current value.
      {0, false, "cur.rgb"},
      {1, false, "cur.rgb"},
      {17, false, "cur.rgb"},
      {17, true, "cur.a"},
      {25, true, "cur.a"},
      {0xFFFFFFFF, false, "cur.rgb"},
  };
  for (const Case& k : cases) {
    // Starting from a non-empty string proves that the operation replaces the old contents rather
    // than appending to them, also for operations that just keep cur.
    std::string out = "stale";
    StageOpHlsl(out, k.op, a, b, c, 2, k.alpha);
    EXPECT_EQ(out, k.expected) << k.op << (k.alpha ? " alpha" : " colour");
  }
  // base(A) drops the ".rgb" of a complemented argument; a text shorter than four stays.
  std::string out;
  // Cutting the last four characters of "(1 - (t0)).rgb" leaves "(1 - (t0))", to which ".a" is
  // added for the alpha factor.
  StageOpHlsl(out, 18, "(1 - (t0)).rgb", b, c, 0, false);
  EXPECT_EQ(out, "(1 - (t0)).rgb + (cur).rgb * (1 - (t0)).a");
  StageOpHlsl(out, 19, "x", "y", "z", 0, false);
  EXPECT_EQ(out, "x * y + x.a");
}

// Packs the fields with the same shifts that Sample2D uses to unpack them: op 3 at stage 1 is
// stored as 0x0C and mode 5 as 0x50. The ops and modes are assigned whole, so one key holds a
// single keyed stage.
PixelShaderKey KeyWithColorKey(int stage, uint32_t op, uint32_t color, uint32_t mode) {
  PixelShaderKey key;
  key.color_key_ops = op << (2 * stage);
  key.color_key_colors[stage] = color;
  key.color_key_modes = mode << (4 * stage);
  return key;
}

// The table walks the tap priority. 0x0C and 0x14 show spread winning over sharp and smooth, 0x18
// smooth over sharp, and 0x20 that the crisp bit alone selects no tap. It needs a default-built
// PixelShaderKey to have no colour key.
TEST(Sample2DTest, ColorKeyThenTapsThenPlain) {
  PixelShaderKey plain;
  struct Case {
    uint8_t flags;
    const char* text;
  } cases[] = {
      {0x00, "tex1.Sample(smp1, uv)"},
      {0x04, "spreadtap(tex1, smp1, uv, spread[1], 1)"},
      {0x0C, "spreadtap(tex1, smp1, uv, spread[1], 1)"},
      {0x14, "spreadtap(tex1, smp1, uv, spread[1], 1)"},
      {0x10, "smoothtap(tex1, smp1, uv, spread[1])"},
      {0x18, "smoothtap(tex1, smp1, uv, spread[1])"},
      {0x30, "crisptap(tex1, smp1, uv, spread[1])"},
      {0x08, "sharptap(tex1, smp1, uv, spread[1])"},
      {0x20, "tex1.Sample(smp1, uv)"},
      {0x80, "tex1.Sample(smp1, uv)"},
  };
  for (const Case& c : cases) {
    // The flags are a uint8_t, which a stream would print as a character; the cast makes the
    // failure message show a number.
    EXPECT_EQ(Sample2D(1, {1, 0, 0, c.flags}, plain, "uv"), c.text) << int(c.flags);
  }
  // The key beats every tap; its colour is red, green, blue of the word over 255.
  PixelShaderKey keyed = KeyWithColorKey(1, 3, 0xFF123456, 5);
  // Flags 0x3C set all four tap bits at once. The colour's top byte 0xFF is dropped, and 0x12,
  // 0x34 and 0x56 are 18, 52 and 86, which over 255 give the three decimals.
  EXPECT_EQ(Sample2D(1, {1, 0, 0, 0x3C}, keyed, "uv"),
            "cktex(tex1, uv, float3(0.070588, 0.203922, 0.337255), 3, 5)");
  // Another stage's key does not apply.
  EXPECT_EQ(Sample2D(0, {1, 0, 0, 0}, keyed, "uv"), "tex0.Sample(smp0, uv)");
}

// One table serves both lookups; `three` selects Lookup3D with the coordinate refl2, otherwise
// Lookup2D gets t0.ar. The rows with linear set on kinds 2 and 3 show that the size divide and
// offset belong to kind 1 alone.
TEST(LookupTest, ReadsByTextureKind) {
  PixelShaderKey key;
  const StageTextureInfo linear{1, 1, 0, 0};
  struct Case {
    StageTextureInfo texture;
    bool three;
    const char* text;
  } cases[] = {
      {{1, 0, 0, 0}, false, "tex2.Sample(smp2, (t0.ar) + texsize[2].zw)"},
      {linear, false, "tex2.Sample(smp2, (t0.ar) / texsize[2].xy + texsize[2].zw)"},
      {{2, 0, 0, 0}, false, "tex2.Sample(smp2, float3(t0.ar, 0))"},
      {{3, 0, 0, 0}, false, "tex2.Sample(smp2, float3(t0.ar, 1))"},
      {{0, 0, 0, 0}, false, "float4(0,0,0,1)"},
      {{1, 0, 0, 0x10}, true, "smoothtap(tex2, smp2, (refl2).xy + texsize[2].zw, spread[2])"},
      {linear, true, "tex2.Sample(smp2, (refl2).xy / texsize[2].xy + texsize[2].zw)"},
      {{2, 1, 0, 0}, true, "tex2.Sample(smp2, refl2)"},
      {{3, 1, 0, 0}, true, "tex2.Sample(smp2, refl2)"},
      {{0, 0, 0, 0}, true, "float4(0,0,0,1)"},
      {{7, 0, 0, 0}, true, "float4(0,0,0,1)"},
  };
  for (const Case& c : cases) {
    std::string text =
        c.three ? Lookup3D(2, c.texture, key, "refl2") : Lookup2D(2, c.texture, key, "t0.ar");
    EXPECT_EQ(text, c.text);
  }
  // Checks that the key reaches Sample2D through the lookup and that the coordinate passed to
  // cktex already carries the suffix.
  EXPECT_EQ(Lookup2D(0, {1, 0, 0, 0}, KeyWithColorKey(0, 1, 0xFF0000, 1), "c"),
            "cktex(tex0, (c) + texsize[0].zw, float3(1.000000, 0.000000, 0.000000), 1, 1)");
}

// The depth kind is printed as a number after z, and the z text is pasted untouched, whether it is
// a quotient or the literal 0. The first case also has the linear divide, which follows the divide
// by w.
TEST(ShadowLookupTest, WholeLineWithTheDepthFormat) {
  EXPECT_EQ(ShadowLookup(1, {1, 1, 2, 0}, "tc1", "tc1.z / tc1.w"),
            "float4 t1 = shadow(tex1, smp1, (tc1.xy / tc1.w) / texsize[1].xy + texsize[1].zw, "
            "tc1.z / tc1.w, 2, i.pos.xy, texsize[1].xy);\n");
  EXPECT_EQ(ShadowLookup(0, {1, 0, 1, 0}, "tc0", "0"),
            "float4 t0 = shadow(tex0, smp0, (tc0.xy / tc0.w) + texsize[0].zw, 0, 1, i.pos.xy, "
            "texsize[0].xy);\n");
}

TEST(DotProductLineTest, MappingsAndTheLookAheadName) {
  EXPECT_EQ(DotProductLine(1, 1, 1, 0),
            "float dp1 = dot(tc1.xyz, sbyte(t0.rgb, 128, 128, 127));\n");
  EXPECT_EQ(DotProductLine(2, 2, 2, 1),
            "float dp2 = dot(tc2.xyz, sbyte(t1.rgb, -0.5, 255.5, 127.5));\n");
  // Result 2 with coordinates 3 is the one case where the two numbers differ, hence dp2n.
  EXPECT_EQ(DotProductLine(2, 3, 3, 1), "float dp2n = dot(tc3.xyz, sbyte(t1.rgb, 0, 256, 127));\n");
  EXPECT_EQ(DotProductLine(3, 3, 0, 2), "float dp3 = dot(tc3.xyz, t2.rgb);\n");
  // Mapping 9 is outside 1 to 3 and reads the texel unmapped, just like 0.
  EXPECT_EQ(DotProductLine(3, 3, 9, 2), "float dp3 = dot(tc3.xyz, t2.rgb);\n");
}

// Lists all eight values that a mask of 0x38 can leave, including 0x28 and 0x38, which have no
// scale and return the input unchanged.
TEST(CombinerOutputMappingTest, ScaleAndBias) {
  struct Case {
    uint32_t operation;
    const char* text;
  } cases[] = {
      {0x00, "x"},       {0x08, "(x - 0.5)"}, {0x10, "(x * 2)"}, {0x18, "((x - 0.5) * 2)"},
      {0x20, "(x * 4)"}, {0x28, "x"},         {0x30, "(x / 2)"}, {0x38, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(CombinerOutputMapping("x", c.operation), c.text);
}

}  // namespace
}  // namespace qv::gpu::sampling_helpers_test

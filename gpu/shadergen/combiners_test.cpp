/*
 * Pins the HLSL text the combiner translator gives, from one input byte through one half of a
 * stage to the program of a whole key. Small packing helpers build the input words, so a case
 * reads as registers and mappings. Texts are mostly compared whole, so even a changed space or
 * bracket in the translator fails a test. A context refers to its key without copying it, so a key
 * edited between two calls changes the second result.
 */
#include "gpu/shadergen/combiners.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::gpu::combiners_test {
namespace {

// Bits 0-3 hold the register, bit 4 the alpha channel and bits 5-7 the mapping: In(4, true, 2) is
// 4 | 0x10 | 0x40 = 0x54. A mapping above 7 would spill out of the byte.
constexpr uint32_t In(uint32_t reg, bool alpha, uint32_t mapping) {
  return reg | (alpha ? 0x10u : 0u) | mapping << 5;
}

// The first input lands in the top byte and the last in the lowest. Nothing is masked, so each
// must fit in a byte.
constexpr uint32_t Inputs4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CombinerInputTest, RegistersChannelsAndMappings) {
  PixelShaderKey key;
  CombinerContext context(key);
  struct Case {
    uint32_t input;
    bool alpha;
    const char* text;
  } cases[] = {
      // The console's constant one: register 0 mapped by 1.
      {In(0, false, 1), false, "(1 - saturate(float4(0,0,0,0).rgb))"},
      {In(3, false, 0), false, "max(fogin.rgb, 0)"},
      {In(4, true, 2), false, "(2 * max(v0.aaa, 0) - 1)"},
      {In(5, false, 3), true, "(-2 * max(v1.b, 0) + 1)"},
      {In(6, true, 4), true, "(max(float4(0,0,0,0).a, 0) - 0.5)"},
      {In(7, false, 5), false, "(-max(float4(0,0,0,0).rgb, 0) + 0.5)"},
      {In(8, false, 6), false, "t0.rgb"},
      {In(11, true, 7), true, "-t3.a"},
      {In(12, false, 6), true, "r0.b"},
      {In(13, true, 6), false, "r1.aaa"},
      {In(14, false, 6), false, "(float4(v1.rgb + r0.rgb, 0)).rgb"},
      {In(15, false, 6), false, "float4( * , 0).rgb"},
  };
  for (const Case& c : cases) EXPECT_EQ(context.InputHlsl(c.input, c.alpha), c.text) << c.input;
}

TEST(CombinerInputTest, ConstantsByStageAndTheFinalCombiner) {
  PixelShaderKey key;
  CombinerContext context(key);
  context.stage = 3;
  EXPECT_EQ(context.InputHlsl(In(1, false, 6), false), "pc[0].rgb");
  EXPECT_EQ(context.InputHlsl(In(2, false, 6), false), "pc[1].rgb");
  // Bit 12 gives register 1 a constant per stage, pc[2 * stage], here 2 * 3 = 6. Bit 16 does the
  // same for register 2 with pc[2 * stage + 1], here 7. With its bit clear a register stays at
  // pc[0] or pc[1].
  key.combiner_count = 1u << 12;
  EXPECT_EQ(context.InputHlsl(In(1, false, 6), false), "pc[6].rgb");
  EXPECT_EQ(context.InputHlsl(In(2, false, 6), false), "pc[1].rgb");
  key.combiner_count = 1u << 16;
  EXPECT_EQ(context.InputHlsl(In(1, false, 6), false), "pc[0].rgb");
  EXPECT_EQ(context.InputHlsl(In(2, false, 6), false), "pc[7].rgb");
  // Stage 8 continues that numbering with 16 and 17 but needs no bit: bit 12 is clear here and
  // register 1 still gives pc[16].
  context.stage = 8;
  EXPECT_EQ(context.InputHlsl(In(1, false, 6), false), "pc[16].rgb");
  EXPECT_EQ(context.InputHlsl(In(2, true, 6), true), "pc[17].a");
  context.clamp_sum = context.complement_v1 = context.complement_r0 = true;
  context.e_text = "E";
  context.f_text = "F";
  EXPECT_EQ(context.InputHlsl(In(14, false, 6), false),
            "saturate(float4((1 - v1).rgb + (1 - r0).rgb, 0)).rgb");
  EXPECT_EQ(context.InputHlsl(In(15, true, 6), true), "float4(E * F, 0).a");
}

TEST(CombinerStageTest, ComputationsThenWritesInOrder) {
  PixelShaderKey key;
  CombinerContext context(key);
  std::string writes;
  // AB into r1 with its blue to alpha, CD into r0, the sum into r0 as well; scale 2.
  uint32_t outputs = 12 | 13u << 4 | 12u << 8 | 2u << 15 | 1u << 19 | 1u << 13;
  // The output word holds the destinations of CD in bits 0-3, of AB in bits 4-7 and of the sum in
  // bits 8-11. Bit 13 makes AB a dot product, the field at bit 15 sets the scale, and bit 19
  // copies AB's blue to alpha.
  CombinerStageHlsl(context, writes,
                    Inputs4(In(8, false, 6), In(12, false, 6), In(4, false, 6), In(5, true, 6)),
                    outputs, false);
  EXPECT_EQ(
      context.body,
      "float3 abc = clamp((float3)(dot(t0.rgb, r0.rgb) * 2), -1, 1);\n"
      "float3 cdc = clamp((float3)((v0.rgb * v1.aaa) * 2), -1, 1);\n"
      "float3 msc = clamp((float3)((dot(t0.rgb, r0.rgb) + (v0.rgb * v1.aaa)) * 2), -1, 1);\n");
  // The sum's write comes last, so r0 ends with it.
  EXPECT_EQ(writes, "r1.rgb = abc;\nr1.a = abc.b;\nr0.rgb = cdc;\nr0.rgb = msc;\n");

  // In the alpha half the blue-to-alpha bits do nothing; the mux condition by bit 8.
  context.body.clear();
  writes.clear();
  outputs = 9 | 11u << 4 | 4u << 8 | 1u << 14 | 1u << 18 | 1u << 19 | 1u << 12;
  CombinerStageHlsl(context, writes,
                    Inputs4(In(8, true, 6), In(9, true, 6), In(10, true, 6), In(11, true, 6)),
                    outputs, true);
  EXPECT_EQ(context.body,
            "float aba = clamp((float)(t0.a * t1.a), -1, 1);\n"
            "float cda = clamp((float)dot(t2.a, t3.a), -1, 1);\n"
            "float msa = clamp((float)(((uint(r0.a * 255) & 1) == 1) ? (float)dot(t2.a, t3.a) : "
            "(float)(t0.a * t1.a)), -1, 1);\n");
  EXPECT_EQ(writes, "t3.a = aba;\nt1.a = cda;\nv0.a = msa;\n");
  // Bit 8 changes the mux test from the lowest bit of r0.a as a byte to a comparison with 0.5. For
  // r0.a = 0.25 the first gives 63, which is odd and picks CD; the second fails and picks AB.
  key.combiner_count = 1u << 8;
  context.body.clear();
  writes.clear();
  // All three destinations are register 0, so no write results, yet the computations still reach
  // the body.
  CombinerStageHlsl(context, writes, 0, 1u << 14, false);
  EXPECT_NE(context.body.find("((r0.a >= 0.5) ? (float3)"), std::string::npos);
  // Registers 0 to 3, 6, 7, 14 and 15 are never written.
  EXPECT_EQ(writes, "");
}

TEST(CombinerProgramTest, StageCountAndReadsBeforeWrites) {
  PixelShaderKey key;
  // A count of 9 still gives eight stages. Bits 12 and 16 stay clear, so every stage reads the
  // shared pc[0] and pc[1].
  key.combiner_count = 9;
  for (int s = 0; s < 8; ++s) {
    key.rgb_inputs[s] = Inputs4(In(12, false, 6), In(2, false, 6), 0, 0);
    key.rgb_outputs[s] = 12u << 4 | 1u << 19;
    key.alpha_inputs[s] = Inputs4(In(12, true, 6), In(1, false, 6), 0, 0);
    key.alpha_outputs[s] = 12u << 4;
  }
  std::string text = CombinerProgramHlsl(key);
  // Each stage has its own braces because all of them declare the same names, such as abc and aba,
  // which would clash in one scope.
  EXPECT_EQ(Count(text, "{\n"), 8);
  EXPECT_EQ(Count(text, "}\n"), 8);
  // Within a stage every computation precedes the first write, and the alpha half's write
  // of r0.a comes after the RGB half's blue-to-alpha.
  std::string first = text.substr(0, text.find("}\n") + 2);
  EXPECT_EQ(first,
            "{\n"
            "float3 abc = clamp((float3)(r0.rgb * pc[1].rgb), -1, 1);\n"
            "float3 cdc = clamp((float3)(max(float4(0,0,0,0).rgb, 0) * max(float4(0,0,0,0).rgb, "
            "0)), -1, 1);\n"
            "float3 msc = clamp((float3)((r0.rgb * pc[1].rgb) + (max(float4(0,0,0,0).rgb, 0) * "
            "max(float4(0,0,0,0).rgb, 0))), -1, 1);\n"
            "float aba = clamp((float)(r0.a * pc[0].b), -1, 1);\n"
            "float cda = clamp((float)(max(float4(0,0,0,0).b, 0) * max(float4(0,0,0,0).b, 0)), "
            "-1, 1);\n"
            "float msa = clamp((float)((r0.a * pc[0].b) + (max(float4(0,0,0,0).b, 0) * "
            "max(float4(0,0,0,0).b, 0))), -1, 1);\n"
            "r0.rgb = abc;\n"
            "r0.a = abc.b;\n"
            "r0.a = aba;\n"
            "}\n");
  // With both final words 0 the default output.
  EXPECT_TRUE(text.ends_with(
      "}\nfloat4 outc = float4(lerp(fogin.rgb, saturate(r0.rgb), fogin.a), saturate(r0.a));\n"));

  key.combiner_count = 0;
  EXPECT_EQ(CombinerProgramHlsl(key),
            "float4 outc = float4(lerp(fogin.rgb, saturate(r0.rgb), fogin.a), saturate(r0.a));\n");
}

TEST(CombinerProgramTest, FinalCombiner) {
  PixelShaderKey key;
  // Only G set: the colour is 0 + lerp(0, 0, 0).
  key.final_inputs_efg = In(12, true, 6) << 8;
  EXPECT_EQ(CombinerProgramHlsl(key),
            "float4 outc;\n"
            "outc.rgb = max(float4(0,0,0,0).rgb, 0) + lerp(max(float4(0,0,0,0).rgb, 0), "
            "max(float4(0,0,0,0).rgb, 0), max(float4(0,0,0,0).rgb, 0));\n"
            "outc.a = r0.a;\n");
  // E times F through register 15, the sum through 14 with its flags, pc[16] and pc[17].
  key.final_inputs_abcd =
      Inputs4(In(14, false, 6), In(15, false, 6), In(1, false, 6), In(2, true, 6));
  key.final_inputs_efg = Inputs4(In(8, false, 6), In(4, false, 1), In(13, true, 6), 0xE0);
  // The colour is D + lerp(C, B, A), that is D + C + A * (B - C): A = 0.25, B = 1, C = 0 and D =
  // 0.5 give 0.75. The last byte of the EFG word, 0xE0, brings in the saturate and both
  // complements around the sum.
  EXPECT_EQ(CombinerProgramHlsl(key),
            "float4 outc;\n"
            "outc.rgb = pc[17].aaa + lerp(pc[16].rgb, float4(t0.rgb * (1 - saturate(v0.rgb)), "
            "0).rgb, saturate(float4((1 - v1).rgb + (1 - r0).rgb, 0)).rgb);\n"
            "outc.a = r1.a;\n");
}

}  // namespace
}  // namespace qv::gpu::combiners_test

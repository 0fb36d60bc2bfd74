/*
 * Checks the assembled HLSL as plain text, by substring search and without compiling it. The first
 * test ties the joined text to its three parts, and the other two look inside the suffix and the
 * body for the strings the passes depend on. A change of spacing or naming in the shader text can
 * therefore fail a test even if the HLSL means the same.
 */
#include "gpu/smaa/smaa_shader.h"

#include <string>

#include <gtest/gtest.h>

namespace qv::gpu::smaa_shader_test {
namespace {

TEST(SmaaShaderTest, PrefixBodyAndSuffixInOrderInOneObject) {
  // Bound by reference, since a copy would have its own address and fail the identity check below.
  const std::string& text = SmaaShaderText();
  EXPECT_EQ(&text, &SmaaShaderText());
  EXPECT_EQ(text, std::string(SmaaShaderPrefix()) + SmaaShaderBody() + SmaaShaderSuffix());
  // The anchors the passes' bindings rest on: the metrics block at b1, the textures from t0.
  EXPECT_NE(std::string(SmaaShaderPrefix()).find("cbuffer B : register(b1) { float4 rtm;"),
            std::string::npos);
  // With a start position of 0, rfind can match only at the very beginning, so this is a
  // starts-with test.
  EXPECT_EQ(std::string(SmaaShaderSuffix()).rfind("Texture2D t0 : register(t0);\n", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
}

TEST(SmaaShaderTest, EntriesRunTheirOffsetRoutinesFirst) {
  const std::string suffix = SmaaShaderSuffix();
  EXPECT_NE(suffix.find("O vs(uint id : SV_VertexID)"), std::string::npos);
  // Ids 0, 1 and 2 give uv (0, 0), (2, 0) and (0, 2), which the next expression maps to (-1, 1),
  // (3, 1) and (-1, -3): one triangle that covers the whole viewport.
  EXPECT_NE(suffix.find("o.uv = float2((id << 1) & 2, id & 2);"), std::string::npos);
  EXPECT_NE(suffix.find("o.p = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);"),
            std::string::npos);
  struct Entry {
    const char* head;
    const char* offsets;
    const char* pass;
  };
  for (const Entry& e :
       {Entry{"float4 edges(O i)", "SMAAEdgeDetectionVS(i.uv", "SMAALumaEdgeDetectionPS(i.uv"},
        Entry{"float4 weights(O i)", "SMAABlendingWeightCalculationVS(i.uv",
              "SMAABlendingWeightCalculationPS(i.uv"},
        Entry{"float4 blend(O i)", "SMAANeighborhoodBlendingVS(i.uv",
              "SMAANeighborhoodBlendingPS(i.uv"}}) {
    SCOPED_TRACE(e.head);
    // Both searches start at the entry's head, so text before it cannot match.
    const size_t head = suffix.find(e.head), offsets = suffix.find(e.offsets, head),
                 pass = suffix.find(e.pass, head);
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(offsets, std::string::npos);
    // Needed before the order check: npos is the largest size_t, so a missing pass would satisfy
    // it.
    ASSERT_NE(pass, std::string::npos);
    EXPECT_LT(offsets, pass);
  }
  EXPECT_NE(suffix.find("t0, t1, t2, float4(0, 0, 0, 0)"), std::string::npos);
  EXPECT_NE(suffix.find("SMAANeighborhoodBlendingPS(i.uv, offset, t0, t1)"), std::string::npos);
}

TEST(SmaaShaderTest, BodyUsesThePrefixAndCarriesNoComments) {
  const std::string body = SmaaShaderBody();
  for (const char* macro :
       {"SMAATexture2D(", "SMAATexturePass2D(", "SMAASampleLevelZero(", "SMAASampleLevelZeroPoint(",
        "SMAASampleLevelZeroOffset(", "SMAA_RT_METRICS", "SMAA_FLATTEN", "SMAA_BRANCH",
        "SMAA_PRESET_HIGH", "SMAA_CUSTOM_SL"}) {
    EXPECT_NE(body.find(macro), std::string::npos) << macro;
  }
  // The HIGH preset's published values.
  for (const char* value :
       {"#define SMAA_THRESHOLD 0.1\n", "#define SMAA_MAX_SEARCH_STEPS 16\n",
        "#define SMAA_MAX_SEARCH_STEPS_DIAG 8\n", "#define SMAA_CORNER_ROUNDING 25\n"}) {
    // The newline ending each value stops a longer number, such as 0.15 for 0.1, from matching.
    EXPECT_NE(body.find(value), std::string::npos) << value;
  }
  EXPECT_EQ(body.find("//"), std::string::npos);
  EXPECT_EQ(body.find("/*"), std::string::npos);
}

}  // namespace
}  // namespace qv::gpu::smaa_shader_test

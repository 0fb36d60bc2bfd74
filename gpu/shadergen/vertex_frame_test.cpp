/*
 * Pins the text of the frame around a translated vertex program. The input structures and
 * conversions come first, compared character by character for chosen masks and kind words. Then
 * the fixed blocks are checked by size, by both ends and by the order of the fog tests. The last
 * test builds whole shaders through VertexProgramHlsl and requires each landmark to occur exactly
 * once in them.
 */
#include "gpu/shadergen/vertex_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/testing/vertex_instruction.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu::vertex_frame_test {
namespace {

// Places a kind in the attribute's four bits: Kind(3, 4) is 4 << 12, or 0x4000. The 64-bit
// parameter leaves room for attribute 15 at bits 60 to 63.
uint64_t Kind(int attribute, uint64_t kind) {
  return kind << (4 * attribute);
}

// The search resumes one character after each hit, so overlapping occurrences count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(VertexInputTest, NoAttributesGiveOnlyTheVertexIndex) {
  const std::string expected =
      "struct VIn {\n"
      "    uint id : SV_VertexID;\n"
      "};\n"
      "VOut main(VIn i) {\n";
  EXPECT_EQ(VertexInputHlsl(0, 0), expected);
  // Kinds of attributes nobody feeds would otherwise leave both structures empty.
  EXPECT_EQ(VertexInputHlsl(0, Kind(2, 4)), expected);
}

TEST(VertexInputTest, PlainAttributes) {
  // With a kind word of 0 no conversion is needed, so VIn carries the semantics itself and main
  // takes it directly.
  EXPECT_EQ(VertexInputHlsl(1 << 0 | 1 << 15, 0),
            "struct VIn {\n"
            "    float4 v0 : ATTR0;\n"
            "    float4 v15 : ATTR15;\n"
            "};\n"
            "VOut main(VIn i) {\n");
}

TEST(VertexInputTest, PackedNormalAndPaddedPosition) {
  std::string text = VertexInputHlsl(1 << 3 | 1 << 7, Kind(3, 4) | Kind(7, 1));
  EXPECT_EQ(Count(text, "float4 UnpackNp3(uint u)"), 1u);
  size_t head = text.find("VOut main(VRaw ri) {\n    VIn i;\n");
  // A fatal check, because substr(npos) below would throw.
  ASSERT_NE(head, std::string::npos);
  // UnpackNp3 stands between the structures and main, so the text is compared in two pieces around
  // it.
  EXPECT_EQ(text.substr(0, text.find("float4 UnpackNp3")),
            "struct VRaw {\n"
            "    uint v3 : ATTR3;\n"
            "    float4 v7 : ATTR7;\n"
            "};\n"
            "struct VIn {\n"
            "    float4 v3;\n"
            "    float4 v7;\n"
            "};\n");
  EXPECT_EQ(text.substr(head),
            "VOut main(VRaw ri) {\n"
            "    VIn i;\n"
            "    i.v3 = UnpackNp3(ri.v3);\n"
            "    i.v7 = float4(ri.v7.xyz, 1);\n");
}

TEST(VertexInputTest, EveryKind) {
  struct Case {
    uint64_t kind;
    const char* member;
    const char* conversion;
  };
  const Case cases[] = {
      {0, "    float4 v2 : ATTR2;\n", "    i.v2 = ri.v2;\n"},
      {1, "    float4 v2 : ATTR2;\n", "    i.v2 = float4(ri.v2.xyz, 1);\n"},
      {2, "    int4 v2 : ATTR2;\n", "    i.v2 = float4(ri.v2);\n"},
      {3, "    int4 v2 : ATTR2;\n", "    i.v2 = float4(float3(ri.v2.xyz), 1);\n"},
      {4, "    uint v2 : ATTR2;\n", "    i.v2 = UnpackNp3(ri.v2);\n"},
      {5, "    float4 v2 : ATTR2;\n", "    i.v2 = float4(ri.v2.xy, 0, ri.v2.z);\n"},
      {6, "    float4 v2 : ATTR2;\n", "    i.v2 = ri.v2;\n"},
      {15, "    float4 v2 : ATTR2;\n", "    i.v2 = ri.v2;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Attribute 9 is not fed but gives the kind word a nonzero value: still the VRaw form.
    std::string text = VertexInputHlsl(1 << 2, Kind(2, c.kind) | Kind(9, 1));
    EXPECT_EQ(text.substr(0, text.find("};\n")), std::string("struct VRaw {\n") + c.member);
    // For kind 4 the two hits are the function's definition and its one call.
    EXPECT_EQ(Count(text, "UnpackNp3("), c.kind == 4 ? 2u : 0u);
    // The 11 characters skipped are "    VIn i;\n" itself. The comparison runs to the end of the
    // text, so a conversion line for the unfed attribute 9 would fail it.
    EXPECT_EQ(text.substr(text.find("    VIn i;\n") + 11), c.conversion);
  }
}

TEST(VertexFrameTest, FixedTexts) {
  // The size catches a character added or removed in the middle, which the checks of both ends
  // can't see.
  EXPECT_EQ(kVertexRegistersHlsl.size(), 439u);
  EXPECT_TRUE(kVertexRegistersHlsl.starts_with(
      "\n    int a0 = 0;\n    // precise: EQUAL depth passes need bit exact positions\n"));
  EXPECT_TRUE(kVertexRegistersHlsl.ends_with(
      "    float4 oT0 = float4(0, 0, 0, 1), oT1 = float4(0, 0, 0, 1), oT2 = float4(0, 0, 0, 1), "
      "oT3 = float4(0, 0, 0, 1);\n"));
  EXPECT_TRUE(kVertexEndingHlsl.starts_with("\n    VOut o;\n    precise float4 p = oPos;\n"));
  EXPECT_TRUE(kVertexEndingHlsl.ends_with("    o.fogamt = fogfactor(oFog.x);\n    return o;\n}\n"));
  // The fog modes are tested 3, 1, 2.
  std::string library(kVertexLibraryHlsl);
  size_t linear = library.find("fogp.w == 3"), exponential = library.find("fogp.w == 1"),
         squared = library.find("fogp.w == 2");
  // Only the last position needs this check: npos is the largest size_t, so a missing earlier test
  // fails one of the comparisons below.
  ASSERT_NE(squared, std::string::npos);
  EXPECT_LT(linear, exponential);
  EXPECT_LT(exponential, squared);
}

TEST(VertexFrameTest, EachAnchorOnceInAProgramText) {
  testing::VertexInstructionFields mov;
  mov.mac = 1;
  mov.a = {testing::kInput, 0};
  mov.output_mask = 15;
  mov.last = true;
  std::vector<uint32_t> program = testing::EncodeVertexProgram({mov});
  // Kind 0 gives the VIn form of main and kind 4 the VRaw form; the anchors must be unique in
  // both.
  for (uint64_t kinds : {uint64_t{0}, Kind(0, 4)}) {
    std::string text = VertexProgramHlsl(program, 1, kinds);
    for (std::string anchor : {
             std::string(kVertexRegistersHlsl),
             std::string("\n    VOut o;\n    precise float4 p = oPos;\n"),
             std::string("    if (abs(p.x - (surf.x - 0.5)) < 1e-3) p.x = surf.x;\n"),
             std::string("    if (abs(p.y - (surf.y - 0.5)) < 1e-3) p.y = surf.y;\n"),
             std::string("    o.pos = q;\n"),
             std::string("orbit[0].x != 0"),
             std::string("    return o;\n"),
             std::string("    float fogamt : TEXCOORD4;\n"),
             std::string("    float4 lt[56];\n};\n"),
             std::string(kinds ? "VOut main(VRaw ri) {\n" : "VOut main(VIn i) {\n"),
         }) {
      // No hit means the text has drifted from the anchor; two would leave the place to match
      // ambiguous.
      EXPECT_EQ(Count(text, anchor), 1u) << anchor;
    }
    EXPECT_TRUE(text.ends_with("    return o;\n}\n"));
  }
}

}  // namespace
}  // namespace qv::gpu::vertex_frame_test

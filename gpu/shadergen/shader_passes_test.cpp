/*
 * Checks the two text passes and the edit functions they are built on, WrapFirst and ReplaceText.
 * The inputs are small fragments holding just the anchors under test, not complete shaders, and
 * results are compared whole or by counting substrings. The anchor strings are spelled out again
 * here, so changing one in the passes means changing it here too.
 */
#include "gpu/shadergen/shader_passes.h"

#include <string>

#include <gtest/gtest.h>

#include "gpu/shadergen/text_edit.h"

namespace qv::gpu::shader_passes_test {
namespace {

// Steps one character past each hit, so overlapping matches count: "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Only the first match is wrapped. A missing anchor, one longer than the text and an empty one all
// return the text as it was.
TEST(TextEditTest, WrapFirst) {
  EXPECT_EQ(WrapFirst("a X b X", "X", "<", ">"), "a <X> b X");
  EXPECT_EQ(WrapFirst("a X", "Y", "<", ">"), "a X");
  EXPECT_EQ(WrapFirst("ab", "abc", "<", ">"), "ab");
  EXPECT_EQ(WrapFirst("ab", "", "<", ">"), "ab");
  EXPECT_EQ(WrapFirst("ab", "ab", "", ""), "ab");
}

TEST(TextEditTest, ReplaceText) {
  EXPECT_EQ(ReplaceText("x.x.x", "x", "y", false), "y.x.x");
  EXPECT_EQ(ReplaceText("x.x.x", "x", "y", true), "y.y.y");
  EXPECT_EQ(ReplaceText("x.x", "z", "y", true), "x.x");
  // An empty anchor would match at every position, so it has to count as no match.
  EXPECT_EQ(ReplaceText("x.x", "", "y", true), "x.x");
  // A replacement holding its anchor is not replaced again, so this ends.
  EXPECT_EQ(ReplaceText("r;r;", "r;", "[r;]", true), "[r;][r;]");
  // The first "aa" becomes "a" and the search goes on behind it, where a single "a" is left.
  // Searching from the start again would shrink the result to "a".
  EXPECT_EQ(ReplaceText("aaa", "aa", "a", true), "aa");
}

// These are std::string objects rather than literals so that they can be joined with + to each
// other and to literals.
const std::string kDcEnd = "    float4 lt[56];\n};\n";
const std::string kVInHead = "VOut main(VIn i) {\n";
const std::string kVRawHead = "VOut main(VRaw ri) {\n";

// The two heads are alternatives: each input holds one of them, and the counts of 0 show that the
// edit for the other adds nothing. The second input also lacks the end of the constant block, so
// sprite[2] is not declared there.
TEST(VertexShaderMainTest, HeadsAndConstants) {
  std::string vin = VertexShaderMain(kDcEnd + kVInHead + "    return o;\n}\n", true);
  EXPECT_EQ(Count(vin, "    float4 lt[56];\n    float4 sprite[2];\n};\n"), 1u);
  EXPECT_EQ(Count(vin, "VOut main(VIn i, uint sprite_vid : SV_VertexID) {\n"), 1u);
  EXPECT_EQ(Count(vin, "VRaw"), 0u);
  std::string vraw = VertexShaderMain(kVRawHead + "    VIn i;\n    return o;\n}\n", true);
  EXPECT_EQ(Count(vraw, "VOut main(VRaw ri, uint sprite_vid : SV_VertexID) {\n"), 1u);
  EXPECT_EQ(Count(vraw, "main(VIn"), 0u);
  EXPECT_EQ(Count(vraw, "sprite[2]"), 0u);
}

TEST(VertexShaderMainTest, OneBlockBeforeEveryReturn) {
  std::string text =
      VertexShaderMain(kVInHead + "    return o;\n    return o;\n    return o;\n}\n", false);
  // The number of returns must stay at three, since each is replaced by the block plus the same
  // return. The third count shows the block's closing brace directly before each one.
  EXPECT_EQ(Count(text, "    return o;"), 3u);
  EXPECT_EQ(Count(text, "sprite_c[sprite_vid % 6]"), 3u);
  EXPECT_EQ(Count(text, "    }\n    return o;\n"), 3u);
  // The other spacing is no anchor.
  EXPECT_EQ(VertexShaderMain("  return o;\n", true), "  return o;\n");
}

TEST(VertexShaderMainTest, BlockBySource) {
  const std::string head =
      "    {\n"
      "        const float2 sprite_c[6] = {float2(-1, 1), float2(1, 1), float2(-1, -1), "
      "float2(1, 1), float2(1, -1), float2(-1, -1)};\n"
      "        float2 sc = sprite_c[sprite_vid % 6];\n";
  const std::string tail =
      "        o.pos.xy += sc * sz / surf.xy * o.pos.w;\n"
      "        if (sprite[1].w != 0) o.tc3 = float4(sc.x * 0.5 + 0.5, 0.5 - sc.y * 0.5, 0, 1);\n"
      "    }\n"
      "    return o;\n";
  EXPECT_EQ(VertexShaderMain("    return o;\n", true),
            head +
                "        float sz = clamp(sprite[0].w != 0 ? oPts.x : sprite[0].x, sprite[0].y, "
                "sprite[0].z);\n" +
                tail);
  EXPECT_EQ(VertexShaderMain("    return o;\n", false),
            head +
                "        float sz = clamp(sprite[0].w != 0 ? sprite[0].x * surf.y * "
                "rsqrt(max(sprite[1].x + sprite[1].y * abs(o.pos.w) + sprite[1].z * o.pos.w * "
                "o.pos.w, 1e-6)) : sprite[0].x, sprite[0].y, sprite[0].z);\n" +
                tail);
}

// Fixtures that hold only one kind of text's anchors.
const std::string kVOutEnd = "    float fogamt : TEXCOORD4;\n};\n";
// The snap lines are anchors for the program vertex text only; the fixed-function case uses the
// o.pos line instead.
const std::string kSnapX = "    if (abs(p.x - (surf.x - 0.5)) < 1e-3) p.x = surf.x;\n";
const std::string kSnapY = "    if (abs(p.y - (surf.y - 0.5)) < 1e-3) p.y = surf.y;\n";
const std::string kMember = "    noperspective float4 e : TEXCOORD5;\n";

// The first save must land before the x snap and the second after the y snap, otherwise e would
// not hold the positions from both sides of the move.
TEST(EdgeUnstretchTest, ProgramVertexText) {
  std::string text = AddEdgeUnstretch(kVOutEnd + kSnapX + kSnapY + "    return o;\n");
  EXPECT_EQ(text, "    float fogamt : TEXCOORD4;\n" + kMember + "};\n" + "    o.e.xy = p.xy;\n" +
                      kSnapX + kSnapY + "    o.e.zw = p.xy;\n" + "    return o;\n");
}

// Without snap lines, one statement before o.pos fills all four components of e.
TEST(EdgeUnstretchTest, FixedFunctionVertexText) {
  std::string text = AddEdgeUnstretch(kVOutEnd + "    o.pos = cp;\n    o.tc0 = t0;\n");
  EXPECT_EQ(text, "    float fogamt : TEXCOORD4;\n" + kMember + "};\n" +
                      "    o.e = float4(sp, (float2(cp.x, -cp.y) / cp.w + 1) * 0.5 * "
                      "surf.xy);\n    o.pos = cp;\n    o.tc0 = t0;\n");
}

TEST(EdgeUnstretchTest, PixelText) {
  const std::string main = "float4 main(VOut i, bool front : SV_IsFrontFace) : SV_Target {\n";
  std::string text = AddEdgeUnstretch(
      kVOutEnd + main +
      "    float4 tc0 = i.tc0, tc1 = i.tc1, tc2 = i.tc2, tc3 = i.tc3;\n    float4 x = i.tc1;\n");
  size_t function = text.find("float4 unstretch(float4 t, float4 e) {\n");
  ASSERT_NE(function, std::string::npos);
  // The added 2 skips the "}\n" that closes unstretch, so main has to follow the function with
  // nothing in between. Finding the whole head also proves that it was kept intact.
  EXPECT_EQ(text.find(main), text.find("}\n", function) + 2);
  EXPECT_NE(text.find("return t + (d.x ? d.x / g.x * ddx(t) : 0) + (d.y ? d.y / g.y * ddy(t) : "
                      "0);\n"),
            std::string::npos);
  // The pixel text declares VOut as well and needs the same member, so that both stages agree on
  // the interpolator.
  EXPECT_EQ(Count(text, kMember), 1u);
  // Only the first read of each set is wrapped.
  EXPECT_TRUE(text.ends_with(
      "    float4 tc0 = unstretch(i.tc0, i.e), tc1 = unstretch(i.tc1, i.e), tc2 = "
      "unstretch(i.tc2, i.e), tc3 = unstretch(i.tc3, i.e);\n    float4 x = i.tc1;\n"));
  // The assignments to o.e belong to the vertex text; none may appear where its anchors are
  // absent.
  EXPECT_EQ(Count(text, "o.e"), 0u);
}

// Each line misses its anchor by a little: two spaces of indent, a carriage return before the
// newline, a tab, or no space after the comma. Matching is by exact characters, so the text must
// come back unchanged.
TEST(EdgeUnstretchTest, OtherSpacingIsNoAnchor) {
  const std::string text =
      "  float fogamt : TEXCOORD4;\n"
      "  if (abs(p.x - (surf.x - 0.5)) < 1e-3) p.x = surf.x;\n"
      "    if (abs(p.y - (surf.y - 0.5)) < 1e-3) p.y = surf.y;\r\n"
      "\to.pos = cp;\n"
      "float4 main(VOut i,bool front";
  EXPECT_EQ(AddEdgeUnstretch(text), text);
}

}  // namespace
}  // namespace qv::gpu::shader_passes_test

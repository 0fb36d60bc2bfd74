/*
 * Builds vertex and pixel texts with the real generators, runs a motion pass over them and
 * searches the result for exact snippets, so spacing and line order count as much as content. The
 * vertex tests follow a draw through the interface, the previous position, the current and
 * previous clip positions and the jitter. Where a pass finds no place to work, the result must
 * equal that of AddMotionInterface alone. The last test covers the pixel side, which reads the
 * marker and the two positions that the vertex side writes.
 */
#include "gpu/shadergen/motion_passes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/fixed_function_key.h"
#include "gpu/shadergen/fixed_function_vertex.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/testing/vertex_instruction.h"
#include "gpu/shadergen/vertex_frame.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu::motion_passes_test {
namespace {

using testing::kConstant;
using testing::kInput;
using testing::VertexInstructionFields;

// The buffer holds 192 * 16 + 64 + 16 = 3152 bytes, the MV size the compile test expects. Both the
// vertex and the pixel text are checked against this one string.
constexpr const char* kMotionBuffer =
    "cbuffer MV : register(b2) { float4 cprev[192]; float4x4 wvp_prev; float4 jit; };\n";

// The search resumes one character after each hit. "cprev[" does not contain "c[", so the two
// kinds of constant read can be counted apart.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sets attribute bits 0 and 9 and leaves the key at its defaults; only the pretransformed flag
// differs between callers.
std::string FixedFunctionText(bool pretransformed) {
  FixedFunctionVertexKey key;
  return FixedFunctionVertexHlsl(1 | 1u << 9, pretransformed, 0, key);
}

// The position from a constant, once directly and once through a0.
std::string ProgramText() {
  VertexInstructionFields arl;
  arl.mac = 13;
  arl.a = {kInput};
  arl.input = 1;
  // With relative set, constant 7 comes out as c[clamp(a0 + 7, 0, 191)], the indexed form a plain
  // search for c[7] would miss.
  VertexInstructionFields mad;
  mad.mac = 4;
  mad.a = {kConstant};
  mad.b = {kInput};
  mad.c = {kConstant};
  mad.constant = 7;
  mad.relative = true;
  mad.output_register = 0;
  mad.output_mask = 15;
  // Without relative, constant 9 comes out as the direct form c[9]. The last flag belongs on the
  // final instruction of the list.
  VertexInstructionFields mov;
  mov.mac = 1;
  mov.a = {kConstant};
  mov.constant = 9;
  mov.output_register = 9;
  mov.output_mask = 15;
  mov.last = true;
  return VertexProgramHlsl(testing::EncodeVertexProgram({arl, mad, mov}), 3, 0);
}

TEST(MotionInterfaceTest, MembersAfterTheFogAndTheBufferAfterDc) {
  std::string text = AddMotionInterface(SharedDeclarationsHlsl());
  EXPECT_NE(text.find("    float fogamt : TEXCOORD4;\n    float4 mvc : TEXCOORD6;\n"
                      "    float4 mvp : TEXCOORD7;\n};\n"),
            std::string::npos);
  // The buffer must be the very end of the text here, directly behind the brace that closes DC.
  EXPECT_TRUE(text.ends_with("    float4 lt[56];\n};\n" + std::string(kMotionBuffer)));
  // After the sprite constants when they are there.
  text = AddMotionInterface(VertexShaderMain(FixedFunctionText(false), false));
  EXPECT_NE(text.find("    float4 sprite[2];\n};\n" + std::string(kMotionBuffer)),
            std::string::npos);
  // The unstretch member stays last.
  text = AddMotionInterface(AddEdgeUnstretch(SharedDeclarationsHlsl()));
  EXPECT_NE(text.find("    float fogamt : TEXCOORD4;\n    float4 mvc : TEXCOORD6;\n"
                      "    float4 mvp : TEXCOORD7;\n    noperspective float4 e : TEXCOORD5;\n"),
            std::string::npos);
  // Without the end of DC no buffer.
  EXPECT_EQ(AddMotionInterface("    float4 lt[56];\n").find("cbuffer MV"), std::string::npos);
  EXPECT_EQ(AddMotionInterface("};\n    float4 lt[56];\n").find("cbuffer MV"), std::string::npos);
}

TEST(MotionVectorsTest, FixedFunctionModes) {
  std::string base = FixedFunctionText(false);
  std::string text = AddMotionVectors(base, MotionMode::kFixedFunction);
  // Both products start from the same ip, so the difference between them comes from the matrices
  // alone.
  EXPECT_NE(text.find("    float4 cp = mul(ip, wvp);\n    float4 mv_cp = mul(ip, wvp_prev);\n"),
            std::string::npos);
  // mvc and mvp are stored before the jitter, which keeps it out of the motion. The jitter is
  // scaled by w because the later divide by w takes that factor out again: with w = 4, an offset
  // of 0.001 is added as 0.004 and ends as 0.001.
  EXPECT_NE(text.find("    o.pos = cp;\n    o.mvc = cp;\n    o.mvp = mv_cp;\n"
                      "    o.pos.xy += jit.xy * o.pos.w;\n"),
            std::string::npos);
  // An overlay has no motion and carries the marker.
  text = AddMotionVectors(base, MotionMode::kScreenOverlay);
  // Equal positions give a zero motion vector. The z of mvp is free to carry the marker, since the
  // pixel text takes only x, y and w of mvp for motion and compares z with 1e8.
  EXPECT_NE(text.find("    o.pos = cp;\n    o.mvc = cp;\n    o.mvp = cp;\n    o.mvp.z = 1e9;\n"
                      "    o.pos.xy += jit.xy * o.pos.w;\n"),
            std::string::npos);
  // The closing parenthesis matters: the buffer's declaration also contains wvp_prev, but followed
  // by a semicolon.
  EXPECT_EQ(text.find("wvp_prev)"), std::string::npos);
  // A program's re-run has nothing to run on a fixed-function text.
  EXPECT_EQ(AddMotionVectors(base, MotionMode::kProgram), AddMotionInterface(base));
}

TEST(MotionVectorsTest, ProgramRunsAgainOnThePreviousConstants) {
  std::string base = ProgramText();
  // Both forms of constant read must be in the base text, or the checks on the copy below would
  // have nothing to prove.
  ASSERT_NE(base.find("c[9]"), std::string::npos);
  ASSERT_NE(base.find("c[clamp(a0 + 7, 0, 191)]"), std::string::npos);
  std::string text = AddMotionVectors(base, MotionMode::kProgram);
  // The copy sits in its own braces, so it can declare the registers again under the same names.
  // Only mv_po, declared outside them, carries the result out.
  size_t nested = text.find("\n    float4 mv_po;\n    {\n");
  size_t end = text.find("    mv_po = oPos;\n    }\n\n    VOut o;\n    precise float4 p = oPos;\n");
  ASSERT_NE(nested, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string copy = text.substr(nested, end - nested);
  // The whole declaration block again, then the body with the previous constants.
  EXPECT_NE(copy.find(kVertexRegistersHlsl), std::string::npos);
  EXPECT_NE(copy.find("cprev[clamp(a0 + 7, 0, 191)]"), std::string::npos);
  EXPECT_NE(copy.find("cprev[9]"), std::string::npos);
  // Equal counts show that each constant read of the body was redirected, not just the two forms
  // looked for above.
  EXPECT_EQ(Count(copy, "cprev["), Count(base.substr(base.find(kVertexRegistersHlsl)), "c["));
  // With the copy cut out, the rest must still read the current constants.
  std::string outside = text.substr(0, nested) + text.substr(end);
  EXPECT_EQ(Count(outside, "cprev["), 1);  // the MV buffer
  EXPECT_EQ(Count(outside, "c[clamp(a0 + 7, 0, 191)]"), Count(base, "c[clamp(a0 + 7, 0, 191)]"));
  // The previous clip position, then the jitter, after the current one.
  EXPECT_NE(text.find("    o.pos = q;\n    {\n        float4 pp = mv_po;\n"
                      "        pp.w = magclamp(pp.w);\n        float4 qp;\n"
                      "        qp.x = pp.x * 2 / surf.x - 1;\n"
                      "        qp.y = 1 - pp.y * 2 / surf.y;\n        qp.z = pp.z * surf.z;\n"
                      "        qp.xyz *= pp.w;\n        qp.w = pp.w;\n        o.mvc = q;\n"
                      "        o.mvp = qp;\n    }\n    o.pos.xy += jit.xy * o.pos.w;\n"),
            std::string::npos);
  EXPECT_EQ(text.find("1e9"), std::string::npos);
}

// A read is redirected only where c is a whole name. A letter, digit or underscore before it, as
// in tc[2], x_c[4] or R1c[5], blocks the change, while a parenthesis, a minus sign or a line
// start, as in c[8], does not.
TEST(MotionVectorsTest, OnlyNamesThatAreNotLongerGetThePreviousConstants) {
  std::string body =
      "    R0 = c[1] + tc[2] + abc[3] + x_c[4] + R1c[5];\n"
      "    R1 = (c[6]) * -c[7];\n"
      "c[8];\n";
  std::string text = SharedDeclarationsHlsl() + std::string(kVertexRegistersHlsl) + body +
                     std::string(kVertexEndingHlsl);
  text = AddMotionVectors(text, MotionMode::kProgram);
  EXPECT_NE(text.find("    R0 = cprev[1] + tc[2] + abc[3] + x_c[4] + R1c[5];\n"
                      "    R1 = (cprev[6]) * -cprev[7];\n"
                      "cprev[8];\n    mv_po = oPos;\n"),
            std::string::npos);
  // The first run keeps its body byte for byte; the redirected body exists only in the copy.
  EXPECT_NE(text.find(std::string(kVertexRegistersHlsl) + body), std::string::npos);
}

TEST(MotionVectorsTest, ProgramOverlaysAndMissingPieces) {
  std::string base = ProgramText();
  std::string text = AddMotionVectors(base, MotionMode::kScreenOverlay);
  // An overlay takes the current position as its previous one, so the program does not run a
  // second time.
  EXPECT_NE(text.find("\n    float4 mv_po = oPos;\n\n    VOut o;\n"), std::string::npos);
  EXPECT_NE(text.find("        o.mvp = qp;\n    }\n    o.mvp.z = 1e9;\n"
                      "    o.pos.xy += jit.xy * o.pos.w;\n"),
            std::string::npos);
  EXPECT_EQ(text.find("cprev[7]"), std::string::npos);

  // A program text without the declaration block gets only the interface.
  std::string no_block = base;
  // Replaces the 16 characters of that line, changing a single digit. That is enough, as the
  // declaration block is matched as exact text.
  no_block.replace(no_block.find("    int a0 = 0;\n"), 16, "    int a0 = 1;\n");
  EXPECT_EQ(AddMotionVectors(no_block, MotionMode::kProgram), AddMotionInterface(no_block));
  // So does a text with neither the epilogue nor the fixed-function anchors.
  std::string bare = SharedDeclarationsHlsl();
  EXPECT_EQ(AddMotionVectors(bare, MotionMode::kProgram), AddMotionInterface(bare));
  EXPECT_EQ(AddMotionVectors(bare, MotionMode::kFixedFunction), AddMotionInterface(bare));
  // A pretransformed fixed-function text has the program epilogue.
  text = AddMotionVectors(FixedFunctionText(true), MotionMode::kScreenOverlay);
  EXPECT_NE(text.find("    float4 mv_po = oPos;\n"), std::string::npos);
  EXPECT_NE(text.find("    o.mvp.z = 1e9;\n"), std::string::npos);
}

TEST(MotionVectorsTest, TheSpriteBlockIsNotCopied) {
  std::string text = AddMotionVectors(VertexShaderMain(ProgramText(), true), MotionMode::kProgram);
  // One occurrence means the copied part ended before the sprite code.
  EXPECT_EQ(Count(text, "sprite_c[sprite_vid % 6]"), 1);
  // mvc and mvp are set before the sprite moves the corner, so they hold the centre.
  EXPECT_LT(text.find("        o.mvc = q;\n"), text.find("float2 sc = sprite_c"));
  EXPECT_LT(text.find("    o.pos.xy += jit.xy * o.pos.w;\n"), text.find("float2 sc = sprite_c"));
}

TEST(PixelMotionOutputsTest, ThreeTargetsAndOnlyTheLastReturnChanges) {
  std::string base = PixelShaderHlsl({});
  // Puts a helper with its own "return outc;" ahead of main, so a pass that changed the first
  // match instead of the last would fail.
  base.insert(base.find("float4 main(VOut i"), "float4 f(float4 outc) {\nreturn outc;\n}\n");
  std::string text = AddPixelMotionOutputs(base);
  EXPECT_NE(text.find(kMotionBuffer), std::string::npos);
  EXPECT_NE(text.find("    float4 mvc : TEXCOORD6;\n    float4 mvp : TEXCOORD7;\n"),
            std::string::npos);
  EXPECT_NE(text.find("float4 f(float4 outc) {\nreturn outc;\n}\n"
                      "struct POut {\n"
                      "    float4 c : SV_Target0;\n"
                      "    float4 mv : SV_Target1;\n"
                      "    float react : SV_Target2;\n"
                      "};\n"
                      "POut main(VOut i, bool front : SV_IsFrontFace) {\n"),
            std::string::npos);
  EXPECT_EQ(text.find("SV_Target {"), std::string::npos);
  // Clip space is 2 wide with y up, texture space 1 wide with y down, hence the factors 0.5 and
  // -0.5: a move of (0.2, 0.2) from current to previous becomes (0.1, -0.1). A w that is not
  // positive on either side gives zero motion. The reactive value needs both the marker and jit.z,
  // and is capped at 0.9; the 1e8 threshold lies well under the 1e9 written per vertex.
  EXPECT_TRUE(text.ends_with(
      "outc.rgb = saturate(outc.rgb);\n"
      "POut po;\n"
      "po.c = outc;\n"
      "float2 cn = i.mvc.xy / i.mvc.w;\n"
      "float2 pn = i.mvp.xy / max(i.mvp.w, 1e-6);\n"
      "po.mv.xy = i.mvp.w > 0 && i.mvc.w > 0 ? (pn - cn) * float2(0.5, -0.5) : float2(0, 0);\n"
      "po.mv.z = 0;\n"
      "po.mv.w = outc.a >= 0.5 ? 1 : 0;\n"
      "po.react = i.mvp.z > 1e8 && jit.z > 0.5 ? min(outc.a, 0.9) : 0;\n"
      "return po;\n"
      "}\n"));
}

}  // namespace
}  // namespace qv::gpu::motion_passes_test

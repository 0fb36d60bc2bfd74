/*
 * Checks the generated shader text piece by piece, without compiling it. Each test names a draw
 * state; TextOf turns it into a key and then into text, so key making and text writing are tested
 * together. Most expectations match several consecutive lines in one string, which also proves
 * their order and that nothing was written between them.
 */
#include "gpu/shadergen/fixed_function_vertex.h"

#include <string>

#include <gtest/gtest.h>

#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/testing/draw_states.h"
#include "gpu/shadergen/text_edit.h"
#include "gpu/shadergen/vertex_frame.h"

namespace qv::gpu::fixed_function_vertex_test {
namespace {

using testing::DrawState;
using testing::DrawStateNamed;

std::string TextOf(const DrawState& row) {
  FixedFunctionVertexKey key;
  MakeFixedFunctionVertexKey(key, row.state);
  return FixedFunctionVertexHlsl(row.attribute_mask, row.pretransformed, row.input_kinds, key);
}

std::string TextOf(const char* name) {
  return TextOf(DrawStateNamed(name));
}

// The search resumes one character after each hit, so overlapping matches count too.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the generator writes between the register declarations and the ending.
std::string Body(const std::string& text) {
  // Neither find is checked, so the text must hold both the register block and an ending that
  // opens with the VOut line.
  size_t from = text.find(kVertexRegistersHlsl) + kVertexRegistersHlsl.size();
  return text.substr(from, text.find("\n    VOut o;\n") - from);
}

TEST(FixedFunctionVertexTest, FrameAndShortEnding) {
  const DrawState& row = DrawStateNamed("Directional");
  std::string text = TextOf(row);
  // Put together from the same pieces the generator uses, so this pins their order and not their
  // contents.
  std::string head = SharedDeclarationsHlsl() + std::string(kVertexLibraryHlsl) +
                     VertexInputHlsl(row.attribute_mask, row.input_kinds) +
                     std::string(kVertexRegistersHlsl);
  EXPECT_TRUE(text.starts_with(head));
  // AddMotionVectors anchors its insertions on this line and on the o.pos line, so each must
  // appear exactly once.
  EXPECT_EQ(Count(text, "    float4 cp = mul(ip, wvp);\n"), 1);
  EXPECT_EQ(Count(text, "    o.pos = cp;\n"), 1);
  EXPECT_EQ(Count(text, "    return o;\n"), 1);
  // The short ending follows the fog register and closes the function.
  EXPECT_TRUE(Has(text, "    oFog = i.v5;\n\n    VOut o;\n")) << text;
  EXPECT_TRUE(text.ends_with("    return o;\n}\n")) << text;
  // The md line directly after vn also shows that no normalize step is written when the state does
  // not ask for one.
  EXPECT_TRUE(Has(text,
                  "    float4 ip = float4(i.v0.xyz, 1);\n"
                  "    float4 cp = mul(ip, wvp);\n"
                  "    float3 vp = mul(ip, wv).xyz;\n"
                  "    float3 vn = mul(float4(i.v2.xyz, 0), wvn).xyz;\n"
                  "    float4 md = mat[0], ms = mat[2], ma = mat[1], me = mat[3];\n"))
      << text;
}

TEST(FixedFunctionVertexTest, PretransformedDrawHasNoLightingAndNoFreeCamera) {
  std::string text = TextOf("Pretransformed");
  // The colours come straight from the inputs and oT0 is a plain copy, with no light block or
  // matrix between.
  EXPECT_TRUE(Has(text,
                  "    float4 rhw = i.v0;\n"
                  "    float w = rhw.w == 0 ? 1 : 1 / rhw.w;\n"
                  "    oPos = float4(rhw.xy, rhw.z / surf.z, w);\n"
                  "    oD0 = i.v3;\n"
                  "    oD1 = i.v4;\n"
                  "    oB0 = oD0;\n"
                  "    oB1 = oD1;\n"
                  "    oT0 = i.v9;\n"))
      << text;
  // Only the body is searched, because the shared declarations name lt themselves.
  std::string body = Body(text);
  for (const char* lighting : {"float4 md", "la +=", "lt[", "cp", "vp", "vn"}) {
    EXPECT_FALSE(Has(body, lighting)) << lighting;
  }
  std::string ending =
      ReplaceText(std::string(kVertexEndingHlsl), "orbit[0].x != 0", "false", false);
  EXPECT_TRUE(text.ends_with("    oFog = i.v5;\n" + ending));
  // Checks the edited line itself. The expected ending was made with the same ReplaceText call, so
  // if the pattern were never found, both sides would stay unedited and still agree.
  EXPECT_TRUE(Has(text, "    if (false && !is2d && p.w > 1e-4) {\n"));
  EXPECT_FALSE(Has(text, "orbit[0].x != 0"));
}

TEST(FixedFunctionVertexTest, AbsentInputsBecomeConstants) {
  std::string text = TextOf("PositionOnly");
  // The constant is pasted in as an operand, hence the float4 inside a float4. The normal it gives
  // is zero.
  EXPECT_TRUE(Has(text, "    float3 vn = mul(float4(float4(0,0,0,0).xyz, 0), wvn).xyz;\n"));
  // Missing diffuse is opaque white, while missing specular is zero in all four components.
  EXPECT_TRUE(Has(text, "    oD0 = float4(1,1,1,1);\n    oD1 = float4(0,0,0,0);\n"));
  EXPECT_TRUE(Has(text, "    oT3 = float4(0,0,0,1);\n"));
  EXPECT_TRUE(Has(text, "    oFog = float4(0,0,0,0);\n"));
  EXPECT_TRUE(Has(TextOf("NoAttributes"), "    float4 ip = float4(float4(0,0,0,1).xyz, 1);\n"));
  EXPECT_TRUE(Has(TextOf("PretransformedPositionOnly"), "    oT0 = float4(0,0,0,1);\n"));
}

TEST(FixedFunctionVertexTest, LightingWithNoLight) {
  // The sums run straight into oD0, which proves that no light block was written. With la and ld
  // at zero, the colour is emissive plus ambient material times the ambient light, with the alpha
  // of md.
  const char* ambient_only =
      "    float3 la = 0, ld = 0, ls = 0;\n"
      "    float3 eye = float3(0, 0, 1);\n"
      "    oD0 = float4(me.rgb + ma.rgb * (amb.rgb + la) + md.rgb * ld, md.a);\n";
  std::string specular = TextOf("LitNoLight");
  EXPECT_TRUE(Has(specular, std::string(ambient_only) + "    oD1 = float4(ms.rgb * ls, ms.a);\n"
                                                        "    oB0 = oD0;\n"));
  // Without the specular bit oD1 is a constant, so even the specular alpha is dropped.
  std::string plain = TextOf("LitNoLightNoSpecular");
  EXPECT_TRUE(Has(plain, std::string(ambient_only) + "    oD1 = float4(0,0,0,0);\n"));
}

TEST(FixedFunctionVertexTest, MaterialSources) {
  // Source 1 gives i.v3 for md and me, source 2 gives i.v4 for ms and ma.
  EXPECT_TRUE(
      Has(TextOf("ColorFromVertex"), "    float4 md = i.v3, ms = i.v4, ma = i.v4, me = i.v3;\n"));
  // Sources whose attribute is absent, and a stored 3, read the material.
  EXPECT_TRUE(Has(TextOf("ColorFromVertexMissing"),
                  "    float4 md = mat[0], ms = mat[2], ma = mat[1], me = mat[3];\n"));
}

TEST(FixedFunctionVertexTest, LightBlocks) {
  std::string spot = TextOf("SpotLocalViewerNormalize");
  EXPECT_TRUE(Has(spot, "    vn = dot(vn, vn) > 0 ? normalize(vn) : vn;\n"));
  // This light sits in slot 5, so its registers start at 7 * 5 = 35: colours in 35 to 37, position
  // 38, direction 39, attenuation 40, cone 41. The oD0 line right after the block shows that slots
  // 6 and 7 wrote nothing.
  EXPECT_TRUE(Has(spot,
                  "    float3 eye = -normalize(vp);\n"
                  "    {\n"
                  "        float3 l;\n"
                  "        float att = 1;\n"
                  "        float3 d = lt[38].xyz - vp;\n"
                  "        float dist = length(d);\n"
                  "        l = d / max(dist, 1e-6);\n"
                  "        att = dist > lt[38].w ? 0 : 1 / max(lt[40].x + lt[40].y * dist + "
                  "lt[40].z * dist * dist, 1e-6);\n"
                  "        float rho = dot(-l, normalize(lt[39].xyz));\n"
                  "        att *= rho > lt[41].x ? 1 : rho <= lt[41].y ? 0 : pow(saturate((rho "
                  "- lt[41].y) / (lt[41].x - lt[41].y)), lt[39].w);\n"
                  "        la += att * lt[37].rgb;\n"
                  "        float nl = dot(vn, l);\n"
                  "        ld += att * lt[35].rgb * max(nl, 0);\n"
                  "        if (nl > 0) ls += att * lt[36].rgb * pow(max(dot(vn, normalize(l + "
                  "eye)), 0), mat[4].x);\n"
                  "    }\n"
                  "    oD0 = "))
      << spot;
  // lt[34] is the last register of slot 4 and lt[42] the first of slot 6, so a wrong stride or
  // offset would show here.
  EXPECT_FALSE(Has(spot, "lt[34]"));
  EXPECT_FALSE(Has(spot, "lt[42]"));

  std::string directional = TextOf("Directional");
  // Slot 0 has base 0, so its direction is lt[4] and its ambient lt[2]. No attenuation line comes
  // between, so att stays 1.
  EXPECT_TRUE(Has(directional,
                  "        float att = 1;\n"
                  "        l = -normalize(lt[4].xyz);\n"
                  "        la += att * lt[2].rgb;\n"));
  EXPECT_FALSE(Has(directional, "ls +="));

  // One block per typed, enabled light, in slot order.
  std::string eight = TextOf("EightLights");
  // Six of the eight slots give a block, and two of those six are spots.
  EXPECT_EQ(Count(eight, "        float3 l;\n"), 6);
  EXPECT_EQ(Count(eight, "float rho"), 2);
  size_t last = 0;
  for (int slot : {0, 1, 2, 5, 6, 7}) {
    // The diffuse register is the first of each slot, so 7 * slot identifies the block; slot 7
    // reads lt[49].
    size_t at = eight.find("        ld += att * lt[" + std::to_string(7 * slot) + "].rgb");
    ASSERT_NE(at, std::string::npos) << slot;
    // Each block must start later in the text than the one before it.
    EXPECT_GT(at, last);
    last = at;
  }
  // 21 and 28 are the first registers of slots 3 and 4, the two without a block.
  EXPECT_FALSE(Has(eight, "lt[21]"));
  EXPECT_FALSE(Has(eight, "lt[28]"));
}

TEST(FixedFunctionVertexTest, TextureCoordinates) {
  std::string generations = TextOf("Generations");
  // The four stages cover the normal with a fixed w of 1, the position projected by tc[3], a
  // reflection with count 0 and so no matrix, and a supplied pair whose count of 2 sets z to 0.
  EXPECT_TRUE(Has(generations,
                  "    {\n"
                  "        float4 tc = mul(float4(vn, 1), tm[0]);\n"
                  "        oT0 = float4(tc.xy, tc.z, 1);\n"
                  "    }\n"
                  "    {\n"
                  "        float4 tc = mul(float4(vp, 1), tm[1]);\n"
                  "        oT1 = float4(tc.xy, tc.z, tc[3]);\n"
                  "    }\n"
                  "    oT2 = float4(reflect(normalize(vp), vn), 1);\n"
                  "    {\n"
                  "        float4 tc = mul(float4(i.v12.xy, 1, 0), tm[3]);\n"
                  "        oT3 = float4(tc.xy, 0, 1);\n"
                  "    }\n"))
      << generations;

  std::string projected = TextOf("CountsProjected");
  // The divisor index is the count less one, so counts 1 and 2 pick tc[0] and tc[1], and 4 picks
  // tc[3].
  EXPECT_TRUE(Has(projected, "        oT0 = float4(tc.xy, tc.z, tc[0]);\n"));
  EXPECT_TRUE(Has(projected, "        oT1 = float4(tc.xy, tc.z, tc[1]);\n"));
  EXPECT_TRUE(Has(projected, "        oT3 = float4(tc.xy, tc.z, tc[3]);\n"));
  std::string flat = TextOf("CountsNotProjected");
  // Without projection w is always 1, and z survives only from count 3 up.
  EXPECT_TRUE(Has(flat, "        oT1 = float4(tc.xy, 0, 1);\n"));
  EXPECT_TRUE(Has(flat, "        oT2 = float4(tc.xy, tc.z, 1);\n"));
  EXPECT_TRUE(Has(flat, "        oT3 = float4(tc.xy, tc.z, 1);\n"));
  // Count 0 with the projected bit copies the set; count 7 takes w from tc.w.
  std::string odd = TextOf("CountZeroProjectedAndSeven");
  EXPECT_TRUE(Has(odd, "    oT0 = i.v9;\n"));
  // min(7, 4) - 1 = 3 keeps the index inside the float4.
  EXPECT_TRUE(Has(odd, "        oT2 = float4(tc.xy, tc.z, tc[3]);\n"));

  // The 1 goes right after the components the vertex supplies.
  std::string sizes = TextOf("FvfSizes");
  EXPECT_TRUE(Has(sizes, "mul(float4(i.v9.x, 1, 0, 0), tm[0])"));
  EXPECT_TRUE(Has(sizes, "mul(float4(i.v10.xy, 1, 0), tm[1])"));
  EXPECT_TRUE(Has(sizes, "mul(float4(i.v11.xyz, 1), tm[2])"));
  // The set with all its components goes to the matrix as it is, with no constructor around it.
  EXPECT_TRUE(Has(sizes, "mul(i.v12, tm[3])"));
}

}  // namespace
}  // namespace qv::gpu::fixed_function_vertex_test

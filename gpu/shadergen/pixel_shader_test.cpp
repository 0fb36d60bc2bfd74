/*
 * Checks the generated HLSL as text, mostly by exact comparison, so that a change of wording or
 * order is noticed. The frame around the body is tested once as a whole; BodyOf then cuts it away
 * so that the other tests can look at the fixed-function and combiner parts alone. Further tests
 * install hooks and look for their markers, hand keys that must not compile to the compiler, and
 * feed random keys to the generator. Keys are filled by hand here, not through MakePixelShaderKey,
 * so they can hold combinations it would not produce.
 */
#include "gpu/shadergen/pixel_shader.h"

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/pixel_library.h"
#include "gpu/shadergen/shader_hooks.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"

namespace qv::gpu::pixel_shader_test {
namespace {

// The four values are in the order of the record's fields: dimension 1 is a 2D texture, and the
// third value, zero here, marks a depth texture when set.
constexpr StageTextureInfo k2D{1, 0, 0, 0};

constexpr const char* kHead = "float4 main(VOut i, bool front : SV_IsFrontFace) : SV_Target {\n";
// The first line is the default final colour, which a hook can replace; the lines after it close
// main.
constexpr const char* kEnding = "outc.rgb = saturate(outc.rgb);\nreturn outc;\n}\n";

// The text between the prologue of main and the ending.
std::string BodyOf(const std::string& text) {
  // This is the tail of the prologue's last line, and the 21 added below is its length with the
  // newline. If that line of the prologue changes, both must change with it.
  size_t start = text.find("saturate(i.fogamt));\n");
  size_t end = text.rfind("outc.rgb = saturate(outc.rgb);\n");
  // Checked before the offset is added, since npos + 21 would wrap round to 20 and give a wrong
  // slice instead of a clear mismatch.
  if (start == std::string::npos || end == std::string::npos) return "(no body)";
  start += 21;
  return text.substr(start, end - start);
}

// Gives the first stages a colour operation 4 of texture and current, and an alpha operation 2
// that takes the texture. The record lists argument 0 last in each group. Stages beyond the count
// keep operation 0 and are therefore off.
PixelShaderKey FixedStage(int stages) {
  PixelShaderKey key;
  for (int s = 0; s < stages; ++s) {
    key.stages[s] = {4, 2, 1, 0, 2, 2, 0, 0, 0};
    key.stage_textures[s] = k2D;
  }
  return key;
}

// Builds the whole text of an empty key from its parts, which fixes their order: shared
// declarations, library, the four texture and sampler pairs, prologue, body, ending. Later checks
// change one flag at a time against this text.
TEST(PixelShaderHlslTest, FrameAroundTheBody) {
  PixelShaderKey key;
  std::string text = PixelShaderHlsl(key);
  std::string expected = SharedDeclarationsHlsl() + PixelLibraryHlsl();
  for (int s = 0; s < 4; ++s) {
    expected += "Texture2D tex" + std::to_string(s) + " : register(t" + std::to_string(s) +
                ");\nSamplerState smp" + std::to_string(s) + " : register(s" + std::to_string(s) +
                ");\n";
  }
  expected += kHead;
  expected +=
      "    float4 tc0 = i.tc0, tc1 = i.tc1, tc2 = i.tc2, tc3 = i.tc3;\n"
      "    float4 v0 = i.d0, v1 = i.d1;\n"
      "    if (misc.w == 0) v1 = float4(0, 0, 0, 1);\n"
      "    float4 fogin = float4(fogcolor.rgb, saturate(i.fogamt));\n"
      // Stage 0 off: the diffuse colour plus the specular colour, fogged.
      "float4 cur = v0, tmp = 0;\n"
      "cur.rgb = saturate(cur.rgb + v1.rgb);\n"
      "float4 outc = float4(lerp(fogin.rgb, cur.rgb, fogin.a), cur.a);\n";
  expected += kEnding;
  EXPECT_EQ(text, expected);
  // The same key must give the same text again, because shaders are looked up by key alone.
  EXPECT_EQ(PixelShaderHlsl(key), text);

  key.two_sided_color = 1;
  EXPECT_NE(
      PixelShaderHlsl(key).find("    float4 v0 = front ? i.d0 : i.b0, v1 = front ? i.d1 : i.b1;\n"),
      std::string::npos);
  // The alpha test is called only when on; its function is always there.
  EXPECT_EQ(text.find("outc.a = alphatest(outc.a);\n"), std::string::npos);
  EXPECT_NE(text.find("float alphatest(float a) {\n"), std::string::npos);
  // The call has to stand directly before the ending, after the fog has made outc.
  key.alpha_test = 1;
  EXPECT_TRUE(
      PixelShaderHlsl(key).ends_with("outc.a = alphatest(outc.a);\n" + std::string(kEnding)));
  // The unstretch is the last step, over the whole text.
  key.edge_unstretch = 1;
  // The other flags go back to zero so that the base text differs from this key's text by the
  // unstretch alone.
  key.alpha_test = 0;
  key.two_sided_color = 0;
  EXPECT_EQ(PixelShaderHlsl(key), AddEdgeUnstretch(text));
}

// Dimension 2 gives Texture3D and 3 gives TextureCube. On stage 2 the depth field wins over the
// cube dimension and brings a float texture with a comparison sampler, which the shadow function's
// parameters need. The unknown dimension 9 falls back to Texture2D.
TEST(PixelShaderHlslTest, TextureDeclarations) {
  PixelShaderKey key;
  key.stage_textures[0] = {2, 0, 0, 0};
  key.stage_textures[1] = {3, 0, 0, 0};
  key.stage_textures[2] = {3, 0, 1, 0};
  key.stage_textures[3] = {9, 0, 0, 0};
  std::string text = PixelShaderHlsl(key);
  EXPECT_NE(text.find("Texture3D tex0 : register(t0);\nSamplerState smp0 : register(s0);\n"
                      "TextureCube tex1 : register(t1);\nSamplerState smp1 : register(s1);\n"
                      "Texture2D<float> tex2 : register(t2);\n"
                      "SamplerComparisonState smp2 : register(s2);\n"
                      "Texture2D tex3 : register(t3);\nSamplerState smp3 : register(s3);\n" +
                      std::string(kHead)),
            std::string::npos);
}

TEST(PixelShaderHlslTest, FixedFunctionStage) {
  PixelShaderKey key = FixedStage(1);
  // In field order: colour operation 14 with arguments 2, 1 and 0x12, alpha operation 4 with 0x22,
  // 3 and 0, result 5. Operation 14 blends by the texture's alpha and leaves argument 0 out of the
  // text; the 0x20 bit in 0x22 becomes .aaaa, and result 5 writes tmp instead of cur.
  key.stages[0] = {14, 2, 1, 0x12, 4, 0x22, 3, 0, 5};
  // The second field makes the read divide its coordinates by the texture size. Flag 0x80 sets
  // alpha to one, and does so before the kill line, which therefore sees the replaced alpha.
  key.stage_textures[0] = {1, 1, 0, 0x80};
  key.projected_mask = 1;
  key.alpha_kill_mask = 1;
  // Stage 0 is the last stage that is on, so specular and fog follow directly. They work on cur,
  // even though this stage wrote tmp.
  EXPECT_EQ(BodyOf(PixelShaderHlsl(key)),
            "float4 cur = v0, tmp = 0;\n"
            "float4 t0 = tex0.Sample(smp0, (tc0.xy / tc0.w) / texsize[0].xy + texsize[0].zw);\n"
            "t0.a = 1;\n"
            "if (t0.a == 0) discard;\n"
            "{ float3 c3 = saturate(lerp((cur).rgb, (t0).rgb, t0.a)); "
            "float c1 = saturate(((t0).aaaa).a * (tfactor).a); tmp = float4(c3, c1); }\n"
            "cur.rgb = saturate(cur.rgb + v1.rgb);\n"
            "float4 outc = float4(lerp(fogin.rgb, cur.rgb, fogin.a), cur.a);\n");

  // Alpha operations below 2 keep the current alpha; argument 0 is the third text.
  key.stages[0] = {24, 2, 1, 0x14, 1, 2, 2, 2, 0};
  // With no texture bound the generator still declares t0, as opaque white, so operations that
  // name it have something to read.
  key.stage_textures[0] = {};
  key.projected_mask = 0;
  // Argument 0 is 0x14: source 4 is v1, and the 0x10 bit turns it into 1 - v1. It stands last in
  // the lerp, as the blend factor.
  EXPECT_EQ(BodyOf(PixelShaderHlsl(key)),
            "float4 cur = v0, tmp = 0;\n"
            "float4 t0 = float4(1,1,1,1);\n"
            "if (t0.a == 0) discard;\n"
            "{ float3 c3 = saturate(lerp((cur).rgb, (t0).rgb, ((1 - v1)).rgb)); "
            "float c1 = saturate(cur.a); cur = float4(c3, c1); }\n"
            "cur.rgb = saturate(cur.rgb + v1.rgb);\n"
            "float4 outc = float4(lerp(fogin.rgb, cur.rgb, fogin.a), cur.a);\n");
}

TEST(PixelShaderHlslTest, FixedFunctionReads) {
  // Each row sets up stage 1 and gives the one line that should read it. With no colour key, flag
  // 0x08 gives sharptap, 0x18 smoothtap, 0x30 crisptap, and 0x04 spreadtap even when 0x10 is set
  // as well; 0x20 alone leaves a plain sample. A depth read comes before a colour key, and a
  // colour key before the taps.
  struct Case {
    StageTextureInfo texture;
    uint32_t color_key_ops;
    uint32_t projected;
    const char* read;
  } cases[] = {
      // A depth texture is always compared, with w-divided coordinates.
      {{1, 0, 2, 0x04},
       1,
       0,
       "float4 t1 = shadow(tex1, smp1, (tc1.xy / tc1.w) + texsize[1].zw, tc1.z / tc1.w, 2, "
       "i.pos.xy, texsize[1].xy);\n"},
      {{1, 0, 0, 0x30},
       3,
       0,
       "float4 t1 = cktex(tex1, tc1.xy + texsize[1].zw, float3(0.000000, 0.501961, 1.000000), 3, "
       "6);\n"},
      // A colour key applies to 2D reads only.
      {{3, 0, 0, 0x04}, 1, 2, "float4 t1 = tex1.Sample(smp1, tc1.xyz);\n"},
      {{1, 0, 0, 0x04},
       0,
       0,
       "float4 t1 = spreadtap(tex1, smp1, tc1.xy + texsize[1].zw, spread[1], 1);\n"},
      {{1, 0, 0, 0x14},
       0,
       0,
       "float4 t1 = spreadtap(tex1, smp1, tc1.xy + texsize[1].zw, spread[1], 1);\n"},
      {{1, 0, 0, 0x18},
       0,
       0,
       "float4 t1 = smoothtap(tex1, smp1, tc1.xy + texsize[1].zw, spread[1]);\n"},
      {{1, 0, 0, 0x30},
       0,
       2,
       "float4 t1 = crisptap(tex1, smp1, (tc1.xy / tc1.w) + texsize[1].zw, spread[1]);\n"},
      {{1, 0, 0, 0x08},
       0,
       0,
       "float4 t1 = sharptap(tex1, smp1, tc1.xy + texsize[1].zw, spread[1]);\n"},
      {{1, 0, 0, 0x20}, 0, 0, "float4 t1 = tex1.Sample(smp1, tc1.xy + texsize[1].zw);\n"},
      {{2, 0, 0, 0}, 2, 2, "float4 t1 = tex1.Sample(smp1, tc1.xyz);\n"},
      {{0, 0, 0, 0}, 0, 0, "float4 t1 = float4(1,1,1,1);\n"},
  };
  for (const Case& c : cases) {
    // Two stages are on because the walk must pass stage 0 to reach stage 1.
    PixelShaderKey key = FixedStage(2);
    key.stage_textures[1] = c.texture;
    // Two bits a stage, so the shift by 2 puts the operation in stage 1's place.
    key.color_key_ops = c.color_key_ops << 2;
    // The generator splits the colour into red, green and blue over 255: 0x00, 0x80 and 0xFF
    // become 0, 128/255 = 0.501961 and 1.
    key.color_key_colors[1] = 0x0080FF;
    // Stage 1's nibble starts at bit 4; the 6 reappears as the last argument of cktex.
    key.color_key_modes = 6u << 4;
    // The value 2 in the table is bit 1, stage 1. It divides 2D coordinates by w but leaves the
    // three coordinates of cube and volume reads alone.
    key.projected_mask = c.projected;
    std::string body = BodyOf(PixelShaderHlsl(key));
    size_t at = body.find("float4 t1 = ");
    ASSERT_NE(at, std::string::npos);
    // Cuts out one line with its newline, so lines that follow the read do not affect the
    // comparison.
    EXPECT_EQ(body.substr(at, body.find('\n', at) + 1 - at), c.read);
  }
}

TEST(PixelShaderHlslTest, FixedFunctionStopsAtTheFirstStageOff) {
  PixelShaderKey key = FixedStage(4);
  // Stage 3 still has an operation that is on, so its missing read shows that the generator stops
  // at stage 2 and does not merely skip it.
  key.stages[2].color_op = 1;
  std::string body = BodyOf(PixelShaderHlsl(key));
  EXPECT_NE(body.find("float4 t1 = "), std::string::npos);
  EXPECT_EQ(body.find("float4 t2 = "), std::string::npos);
  EXPECT_EQ(body.find("float4 t3 = "), std::string::npos);
  // With stage 0 off no stage is read at all, although stages 1 and 3 are still filled in.
  key.stages[0].color_op = 0;
  EXPECT_EQ(BodyOf(PixelShaderHlsl(key)).find("float4 t0 = "), std::string::npos);
}

TEST(PixelShaderHlslTest, CombinerPath) {
  PixelShaderKey key;
  key.programmable = 1;
  // Pass-through, clip test and the dot products that read nothing get no kill line.
  key.texture_modes = 4 | 1u << 5 | 10u << 10 | 17u << 15;
  key.stage_textures[1] = {1, 0, 0, 0x80};
  // All four kill bits are set, yet the text below has one kill line, for t1. It stands after the
  // last stage's text rather than right behind its own read.
  key.alpha_kill_mask = 15;
  std::string body = BodyOf(PixelShaderHlsl(key));
  // The combiner count is 0, so r0 goes from its start value straight to the final line. Its alpha
  // starts as t0.a because stage 0 has a mode. Stage 1 divides by w although projected_mask is 0.
  EXPECT_EQ(body,
            "float4 t0 = tc0;\n"
            "float4 t1 = tex1.Sample(smp1, (tc1.xy / tc1.w) + texsize[1].zw);\n"
            "t1.a = 1;\n"
            "float dp2 = dot(tc2.xyz, t0.rgb);\n"
            "float4 t2 = 0;\n"
            "float dp3 = dot(tc3.xyz, t0.rgb);\n"
            "float4 t3 = 0;\n"
            "if (t1.a == 0) discard;\n"
            "float4 r0 = float4(0, 0, 0, t0.a), r1 = 0;\n"
            "float4 outc = float4(lerp(fogin.rgb, saturate(r0.rgb), fogin.a), saturate(r0.a));\n");
  // Stage 0 in mode 0 starts r0 opaque; all four stage texts are there.
  key.texture_modes = 0;
  body = BodyOf(PixelShaderHlsl(key));
  EXPECT_EQ(body.find("discard"), std::string::npos);
  EXPECT_NE(body.find("float4 t3 = float4(0,0,0,1);\n"), std::string::npos);
  EXPECT_NE(body.find("float4 r0 = float4(0, 0, 0, 1), r1 = 0;\n"), std::string::npos);
  // Modes 5 and 0 neither; mode 2 on a depth texture does.
  key.texture_modes = 2 | 5u << 5;
  // The third field marks a depth texture, so mode 2 reads through shadow and its result can be
  // killed like that of an ordinary read.
  key.stage_textures[0] = {1, 0, 1, 0};
  body = BodyOf(PixelShaderHlsl(key));
  EXPECT_NE(body.find("float4 t0 = shadow("), std::string::npos);
  EXPECT_NE(body.find("if (t0.a == 0) discard;\n"), std::string::npos);
  EXPECT_EQ(body.find("if (t1.a == 0) discard;\n"), std::string::npos);
}

// HLSL needs a function to be declared before it is called, so order is part of the library's
// contract. The parameter lists are fixed as well, since the generated bodies call these functions
// by position.
TEST(PixelShaderHlslTest, LibraryInOrderWithFixedSignatures) {
  std::string library = PixelLibraryHlsl();
  const char* heads[] = {
      "float3 sbyte(float3 u, float lo, float hi, float d) {\n",
      "float4 shadow(Texture2D<float> t, SamplerComparisonState s, float2 uv, float z, int fmt, "
      "float2 px, float2 size) {\n",
      "float4 cktex(Texture2D t, float2 uv, float3 key, uint op, uint mode) {\n",
      "float4 sharptap(Texture2D t, SamplerState s, float2 uv, float4 w) {\n",
      "float4 smoothtap(Texture2D t, SamplerState s, float2 uv, float4 w) {\n",
      "float4 crisptap(Texture2D t, SamplerState s, float2 uv, float4 w) {\n",
      "float4 spreadtap(Texture2D t, SamplerState s, float2 uv, float4 w, float m) {\n",
      "float alphatest(float a) {\n",
  };
  size_t last = 0;
  for (const char* head : heads) {
    size_t at = library.find(head);
    ASSERT_NE(at, std::string::npos) << head;
    // Equal is allowed because the first function starts at offset 0, the initial value of last.
    EXPECT_GE(at, last) << head;
    last = at;
  }
  EXPECT_EQ(library.find(heads[0]), 0u);
}

// Marks every slot so that a test sees where each text lands.
class MarkerHooks final : public ShaderHooks {
 public:
  // Puts the marker in front of the default text rather than replacing it, so shadow is still
  // defined for bodies that call it.
  std::string ShadowFunction() const override {
    return "// slot 2\n" + ShaderHooks::ShadowFunction();
  }
  // Writes the texture's flags into the text, which shows that the hook was handed the right
  // stage's record: flags 0x04 give (4 * 0.5).
  std::string SpreadScale(const StageTextureInfo& texture) const override {
    return "(" + std::to_string(texture.flags) + " * 0.5)";
  }
  // Differs from the default read in using SampleLevel, so a cube read that went round the hook
  // would be seen.
  std::string CubeRead(const StageTextureInfo&, int stage,
                       const std::string& coordinate) const override {
    return "tex" + std::to_string(stage) + ".SampleLevel(smp" + std::to_string(stage) + ", " +
           coordinate + ", 0)";
  }
  std::string AfterStageRead(const StageTextureInfo&, int stage) const override {
    return "// slot 5 of stage " + std::to_string(stage) + "\n";
  }
  // Replaces the default saturate line, so that line must be gone from the whole text.
  std::string FinalColor() const override { return "// slot 6\n"; }
};

TEST(PixelShaderHlslTest, HookTextsLandInTheirPlaces) {
  // Each default text defines shadow.
  EXPECT_NE(PixelShaderHlsl({}).find("float4 shadow("), std::string::npos);

  // The hooks are global and PixelShaderHlsl takes no argument for them, so both texts are made
  // while the pointer is set.
  MarkerHooks hooks;
  installedShaderHooks.store(&hooks);
  PixelShaderKey fixed = FixedStage(3);
  fixed.stage_textures[0] = {1, 0, 0, 0x04};
  fixed.stage_textures[1] = {3, 0, 0, 0};
  std::string fixed_text = PixelShaderHlsl(fixed);
  PixelShaderKey combiner;
  combiner.programmable = 1;
  // Stage 0 reads a cube with mode 3, stage 1 makes a dependent read with mode 15 on a cube, stage
  // 2 reads 2D with mode 1, and stage 3 has mode 0. The first two must both go through CubeRead.
  combiner.texture_modes = 3 | 15u << 5 | 1u << 10;
  combiner.stage_textures[0] = {3, 0, 0, 0};
  combiner.stage_textures[1] = {3, 0, 0, 0};
  combiner.stage_textures[2] = {1, 0, 0, 0x04};
  std::string combiner_text = PixelShaderHlsl(combiner);
  // The object lives in this function's frame, so the pointer has to be cleared before the
  // function ends, or later tests would call through a dead object.
  installedShaderHooks.store(nullptr);

  // The shadow text must land after sbyte and before cktex on both paths, and the final colour
  // directly before the return.
  for (const std::string* text : {&fixed_text, &combiner_text}) {
    size_t slot2 = text->find("// slot 2\n");
    EXPECT_LT(text->find("float3 sbyte("), slot2);
    EXPECT_LT(slot2, text->find("float4 cktex("));
    EXPECT_TRUE(text->ends_with("// slot 6\nreturn outc;\n}\n"));
    EXPECT_EQ(text->find("saturate(outc.rgb)"), std::string::npos);
  }
  EXPECT_NE(fixed_text.find("float4 t0 = spreadtap(tex0, smp0, tc0.xy + texsize[0].zw, "
                            "spread[0], (4 * 0.5));\n// slot 5 of stage 0\n"),
            std::string::npos);
  EXPECT_NE(fixed_text.find("float4 t1 = tex1.SampleLevel(smp1, tc1.xyz, 0);\n"
                            "// slot 5 of stage 1\n"),
            std::string::npos);
  EXPECT_NE(fixed_text.find("// slot 5 of stage 2\n"), std::string::npos);
  // On the fixed-function path a stage that is off gets no text after its read. The combiner path
  // handles four stages whatever their modes, so there stage 3 does get its marker.
  EXPECT_EQ(fixed_text.find("// slot 5 of stage 3\n"), std::string::npos);
  EXPECT_NE(combiner_text.find("float4 t0 = tex0.SampleLevel(smp0, tc0.xyz, 0);\n"
                               "// slot 5 of stage 0\n"
                               "float4 t1 = tex1.SampleLevel(smp1, float3(t0.ar, 1), 0);\n"
                               "// slot 5 of stage 1\n"
                               "float4 t2 = spreadtap(tex2, smp2, (tc2.xy / tc2.w) + "
                               "texsize[2].zw, spread[2], (4 * 0.5));\n"
                               "// slot 5 of stage 2\n"
                               "float4 t3 = float4(0,0,0,1);\n"
                               "// slot 5 of stage 3\n"),
            std::string::npos);
}

// Keys the console does not allow still give a text; the compiler refuses it and the
// backend leaves the draw out.
TEST(PixelShaderHlslTest, KeysTheConsoleDoesNotAllowFailToCompile) {
  // A 2D texture on each stage keeps missing textures out of the picture, so the modes or the
  // field changed afterwards are what the compiler objects to.
  auto combiner = [](uint32_t modes) {
    PixelShaderKey key;
    key.programmable = 1;
    key.texture_modes = modes;
    for (auto& t : key.stage_textures) t = k2D;
    return key;
  };
  std::vector<PixelShaderKey> keys;
  keys.push_back(combiner(9u << 5));    // dp0 never made
  keys.push_back(combiner(11u << 15));  // coordinates of a fifth stage
  keys.push_back(combiner(6));          // stage 0 reads its own result
  PixelShaderKey key = combiner(6u << 10);
  key.input_texture = 5u << 16;  // no stage 5
  keys.push_back(key);
  key = combiner(1);
  key.combiner_count = 1;
  key.rgb_inputs[0] = 15u << 24;  // E times F in a general stage
  keys.push_back(key);
  for (size_t n = 0; n < keys.size(); ++n) {
    std::string text = PixelShaderHlsl(keys[n]);
    // The text must be complete to its last line: the generator does not stop early on such keys,
    // and the refusal comes from the compiler alone.
    EXPECT_TRUE(text.ends_with("return outc;\n}\n"));
    EXPECT_FALSE(testing::CompileHlsl(text, testing::HlslStage::kPixel).ok) << n;
  }
  // A depth texture read by a dependent mode, or through the colour key, keeps the text as
  // it is; glslang takes these and makes plain reads of the depth texture.
  key = combiner(9u << 10 | 17u << 5);
  key.stage_textures[2] = {1, 0, 2, 0};
  EXPECT_NE(PixelShaderHlsl(key).find("float4 t2 = tex2.Sample(smp2, (float2(dp1, dp2))"),
            std::string::npos);
  key = combiner(9u << 10 | 17u << 5);
  key.stage_textures[2] = {1, 0, 1, 0};
  // Bit 4 is operation 1 on stage 2. The colour key now takes over the dependent read, with the
  // same coordinate pair.
  key.color_key_ops = 1u << 4;
  EXPECT_NE(PixelShaderHlsl(key).find("float4 t2 = cktex(tex2, (float2(dp1, dp2))"),
            std::string::npos);
}

TEST(PixelShaderHlslTest, RandomKeysGiveATextEachTime) {
  // The seed is fixed and the standard defines this generator's sequence, so a failing n can be
  // run again with the same key.
  std::mt19937 random(20261216);
  for (int n = 0; n < 2000; ++n) {
    // The key is taken as 92 raw words, so operations, modes and dimensions far outside their
    // usual ranges reach the generator.
    std::array<uint32_t, sizeof(PixelShaderKey) / 4> words;
    for (uint32_t& w : words) w = random();
    PixelShaderKey key;
    std::memcpy(static_cast<void*>(&key), words.data(), sizeof(key));
    // A random word is almost never 0, so without this nearly all keys would take the combiner
    // path; even n now takes the fixed-function one.
    key.programmable = n % 2;
    std::string text = PixelShaderHlsl(key);
    ASSERT_NE(text.find("main(VOut i"), std::string::npos) << n;
    // Building the text twice catches output that depends on anything but the key, such as
    // uninitialized data.
    ASSERT_EQ(text, PixelShaderHlsl(key)) << n;
  }
}

}  // namespace
}  // namespace qv::gpu::pixel_shader_test

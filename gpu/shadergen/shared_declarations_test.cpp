/*
 * Checks the shared declarations both as text and as the HLSL compiler lays them out, along with
 * the text formatter and the default hooks they rely on. The layout tests compile a small vertex
 * program or a handwritten pixel shader and compare the reflected sizes, bindings and offsets with
 * fixed numbers. The tests share the global installedShaderHooks, so one that installs hooks has
 * to put null back before it ends.
 */
#include "gpu/shadergen/shared_declarations.h"

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/shader_hooks.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/shadergen/testing/vertex_instruction.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu::shared_declarations_test {
namespace {

using testing::CompileHlsl;
using testing::HlslStage;

TEST(FormatTextTest, FormatsAndCutsAt1023) {
  EXPECT_EQ(FormatText("c[%u] %.6f %s", 191u, 0.5, "x"), "c[191] 0.500000 x");
  EXPECT_EQ(FormatText("%s", std::string(1022, 'a').c_str()).size(), 1022u);
  EXPECT_EQ(FormatText("%s", std::string(1023, 'a').c_str()).size(), 1023u);
  // 1020 letters and the six digits of 123456 make 1026 characters, so the limit of 1023 leaves
  // room for three digits.
  std::string cut = FormatText("%s%d", std::string(1020, 'a').c_str(), 123456);
  EXPECT_EQ(cut, std::string(1020, 'a') + "123");
  // The program runs in the C locale's numbers.
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST(ShaderHooksTest, Defaults) {
  // Holds only while no hooks are installed; a pointer left behind by another test would fail
  // here.
  EXPECT_EQ(installedShaderHooks.load(), nullptr);
  const ShaderHooks& hooks = CurrentShaderHooks();
  EXPECT_EQ(&hooks, &DefaultShaderHooks());
  StageTextureInfo texture{3, 1, 2, 0x10};
  EXPECT_EQ(hooks.ExtraConstants(), "    float4 ext;\n");
  EXPECT_TRUE(hooks.ShadowFunction().starts_with(
      "// the sampler compares, a linear filter blends the four results like the console "
      "does\nfloat4 shadow(Texture2D<float> t, SamplerComparisonState s, float2 uv, float z, int "
      "fmt, float2 px, float2 size)"));
  EXPECT_EQ(hooks.SpreadScale(texture), "1");
  EXPECT_EQ(hooks.CubeRead(texture, 2, "tc2.xyz"), "");
  EXPECT_EQ(hooks.AfterStageRead(texture, 2), "");
  EXPECT_EQ(hooks.FinalColor(), "outc.rgb = saturate(outc.rgb);\n");
}

TEST(SharedDeclarationsTest, Anchors) {
  std::string text = SharedDeclarationsHlsl();
  EXPECT_TRUE(text.starts_with("\nstruct VOut {\n    float4 pos : SV_Position;\n"));
  EXPECT_NE(text.find("    float fogamt : TEXCOORD4;\n};\n"), std::string::npos);
  EXPECT_NE(text.find("\ncbuffer VC : register(b0) { float4 c[192]; };\n"), std::string::npos);
  // Pins the place of the hook text, directly between the last member of kHead and the first of
  // kTail.
  EXPECT_NE(text.find("    float4x4 wvp;\n    float4 ext;\n    float4 spread[4];\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("    float4 lt[56];\n};\n"));
}

// A program that reads a constant, so that VC is in use.
std::string ProgramText() {
  testing::VertexInstructionFields mov;
  mov.mac = 1;
  mov.a = {testing::kConstant};
  mov.constant = 3;
  mov.output_mask = 15;
  mov.last = true;
  return VertexProgramHlsl(testing::EncodeVertexProgram({mov}), 0, 0);
}

TEST(SharedDeclarationsTest, LayoutByReflection) {
  auto compiled = CompileHlsl(ProgramText(), HlslStage::kVertex);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  EXPECT_EQ(compiled.block_sizes["VC"], 3072);
  // lt starts at float4 77 and has 56 entries, so the block ends after 133 * 16 = 2128 bytes.
  EXPECT_EQ(compiled.block_sizes["DC"], 2128);
  EXPECT_EQ(compiled.bindings["VC"], 0);
  EXPECT_EQ(compiled.bindings["DC"], 1);
  // Positions in float4 units as the constant writers fill them.
  const std::pair<const char*, int> members[] = {
      {"surf", 0},     {"fogp", 1},     {"fogcolor", 2}, {"misc", 3},     {"pc", 4},
      {"tfactor", 22}, {"texsize", 23}, {"bumpmat", 27}, {"bumplum", 31}, {"wvp", 35},
      {"ext", 39},     {"spread", 40},  {"wv", 44},      {"wvn", 48},     {"tm", 52},
      {"mat", 68},     {"amb", 73},     {"widen", 74},   {"orbit", 75},   {"lt", 77},
  };
  for (auto [name, position] : members) {
    // Reflection reports bytes and the table counts float4s, hence the factor 16: lt at 77 is
    // expected at byte 1232.
    EXPECT_EQ(compiled.member_offsets[name], position * 16) << name;
  }
}

// Drops ext from DC, so that a changed layout proves that the installed hooks were used.
struct NoExtraConstants : ShaderHooks {
  std::string ExtraConstants() const override { return {}; }
};

TEST(SharedDeclarationsTest, InstalledHooksAreReadAtEveryUse) {
  const std::string standard = SharedDeclarationsHlsl();
  NoExtraConstants hooks;
  installedShaderHooks.store(&hooks);
  EXPECT_EQ(&CurrentShaderHooks(), &hooks);
  auto compiled = CompileHlsl(ProgramText(), HlslStage::kVertex);
  // Comes before the ASSERT, which returns from the test on failure and would otherwise leave the
  // global pointing at the destroyed local hooks.
  installedShaderHooks.store(nullptr);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  // One float4 less than the standard block: 2128 - 16 = 2112, and lt moves from float4 77 to 76,
  // byte 1216.
  EXPECT_EQ(compiled.block_sizes["DC"], 2112);
  EXPECT_EQ(compiled.member_offsets["lt"], 1216);
  EXPECT_EQ(compiled.member_offsets.count("ext"), 0u);
  // With the hooks gone the text equals the first one again, so nothing from the installed hooks
  // was kept.
  EXPECT_EQ(SharedDeclarationsHlsl(), standard);
}

TEST(SharedDeclarationsTest, PixelShaderWithTheShadowFunctionCompiles) {
  std::string text = SharedDeclarationsHlsl();
  text += "Texture2D<float> tex0 : register(t0);\nSamplerComparisonState smp0 : register(s0);\n";
  // The function text goes before main because HLSL needs a function declared before it is called.
  // The result in main is named outc because the default FinalColor text clamps a variable of that
  // name.
  text += DefaultShaderHooks().ShadowFunction();
  text +=
      "float4 main(VOut i, bool front : SV_IsFrontFace) : SV_Target {\n"
      "    float4 outc = shadow(tex0, smp0, i.tc0.xy, i.tc0.z, 2, i.pos.xy, texsize[0].xy);\n"
      "    " +
      DefaultShaderHooks().FinalColor() + "    return outc;\n}\n";
  auto compiled = CompileHlsl(text, HlslStage::kPixel);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  // The declarations are shared: the pixel side declares the whole DC too.
  EXPECT_EQ(compiled.block_sizes["DC"], 2128);
}

}  // namespace
}  // namespace qv::gpu::shared_declarations_test

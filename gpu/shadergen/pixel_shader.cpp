/*
 * Turns a pixel shader key into one complete HLSL text by appending pieces in the order HLSL needs
 * them declared. The key picks one of two bodies, the fixed-function stages or the texture modes
 * with the combiner program. Both read the locals that main sets up first (tc0 to tc3, v0, v1,
 * fogin) and both must leave their result in outc, which the shared ending tests, adjusts and
 * returns. Names such as t0 and tex0 are the contract between the pieces.
 */
#include "gpu/shadergen/pixel_shader.h"

#include "gpu/shadergen/combiners.h"
#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/pixel_library.h"
#include "gpu/shadergen/sampling_helpers.h"
#include "gpu/shadergen/shader_hooks.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/stage_operations.h"
#include "gpu/shadergen/texture_modes.h"

namespace qv::gpu {

namespace {

// A texture with this flag has its alpha set to 1 right after the read and ahead of the alpha
// kill, so the kill finds no zero unless a hook changes the alpha in between.
constexpr uint8_t kOpaqueAlpha = 0x80;
constexpr uint32_t kResultTemporary = 5;

// Declares a texture and a sampler for every stage, used or not, with the register equal to the
// stage number, so the bindings do not shift from key to key. A depth kind wins over the dimension
// and needs a comparison sampler.
void AppendDeclarations(std::string& text, const PixelShaderKey& key) {
  for (int s = 0; s < kTextureStageCount; ++s) {
    const StageTextureInfo& t = key.stage_textures[s];
    const char* texture = "Texture2D";
    const char* sampler = "SamplerState";
    if (t.depthKind != 0) {
      texture = "Texture2D<float>";
      sampler = "SamplerComparisonState";
    } else if (t.dimension == 2) {
      texture = "Texture3D";
    } else if (t.dimension == 3) {
      texture = "TextureCube";
    }
    text += FormatText("%s tex%d : register(t%d);\n%s smp%d : register(s%d);\n", texture, s, s,
                       sampler, s, s);
  }
}

// Gives the statement that defines t0, t1 and so on for a stage. Depth textures leave early,
// because their read is a compare against z / w.
std::string FixedFunctionRead(const PixelShaderKey& key, int s) {
  const StageTextureInfo& t = key.stage_textures[s];
  const std::string suffix = CoordinateSuffix(s, t);
  if (t.depthKind != 0) {
    return ShadowLookup(s, t, FormatText("tc%d", s), FormatText("tc%d.z / tc%d.w", s, s));
  }
  // The divide by w is done in the coordinate text, before the suffix is added, and applies only
  // to 2D reads here; volume and cube reads use xyz as it is.
  const std::string coordinate = (key.projected_mask >> s) & 1
                                     ? FormatText("(tc%d.xy / tc%d.w)", s, s) + suffix
                                     : FormatText("tc%d.xy", s) + suffix;
  const std::string line = FormatText("float4 t%d = ", s);
  switch (t.dimension) {
    case 1:
      // The colour key comes before the taps.
      return line + Sample2D(s, t, key, coordinate) + ";\n";
    case 2:
      return FormatText("float4 t%d = tex%d.Sample(smp%d, tc%d.xyz);\n", s, s, s, s);
    case 3:
      return line + SampleCube(s, t, FormatText("tc%d.xyz", s)) + ";\n";
    default:
      // A stage without a texture reads as white, which leaves the other factor of a multiply
      // unchanged.
      return FormatText("float4 t%d = float4(1,1,1,1);\n", s);
  }
}

void AppendFixedFunction(std::string& text, const PixelShaderKey& key) {
  const ShaderHooks& hooks = CurrentShaderHooks();
  // The running colour starts as the vertex colour, so with no active stage the result is v0 plus
  // v1, then fog.
  text += "float4 cur = v0, tmp = 0;\n";
  for (int s = 0; s < kTextureStageCount; ++s) {
    const PixelStageKey& st = key.stages[s];
    // The first stage with a colour operation below 2 ends the chain, even if later stages are set
    // up.
    if (st.color_op < 2) break;
    const StageTextureInfo& t = key.stage_textures[s];
    text += FixedFunctionRead(key, s);
    if (t.flags & kOpaqueAlpha) text += FormatText("t%d.a = 1;\n", s);
    text += hooks.AfterStageRead(t, s);
    if ((key.alpha_kill_mask >> s) & 1) text += FormatText("if (t%d.a == 0) discard;\n", s);

    std::string arg0 = StageArgumentText(st.color_arg0, s, false);
    std::string arg2 = StageArgumentText(st.color_arg2, s, false);
    std::string arg1 = StageArgumentText(st.color_arg1, s, false);
    std::string color;
    StageOpHlsl(color, st.color_op, arg1, arg2, arg0, s, false);
    // An alpha operation below 2 passes the running alpha through.
    std::string alpha = "cur.a";
    if (st.alpha_op >= 2) {
      arg0 = StageArgumentText(st.alpha_arg0, s, true);
      arg2 = StageArgumentText(st.alpha_arg2, s, true);
      arg1 = StageArgumentText(st.alpha_arg1, s, true);
      StageOpHlsl(alpha, st.alpha_op, arg1, arg2, arg0, s, true);
    }
    const char* target = st.result_arg == kResultTemporary ? "tmp" : "cur";
    // Colour and alpha are both worked out before the target is written, so the alpha expression
    // still sees the old value. The braces let every stage reuse the names c3 and c1.
    text += "{ float3 c3 = saturate(" + color + "); float c1 = saturate(" + alpha + "); " + target +
            " = float4(c3, c1); }\n";
  }
  text += "cur.rgb = saturate(cur.rgb + v1.rgb);\n";
  // A fog factor of 1 keeps the colour and 0 gives pure fog; alpha is not fogged.
  text += "float4 outc = float4(lerp(fogin.rgb, cur.rgb, fogin.a), cur.a);\n";
}

// Modes that read no texture get no alpha kill: none, pass-through, clip test and the dot
// products that only feed later stages.
bool ModeReadsTexture(uint32_t mode) {
  return mode != 0 && mode != 4 && mode != 5 && mode != 10 && mode != 17;
}

// All stages are read first and the kills follow in a second loop, so a later stage's read comes
// before any kill of an earlier one.
void AppendCombinerPath(std::string& text, const PixelShaderKey& key) {
  const ShaderHooks& hooks = CurrentShaderHooks();
  for (int s = 0; s < kTextureStageCount; ++s) {
    text += TextureModeHlsl(key, s);
    if (key.stage_textures[s].flags & kOpaqueAlpha) text += FormatText("t%d.a = 1;\n", s);
    text += hooks.AfterStageRead(key.stage_textures[s], s);
  }
  for (int s = 0; s < kTextureStageCount; ++s) {
    // Each stage has five bits of the packed modes: stage 2 is found at bit 10.
    uint32_t mode = (key.texture_modes >> (5 * s)) & 31;
    if (ModeReadsTexture(mode) && ((key.alpha_kill_mask >> s) & 1)) {
      text += FormatText("if (t%d.a == 0) discard;\n", s);
    }
  }
  // r0 starts with the alpha of t0 when stage 0 has a mode, otherwise with 1.
  text += FormatText("float4 r0 = float4(0, 0, 0, %s), r1 = 0;\n",
                     (key.texture_modes & 31) != 0 ? "t0.a" : "1");
  text += CombinerProgramHlsl(key);
}

}  // namespace

std::string PixelShaderHlsl(const PixelShaderKey& key) {
  const ShaderHooks& hooks = CurrentShaderHooks();
  std::string text = SharedDeclarationsHlsl();
  text += PixelLibraryHlsl();
  AppendDeclarations(text, key);
  text += "float4 main(VOut i, bool front : SV_IsFrontFace) : SV_Target {\n";
  text += "    float4 tc0 = i.tc0, tc1 = i.tc1, tc2 = i.tc2, tc3 = i.tc3;\n";
  text += key.two_sided_color != 0
              ? "    float4 v0 = front ? i.d0 : i.b0, v1 = front ? i.d1 : i.b1;\n"
              : "    float4 v0 = i.d0, v1 = i.d1;\n";
  // With misc.w at 0 the second colour is replaced by black with alpha 1, so it adds nothing to
  // the sum after the stages.
  text += "    if (misc.w == 0) v1 = float4(0, 0, 0, 1);\n";
  text += "    float4 fogin = float4(fogcolor.rgb, saturate(i.fogamt));\n";
  if (key.programmable != 0) {
    AppendCombinerPath(text, key);
  } else {
    AppendFixedFunction(text, key);
  }
  // The test may discard, and its returned alpha replaces the old one, which matters when it gives
  // a coverage ramp.
  if (key.alpha_test != 0) text += "outc.a = alphatest(outc.a);\n";
  text += hooks.FinalColor();
  // AddPixelMotionOutputs replaces this last return and the signature of main, so changes to
  // either line must be matched there.
  text += "return outc;\n}\n";
  // The unstretch pass edits finished text, so it has to run after everything has been appended.
  if (key.edge_unstretch != 0) return AddEdgeUnstretch(std::move(text));
  return text;
}

}  // namespace qv::gpu

/*
 * Turns the combiner words of a PixelShaderKey into HLSL text that ends with the colour in outc.
 * CombinerProgramHlsl writes one braced block per stage, calling CombinerStageHlsl for the colour
 * half and then the alpha half, and both build their operands with InputHlsl. Each half adds its
 * calculations to the context's body but returns its register writes apart, so they can follow
 * both halves. The final stage reuses InputHlsl with extra context fields, which must be filled
 * before registers 14 and 15 are read. The surrounding shader has to declare the registers, pc and
 * fogin.
 */
#include "gpu/shadergen/combiners.h"

#include <algorithm>

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/sampling_helpers.h"

namespace qv::gpu {

namespace {

constexpr int kMaxStages = 8;
// One past the last general stage, 0 to 7, so the stage number alone tells InputHlsl which
// constants to use.
constexpr int kFinalStage = 8;

// Flags in combiner_count above its low byte, which holds the number of stages.
constexpr uint32_t kOwnConstant0 = 1u << 12;
constexpr uint32_t kOwnConstant1 = 1u << 16;
constexpr uint32_t kMuxByHalf = 1u << 8;

constexpr uint32_t kCdDot = 1u << 12;
constexpr uint32_t kAbDot = 1u << 13;
constexpr uint32_t kMux = 1u << 14;
constexpr uint32_t kCdBlueToAlpha = 1u << 18;
constexpr uint32_t kAbBlueToAlpha = 1u << 19;

// Null means the result is discarded. Constants and fog can be read as inputs but have no name
// here, so a write to them is dropped as well.
const char* OutputRegister(uint32_t reg) {
  switch (reg) {
    case 4:
      return "v0";
    case 5:
      return "v1";
    case 8:
      return "t0";
    case 9:
      return "t1";
    case 10:
      return "t2";
    case 11:
      return "t3";
    case 12:
      return "r0";
    case 13:
      return "r1";
    default:
      return nullptr;
  }
}

}  // namespace

// Decodes one input byte: the low four bits pick the register, bit 4 the alpha channel, the top
// three the mapping. For colour, 0x34 is v0, alpha, mapping 1, giving "(1 - saturate(v0.aaa))";
// 0x20 is an inverted zero, in other words a constant one.
std::string CombinerContext::InputHlsl(uint32_t input, bool alpha) const {
  const uint32_t reg = input & 15;
  const bool final_stage = stage == kFinalStage;
  std::string x;
  switch (reg) {
    case 1:
      // Stage 3 with its own constants reads pc[6] and here below pc[7]; without the flags, stages
      // share pc[0] and pc[1]. The final pair sits after the eight stage pairs, at 16 and 17.
      x = FormatText("pc[%d]", final_stage                             ? 16
                               : (key_.combiner_count & kOwnConstant0) ? 2 * stage
                                                                       : 0);
      break;
    case 2:
      x = FormatText("pc[%d]", final_stage                             ? 17
                               : (key_.combiner_count & kOwnConstant1) ? 2 * stage + 1
                                                                       : 1);
      break;
    case 3:
      x = "fogin";
      break;
    case 4:
      x = "v0";
      break;
    case 5:
      x = "v1";
      break;
    case 8:
    case 9:
    case 10:
    case 11:
      x = FormatText("t%u", reg - 8);
      break;
    case 12:
      x = "r0";
      break;
    case 13:
      x = "r1";
      break;
    case 14:
      // The parentheses stand outside the optional saturate, so the text stays balanced with or
      // without the clamp.
      x = std::string(clamp_sum ? "saturate" : "") + "(float4(" +
          (complement_v1 ? "(1 - v1)" : "v1") + ".rgb + " + (complement_r0 ? "(1 - r0)" : "r0") +
          ".rgb, 0))";
      break;
    case 15:
      // Both texts must already be built as three-component colour; the product has no alpha of
      // its own, so that is 0.
      x = "float4(" + e_text + " * " + f_text + ", 0)";
      break;
    default:
      x = "float4(0,0,0,0)";
      break;
  }
  const bool alpha_channel = (input & 0x10) != 0;
  if (alpha) {
    // The alpha half works on scalars, so an input that does not ask for alpha supplies its blue
    // channel.
    x += alpha_channel ? ".a" : ".b";
  } else {
    x += alpha_channel ? ".aaa" : ".rgb";
  }
  // Mappings 0 to 5 drop negative values first; only 6 and 7 let them through. An x of 0.75
  // becomes 0.5 under mapping 2 and 0.25 under mapping 4.
  switch ((input >> 5) & 7) {
    case 0:
      return "max(" + x + ", 0)";
    case 1:
      return "(1 - saturate(" + x + "))";
    case 2:
      return "(2 * max(" + x + ", 0) - 1)";
    case 3:
      return "(-2 * max(" + x + ", 0) + 1)";
    case 4:
      return "(max(" + x + ", 0) - 0.5)";
    case 5:
      return "(-max(" + x + ", 0) + 0.5)";
    case 6:
      return x;
    default:
      return "-" + x;
  }
}

// The inputs word holds A, B, C and D from the top byte down. In the outputs word the low three
// nibbles name the registers for CD, AB and their sum or selection.
void CombinerStageHlsl(CombinerContext& context, std::string& assignments, uint32_t inputs,
                       uint32_t outputs, bool alpha) {
  const char* type = alpha ? "float" : "float3";
  const char* swizzle = alpha ? "a" : "rgb";
  const char* suffix = alpha ? "a" : "c";
  const std::string a = context.InputHlsl(inputs >> 24, alpha);
  const std::string b = context.InputHlsl((inputs >> 16) & 255, alpha);
  const std::string c = context.InputHlsl((inputs >> 8) & 255, alpha);
  const std::string d = context.InputHlsl(inputs & 255, alpha);
  // A dot product is a scalar; the cast to float3 further down spreads it over all three channels.
  std::string ab = outputs & kAbDot ? "dot(" + a + ", " + b + ")" : "(" + a + " * " + b + ")";
  std::string cd = outputs & kCdDot ? "dot(" + c + ", " + d + ")" : "(" + c + " * " + d + ")";
  std::string ms;
  if (outputs & kMux) {
    // Tests r0.a as it was before this stage's writes. An alpha of 0.4 is 102, which is even and
    // below half, so AB is chosen either way; 1.0 is 255 and picks CD.
    const char* condition =
        context.key().combiner_count & kMuxByHalf ? "r0.a >= 0.5" : "(uint(r0.a * 255) & 1) == 1";
    ms = std::string("((") + condition + ") ? (" + type + ")" + cd + " : (" + type + ")" + ab + ")";
  } else {
    // Built from the unscaled products, so the output mapping is applied once to the sum and not a
    // second time on top of theirs.
    ms = "(" + ab + " + " + cd + ")";
  }
  // Moves bits 15 to 17 down to bits 3 to 5, the form passed to CombinerOutputMapping.
  const uint32_t scale = (outputs >> 12) & 0x38;
  auto computation = [&](const char* name, const std::string& value) {
    context.body += std::string(type) + " " + name + suffix + " = clamp((" + type + ")" +
                    CombinerOutputMapping(value, scale) + ", -1, 1);\n";
  };
  computation("ab", ab);
  computation("cd", cd);
  computation("ms", ms);

  // Writes are queued as AB, CD, then the sum, so the last one wins if they name the same
  // register.
  if (const char* r = OutputRegister((outputs >> 4) & 15)) {
    assignments += FormatText("%s.%s = ab%s;\n", r, swizzle, suffix);
    // Blue reaches alpha from the colour half, but the alpha half's writes come later and replace
    // it if they target the same register.
    if (!alpha && (outputs & kAbBlueToAlpha)) assignments += FormatText("%s.a = abc.b;\n", r);
  }
  if (const char* r = OutputRegister(outputs & 15)) {
    assignments += FormatText("%s.%s = cd%s;\n", r, swizzle, suffix);
    if (!alpha && (outputs & kCdBlueToAlpha)) assignments += FormatText("%s.a = cdc.b;\n", r);
  }
  if (const char* r = OutputRegister((outputs >> 8) & 15)) {
    assignments += FormatText("%s.%s = ms%s;\n", r, swizzle, suffix);
  }
}

std::string CombinerProgramHlsl(const PixelShaderKey& key) {
  CombinerContext context(key);
  const int count = std::min<int>(key.combiner_count & 255, kMaxStages);
  for (int s = 0; s < count; ++s) {
    context.stage = s;
    std::string rgb_writes;
    std::string alpha_writes;
    context.body += "{\n";
    CombinerStageHlsl(context, rgb_writes, key.rgb_inputs[s], key.rgb_outputs[s], false);
    CombinerStageHlsl(context, alpha_writes, key.alpha_inputs[s], key.alpha_outputs[s], true);
    // Writing only now lets both halves read the register values from before the stage; otherwise
    // an alpha input of r0 blue would see the new colour.
    context.body += rgb_writes + alpha_writes + "}\n";
  }
  std::string text = std::move(context.body);
  // With both final words zero a fixed blend is used: a fog alpha of 1 shows r0, 0 shows the fog
  // colour.
  if (key.final_inputs_abcd == 0 && key.final_inputs_efg == 0) {
    return text +
           "float4 outc = float4(lerp(fogin.rgb, saturate(r0.rgb), fogin.a), saturate(r0.a));\n";
  }
  const uint32_t abcd = key.final_inputs_abcd;
  const uint32_t efg = key.final_inputs_efg;
  context.stage = kFinalStage;
  // These flags share the low byte of the word that holds E, F and G. They are set first because
  // the text for register 14 depends on them.
  context.clamp_sum = (efg & 0x80) != 0;
  context.complement_v1 = (efg & 0x40) != 0;
  context.complement_r0 = (efg & 0x20) != 0;
  // E and F come before the other inputs, since any of those may name register 15, their product.
  context.e_text = context.InputHlsl(efg >> 24, false);
  context.f_text = context.InputHlsl((efg >> 16) & 255, false);
  const std::string a = context.InputHlsl(abcd >> 24, false);
  const std::string b = context.InputHlsl((abcd >> 16) & 255, false);
  const std::string c = context.InputHlsl((abcd >> 8) & 255, false);
  const std::string d = context.InputHlsl(abcd & 255, false);
  const std::string g = context.InputHlsl((efg >> 8) & 255, true);
  text += "float4 outc;\n";
  // The lerp picks B where A is 1 and C where A is 0, and D is added on top.
  text += "outc.rgb = " + d + " + lerp(" + c + ", " + b + ", " + a + ");\n";
  text += "outc.a = " + g + ";\n";
  return text;
}

}  // namespace qv::gpu

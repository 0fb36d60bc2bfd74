/*
 * Builds HLSL expressions and statements as strings for stage arguments, texture reads and value
 * mappings. Lookup2D and Lookup3D pick a read by the texture's dimension: 2D reads get
 * CoordinateSuffix appended and go through Sample2D, cube reads go through SampleCube. Those two
 * readers ask CurrentShaderHooks for part of their text, so equal arguments can give different
 * text after other hooks are installed. The names written here, such as cktex, texsize and spread,
 * have to be declared by the shader that receives the text.
 */
#include "gpu/shadergen/sampling_helpers.h"

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/shader_hooks.h"

namespace qv::gpu {

namespace {

// Bits of StageTextureInfo::flags. Several may be set at once, and the order of tests in Sample2D
// decides which one counts; kCrispTap matters only beside kSmoothTap.
constexpr uint8_t kSpreadTap = 0x04;
constexpr uint8_t kSharpTap = 0x08;
constexpr uint8_t kSmoothTap = 0x10;
constexpr uint8_t kCrispTap = 0x20;

}  // namespace

std::string StageArgumentText(uint32_t argument, int stage, bool alpha) {
  std::string x;
  // The low four bits pick the register; 1 and 6 to 15 all read cur. Bits above 0x20 are ignored,
  // so 0x1F3 is tfactor with both modifiers.
  switch (argument & 15) {
    case 0:
      x = "v0";
      break;
    case 2:
      x = FormatText("t%d", stage);
      break;
    case 3:
      x = "tfactor";
      break;
    case 4:
      x = "v1";
      break;
    case 5:
      x = "tmp";
      break;
    default:
      x = "cur";
      break;
  }
  // Each step wraps the text of the one before. Argument 0x32 at stage 2 goes from t2 to
  // (t2).aaaa, then (1 - (t2).aaaa), and ends as ((1 - (t2).aaaa)).rgb.
  if (argument & 0x20) x = "(" + x + ").aaaa";
  if (argument & 0x10) x = "(1 - " + x + ")";
  return "(" + x + (alpha ? ").a" : ").rgb");
}

std::string CoordinateSuffix(int stage, const StageTextureInfo& texture) {
  // The suffix begins with an operator, so the coordinate before it must be parenthesized or the
  // divide would bind to its last term only. The offset is added after the divide and is not
  // scaled by it.
  std::string suffix = texture.linear ? FormatText(" / texsize[%d].xy", stage) : "";
  return suffix + FormatText(" + texsize[%d].zw", stage);
}

std::string Sample2D(int stage, const StageTextureInfo& texture, const PixelShaderKey& key,
                     const std::string& coordinate) {
  // Each stage owns two bits of the ops and four of the modes: at stage 1, ops 0x0C give 3 and
  // modes 0x50 give 5.
  uint32_t op = (key.color_key_ops >> (2 * stage)) & 3;
  if (op != 0) {
    uint32_t color = key.color_key_colors[stage];
    uint32_t mode = (key.color_key_modes >> (4 * stage)) & 15;
    return FormatText("cktex(tex%d, ", stage) + coordinate +
           FormatText(", float3(%.6f, %.6f, %.6f), %u, %u)", ((color >> 16) & 255) / 255.0,
                      ((color >> 8) & 255) / 255.0, (color & 255) / 255.0, op, mode);
  }
  if (texture.flags & kSpreadTap) {
    return FormatText("spreadtap(tex%d, smp%d, ", stage, stage) + coordinate +
           FormatText(", spread[%d], ", stage) + CurrentShaderHooks().SpreadScale(texture) + ")";
  }
  const char* tap = nullptr;
  // Smooth is tested before sharp, so 0x18 gives smoothtap. Crisp alone (0x20) leaves tap null and
  // ends in the plain Sample.
  if (texture.flags & kSmoothTap) {
    tap = texture.flags & kCrispTap ? "crisptap" : "smoothtap";
  } else if (texture.flags & kSharpTap) {
    tap = "sharptap";
  }
  if (tap) {
    return FormatText("%s(tex%d, smp%d, ", tap, stage, stage) + coordinate +
           FormatText(", spread[%d])", stage);
  }
  return FormatText("tex%d.Sample(smp%d, ", stage, stage) + coordinate + ")";
}

std::string SampleCube(int stage, const StageTextureInfo& texture, const std::string& coordinate) {
  std::string read = CurrentShaderHooks().CubeRead(texture, stage, coordinate);
  if (!read.empty()) return read;
  return FormatText("tex%d.Sample(smp%d, ", stage, stage) + coordinate + ")";
}

std::string Lookup2D(int stage, const StageTextureInfo& texture, const PixelShaderKey& key,
                     const std::string& coordinate) {
  // Kinds 2 and 3 need a third component, filled with 0 and 1. Any other kind yields opaque black
  // without naming a texture or sampler.
  switch (texture.dimension) {
    case 1:
      return Sample2D(stage, texture, key,
                      "(" + coordinate + ")" + CoordinateSuffix(stage, texture));
    case 2:
      return FormatText("tex%d.Sample(smp%d, float3(", stage, stage) + coordinate + ", 0))";
    case 3:
      return SampleCube(stage, texture, "float3(" + coordinate + ", 1)");
    default:
      return "float4(0,0,0,1)";
  }
}

std::string Lookup3D(int stage, const StageTextureInfo& texture, const PixelShaderKey& key,
                     const std::string& coordinate) {
  switch (texture.dimension) {
    case 1:
      return Sample2D(stage, texture, key,
                      "(" + coordinate + ").xy" + CoordinateSuffix(stage, texture));
    case 2:
      return FormatText("tex%d.Sample(smp%d, ", stage, stage) + coordinate + ")";
    case 3:
      return SampleCube(stage, texture, coordinate);
    default:
      return "float4(0,0,0,1)";
  }
}

std::string ShadowLookup(int stage, const StageTextureInfo& texture,
                         const std::string& coordinate_name, const std::string& z) {
  // The name is pasted in front of .xy and .w without parentheses, so it must be a plain
  // identifier such as tc1, not a sum.
  const std::string& c = coordinate_name;
  return FormatText("float4 t%d = shadow(tex%d, smp%d, (", stage, stage, stage) + c + ".xy / " + c +
         ".w)" + CoordinateSuffix(stage, texture) + ", " + z +
         FormatText(", %d, i.pos.xy, texsize[%d].xy);\n", texture.depthKind, stage);
}

std::string DotProductLine(int result, int coordinates, uint32_t mapping, uint32_t source) {
  std::string input;
  switch (mapping) {
    case 1:
      input = FormatText("sbyte(t%u.rgb, 128, 128, 127)", source);
      break;
    case 2:
      input = FormatText("sbyte(t%u.rgb, -0.5, 255.5, 127.5)", source);
      break;
    case 3:
      input = FormatText("sbyte(t%u.rgb, 0, 256, 127)", source);
      break;
    default:
      input = FormatText("t%u.rgb", source);
      break;
  }
  // A result that reads another set's coordinates gets the "n" suffix: result 2 with coordinates 3
  // defines dp2n, which cannot clash with a dp2 in the same scope.
  return FormatText("float dp%d%s = dot(tc%d.xyz, %s);\n", result, result != coordinates ? "n" : "",
                    coordinates, input.c_str());
}

std::string CombinerOutputMapping(const std::string& value, uint32_t operation) {
  // 0x28 and 0x38 leave the value as it is. The value is pasted bare, so a sum must arrive
  // parenthesized: "a + b" with 0x10 would become (a + b * 2).
  switch (operation) {
    case 0x08:
      return "(" + value + " - 0.5)";
    case 0x10:
      return "(" + value + " * 2)";
    case 0x18:
      return "((" + value + " - 0.5) * 2)";
    case 0x20:
      return "(" + value + " * 4)";
    case 0x30:
      return "(" + value + " / 2)";
    default:
      return value;
  }
}

}  // namespace qv::gpu

/*
 * Turns a stage's mode number into HLSL that declares t<stage> and the helper variables the mode
 * needs. The switch builds the coordinates, and the lookup helpers write the read that suits the
 * bound texture. Dependent modes name variables such as t1 or dp1 from earlier stages, so the
 * texts have to be joined in stage order.
 */
#include "gpu/shadergen/texture_modes.h"

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/sampling_helpers.h"

namespace qv::gpu {

namespace {

// The earlier stage whose result the dependent modes read.
uint32_t InputStage(const PixelShaderKey& key, int stage) {
  // Stage 1 can only read stage 0 and has no field. With input_texture 0x00210000 stage 2 reads t1
  // and stage 3 reads t2.
  if (stage == 1) return 0;
  if (stage == 2) return (key.input_texture >> 16) & 15;
  return (key.input_texture >> 20) & 15;
}

// Four bits a stage from stage 1 on: 0x321 gives stages 1, 2 and 3 the mappings 1, 2 and 3.
// Returning early for stage 0 also avoids a negative shift.
uint32_t DotMapping(const PixelShaderKey& key, int stage) {
  return stage == 0 ? 0 : (key.dot_mapping >> (4 * stage - 4)) & 15;
}

}  // namespace

std::string TextureModeHlsl(const PixelShaderKey& key, int stage) {
  const int n = stage;
  const uint32_t m = (key.texture_modes >> (5 * n)) & 31;
  const uint32_t input = InputStage(key, n);
  const uint32_t mapping = DotMapping(key, n);
  const StageTextureInfo& texture = key.stage_textures[n];
  const std::string tc = FormatText("tc%d", n);
  auto line = [n](const std::string& x) { return FormatText("float4 t%d = ", n) + x + ";\n"; };
  auto lookup2 = [&](const std::string& c) { return line(Lookup2D(n, texture, key, c)); };
  auto lookup3 = [&](const std::string& c) { return line(Lookup3D(n, texture, key, c)); };
  auto dot = [&] { return DotProductLine(n, n, mapping, input); };
  // The input's blue and green, made signed, go through the stage's 2x2 matrix and are added to
  // coordinates that are not divided by w.
  auto bump = [&] {
    return FormatText("float2 duv%d = sbyte(t%u.bgr, 0, 256, 127).xy;\n", n, input) +
           lookup2(tc + FormatText(".xy + float2(dot(bumpmat[%d].xz, duv%d), dot(bumpmat[%d].yw, "
                                   "duv%d))",
                                   n, n, n, n));
  };

  switch (m) {
    case 0:
      return line("float4(0,0,0,1)");
    case 1:
      return lookup2(tc + ".xy / " + tc + ".w");
    case 2:
      if (texture.depthKind != 0) return ShadowLookup(n, texture, tc, tc + ".z / " + tc + ".w");
      return lookup3(tc + ".xyz / " + tc + ".w");
    case 3:
      return lookup3(tc + ".xyz");
    case 4:
      return line(tc);
    case 5: {
      std::string text = line("0");
      const char components[] = "xyzw";
      for (int i = 0; i < 4; ++i) {
        // One bit a component, four a stage: 0x500 makes stage 2 discard on x >= 0, y < 0, z >= 0
        // or w < 0.
        bool at_least = (key.compare_mode >> (i + 4 * n)) & 1;
        text += FormatText("if (%s.%c %s 0) discard;\n", tc.c_str(), components[i],
                           at_least ? ">=" : "<");
      }
      return text;
    }
    case 6:
      return bump();
    case 7:
      return bump() + FormatText("t%d *= bumplum[%d].x * t%u.r + bumplum[%d].y;\n", n, n, input, n);
    case 9:
      return dot() + lookup2(FormatText("float2(dp%d, dp%d)", n - 1, n));
    // These stages only supply dp<n> to a later one; t<n> is still declared.
    case 10:
    case 17:
      return dot() + line("0");
    case 11:
      return dot() +
             DotProductLine(n, n + 1, (key.dot_mapping >> 8) & 15, (key.input_texture >> 20) & 15) +
             lookup3(FormatText("float3(dp%d, dp%d, dp%dn)", n - 1, n, n));
    case 12:
      // Reflects the eye vector about the normal formed by three stages' products. Dividing by
      // dot(nrm, nrm) saves normalising: normal (0,0,2) and eye (1,0,1) give (0,0,2) - (1,0,1) =
      // (-1,0,1).
      return dot() +
             FormatText(
                 "float3 nrm%d = float3(dp%d, dp%d, dp%d), eye%d = float3(tc%d.w, tc%d.w, "
                 "tc%d.w);\n",
                 n, n - 2, n - 1, n, n, n - 2, n - 1, n) +
             FormatText(
                 "float3 refl%d = 2 * nrm%d * dot(nrm%d, eye%d) / dot(nrm%d, nrm%d) - "
                 "eye%d;\n",
                 n, n, n, n, n, n, n) +
             lookup3(FormatText("refl%d", n));
    case 13:
    case 14:
      return dot() + lookup3(FormatText("float3(dp%d, dp%d, dp%d)", n - 2, n - 1, n));
    case 15:
      return lookup2(FormatText("t%u.ar", input));
    case 16:
      return lookup2(FormatText("t%u.gb", input));
    // Numbers without a case, such as 8, still declare t<n>, so later text that names it compiles.
    default:
      return line("0");
  }
}

}  // namespace qv::gpu

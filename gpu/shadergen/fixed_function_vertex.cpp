/*
 * Writes the HLSL of one vertex shader by appending pieces to a single string in a fixed order:
 * declarations, library, input struct and registers, then position, colours, coordinates, fog and
 * an ending. Later pieces use locals that earlier ones declared: lighting and coordinate
 * generation read vp and vn, and the short ending reads cp. A pretransformed draw declares none of
 * these three, so it skips lighting and generation and takes the shared ending instead.
 */
#include "gpu/shadergen/fixed_function_vertex.h"

#include <algorithm>

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/text_edit.h"
#include "gpu/shadergen/vertex_frame.h"

namespace qv::gpu {

namespace {

// The console's fixed-function input registers.
constexpr int kPosition = 0;
constexpr int kNormal = 2;
constexpr int kDiffuse = 3;
constexpr int kSpecular = 4;
constexpr int kFog = 5;
constexpr int kFirstCoordSet = 9;

// Low bits of key.lighting. Bits 8 to 15 of the same word hold four two-bit colour sources.
constexpr uint32_t kLightingOn = 1;
constexpr uint32_t kSpecularOn = 2;
constexpr uint32_t kLocalViewer = 4;
constexpr uint32_t kNormalize = 8;

// Type 0 writes no light block; type 1 takes the distance path without the spot cone.
constexpr uint32_t kDirectional = 3;
constexpr uint32_t kSpot = 2;

// An absent input becomes a constant operand, so the body names only inputs whose mask bit is set.
// With mask 9, n = 3 gives "i.v3" and n = 2 gives `absent`.
std::string Input(uint32_t mask, int n, const char* absent) {
  return (mask >> n) & 1 ? FormatText("i.v%d", n) : std::string(absent);
}

// Source 2 reads the vertex's specular colour, 1 its diffuse colour, when fed; anything
// else (3 included) the material.
std::string MaterialSource(uint32_t mask, uint32_t source, const char* material) {
  if (source == 2 && (mask >> kSpecular) & 1) return "i.v4";
  if (source == 1 && (mask >> kDiffuse) & 1) return "i.v3";
  return material;
}

// Each light owns seven registers from b: diffuse, specular, ambient, position with range in w,
// direction with the cone exponent in w, attenuation, cone limits. Light 5 starts at lt[35] and
// has its position in lt[38]. The braces let every block declare l and att anew.
void AppendLight(std::string& text, int i, uint32_t type, bool specular) {
  int b = 7 * i;
  text += "    {\n        float3 l;\n        float att = 1;\n";
  if (type == kDirectional) {
    text += FormatText("        l = -normalize(lt[%d].xyz);\n", b + 4);
  } else {
    // The max keeps a vertex lying on the light from dividing by zero.
    text += FormatText(
        "        float3 d = lt[%d].xyz - vp;\n        float dist = length(d);\n        l = d / "
        "max(dist, 1e-6);\n",
        b + 3);
    // Past the range the light adds nothing. With factors 1, 0 and 0.25, a distance of 2 gives 1 /
    // (1 + 1) = 0.5.
    text += FormatText(
        "        att = dist > lt[%d].w ? 0 : 1 / max(lt[%d].x + lt[%d].y * dist + lt[%d].z * dist "
        "* dist, 1e-6);\n",
        b + 3, b + 5, b + 5, b + 5);
    if (type == kSpot) {
      text += FormatText("        float rho = dot(-l, normalize(lt[%d].xyz));\n", b + 4);
      // With limits 0.9 and 0.7 and exponent 1, rho = 0.8 gives 0.5. The quotient is selected only
      // when y < rho <= x, where its divisor is positive.
      text += FormatText(
          "        att *= rho > lt[%d].x ? 1 : rho <= lt[%d].y ? 0 : pow(saturate((rho - "
          "lt[%d].y) / (lt[%d].x - lt[%d].y)), lt[%d].w);\n",
          b + 6, b + 6, b + 6, b + 6, b + 6, b + 4);
    }
  }
  // Ambient is added without looking at nl, so surfaces turned away from the light still get it.
  text += FormatText("        la += att * lt[%d].rgb;\n", b + 2);
  text += "        float nl = dot(vn, l);\n";
  text += FormatText("        ld += att * lt[%d].rgb * max(nl, 0);\n", b);
  if (specular) {
    text += FormatText(
        "        if (nl > 0) ls += att * lt[%d].rgb * pow(max(dot(vn, normalize(l + eye)), 0), "
        "mat[4].x);\n",
        b + 1);
  }
  text += "    }\n";
}

void AppendLighting(std::string& text, uint32_t mask, const FixedFunctionVertexKey& key) {
  uint32_t lighting = key.lighting;
  // The source fields run diffuse, specular, ambient, emissive, but the material registers are not
  // in that order: ambient is mat[1] and specular mat[2].
  text += "    float4 md = " + MaterialSource(mask, (lighting >> 8) & 3, "mat[0]") +
          ", ms = " + MaterialSource(mask, (lighting >> 10) & 3, "mat[2]") +
          ", ma = " + MaterialSource(mask, (lighting >> 12) & 3, "mat[1]") +
          ", me = " + MaterialSource(mask, (lighting >> 14) & 3, "mat[3]") + ";\n";
  text += "    float3 la = 0, ld = 0, ls = 0;\n";
  text += lighting & kLocalViewer ? "    float3 eye = -normalize(vp);\n"
                                  : "    float3 eye = float3(0, 0, 1);\n";
  bool specular = (lighting & kSpecularOn) != 0;
  for (int i = 0; i < kLightCount; ++i) {
    // Two bits per light: lightTypes 0xC00 makes light 5 directional and leaves the others out.
    uint32_t type = (key.lightTypes >> (2 * i)) & 3;
    if (type != 0) AppendLight(text, i, type, specular);
  }
  text += "    oD0 = float4(me.rgb + ma.rgb * (amb.rgb + la) + md.rgb * ld, md.a);\n";
  text += specular ? "    oD1 = float4(ms.rgb * ls, ms.a);\n" : "    oD1 = float4(0,0,0,0);\n";
}

// The 1 goes right after the last supplied component, where texture matrices expect it.
std::string CoordSource(uint32_t g, uint32_t n, const std::string& t) {
  // A generator from 1 to 3 wins over the supplied set, whatever n says. Without one, an n outside
  // 1 to 3 passes t on whole.
  switch (g) {
    case 3:
      return "float4(reflect(normalize(vp), vn), 1)";
    case 2:
      return "float4(vp, 1)";
    case 1:
      return "float4(vn, 1)";
    default:
      break;
  }
  switch (n) {
    case 3:
      return FormatText("float4(%s.xyz, 1)", t.c_str());
    case 2:
      return FormatText("float4(%s.xy, 1, 0)", t.c_str());
    case 1:
      return FormatText("float4(%s.x, 1, 0, 0)", t.c_str());
    default:
      return t;
  }
}

void AppendCoords(std::string& text, uint32_t mask, bool pretransformed,
                  const FixedFunctionVertexKey& key) {
  for (int s = 0; s < kTextureStageCount; ++s) {
    uint32_t d = key.stageCoords[s];
    std::string t = Input(mask, kFirstCoordSet + static_cast<int>(d & 3), "float4(0,0,0,1)");
    // For stage 3, d = 0x2203 reads set 3 (i.v12) with two components supplied and a transform
    // count of 2, giving float4(tc.xy, 0, 1).
    uint32_t g = (d >> 4) & 7, k = (d >> 8) & 7, n = (d >> 12) & 7;
    if (pretransformed || (g == 0 && k == 0)) {
      text += FormatText("    oT%d = %s;\n", s, t.c_str());
      continue;
    }
    std::string v = CoordSource(g, n, t);
    if (k == 0) {
      text += FormatText("    oT%d = %s;\n", s, v.c_str());
      continue;
    }
    text += FormatText("    {\n        float4 tc = mul(%s, tm[%d]);\n", v.c_str(), s);
    if (d & 0x800) {
      // Moves the last counted component into w as the divisor: k = 3 picks tc[2]. k is at least 1
      // here, so the subtraction cannot wrap, and the cap keeps k = 7 at tc[3].
      text += FormatText("        oT%d = float4(tc.xy, tc.z, tc[%u]);\n", s, std::min(k, 4u) - 1);
    } else {
      text += FormatText("        oT%d = float4(tc.xy, %s, 1);\n", s, k < 3 ? "0" : "tc.z");
    }
    text += "    }\n";
  }
}

// Starts from the clip-space cp; the edge-unstretch pass finds "    o.pos = cp;\n".
constexpr const char* kShortEnding =
    "\n"
    "    VOut o;\n"
    "    float2 sp = (float2(cp.x, -cp.y) / cp.w + 1) * 0.5 * surf.xy;\n"
    "    if (abs(sp.x - (surf.x - 0.5)) < 1e-3) cp.x = cp.w;\n"
    "    if (abs(sp.y - (surf.y - 0.5)) < 1e-3) cp.y = -cp.w;\n"
    "    o.pos = cp;\n"
    "    o.d0 = saturate(oD0);\n"
    "    o.d1 = saturate(oD1);\n"
    "    o.b0 = o.d0;\n"
    "    o.b1 = o.d1;\n"
    "    o.tc0 = oT0;\n"
    "    o.tc1 = oT1;\n"
    "    o.tc2 = oT2;\n"
    "    o.tc3 = oT3;\n"
    "    o.fogamt = fogfactor(abs(cp.z));\n"
    "    return o;\n"
    "}\n";

}  // namespace

std::string FixedFunctionVertexHlsl(uint32_t attribute_mask, bool pretransformed,
                                    uint64_t input_kinds, const FixedFunctionVertexKey& key) {
  uint32_t mask = attribute_mask & 0xFFFF;
  std::string text = SharedDeclarationsHlsl();
  text += kVertexLibraryHlsl;
  text += VertexInputHlsl(mask, input_kinds);
  text += kVertexRegistersHlsl;

  std::string p = Input(mask, kPosition, "float4(0,0,0,1)");
  if (pretransformed) {
    text += "    float4 rhw = " + p + ";\n";
    // Inverts the stored reciprocal, so 0.25 becomes 4; a stored 0 becomes 1 to avoid the
    // division.
    text += "    float w = rhw.w == 0 ? 1 : 1 / rhw.w;\n";
    text += "    oPos = float4(rhw.xy, rhw.z / surf.z, w);\n";
  } else {
    // A supplied w is dropped and 1 used, so the matrix translation applies in full.
    text += "    float4 ip = float4(" + p + ".xyz, 1);\n";
    text += "    float4 cp = mul(ip, wvp);\n";
    text += "    float3 vp = mul(ip, wv).xyz;\n";
    // The 0 in w keeps translation out of the normal.
    text += "    float3 vn = mul(float4(" + Input(mask, kNormal, "float4(0,0,0,0)") +
            ".xyz, 0), wvn).xyz;\n";
    // An absent normal is all zero; the test leaves it so, since normalizing it would divide by
    // zero.
    if (key.lighting & kNormalize) text += "    vn = dot(vn, vn) > 0 ? normalize(vn) : vn;\n";
  }

  // Pretransformed draws must come here even with lighting on, because the light blocks read vp
  // and vn.
  if ((key.lighting & kLightingOn) == 0 || pretransformed) {
    text += "    oD0 = " + Input(mask, kDiffuse, "float4(1,1,1,1)") + ";\n";
    text += "    oD1 = " + Input(mask, kSpecular, "float4(0,0,0,0)") + ";\n";
  } else {
    AppendLighting(text, mask, key);
  }
  text += "    oB0 = oD0;\n    oB1 = oD1;\n";

  AppendCoords(text, mask, pretransformed, key);
  text += "    oFog = " + Input(mask, kFog, "float4(0,0,0,0)") + ";\n";

  if (pretransformed) {
    // Pretransformed vertices are never moved by the free camera.
    text += ReplaceText(std::string(kVertexEndingHlsl), "orbit[0].x != 0", "false", false);
  } else {
    text += kShortEnding;
  }
  return text;
}

}  // namespace qv::gpu

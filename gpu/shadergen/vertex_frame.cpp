/*
 * Supplies the HLSL around a vertex program's body. The pieces join in order: the library, the
 * input text that opens main, the register declarations, the body, then the ending that returns
 * and closes the brace. VOut and the constants fogp, surf, orbit and widen must be declared ahead
 * of the pieces that use them. The ending maps pixels to clip space and multiplies by w to undo
 * the GPU's later divide: with a 640 by 480 surf, w 1, and orbit and widen off, pixel (320, 120)
 * becomes (0, 0.5).
 */
#include "gpu/shadergen/vertex_frame.h"

#include "gpu/shadergen/format_text.h"

namespace qv::gpu {

// mac_mul works per component and gives 0 if either factor is 0, even against infinity, where a
// plain product gives NaN. mac_arl adds a little before the floor, so an index that came out as
// 2.9999 still selects 3. magclamp keeps the sign and bounds the magnitude, and a zero becomes the
// small positive bound. ilu_exp of 2.5 starts with 4 and 0.5; ilu_log of 10 starts with 3 and
// 1.25, as 10 is 8 * 1.25. In fogfactor, mode 3 with fogp.x 10, fogp.y 50 and distance 20 gives 30
// / 40 = 0.75.
const std::string_view kVertexLibraryHlsl =
    "float4 mac_mul(float4 a, float4 b) { return a == 0 ? 0 : (b == 0 ? 0 : a * b); }\n"
    "int mac_arl(float v) { return (int)floor(v + 1e-3); }\n"
    "float magclamp(float v) { return v < 0 ? -clamp(-v, 5.42101e-20, 1.84467e+19) : "
    "clamp(v, 5.42101e-20, 1.84467e+19); }\n"
    "float4 ilu_rcp(float v) { return (float4)(1 / v); }\n"
    "float4 ilu_rcc(float v) { return (float4)magclamp(1 / v); }\n"
    "float4 ilu_rsq(float v) { return v == 0 ? (float4)asfloat(0x7f800000) : "
    "(float4)rsqrt(abs(v)); }\n"
    "float4 ilu_exp(float v) { float f = floor(v); return float4(exp2(f), v - f, exp2(v), 1); }\n"
    "float4 ilu_log(float v) { float m = abs(v); if (m == 0) return float4(-asfloat(0x7f800000), "
    "1, -asfloat(0x7f800000), 1); float e = floor(log2(m)); return float4(e, m / exp2(e), "
    "log2(m), 1); }\n"
    "float4 ilu_lit(float4 s) { const float cap = 127.99609375; float diffuse = max(s.x, 0); "
    "float spec = exp2(clamp(s.w, -cap, cap) * log2(max(s.y, 0))); return float4(1, diffuse, "
    "diffuse > 0 ? spec : 0, 1); }\n"
    "float fogfactor(float d) { if (fogp.w == 3) return (fogp.y - d) / (fogp.y - fogp.x); if "
    "(fogp.w == 1) return exp(-d * fogp.z); if (fogp.w == 2) { float f = d * fogp.z; return "
    "exp(-f * f); } return 1; }\n";

namespace {

// Sign extension by shifts: 11, 11 and 10 signed bits from the low end.
constexpr const char* kUnpackNp3 =
    "float4 UnpackNp3(uint u) {\n"
    "    float3 v = float3(int(u << 21) >> 21, int(u << 10) >> 21, int(u) >> 22);\n"
    "    return float4(max(v / float3(1023, 1023, 511), -1), 1);\n"
    "}\n";

// Kinds 2 and 3 arrive as integers and kind 4 as one packed word; the others are floats that main
// at most rearranges.
const char* RawType(unsigned kind) {
  switch (kind) {
    case 2:
    case 3:
      return "int4";
    case 4:
      return "uint";
    default:
      return "float4";
  }
}

}  // namespace

// Bit n of the mask feeds v<n>, and the four bits of input_kinds at 4 * n choose its conversion.
// With no conversions main takes VIn itself; otherwise it takes VRaw and fills a local i, so the
// body reads i.v<n> as float4 either way. Mask 0x5 with kinds 0x400 passes v0 through and unpacks
// v2. The text ends inside main.
std::string VertexInputHlsl(uint32_t attribute_mask, uint64_t input_kinds) {
  // Only sixteen registers exist. Higher bits would defeat the zero test below and leave a
  // structure with no members.
  attribute_mask &= 0xFFFF;
  auto kind_of = [&](int n) { return static_cast<unsigned>(input_kinds >> (4 * n)) & 15; };
  auto fed = [&](int n) { return (attribute_mask >> n) & 1; };
  std::string text;
  // Without attributes the structure holds the vertex index, so it is never empty; the
  // kinds of attributes nobody feeds don't matter then.
  if (input_kinds == 0 || attribute_mask == 0) {
    text += "struct VIn {\n";
    for (int n = 0; n < 16; ++n) {
      if (fed(n)) text += FormatText("    float4 v%d : ATTR%d;\n", n, n);
    }
    if (attribute_mask == 0) text += "    uint id : SV_VertexID;\n";
    text += "};\n";
    text += "VOut main(VIn i) {\n";
    return text;
  }
  bool unpack = false;
  text += "struct VRaw {\n";
  for (int n = 0; n < 16; ++n) {
    if (!fed(n)) continue;
    text += FormatText("    %s v%d : ATTR%d;\n", RawType(kind_of(n)), n, n);
    unpack = unpack || kind_of(n) == 4;
  }
  text += "};\n";
  text += "struct VIn {\n";
  for (int n = 0; n < 16; ++n) {
    if (fed(n)) text += FormatText("    float4 v%d;\n", n);
  }
  text += "};\n";
  if (unpack) text += kUnpackNp3;
  text += "VOut main(VRaw ri) {\n    VIn i;\n";
  for (int n = 0; n < 16; ++n) {
    if (!fed(n)) continue;
    switch (kind_of(n)) {
      case 1:
        text += FormatText("    i.v%d = float4(ri.v%d.xyz, 1);\n", n, n);
        break;
      case 2:
        // Integers convert without scaling, so 255 becomes 255.0.
        text += FormatText("    i.v%d = float4(ri.v%d);\n", n, n);
        break;
      case 3:
        text += FormatText("    i.v%d = float4(float3(ri.v%d.xyz), 1);\n", n, n);
        break;
      case 4:
        // A low field of 0x400 reads as -1024, and the max in the helper holds -1024 / 1023 at -1.
        text += FormatText("    i.v%d = UnpackNp3(ri.v%d);\n", n, n);
        break;
      case 5:
        // The third value moves to w, so (3, 4, 2) reads as (3, 4, 0, 2).
        text += FormatText("    i.v%d = float4(ri.v%d.xy, 0, ri.v%d.z);\n", n, n, n);
        break;
      // Kind 0 and numbers without a case pass through unchanged.
      default:
        text += FormatText("    i.v%d = ri.v%d;\n", n, n);
        break;
    }
  }
  return text;
}

// Goes right after main's opening, ahead of the body. Every register and output has a starting
// value, so a program that leaves one unwritten still gives defined results. The temporaries are
// precise as well as oPos because positions are computed through them, and a fused or reordered
// step there could change the last bits between two shaders.
const std::string_view kVertexRegistersHlsl =
    "\n"
    "    int a0 = 0;\n"
    "    // precise: EQUAL depth passes need bit exact positions\n"
    "    precise float4 R0 = 0, R1 = 0, R2 = 0, R3 = 0, R4 = 0, R5 = 0, R6 = 0, R7 = 0, R8 = 0, "
    "R9 = 0, R10 = 0, R11 = 0;\n"
    "    precise float4 oPos = 0;\n"
    "    float4 oD0 = float4(0, 0, 0, 1), oD1 = 0, oB0 = float4(0, 0, 0, 1), oB1 = 0, oFog = 1, "
    "oPts = 1;\n"
    "    float4 oT0 = float4(0, 0, 0, 1), oT1 = float4(0, 0, 0, 1), oT2 = float4(0, 0, 0, 1), "
    "oT3 = float4(0, 0, 0, 1);\n";

// w exactly 1 marks a 2D or full-screen pass; w 0 means screen space. The snaps take
// full-screen passes drawn half a pixel up and left (the console's integer pixel centres)
// to the far edges of the host target. The free camera takes 3D positions back into view
// space, turns them about a pivot and projects them again.
const std::string_view kVertexEndingHlsl =
    "\n"
    "    VOut o;\n"
    "    precise float4 p = oPos;\n"
    "    precise float4 q;\n"
    "    bool is2d = oPos.w == 1;\n"
    "    p.w = p.w == 0 ? 1 : magclamp(p.w);\n"
    "    if (abs(p.x - (surf.x - 0.5)) < 1e-3) p.x = surf.x;\n"
    "    if (abs(p.y - (surf.y - 0.5)) < 1e-3) p.y = surf.y;\n"
    "    if (orbit[0].x != 0 && !is2d && p.w > 1e-4) {\n"
    "        float3 v = float3((p.x * 2 / surf.x - 1) * p.w / orbit[1].x, (1 - p.y * 2 / surf.y) "
    "* p.w / orbit[1].y, p.w);\n"
    "        float cy = cos(orbit[0].y), sy = sin(orbit[0].y);\n"
    "        float cx = cos(orbit[0].z), sx = sin(orbit[0].z);\n"
    "        float z0 = v.z - orbit[0].w;\n"
    "        float x1 = cy * v.x + sy * z0;\n"
    "        float z1 = -sy * v.x + cy * z0;\n"
    "        float y2 = cx * v.y - sx * z1;\n"
    "        float z2 = sx * v.y + cx * z1 + orbit[0].w;\n"
    "        float zz = abs(z2) < 1e-4 ? -1e-4 : z2;\n"
    "        p.x = (x1 * orbit[1].x / zz + 1) * surf.x / 2;\n"
    "        p.y = (1 - y2 * orbit[1].y / zz) * surf.y / 2;\n"
    "        p.z = (orbit[1].z + orbit[1].w / zz) / surf.z;\n"
    "        p.w = zz;\n"
    "    }\n"
    "    q.x = p.x * 2 / surf.x - 1;\n"
    "    if (widen.x != 0 && !is2d) q.x *= widen.x;\n"
    "    if (widen.y != 0 && is2d) q.x = q.x * widen.y + widen.z;\n"
    "    q.y = 1 - p.y * 2 / surf.y;\n"
    "    q.z = p.z * surf.z;\n"
    "    q.xyz *= p.w;\n"
    "    q.w = p.w;\n"
    "    o.pos = q;\n"
    "    o.d0 = saturate(oD0);\n"
    "    o.d1 = saturate(oD1);\n"
    "    o.b0 = saturate(oB0);\n"
    "    o.b1 = saturate(oB1);\n"
    "    o.tc0 = oT0;\n"
    "    o.tc1 = oT1;\n"
    "    o.tc2 = oT2;\n"
    "    o.tc3 = oT3;\n"
    "    o.fogamt = fogfactor(oFog.x);\n"
    "    return o;\n"
    "}\n";

}  // namespace qv::gpu

/*
 * Holds complete HLSL texts as constants and hands them out by pointer, next to the table of
 * colour looks. The three texts share one vertex-stage snippet, a macro pasted in by string
 * concatenation and undefined after its last use. It expects a draw of three vertices without a
 * vertex buffer: ids 0, 1 and 2 give the corners (-1, 1), (3, 1) and (-1, -3), a triangle that
 * covers the whole screen.
 */
#include "gpu/shadergen/pass_texts.h"

namespace qv::gpu {

// The first row is neutral: contrast, saturation and gamma of 1 with no vibrance or tints return
// colours below 0.9 unchanged, while Shoulder still bends brighter ones.
const std::array<ColourLookRow, 4> ColourLookTable = {{
    {1.0f, 0.3f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {1.12f, 0.3f, 1.06f, 0.15f, 0.97f, -0.012f, 0.006f, 0.028f, 0.045f, 0.018f, -0.03f},
    {1.08f, 0.3f, 1.3f, 0.35f, 0.93f, 0.0f, 0.0f, 0.0f, 0.01f, 0.005f, 0.0f},
    {1.15f, 0.3f, 0.72f, 0.0f, 1.05f, -0.02f, 0.0f, 0.025f, 0.012f, 0.006f, -0.006f},
}};

namespace {

// Both carry texts and the screen pass draw the same triangle.
#define QV_FULL_SCREEN_TRIANGLE                     \
  "    float2 t = float2((id << 1) & 2, id & 2);\n" \
  "    o.pos = float4(t * float2(2, -2) + float2(-1, 1), 0, 1);\n"

// The order of steps matters: box average, sharpening, gain, gamma table, look, then HDR, whose
// output is linear and may exceed 1. With n = 2 the samples lie 0.25 pixel either side of the
// centre. Shoulder meets the straight line at 0.9 with equal slope and approaches 1; the cap of 60
// keeps exp finite. When hdr.w is set, colour is divided by alpha before the power and multiplied
// back after it, with zero alpha giving black. Otherwise highlights are lifted: a linear peak of
// 0.8 gives s = 0.5, so an eighth of the boost applies.
constexpr char kScreenPass[] =
    "cbuffer B : register(b1) {\n"
    "    float4 uvrect;\n"
    "    float4 opts;\n"
    "    float4 sharp;\n"
    "    float4 hdr;\n"
    "    float4 look;\n"
    "    float4 look2;\n"
    "    float4 shade;\n"
    "    float4 light;\n"
    "};\n"
    "Texture2D img : register(t0);\n"
    "Texture2D lut : register(t1);\n"
    "SamplerState ls : register(s0);\n"
    "SamplerState ps : register(s1);\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n"
    "VOut vs(uint id : SV_VertexID) {\n"
    "    VOut o;\n" QV_FULL_SCREEN_TRIANGLE
    "    o.uv = uvrect.xy + t * uvrect.zw;\n"
    "    return o;\n"
    "}\n"
    // Written out: the compiler under Wine and Proton has no tanh.
    "float3 Shoulder(float3 x) {\n"
    "    float3 e = exp(min((x - 0.9) / 0.05, 60.0));\n"
    "    float3 soft = 0.9 + 0.1 * (1.0 - 2.0 / (e + 1.0));\n"
    "    return x < 0.9 ? x : soft;\n"
    "}\n"
    "float4 psmain(VOut i) : SV_Target {\n"
    "    int n = max(int(opts.z), 1);\n"
    "    float2 px = fwidth(i.uv);\n"
    "    float4 c = 0;\n"
    "    for (int y = 0; y < n; ++y)\n"
    "        for (int x = 0; x < n; ++x)\n"
    "            c += img.SampleLevel(ls, i.uv + px * ((float2(x, y) + 0.5) / n - 0.5), 0);\n"
    "    c /= float(n * n);\n"
    "    float3 rgb = c.rgb;\n"
    "    if (sharp.x > 0) {\n"
    "        float3 up = img.SampleLevel(ls, i.uv + float2(0, -sharp.z), 0).rgb;\n"
    "        float3 left = img.SampleLevel(ls, i.uv + float2(-sharp.y, 0), 0).rgb;\n"
    "        float3 right = img.SampleLevel(ls, i.uv + float2(sharp.y, 0), 0).rgb;\n"
    "        float3 down = img.SampleLevel(ls, i.uv + float2(0, sharp.z), 0).rgb;\n"
    "        float3 mn = min(min(min(up, left), min(right, down)), rgb);\n"
    "        float3 mx = max(max(max(up, left), max(right, down)), rgb);\n"
    "        float3 amp = sqrt(saturate(min(mn, 2.0 - mx) / max(mx, 0.0001)));\n"
    "        float3 w = amp * (-1.0 / lerp(8.0, 5.0, sharp.x));\n"
    "        rgb = saturate((rgb + (up + left + right + down) * w) / (1.0 + 4.0 * w));\n"
    "    }\n"
    "    rgb *= opts.w;\n"
    "    if (opts.x > 0) {\n"
    "        rgb = float3(lut.SampleLevel(ps, float2(rgb.r, 0.5), 0).r,\n"
    "                     lut.SampleLevel(ps, float2(rgb.g, 0.5), 0).g,\n"
    "                     lut.SampleLevel(ps, float2(rgb.b, 0.5), 0).b);\n"
    "    }\n"
    "    if (look2.y > 0) {\n"
    "        float3 ii = saturate(rgb);\n"
    "        float3 x = max(look.y + (pow(ii, look2.x) - look.y) * look.x, 0.0);\n"
    "        x = Shoulder(x);\n"
    "        float l = dot(x, float3(0.2126, 0.7152, 0.0722));\n"
    "        float hi = max(max(x.r, x.g), x.b);\n"
    "        float lo = min(min(x.r, x.g), x.b);\n"
    "        float sat = look.z * (1.0 + look.w * (1.0 - (hi - lo) / (hi + 0.0001)));\n"
    "        float ws = (1.0 - l) * min(6.0 * l, 1.0);\n"
    "        float3 v = l + (x - l) * sat + ws * shade.rgb + l * light.rgb;\n"
    "        rgb = lerp(ii, saturate(v), look2.y);\n"
    "    }\n"
    "    if (hdr.x > 0 && hdr.w > 0) {\n"
    "        float3 s = c.a > 0 ? saturate(rgb / c.a) : 0;\n"
    "        rgb = pow(s, 2.2) * hdr.y * c.a;\n"
    "    } else if (hdr.x > 0) {\n"
    "        float3 lin = pow(saturate(rgb), 2.2);\n"
    "        float s = saturate((max(max(lin.r, lin.g), lin.b) - 0.6) / 0.4);\n"
    "        lin *= 1.0 + (hdr.z - 1.0) * s * s * s;\n"
    "        rgb = lin * hdr.y;\n"
    "    }\n"
    "    return float4(rgb, opts.y > 0 ? c.a : 1.0);\n"
    "}\n";

// Load takes no sampler and does no filtering: a pixel centre at 10.5 truncates to texel 10.
// Source and target must therefore match in size and position.
constexpr char kColourCarry[] =
    "Texture2D img : register(t0);\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n"
    "VOut vs(uint id : SV_VertexID) {\n"
    "    VOut o;\n" QV_FULL_SCREEN_TRIANGLE
    "    return o;\n"
    "}\n"
    "float4 psmain(VOut i) : SV_Target {\n"
    "    return img.Load(int3(int2(i.pos.xy), 0));\n"
    "}\n";

// The value leaves through SV_Depth, so it replaces the triangle's own depth of 0 and reaches the
// target only if the draw writes depth.
constexpr char kDepthCarry[] =
    "Texture2D<float> img : register(t0);\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n"
    "VOut vs(uint id : SV_VertexID) {\n"
    "    VOut o;\n" QV_FULL_SCREEN_TRIANGLE
    "    return o;\n"
    "}\n"
    "float psmain(VOut i) : SV_Depth {\n"
    "    return img.Load(int3(int2(i.pos.xy), 0));\n"
    "}\n";

#undef QV_FULL_SCREEN_TRIANGLE

}  // namespace

// This and the two getters below return static storage: the pointer stays valid for the whole run
// and must not be freed.
const char* ScreenPassHlsl() {
  return kScreenPass;
}

const char* ColourCarryHlsl() {
  return kColourCarry;
}

const char* DepthCarryHlsl() {
  return kDepthCarry;
}

}  // namespace qv::gpu

/*
 * Joins fixed HLSL functions and one supplied by the current hooks into the block that precedes a
 * pixel shader's textures and main. The functions take their textures and samplers as parameters,
 * so they can stand before those declarations. The alpha test is different: it reads misc and surf
 * directly, so the shared declarations must already be in the text.
 */
#include "gpu/shadergen/pixel_library.h"

#include "gpu/shadergen/shader_hooks.h"

namespace qv::gpu {

namespace {

// Each channel is scaled to 0-255, then lo is subtracted below 128 and hi from 128 up, before the
// divide by d. With lo = 0, hi = 256 and d = 128, byte 255 becomes -1/128 and byte 127 becomes
// 127/128.
constexpr const char* kSignedByte =
    "float3 sbyte(float3 u, float lo, float hi, float d) {\n"
    "    float3 b = u * 255;\n"
    "    float3 o = float3(b.x >= 128 ? hi : lo, b.y >= 128 ? hi : lo, b.z >= 128 ? hi : lo);\n"
    "    return (b - o) / d;\n"
    "}\n";

// The key is tested on the four texels before they are blended, so its colour never bleeds
// into the edges of what stays.
constexpr const char* kColorKey =
    "float4 cktex(Texture2D t, float2 uv, float3 key, uint op, uint mode) {\n"
    "    uint w, h, levels;\n"
    "    t.GetDimensions(0, w, h, levels);\n"
    "    int2 size = int2(max(w, 1u), max(h, 1u));\n"
    "    float2 p = uv * size - 0.5;\n"
    "    bool point_mode = (mode & 1) != 0;\n"
    "    float2 f = point_mode ? float2(0, 0) : frac(p);\n"
    "    int2 b = point_mode ? int2(floor(uv * size)) : int2(floor(p));\n"
    "    float4 sum = 0;\n"
    "    float keyed = 0;\n"
    "    for (int j = 0; j < 4; ++j) {\n"
    "        int2 o = b + int2(j & 1, j >> 1);\n"
    "        int2 wrapped = ((o % size) + size) % size;\n"
    "        int2 clamped = clamp(o, int2(0, 0), size - 1);\n"
    "        o.x = (mode & 2) != 0 ? clamped.x : wrapped.x;\n"
    "        o.y = (mode & 4) != 0 ? clamped.y : wrapped.y;\n"
    "        float4 v = t.Load(int3(o, 0));\n"
    "        float wt = ((j & 1) != 0 ? f.x : 1 - f.x) * ((j >> 1) != 0 ? f.y : 1 - f.y);\n"
    "        if (all(abs(v.rgb - key) < 0.04)) {\n"
    "            keyed += wt;\n"
    "            v = float4(0, 0, 0, 0);\n"
    "        }\n"
    "        sum += v * wt;\n"
    "    }\n"
    "    if (op == 3 && keyed > 0.5) discard;\n"
    "    return sum;\n"
    "}\n";

// In these functions w.xy is the step between reads. smoothtap merges the two middle weights into
// one read, so it needs a linear sampler: at f = 0.5 the weights are -0.0625, 1.125 and -0.0625,
// which add up to 1. crisptap calls it and must come after it. spreadtap needs w.z of at least 1,
// since it divides by n * n; it clamps each read after scaling by m, so one very bright read
// cannot outweigh the others.
constexpr const char* kTaps =
    "float4 sharptap(Texture2D t, SamplerState s, float2 uv, float4 w) {\n"
    "    float4 c = t.Sample(s, uv);\n"
    "    float3 n = t.Sample(s, uv + float2(w.x, 0)).rgb + t.Sample(s, uv - float2(w.x, 0)).rgb\n"
    "        + t.Sample(s, uv + float2(0, w.y)).rgb + t.Sample(s, uv - float2(0, w.y)).rgb;\n"
    "    c.rgb = saturate(c.rgb + w.z * (c.rgb - n * 0.25));\n"
    "    return c;\n"
    "}\n"
    // Catmull-Rom from nine bilinear reads; the saturate hides the ringing past edges.
    "float4 smoothtap(Texture2D t, SamplerState s, float2 uv, float4 w) {\n"
    "    float2 p = uv / w.xy;\n"
    "    float2 tc = floor(p - 0.5) + 0.5;\n"
    "    float2 f = p - tc;\n"
    "    float2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));\n"
    "    float2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);\n"
    "    float2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));\n"
    "    float2 w3 = f * f * (-0.5 + 0.5 * f);\n"
    "    float2 w12 = w1 + w2;\n"
    "    float2 at[3] = {(tc - 1) * w.xy, (tc + w2 / w12) * w.xy, (tc + 2) * w.xy};\n"
    "    float2 wt[3] = {w0, w12, w3};\n"
    "    float4 c = 0;\n"
    "    for (int y = 0; y < 3; ++y) {\n"
    "        for (int x = 0; x < 3; ++x) {\n"
    "            c += t.SampleLevel(s, float2(at[x].x, at[y].y), 0) * wt[x].x * wt[y].y;\n"
    "        }\n"
    "    }\n"
    "    return saturate(c);\n"
    "}\n"
    "float4 crisptap(Texture2D t, SamplerState s, float2 uv, float4 w) {\n"
    "    float4 c = smoothtap(t, s, uv, w);\n"
    "    c.a = saturate((c.a - 0.5) / max(fwidth(c.a), 0.0001) + 0.5);\n"
    "    return c;\n"
    "}\n"
    "float4 spreadtap(Texture2D t, SamplerState s, float2 uv, float4 w, float m) {\n"
    "    int n = int(w.z);\n"
    "    float4 sum = 0;\n"
    "    for (int y = 0; y < n; ++y) {\n"
    "        for (int x = 0; x < n; ++x) {\n"
    "            float4 v = t.SampleLevel(s, uv + w.xy * (float2(x, y) - (n - 1) * 0.5), 0);\n"
    "            sum += float4(saturate(v.rgb * m), v.a);\n"
    "        }\n"
    "    }\n"
    "    return sum / (n * n);\n"
    "}\n";

// Whole steps of the console's 0-255 alpha; with alpha to coverage a ramp one pixel wide
// just inside the reference, never a discard.
constexpr const char* kAlphaTest =
    "float alphatest(float a) {\n"
    "    int f = int(misc.y);\n"
    "    if (surf.w != 0) return saturate((a - misc.x / 255) / max(fwidth(a), 0.0001));\n"
    "    int v = int(round(a * 255));\n"
    "    int r = int(misc.x);\n"
    "    bool pass = true;\n"
    "    if (f == 0) pass = false;\n"
    "    else if (f == 1) pass = v < r;\n"
    "    else if (f == 2) pass = v == r;\n"
    "    else if (f == 3) pass = v <= r;\n"
    "    else if (f == 4) pass = v > r;\n"
    "    else if (f == 5) pass = v != r;\n"
    "    else if (f == 6) pass = v >= r;\n"
    "    if (!pass) discard;\n"
    "    return a;\n"
    "}\n";

}  // namespace

std::string PixelLibraryHlsl() {
  std::string text = kSignedByte;
  // The hooks are asked on each call, so the text depends on which hooks are current at that
  // moment.
  text += CurrentShaderHooks().ShadowFunction();
  // Keyed texels add nothing to colour or alpha, and only op 3 discards, once they hold more than
  // half the weight. The double modulo wraps negative positions: -1 in a width of 4 gives (-1 + 4)
  // % 4 = 3.
  text += kColorKey;
  text += kTaps;
  // With surf.w set, the function returns the ramp before any compare. Otherwise, with a reference
  // of 128, an alpha that rounds to 128 is discarded by function 4 and kept by function 6; a value
  // outside 0 to 6 lets the pixel pass.
  text += kAlphaTest;
  return text;
}

}  // namespace qv::gpu

#include "gpu/d3d12/testing/pass_texts.h"

namespace qv::gpu::testing {

#define QV_TEST_TRIANGLE(extra)                                          \
  "VOut vs(uint id : SV_VertexID) {\n"                                   \
  "    VOut o;\n"                                                        \
  "    float2 t = float2((id << 1) & 2, id & 2);\n"                      \
  "    o.pos = float4(t * float2(2, -2) + float2(-1, 1), 0, 1);\n" extra \
  "    return o;\n"                                                      \
  "}\n"

const char kTestScreenPass[] =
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
    "SamplerState ls : register(s0);\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n" QV_TEST_TRIANGLE("    o.uv = uvrect.xy + t * uvrect.zw;\n")
    "float4 psmain(VOut i) : SV_Target {\n"
    "    float4 c = img.Sample(ls, i.uv);\n"
    "    return float4(c.rgb * opts.w, lerp(1.0, c.a, opts.y));\n"
    "}\n";

const char kTestDepthResolve[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n" QV_TEST_TRIANGLE("")
    "float psmain(VOut i) : SV_Depth {\n"
    "    return 0.25;\n"
    "}\n";

const char kTestConstantPass[] =
    "cbuffer B : register(b1) {\n"
    "    float4 colour;\n"
    "    float4 unused;\n"
    "};\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n" QV_TEST_TRIANGLE("")
    "float4 psmain(VOut i) : SV_Target {\n"
    "    return colour;\n"
    "}\n";

#undef QV_TEST_TRIANGLE

const char kTestVertexShader[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 c : COLOR0;\n"
    "};\n"
    "VOut main(float4 p : ATTR0) {\n"
    "    VOut o;\n"
    "    o.pos = p;\n"
    "    o.c = p;\n"
    "    return o;\n"
    "}\n";

const char kTestPixelShader[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 c : COLOR0;\n"
    "};\n"
    "float4 main(VOut i) : SV_Target {\n"
    "    return i.c;\n"
    "}\n";

}  // namespace qv::gpu::testing

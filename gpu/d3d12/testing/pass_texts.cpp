/*
 * Holds HLSL source as strings, built from macros that paste shared declarations in by joining
 * neighbouring literals. The screen passes make their own triangle from the vertex number, while
 * the draw and menu texts read a vertex buffer. Outputs are constants or short formulas of the
 * inputs, so a test can work out the expected pixel by hand. Registers, entry names and the order
 * of fields in a block are the contract with the code that binds them, and must change together
 * with it.
 */
#include "gpu/d3d12/testing/pass_texts.h"

namespace qv::gpu::testing {

// One triangle covers the viewport: ids 0, 1 and 2 give t = (0, 0), (2, 0) and (0, 2), hence
// positions (-1, 1), (3, 1) and (-1, -3). On the visible part t runs from 0 to 1, from the top
// left corner. VOut must be declared before the macro; extra is pasted in where t and o are in
// scope.
#define QV_TEST_TRIANGLE(extra)                                          \
  "VOut vs(uint id : SV_VertexID) {\n"                                   \
  "    VOut o;\n"                                                        \
  "    float2 t = float2((id << 1) & 2, id & 2);\n"                      \
  "    o.pos = float4(t * float2(2, -2) + float2(-1, 1), 0, 1);\n" extra \
  "    return o;\n"                                                      \
  "}\n"

// The order of the fields fixes their offsets at 16 bytes each: uvrect is at 0 and opts at 16, so
// opts.w is at byte 28. A field put in between moves those after it.
#define QV_PICTURE_BLOCK         \
  "cbuffer B : register(b1) {\n" \
  "    float4 uvrect;\n"         \
  "    float4 opts;\n"           \
  "    float4 sharp;\n"          \
  "    float4 hdr;\n"            \
  "    float4 look;\n"           \
  "    float4 look2;\n"          \
  "    float4 shade;\n"          \
  "    float4 light;\n"          \
  "};\n"

// opts.w scales the colour but not the alpha. An opts.y of 0 gives alpha 1, and 1 gives the
// texture's alpha.
const char kTestScreenPass[] =
    QV_PICTURE_BLOCK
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

// Keeps the picture block, so uvrect still chooses the part shown. With uvrect = (0, 0, 1, 1) on a
// target 4 pixels wide, the first two pixel centres have u = 0.125 and 0.375, which an 8-bit
// channel stores as 32 and 96.
const char kTestGradientScreenPass[] =
    QV_PICTURE_BLOCK
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n" QV_TEST_TRIANGLE("    o.uv = uvrect.xy + t * uvrect.zw;\n")
    "float4 psmain(VOut i) : SV_Target {\n"
    "    return float4(i.uv.x, i.uv.y, 0.25, 1);\n"
    "}\n";

// The triangle lies at depth 0; writing SV_Depth puts 0.25 in its place, so the result tells the
// pass from its bare geometry.
const char kTestDepthResolve[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n" QV_TEST_TRIANGLE("")
    "float psmain(VOut i) : SV_Depth {\n"
    "    return 0.25;\n"
    "}\n";

// The colour is the first 16 bytes of b1. In an 8-bit target (1, 0.5, 0, 1) becomes the bytes 255,
// 128, 0, 255.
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

// Three pixel entries share one vertex entry and one block. Dividing by 255 makes an 8-bit channel
// hold the number itself: rtm.z = 64 is stored as 64, and values above 255 saturate. In weights,
// rtm.x x rtm.z is 1 when the two are reciprocal, as 1/64 and 64 are, so red is 0.25 only if the
// block carries both correctly.
const char kTestSmaa[] =
    "cbuffer B : register(b1) {\n"
    "    float4 rtm;\n"
    "    float4 unused;\n"
    "};\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n" QV_TEST_TRIANGLE("")
    "float4 edges(VOut i) : SV_Target {\n"
    "    return float4(rtm.z / 255.0, rtm.w / 255.0, 0, 0);\n"
    "}\n"
    "float4 weights(VOut i) : SV_Target {\n"
    "    return float4(rtm.x * rtm.z * 0.25, 0.5, 0.75, 1);\n"
    "}\n"
    "float4 blend(VOut i) : SV_Target {\n"
    "    return float4(0, 1, 0.5, 1);\n"
    "}\n";

// The undeclared name makes the compiler fail, for tests of that path.
const char kTestSmaaBroken[] =
    "float4 edges() : SV_Target {\n"
    "    return undeclared;\n"
    "}\n";

// place.xy scales and place.zw shifts. With place = (2/640, -2/480, -1, 1), the point (320, 240)
// lands at (0, 0), the middle of the viewport. The input keeps uv so that it matches a vertex
// layout that carries it.
const char kTestMenu[] =
    "cbuffer Placement : register(b0) { float4 place; };\n"
    "struct VIn {\n"
    "    float2 pos : POSITION;\n"
    "    float2 uv : TEXCOORD0;\n"
    "    float4 col : COLOR0;\n"
    "};\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 col : COLOR0;\n"
    "};\n"
    "VOut vs(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = float4(i.pos * place.xy + place.zw, 0, 1);\n"
    "    o.col = i.col;\n"
    "    return o;\n"
    "}\n"
    "float4 ps(VOut i) : SV_Target {\n"
    "    return i.col;\n"
    "}\n";

// The sampler sits at s1, not s0 as in the screen pass. The coordinates are the triangle's own, so
// the whole source is stretched over the viewport.
const char kTestDepthCopy[] =
    "Texture2D<float> img : register(t0);\n"
    "SamplerState ps : register(s1);\n"
    "struct O {\n"
    "    float4 p : SV_Position;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n"
    "O vs(uint id : SV_VertexID) {\n"
    "    O o;\n"
    "    o.uv = float2((id << 1) & 2, id & 2);\n"
    "    o.p = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "    return o;\n"
    "}\n"
    "float psmain(O i) : SV_Depth {\n"
    "    return img.Sample(ps, i.uv);\n"
    "}\n";

#undef QV_PICTURE_BLOCK
#undef QV_TEST_TRIANGLE

// The vertex and pixel texts of a draw share this, so that the outputs of one stage match the
// inputs of the next in semantics and order. c takes 192 x 16 = 3072 bytes of b0; fogcolor starts
// at byte 32 of b1.
#define QV_DRAW_INTERFACE           \
  "cbuffer VC : register(b0) {\n"   \
  "    float4 c[192];\n"            \
  "};\n"                            \
  "cbuffer DC : register(b1) {\n"   \
  "    float4 surf;\n"              \
  "    float4 fogp;\n"              \
  "    float4 fogcolor;\n"          \
  "    float4 misc;\n"              \
  "};\n"                            \
  "struct VOut {\n"                 \
  "    float4 pos : SV_Position;\n" \
  "    float4 col : COLOR0;\n"      \
  "    float2 uv : TEXCOORD0;\n"    \
  "};\n"

// p.w is not read: c[3] is added whole, as if it were 1. With p.x = 2, p.y = p.z = 0, c[0] =
// (0.25, 0, 0, 0) and c[3] = (-0.5, 0, 0, 1), the position is (0, 0, 0, 1).
#define QV_DRAW_VERTEX_MAIN                                    \
  "VOut main(float4 p : ATTR0) {\n"                            \
  "    VOut o;\n"                                              \
  "    o.pos = p.x * c[0] + p.y * c[1] + p.z * c[2] + c[3];\n" \
  "    o.col = c[4] + fogcolor;\n"                             \
  "    o.uv = p.xy * c[5].xy + c[5].zw;\n"                     \
  "    return o;\n"                                            \
  "}\n"

const char kTestDrawVertex[] = QV_DRAW_INTERFACE QV_DRAW_VERTEX_MAIN;

// Adds the b2 block to the interface and keeps the same main, so a vertex lands where
// kTestDrawVertex puts it.
const char kTestDrawVertexMotion[] = QV_DRAW_INTERFACE
    "cbuffer MV : register(b2) {\n"
    "    float4 cprev[192];\n"
    "    float4x4 wvp_prev;\n"
    "    float4 jit;\n"
    "};\n" QV_DRAW_VERTEX_MAIN;

const char kTestDrawPixel[] = QV_DRAW_INTERFACE
    "float4 main(VOut i) : SV_Target {\n"
    "    return i.col;\n"
    "}\n";

// Multiplies all four channels, alpha included; a white vertex colour shows the texel unchanged.
const char kTestDrawPixelTextured[] = QV_DRAW_INTERFACE
    "Texture2D t0 : register(t0);\n"
    "SamplerState s0 : register(s0);\n"
    "float4 main(VOut i) : SV_Target {\n"
    "    return t0.Sample(s0, i.uv) * i.col;\n"
    "}\n";

// Needs three targets bound in this order. The fixed values differ between targets, so a swapped
// binding shows up.
const char kTestDrawPixelMotion[] = QV_DRAW_INTERFACE
    "struct POut {\n"
    "    float4 c : SV_Target0;\n"
    "    float4 m : SV_Target1;\n"
    "    float r : SV_Target2;\n"
    "};\n"
    "POut main(VOut i) {\n"
    "    POut o;\n"
    "    o.c = i.col;\n"
    "    o.m = float4(0.25, 0.5, 0, 1);\n"
    "    o.r = 1;\n"
    "    return o;\n"
    "}\n";

#undef QV_DRAW_VERTEX_MAIN
#undef QV_DRAW_INTERFACE

// The position goes on untransformed, so vertices are given in clip space, with w = 1 to keep x
// and y through the divide. As a colour, an 8-bit target clamps negative coordinates to 0.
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

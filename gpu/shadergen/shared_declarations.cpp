/*
 * Joins fixed HLSL text around one piece supplied by the hooks: kHead declares VOut and VC and
 * opens DC, the current hooks add members after wvp, and kTail finishes DC. Neither half is valid
 * HLSL alone, because the brace of DC opens in kHead and closes in kTail.
 */
#include "gpu/shadergen/shared_declarations.h"

#include "gpu/shadergen/shader_hooks.h"

namespace qv::gpu {

namespace {

// The last VOut member and the end of DC are anchors of the later passes.
constexpr const char* kHead =
    "\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 d0 : COLOR0;\n"
    "    float4 d1 : COLOR1;\n"
    "    float4 b0 : COLOR2;\n"
    "    float4 b1 : COLOR3;\n"
    "    float4 tc0 : TEXCOORD0;\n"
    "    float4 tc1 : TEXCOORD1;\n"
    "    float4 tc2 : TEXCOORD2;\n"
    "    float4 tc3 : TEXCOORD3;\n"
    "    float fogamt : TEXCOORD4;\n"
    "};\n"
    "cbuffer VC : register(b0) { float4 c[192]; };\n"
    "cbuffer DC : register(b1) {\n"
    "    float4 surf;\n"
    "    float4 fogp;\n"
    "    float4 fogcolor;\n"
    "    float4 misc;\n"
    "    float4 pc[18];\n"
    "    float4 tfactor;\n"
    "    float4 texsize[4];\n"
    "    float4 bumpmat[4];\n"
    "    float4 bumplum[4];\n"
    "    float4x4 wvp;\n";

constexpr const char* kTail =
    "    float4 spread[4];\n"
    "    float4x4 wv;\n"
    "    float4x4 wvn;\n"
    "    float4x4 tm[4];\n"
    "    float4 mat[5];\n"
    "    float4 amb;\n"
    "    float4 widen;\n"
    "    float4 orbit[2];\n"
    "    float4 lt[56];\n"
    "};\n";

}  // namespace

std::string SharedDeclarationsHlsl() {
  std::string text = kHead;
  // Must yield whole member declarations or nothing, as it stands inside DC. Its size moves spread
  // and everything after it: one float4 here puts lt at float4 77 instead of 76.
  text += CurrentShaderHooks().ExtraConstants();
  text += kTail;
  return text;
}

}  // namespace qv::gpu

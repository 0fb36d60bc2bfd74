/*
 * Edits finished HLSL text by replacing or wrapping exact anchor strings, one after another. An
 * anchor that is absent leaves the text unchanged and raises no error, which is why
 * AddEdgeUnstretch can run on vertex and pixel texts alike. The anchors must therefore stay
 * identical to the lines of the base texts, down to the spacing.
 */
#include "gpu/shadergen/shader_passes.h"

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/text_edit.h"

namespace qv::gpu {

namespace {

// The braces give sc and sz a scope of their own, so the block can be repeated before several
// returns.
constexpr const char* kSpriteBlockHead =
    "    {\n"
    "        const float2 sprite_c[6] = {float2(-1, 1), float2(1, 1), float2(-1, -1), float2(1, "
    "1), float2(1, -1), float2(-1, -1)};\n"
    "        float2 sc = sprite_c[sprite_vid % 6];\n";

constexpr const char* kProgramSize = "sprite[0].w != 0 ? oPts.x : sprite[0].x";
constexpr const char* kFixedFunctionSize =
    "sprite[0].w != 0 ? sprite[0].x * surf.y * rsqrt(max(sprite[1].x + sprite[1].y * "
    "abs(o.pos.w) + sprite[1].z * o.pos.w * o.pos.w, 1e-6)) : sprite[0].x";

// Clip space spans 2 units, so a size of 8 on a surface 640 wide moves each corner 8/640, or 4
// pixels, to its side. Multiplying by w cancels the later perspective divide.
constexpr const char* kSpriteBlockTail =
    "        o.pos.xy += sc * sz / surf.xy * o.pos.w;\n"
    "        if (sprite[1].w != 0) o.tc3 = float4(sc.x * 0.5 + 0.5, 0.5 - sc.y * 0.5, 0, 1);\n"
    "    }\n";

// d is the snap's move and g the change of position per pixel. With a move of 0.5, g of 1 and a
// coordinate gradient of 0.01, t shifts by 0.005.
constexpr const char* kUnstretchFunction =
    "float4 unstretch(float4 t, float4 e) {\n"
    "    float2 d = e.zw - e.xy;\n"
    "    float2 g = float2(ddx(e.x), ddy(e.y));\n"
    "    return t + (d.x ? d.x / g.x * ddx(t) : 0) + (d.y ? d.y / g.y * ddy(t) : 0);\n"
    "}\n";

}  // namespace

std::string VertexShaderMain(std::string text, bool from_program) {
  text = ReplaceText(std::move(text), "    float4 lt[56];\n};\n",
                     "    float4 lt[56];\n    float4 sprite[2];\n};\n", false);
  text = ReplaceText(std::move(text), "VOut main(VIn i) {\n",
                     "VOut main(VIn i, uint sprite_vid : SV_VertexID) {\n", false);
  text = ReplaceText(std::move(text), "VOut main(VRaw ri) {\n",
                     "VOut main(VRaw ri, uint sprite_vid : SV_VertexID) {\n", false);
  std::string block = kSpriteBlockHead;
  block += FormatText("        float sz = clamp(%s, sprite[0].y, sprite[0].z);\n",
                      from_program ? kProgramSize : kFixedFunctionSize);
  block += kSpriteBlockTail;
  // The replacement contains its own anchor; ReplaceText does not search inserted text again, so
  // this ends.
  return ReplaceText(std::move(text), "    return o;", block + "    return o;", true);
}

std::string AddEdgeUnstretch(std::string text) {
  text = WrapFirst(std::move(text), "    float fogamt : TEXCOORD4;\n", "",
                   "    noperspective float4 e : TEXCOORD5;\n");
  // The position is saved before the x snap and, below, after the y snap, so the base text must
  // snap x first.
  text = WrapFirst(std::move(text), "    if (abs(p.x - (surf.x - 0.5)) < 1e-3) p.x = surf.x;\n",
                   "    o.e.xy = p.xy;\n", "");
  text = WrapFirst(std::move(text), "    if (abs(p.y - (surf.y - 0.5)) < 1e-3) p.y = surf.y;\n", "",
                   "    o.e.zw = p.xy;\n");
  // Clip y points up and pixel y down, hence the negated cp.y.
  text = WrapFirst(std::move(text), "    o.pos = cp;\n",
                   "    o.e = float4(sp, (float2(cp.x, -cp.y) / cp.w + 1) * 0.5 * surf.xy);\n", "");
  text = WrapFirst(std::move(text), "float4 main(VOut i, bool front", kUnstretchFunction, "");
  // Only the first read of each set is wrapped; later reads of i.tcN in the text stay raw.
  for (int n = 0; n < 4; ++n) {
    text = WrapFirst(std::move(text), FormatText("i.tc%d", n), "unstretch(", ", i.e)");
  }
  return text;
}

}  // namespace qv::gpu

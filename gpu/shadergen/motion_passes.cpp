/*
 * Edits finished shader texts so that draws also output motion vectors. AddMotionInterface adds
 * two clip positions to VOut and a constant buffer; both public passes run it first, so the vertex
 * and pixel texts declare the same members. The vertex pass then finds the current and previous
 * positions, by rerunning the program or using last frame's matrix, and the pixel pass turns them
 * into a vector. All edits look for exact lines, so a change of wording or spacing in the
 * generators must be repeated here.
 */
#include "gpu/shadergen/motion_passes.h"

#include <cctype>
#include <string_view>

#include "gpu/shadergen/text_edit.h"
#include "gpu/shadergen/vertex_frame.h"

namespace qv::gpu {

namespace {

// cprev stands in for c when the program is run again, and wvp_prev for wvp.
constexpr std::string_view kMotionBuffer =
    "cbuffer MV : register(b2) { float4 cprev[192]; float4x4 wvp_prev; float4 jit; };\n";

constexpr std::string_view kProgramEpilogue = "\n    VOut o;\n    precise float4 p = oPos;\n";
constexpr std::string_view kProgramPosition = "    o.pos = q;\n";
constexpr std::string_view kFixedFunctionClip = "    float4 cp = mul(ip, wvp);\n";
constexpr std::string_view kFixedFunctionPosition = "    o.pos = cp;\n";

// The epilogue's screen-to-clip conversion without its other adjustments.
constexpr std::string_view kPreviousClip =
    "    {\n"
    "        float4 pp = mv_po;\n"
    "        pp.w = magclamp(pp.w);\n"
    "        float4 qp;\n"
    "        qp.x = pp.x * 2 / surf.x - 1;\n"
    "        qp.y = 1 - pp.y * 2 / surf.y;\n"
    "        qp.z = pp.z * surf.z;\n"
    "        qp.xyz *= pp.w;\n"
    "        qp.w = pp.w;\n"
    "        o.mvc = q;\n"
    "        o.mvp = qp;\n"
    "    }\n";

// Multiplying by w makes the shift a constant jit.xy after the perspective divide. It touches
// o.pos alone, so mvc and mvp stay free of jitter.
constexpr std::string_view kJitter = "    o.pos.xy += jit.xy * o.pos.w;\n";
// The pixel ending tests mvp.z > 1e8 to recognise overlays; z plays no part in the vector itself.
constexpr std::string_view kOverlayMarker = "    o.mvp.z = 1e9;\n";

constexpr std::string_view kPixelHead =
    "float4 main(VOut i, bool front : SV_IsFrontFace) : SV_Target {";
constexpr std::string_view kPixelOutputs =
    "struct POut {\n"
    "    float4 c : SV_Target0;\n"
    "    float4 mv : SV_Target1;\n"
    "    float react : SV_Target2;\n"
    "};\n"
    "POut main(VOut i, bool front : SV_IsFrontFace) {";
constexpr std::string_view kPixelReturn = "return outc;\n}";
// A vertex behind the camera gives no motion; overlays mark the reactive mask.
constexpr std::string_view kPixelEnding =
    "POut po;\n"
    "po.c = outc;\n"
    "float2 cn = i.mvc.xy / i.mvc.w;\n"
    "float2 pn = i.mvp.xy / max(i.mvp.w, 1e-6);\n"
    "po.mv.xy = i.mvp.w > 0 && i.mvc.w > 0 ? (pn - cn) * float2(0.5, -0.5) : float2(0, 0);\n"
    "po.mv.z = 0;\n"
    "po.mv.w = outc.a >= 0.5 ? 1 : 0;\n"
    "po.react = i.mvp.z > 1e8 && jit.z > 0.5 ? min(outc.a, 0.9) : 0;\n"
    "return po;\n"
    "}";

bool IsNameCharacter(char c) {
  // isalnum is undefined for negative values other than EOF, hence the cast.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Every "c[" that does not end a longer name reads the previous frame's constants.
std::string PreviousConstants(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  for (size_t n = 0; n < body.size(); ++n) {
    // "c[4] + abc[1]" becomes "cprev[4] + abc[1]". The extra step of n skips the bracket already
    // written.
    if (body.compare(n, 2, "c[") == 0 && (n == 0 || !IsNameCharacter(body[n - 1]))) {
      out += "cprev[";
      ++n;
    } else {
      out += body[n];
    }
  }
  return out;
}

// The program run again in a scope of its own, leaving its position in mv_po.
std::string AddPreviousProgram(std::string text, size_t epilogue) {
  size_t block = text.find(kVertexRegistersHlsl);
  // Unchanged text tells the caller that nothing was inserted.
  if (block == std::string::npos || block > epilogue) return text;
  size_t body_start = block + kVertexRegistersHlsl.size();
  // mv_po is declared outside the braces so that it outlives them. The register block repeated
  // inside shadows the outer one, so the second run leaves the real outputs alone.
  std::string nested = "\n    float4 mv_po;\n    {\n";
  nested += kVertexRegistersHlsl;
  nested += PreviousConstants(std::string_view(text).substr(body_start, epilogue - body_start));
  nested += "    mv_po = oPos;\n    }\n";
  text.insert(epilogue, nested);
  return text;
}

}  // namespace

std::string AddMotionInterface(std::string text) {
  text = WrapFirst(std::move(text), "    float fogamt : TEXCOORD4;\n", "",
                   "    float4 mvc : TEXCOORD6;\n    float4 mvp : TEXCOORD7;\n");
  size_t last = text.find("    float4 lt[56];\n");
  if (last == std::string::npos) return text;
  // The buffer goes after the "};" closing the block that holds lt; the 3 is the length of that
  // line with its newline.
  size_t end = text.find("};\n", last);
  if (end == std::string::npos) return text;
  text.insert(end + 3, kMotionBuffer);
  return text;
}

std::string AddMotionVectors(std::string text, MotionMode mode) {
  text = AddMotionInterface(std::move(text));
  // Looked up only after AddMotionInterface, whose insertions shift every later offset.
  size_t epilogue = text.find(kProgramEpilogue);
  if (epilogue != std::string::npos && mode != MotionMode::kFixedFunction) {
    if (mode == MotionMode::kProgram) {
      size_t size = text.size();
      text = AddPreviousProgram(std::move(text), epilogue);
      // Without the second run mv_po is undeclared, so the text kPreviousClip would not compile.
      if (text.size() == size) return text;
    } else if (mode == MotionMode::kScreenOverlay) {
      text.insert(epilogue, "\n    float4 mv_po = oPos;\n");
    } else {
      return text;
    }
    std::string after(kPreviousClip);
    if (mode == MotionMode::kScreenOverlay) after += kOverlayMarker;
    after += kJitter;
    return WrapFirst(std::move(text), kProgramPosition, "", after);
  }
  if (mode == MotionMode::kFixedFunction) {
    // Transforms the same input position by last frame's matrix, next to the current transform
    // where ip is in scope.
    text = WrapFirst(std::move(text), kFixedFunctionClip, "",
                     "    float4 mv_cp = mul(ip, wvp_prev);\n");
    std::string after = "    o.mvc = cp;\n    o.mvp = mv_cp;\n";
    after += kJitter;
    return WrapFirst(std::move(text), kFixedFunctionPosition, "", after);
  }
  if (mode == MotionMode::kScreenOverlay) {
    // Reached by overlays without the program epilogue. Equal positions give zero motion.
    std::string after = "    o.mvc = cp;\n    o.mvp = cp;\n";
    after += kOverlayMarker;
    after += kJitter;
    return WrapFirst(std::move(text), kFixedFunctionPosition, "", after);
  }
  return text;
}

std::string AddPixelMotionOutputs(std::string text) {
  text = AddMotionInterface(std::move(text));
  text = ReplaceText(std::move(text), kPixelHead, kPixelOutputs, false);
  // Takes the last match, leaving any earlier return of the same form as it is. The new ending
  // scales previous minus current position by (0.5, -0.5), so moving from x = 0.1 to 0 gives 0.05.
  size_t last = text.rfind(kPixelReturn);
  if (last != std::string::npos) text.replace(last, kPixelReturn.size(), kPixelEnding);
  return text;
}

}  // namespace qv::gpu

#include "gpu/smaa/smaa_shader.h"

namespace qv::gpu {
namespace {

constexpr char kPrefix[] =
    "\n"
    "#define SMAA_CUSTOM_SL 1\n"
    "#define SMAA_PRESET_HIGH 1\n"
    "SamplerState LinearSampler : register(s0);\n"
    "SamplerState PointSampler : register(s1);\n"
    "cbuffer B : register(b1) { float4 rtm; float4 pad; };\n"
    "#define SMAA_RT_METRICS rtm\n"
    "#define SMAATexture2D(tex) Texture2D tex\n"
    "#define SMAATexturePass2D(tex) tex\n"
    "#define SMAASampleLevelZero(tex, coord) tex.SampleLevel(LinearSampler, coord, 0)\n"
    "#define SMAASampleLevelZeroPoint(tex, coord) tex.SampleLevel(PointSampler, coord, 0)\n"
    "#define SMAASampleLevelZeroOffset(tex, coord, offset) tex.SampleLevel(LinearSampler, coord, "
    "0, offset)\n"
    "#define SMAASample(tex, coord) tex.Sample(LinearSampler, coord)\n"
    "#define SMAASamplePoint(tex, coord) tex.Sample(PointSampler, coord)\n"
    "#define SMAASampleOffset(tex, coord, offset) tex.Sample(LinearSampler, coord, offset)\n"
    "#define SMAA_FLATTEN [flatten]\n"
    "#define SMAA_BRANCH [branch]\n"
    "#define SMAAGather(tex, coord) tex.Gather(LinearSampler, coord, 0)\n";

// The passes. The text itself carries no comments; they stand here beside the text they explain.
constexpr char kBody[] =
    // The preset's values as the method publishes them, and the tables' layouts
    // (gpu/smaa/smaa_tables.h).
    R"(#if !defined(SMAA_CUSTOM_SL)
#error "SMAA's sampling macros are missing"
#endif
#if defined(SMAA_PRESET_HIGH)
#define SMAA_THRESHOLD 0.1
#define SMAA_MAX_SEARCH_STEPS 16
#define SMAA_MAX_SEARCH_STEPS_DIAG 8
#define SMAA_CORNER_ROUNDING 25
#else
#error "SMAA needs its preset"
#endif
#define SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR 2.0
#define SMAA_CORNER_ROUNDING_NORM (float(SMAA_CORNER_ROUNDING) / 100.0)
#define SMAA_AREATEX_SIZE float2(160.0, 560.0)
#define SMAA_AREATEX_MAX_DISTANCE 16.0
#define SMAA_AREATEX_MAX_DISTANCE_DIAG 20.0
#define SMAA_AREATEX_DIAG_COLUMN 80.0
#define SMAA_AREATEX_BAND_ROWS 80.0
#define SMAA_SEARCHTEX_SIZE float2(64.0, 16.0)
#define SMAA_SEARCHTEX_UNIT 127.0
#define SMAA_SEARCH_LINE_ON 0.8281
)"
    // Vertex-stage offsets of the edge pass: left and top, right and bottom, two to the
    // left and two up.
    R"(void SMAAEdgeDetectionVS(float2 texcoord, out float4 offset[3]) {
  offset[0] = texcoord.xyxy + SMAA_RT_METRICS.xyxy * float4(-1.0, 0.0, 0.0, -1.0);
  offset[1] = texcoord.xyxy + SMAA_RT_METRICS.xyxy * float4(1.0, 0.0, 0.0, 1.0);
  offset[2] = texcoord.xyxy + SMAA_RT_METRICS.xyxy * float4(-2.0, 0.0, 0.0, -2.0);
}
float SMAALuma(SMAATexture2D(colorTex), float2 coord) {
  return dot(SMAASampleLevelZero(colorTex, coord).rgb, float3(0.2126, 0.7152, 0.0722));
}
)"
    // Luma edges on the left (x) and top (y) side of the pixel; an edge is dropped when a
    // neighbouring one is more than the adaptation factor stronger.
    R"(float2 SMAALumaEdgeDetectionPS(float2 texcoord, float4 offset[3], SMAATexture2D(colorTex)) {
  float here = SMAALuma(SMAATexturePass2D(colorTex), texcoord);
  float2 leftTop = float2(SMAALuma(SMAATexturePass2D(colorTex), offset[0].xy),
                          SMAALuma(SMAATexturePass2D(colorTex), offset[0].zw));
  float2 delta = abs(here - leftTop);
  float2 edges = step(float2(SMAA_THRESHOLD, SMAA_THRESHOLD), delta);
  if (edges.x + edges.y == 0.0)
    discard;
  float2 rightBottom = float2(SMAALuma(SMAATexturePass2D(colorTex), offset[1].xy),
                              SMAALuma(SMAATexturePass2D(colorTex), offset[1].zw));
  float2 farLeftTop = float2(SMAALuma(SMAATexturePass2D(colorTex), offset[2].xy),
                             SMAALuma(SMAATexturePass2D(colorTex), offset[2].zw));
  float2 around = max(abs(here - rightBottom), abs(leftTop - farLeftTop));
  float strongest = max(max(around.x, around.y), max(delta.x, delta.y));
  edges *= step(float2(strongest, strongest), SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR * delta);
  return edges;
}
)"
    // Vertex-stage offsets of the weight pass: where the four line searches start (a
    // quarter texel into the pair they read, an eighth towards the row or column across
    // the edge) and where they must stop.
    R"(void SMAABlendingWeightCalculationVS(float2 texcoord, out float2 pixcoord, out float4 offset[3]) {
  pixcoord = texcoord * SMAA_RT_METRICS.zw;
  offset[0] = texcoord.xyxy + SMAA_RT_METRICS.xyxy * float4(-0.25, -0.125, 1.25, -0.125);
  offset[1] = texcoord.xyxy + SMAA_RT_METRICS.xyxy * float4(-0.125, -0.25, -0.125, 1.25);
  offset[2] = float4(offset[0].xz, offset[1].yw) +
              SMAA_RT_METRICS.xxyy * float4(-2.0, 2.0, -2.0, 2.0) * float(SMAA_MAX_SEARCH_STEPS);
}
)"
    // The search table says how many pixels of the last fetched pair belong to the line;
    // e holds the fetched (crossing, line) values, side 0 searches towards smaller
    // coordinates, 1 towards larger ones.
    R"(float SMAASearchLength(SMAATexture2D(searchTex), float2 e, float side) {
  float2 index = round(32.0 * e);
  float2 texel = float2(min(index.x, 31.0) + 32.0 * side, clamp(index.y - 17.0, 0.0, 15.0));
  float stored = SMAASampleLevelZeroPoint(searchTex, (texel + 0.5) / SMAA_SEARCHTEX_SIZE).r;
  return round(stored * (255.0 / SMAA_SEARCHTEX_UNIT));
}
float SMAASearchXLeft(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 texcoord, float end) {
  float2 e = SMAASampleLevelZero(edgesTex, texcoord).rg;
  while (texcoord.x > end && e.g > SMAA_SEARCH_LINE_ON && e.r == 0.0) {
    texcoord.x -= 2.0 * SMAA_RT_METRICS.x;
    e = SMAASampleLevelZero(edgesTex, texcoord).rg;
  }
  float n = SMAASearchLength(SMAATexturePass2D(searchTex), e, 0.0);
  return texcoord.x + SMAA_RT_METRICS.x * (1.25 - n);
}
float SMAASearchXRight(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 texcoord, float end) {
  float2 e = SMAASampleLevelZero(edgesTex, texcoord).rg;
  while (texcoord.x < end && e.g > SMAA_SEARCH_LINE_ON && e.r == 0.0) {
    texcoord.x += 2.0 * SMAA_RT_METRICS.x;
    e = SMAASampleLevelZero(edgesTex, texcoord).rg;
  }
  float n = SMAASearchLength(SMAATexturePass2D(searchTex), e, 1.0);
  return texcoord.x + SMAA_RT_METRICS.x * (n - 1.25);
}
float SMAASearchYUp(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 texcoord, float end) {
  float2 e = SMAASampleLevelZero(edgesTex, texcoord).gr;
  while (texcoord.y > end && e.y > SMAA_SEARCH_LINE_ON && e.x == 0.0) {
    texcoord.y -= 2.0 * SMAA_RT_METRICS.y;
    e = SMAASampleLevelZero(edgesTex, texcoord).gr;
  }
  float n = SMAASearchLength(SMAATexturePass2D(searchTex), e, 0.0);
  return texcoord.y + SMAA_RT_METRICS.y * (1.25 - n);
}
float SMAASearchYDown(SMAATexture2D(edgesTex), SMAATexture2D(searchTex), float2 texcoord, float end) {
  float2 e = SMAASampleLevelZero(edgesTex, texcoord).gr;
  while (texcoord.y < end && e.y > SMAA_SEARCH_LINE_ON && e.x == 0.0) {
    texcoord.y += 2.0 * SMAA_RT_METRICS.y;
    e = SMAASampleLevelZero(edgesTex, texcoord).gr;
  }
  float n = SMAASearchLength(SMAATexturePass2D(searchTex), e, 1.0);
  return texcoord.y + SMAA_RT_METRICS.y * (n - 1.25);
}
)"
    // Area lookups: the crossing values read a quarter texel towards the row or column
    // across the edge (0, 0.25, 0.75 or 1) pick the cell, the distances (orthogonal: their
    // square roots) the texel, the sub-sample index the band.
    R"(float2 SMAAArea(SMAATexture2D(areaTex), float2 dist, float e1, float e2, float band) {
  float2 texel = SMAA_AREATEX_MAX_DISTANCE * round(4.0 * float2(e1, e2)) + dist;
  float2 coord = (texel + 0.5) / SMAA_AREATEX_SIZE;
  coord.y += band * SMAA_AREATEX_BAND_ROWS / SMAA_AREATEX_SIZE.y;
  return SMAASampleLevelZero(areaTex, coord).rg;
}
float2 SMAAAreaDiag(SMAATexture2D(areaTex), float2 dist, float2 codes, float band) {
  float2 texel = SMAA_AREATEX_MAX_DISTANCE_DIAG * codes + dist;
  texel.x += SMAA_AREATEX_DIAG_COLUMN;
  float2 coord = (texel + 0.5) / SMAA_AREATEX_SIZE;
  coord.y += band * SMAA_AREATEX_BAND_ROWS / SMAA_AREATEX_SIZE.y;
  return SMAASampleLevelZero(areaTex, coord).rg;
}
)"
    // Diagonal lines. One fetch a quarter texel right of a pixel's centre reads its edges
    // (weight 3 of 4) and its right neighbour's (1 of 4) apart.
    R"(void SMAAEdgePair(SMAATexture2D(edgesTex), float2 coord, out float2 own, out float2 right) {
  float2 v = round(4.0 * SMAASampleLevelZero(edgesTex, coord + float2(0.25 * SMAA_RT_METRICS.x, 0.0)).rg);
  own = step(float2(2.5, 2.5), v);
  right = step(float2(0.5, 0.5), fmod(v, 3.0));
}
)"
    // Steps along dir while the pixels stay on the line: rising lines ("/", falling 0)
    // have a left and a top edge on every pixel, falling ones ("\", falling 1) a top edge
    // and a left edge on the right neighbour.
    R"(float SMAASearchDiag(SMAATexture2D(edgesTex), float2 texcoord, float2 dir, float falling) {
  float steps = 0.0;
  [loop]
  for (int i = 0; i < SMAA_MAX_SEARCH_STEPS_DIAG; i++) {
    float2 own, right;
    SMAAEdgePair(SMAATexturePass2D(edgesTex), texcoord + (steps + 1.0) * dir * SMAA_RT_METRICS.xy, own, right);
    SMAA_BRANCH
    if (own.y * lerp(own.x, right.x, falling) < 0.5)
      break;
    steps += 1.0;
  }
  return steps;
}
)"
    // Weights of the diagonal lines through the pixel, (0, 0) when there is none. An end's
    // code: bit 0 the boundary runs on straight past it, bit 1 it folds back over the line;
    // an end beyond the search's reach has code 0.
    R"(float2 SMAACalculateDiagWeights(SMAATexture2D(edgesTex), SMAATexture2D(areaTex), float2 texcoord, float2 e, float4 subsampleIndices) {
  float2 weights = float2(0.0, 0.0);
  float2 own, right, d, codes;
  float2 reach = float2(SMAA_MAX_SEARCH_STEPS_DIAG - 0.5, SMAA_MAX_SEARCH_STEPS_DIAG - 0.5);
  SMAA_BRANCH
  if (e.r > 0.0) {
    d.x = SMAASearchDiag(SMAATexturePass2D(edgesTex), texcoord, float2(-1.0, 1.0), 0.0);
    d.y = SMAASearchDiag(SMAATexturePass2D(edgesTex), texcoord, float2(1.0, -1.0), 0.0);
    SMAA_BRANCH
    if (d.x + d.y > 2.0) {
      SMAAEdgePair(SMAATexturePass2D(edgesTex), texcoord + float2(-d.x, d.x + 1.0) * SMAA_RT_METRICS.xy, own, right);
      codes.x = own.x + 2.0 * own.y;
      SMAAEdgePair(SMAATexturePass2D(edgesTex), texcoord + float2(d.y + 1.0, -d.y) * SMAA_RT_METRICS.xy, own, right);
      codes.y = own.y + 2.0 * own.x;
      codes *= step(d, reach);
      weights += SMAAAreaDiag(SMAATexturePass2D(areaTex), d, codes, subsampleIndices.z);
    }
  }
  SMAAEdgePair(SMAATexturePass2D(edgesTex), texcoord, own, right);
  SMAA_BRANCH
  if (right.x > 0.0) {
    d.x = SMAASearchDiag(SMAATexturePass2D(edgesTex), texcoord, float2(1.0, 1.0), 1.0);
    d.y = SMAASearchDiag(SMAATexturePass2D(edgesTex), texcoord, float2(-1.0, -1.0), 1.0);
    SMAA_BRANCH
    if (d.x + d.y > 2.0) {
      SMAAEdgePair(SMAATexturePass2D(edgesTex), texcoord + float2(d.x, d.x + 1.0) * SMAA_RT_METRICS.xy, own, right);
      codes.x = right.x + 2.0 * own.y;
      SMAAEdgePair(SMAATexturePass2D(edgesTex), texcoord + float2(-d.y - 1.0, -d.y) * SMAA_RT_METRICS.xy, own, right);
      codes.y = own.y + 2.0 * right.x;
      codes *= step(d, reach);
      weights += SMAAAreaDiag(SMAATexturePass2D(areaTex), d, codes, subsampleIndices.w);
    }
  }
  return weights;
}
)"
    // Corners: where the crossing edge at the nearer end runs on past the line's own row
    // (or column), the shape has a real corner there, which keeps only the rounding's share
    // of its blending.
    R"(void SMAAHorizontalCorners(SMAATexture2D(edgesTex), inout float2 weights, float4 ends, float2 d) {
  float2 nearer = step(d.xy, d.yx);
  float2 rounding = (1.0 - SMAA_CORNER_ROUNDING_NORM) * nearer / (nearer.x + nearer.y);
  float2 keep = float2(1.0, 1.0);
  keep.x -= rounding.x * SMAASampleLevelZeroOffset(edgesTex, ends.xy, int2(0, 1)).r;
  keep.x -= rounding.y * SMAASampleLevelZeroOffset(edgesTex, ends.zw, int2(1, 1)).r;
  keep.y -= rounding.x * SMAASampleLevelZeroOffset(edgesTex, ends.xy, int2(0, -2)).r;
  keep.y -= rounding.y * SMAASampleLevelZeroOffset(edgesTex, ends.zw, int2(1, -2)).r;
  weights *= saturate(keep);
}
void SMAAVerticalCorners(SMAATexture2D(edgesTex), inout float2 weights, float4 ends, float2 d) {
  float2 nearer = step(d.xy, d.yx);
  float2 rounding = (1.0 - SMAA_CORNER_ROUNDING_NORM) * nearer / (nearer.x + nearer.y);
  float2 keep = float2(1.0, 1.0);
  keep.x -= rounding.x * SMAASampleLevelZeroOffset(edgesTex, ends.xy, int2(1, 0)).g;
  keep.x -= rounding.y * SMAASampleLevelZeroOffset(edgesTex, ends.zw, int2(1, 1)).g;
  keep.y -= rounding.x * SMAASampleLevelZeroOffset(edgesTex, ends.xy, int2(-2, 0)).g;
  keep.y -= rounding.y * SMAASampleLevelZeroOffset(edgesTex, ends.zw, int2(-2, 1)).g;
  weights *= saturate(keep);
}
)"
    // Weights: r how much of the top neighbour the pixel takes, g how much of the pixel
    // its top neighbour takes, b and a the same for the left neighbour. A diagonal line
    // through the pixel wins over its orthogonal ones.
    R"(float4 SMAABlendingWeightCalculationPS(float2 texcoord, float2 pixcoord, float4 offset[3], SMAATexture2D(edgesTex), SMAATexture2D(areaTex), SMAATexture2D(searchTex), float4 subsampleIndices) {
  float4 weights = float4(0.0, 0.0, 0.0, 0.0);
  float2 e = SMAASampleLevelZero(edgesTex, texcoord).rg;
  SMAA_BRANCH
  if (e.g > 0.0) {
    weights.rg = SMAACalculateDiagWeights(SMAATexturePass2D(edgesTex), SMAATexturePass2D(areaTex), texcoord, e, subsampleIndices);
    SMAA_BRANCH
    if (weights.r + weights.g == 0.0) {
      float3 ends;
      ends.x = SMAASearchXLeft(SMAATexturePass2D(edgesTex), SMAATexturePass2D(searchTex), offset[0].xy, offset[2].x);
      ends.y = SMAASearchXRight(SMAATexturePass2D(edgesTex), SMAATexturePass2D(searchTex), offset[0].zw, offset[2].y);
      ends.z = offset[1].y;
      float2 d = abs(round(ends.xy * SMAA_RT_METRICS.zz - pixcoord.xx));
      float e1 = SMAASampleLevelZero(edgesTex, ends.xz).r;
      float e2 = SMAASampleLevelZeroOffset(edgesTex, ends.yz, int2(1, 0)).r;
      weights.rg = SMAAArea(SMAATexturePass2D(areaTex), sqrt(d), e1, e2, subsampleIndices.x);
      SMAAHorizontalCorners(SMAATexturePass2D(edgesTex), weights.rg, float4(ends.x, texcoord.y, ends.y, texcoord.y), d);
    } else {
      e.r = 0.0;
    }
  }
  SMAA_BRANCH
  if (e.r > 0.0) {
    float3 ends;
    ends.x = SMAASearchYUp(SMAATexturePass2D(edgesTex), SMAATexturePass2D(searchTex), offset[1].xy, offset[2].z);
    ends.y = SMAASearchYDown(SMAATexturePass2D(edgesTex), SMAATexturePass2D(searchTex), offset[1].zw, offset[2].w);
    ends.z = offset[0].x;
    float2 d = abs(round(ends.xy * SMAA_RT_METRICS.ww - pixcoord.yy));
    float e1 = SMAASampleLevelZero(edgesTex, ends.zx).g;
    float e2 = SMAASampleLevelZeroOffset(edgesTex, ends.zy, int2(0, 1)).g;
    weights.ba = SMAAArea(SMAATexturePass2D(areaTex), sqrt(d), e1, e2, subsampleIndices.y);
    SMAAVerticalCorners(SMAATexturePass2D(edgesTex), weights.ba, float4(texcoord.x, ends.x, texcoord.x, ends.y), d);
  }
  return weights;
}
)"
    // Vertex-stage offsets of the blend pass: the right and the bottom neighbour, whose
    // weights towards this pixel are stored with them.
    R"(void SMAANeighborhoodBlendingVS(float2 texcoord, out float4 offset) {
  offset = texcoord.xyxy + SMAA_RT_METRICS.xyxy * float4(1.0, 0.0, 0.0, 1.0);
}
)"
    // Each pixel takes from its neighbours along the stronger direction, by moving its
    // bilinear fetches towards them by their weights.
    R"(float4 SMAANeighborhoodBlendingPS(float2 texcoord, float4 offset, SMAATexture2D(colorTex), SMAATexture2D(blendTex)) {
  float4 a;
  a.x = SMAASampleLevelZero(blendTex, offset.xy).a;
  a.y = SMAASampleLevelZero(blendTex, offset.zw).g;
  a.wz = SMAASampleLevelZero(blendTex, texcoord).xz;
  SMAA_BRANCH
  if (dot(a, float4(1.0, 1.0, 1.0, 1.0)) < 1e-5)
    return SMAASampleLevelZero(colorTex, texcoord);
  float4 shift = float4(0.0, a.y, 0.0, a.w);
  float2 share = a.yw;
  SMAA_FLATTEN
  if (max(a.x, a.z) > max(a.y, a.w)) {
    shift = float4(a.x, 0.0, a.z, 0.0);
    share = a.xz;
  }
  share /= dot(share, float2(1.0, 1.0));
  float4 coords = texcoord.xyxy + shift * float4(SMAA_RT_METRICS.xy, -SMAA_RT_METRICS.xy);
  return share.x * SMAASampleLevelZero(colorTex, coords.xy) + share.y * SMAASampleLevelZero(colorTex, coords.zw);
}
)";

constexpr char kSuffix[] =
    "Texture2D t0 : register(t0);\n"
    "Texture2D t1 : register(t1);\n"
    "Texture2D t2 : register(t2);\n"
    "struct O { float4 p : SV_Position; float2 uv : TEXCOORD0; };\n"
    "O vs(uint id : SV_VertexID) {\n"
    "  O o;\n"
    "  o.uv = float2((id << 1) & 2, id & 2);\n"
    "  o.p = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "  return o;\n"
    "}\n"
    "float4 edges(O i) : SV_Target {\n"
    "  float4 offset[3];\n"
    "  SMAAEdgeDetectionVS(i.uv, offset);\n"
    "  return float4(SMAALumaEdgeDetectionPS(i.uv, offset, t0), 0, 0);\n"
    "}\n"
    "float4 weights(O i) : SV_Target {\n"
    "  float2 pixcoord;\n"
    "  float4 offset[3];\n"
    "  SMAABlendingWeightCalculationVS(i.uv, pixcoord, offset);\n"
    "  return SMAABlendingWeightCalculationPS(i.uv, pixcoord, offset, t0, t1, t2, float4(0, 0, 0, "
    "0));\n"
    "}\n"
    "float4 blend(O i) : SV_Target {\n"
    "  float4 offset;\n"
    "  SMAANeighborhoodBlendingVS(i.uv, offset);\n"
    "  return SMAANeighborhoodBlendingPS(i.uv, offset, t0, t1);\n"
    "}\n";

}  // namespace

const std::string& SmaaShaderText() {
  static const auto* text = new std::string(std::string(kPrefix) + kBody + kSuffix);
  return *text;
}

const char* SmaaShaderPrefix() {
  return kPrefix;
}

const char* SmaaShaderBody() {
  return kBody;
}

const char* SmaaShaderSuffix() {
  return kSuffix;
}

}  // namespace qv::gpu

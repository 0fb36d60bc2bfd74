/*
 * Computes the position of one vertex, either blended between two morph targets and moved by the
 * part's matrix, or summed over up to four bones. Both functions read a small request record in
 * guest memory and return the part, whether or not they wrote a point. The skinned path takes each
 * bone's matrix from HierarchyBoneMatrix. Sums are held in f64 but pass through At after each
 * operation, so they follow the precision set in the guest context. A separate lookup turns a
 * texture-coordinate set into its number by a jump table.
 */
#include "game/objects/part_vertices.h"

#include "engine/collision/skeletons.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/part_visitors.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kBones = 4;
// The position in this list is the case number, and TexCoordSetIndex returns it plus one, so the
// order must be kept.
constexpr u32 kTexCoordLabels[] = {0x33BCF, 0x33BD8, 0x33BE1, 0x33BEA,
                                   0x33BF3, 0x33BFC, 0x33C05, 0x33C0E};

// The two users read the record differently: at +4 the morph vertex stores the point itself, while
// the skinned vertex finds there the address to write to, with the hierarchy at +8.
struct VertexRequest : GuestRecord<16> {
  auto vertex() const { return Field<u32, 0>(); }
  static constexpr u32 kPoint = 4;
  auto out() const { return Field<u32, 4>(); }
  auto hierarchy() const { return Field<u32, 8>(); }
};

f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

u32 TargetPositions(Env& g, u32 targets, s32 index) {
  // The index is not checked here; callers pass 0 or one they have already compared with the
  // target count.
  return g[Guest<MorphTarget>{targets + MorphTarget::kSize * static_cast<u32>(index)}].positions();
}

}  // namespace

u32 PartMorphVertex(Env& g, u32 part, u32 request) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  GuestAssert(g, request != 0, 0, 0, 0, 0);
  const ModelPart p = g[Guest<ModelPart>{part}];
  if (p.geometry() == 0) return part;
  const Geometry geo = g[Guest<Geometry>{p.geometry()}];
  const u32 count = geo.vertex_count();
  // The vertex is taken modulo the count: without vertices there is none to read.
  if (count == 0) return part;
  // Vertex 10 of 8 becomes vertex 2, which lies 24 bytes into a target's positions.
  const u32 offset = Vec3::kSize * (g[Guest<VertexRequest>{request}].vertex() % count);
  const u32 point = request + VertexRequest::kPoint;
  const u32 targets = geo.morph_targets();
  const s32 morphs = geo.morph_target_count();
  const s32 start = static_cast<s16>(u16{p.first_target()});  // the keys are read signed
  const s32 end = static_cast<s16>(u16{p.second_target()});
  if (morphs > 1 && start >= 0 && start < morphs && end >= 0 && end < morphs) {
    // Position 1 of duration 4 gives t = 0.25, so the start target weighs 0.75 and the end target
    // 0.25.
    const f64 t = At(g, f64{p.position()} / f64{p.duration()});
    const f64 rest = At(g, f64{f32{g[kFloatOne]}} - t);
    const u32 a = TargetPositions(g, targets, start) + offset;
    const u32 b = TargetPositions(g, targets, end) + offset;
    for (u32 i = 0; i < 12; i += 4) {
      const f64 from = At(g, f64{g.Load<f32>(a + i)} * rest);
      const f64 to = At(g, f64{g.Load<f32>(b + i)} * t);
      g.Store<f32>(point + i, static_cast<f32>(At(g, from + to)));
    }
  } else {
    const u32 a = TargetPositions(g, targets, 0) + offset;
    // Copied as words, so the floats keep their exact bits.
    for (u32 i = 0; i < 12; i += 4) g.Store<u32>(point + i, g.Load<u32>(a + i));
  }
  // Transforms the point in place, for the blended and the copied case alike.
  g.Call(sym::game::Vec3TransformPoints, point, point, 1u, PartRelativeMatrix(g, part, 1));
  return part;
}

u32 PartSkinnedVertex(Env& g, u32 part, u32 request) {
  const VertexRequest r = g[Guest<VertexRequest>{request}];
  g.Call(sym::game::GetWord1Strict, u32{r.hierarchy()});
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const u32 skin = g.Call(sym::game::GeometryGetSkin, geometry);
  if (skin == 0) return part;
  const Geometry geo = g[Guest<Geometry>{geometry}];
  if (geo.morph_target_count() > 1) g.Call(sym::game::SdkDebugPrint, kSeveralMorphTargetsText);
  const u32 v = r.vertex();
  // Unlike the morph vertex, a number at or past the count is refused and not wrapped.
  if (v >= static_cast<u32>(s32{geo.vertex_count()})) return part;
  const u32 position = TargetPositions(g, geo.morph_targets(), 0) + Vec3::kSize * v;
  // A vertex has four one-byte bone numbers and four f32 weights, so vertex 1 starts at +4 in the
  // first array and at +16 in the second.
  const u32 bones = g.Call(sym::game::SkinGetBoneIndices, skin) + kBones * v;
  const u32 weights = g.Call(sym::game::SkinGetWeights, skin) + 4 * kBones * v;
  const u32 binds = g.Call(sym::game::SkinGetBoneMatrices, skin);
  const u32 hierarchy = r.hierarchy();
  const u32 nodes = static_cast<u32>(s32{g[Guest<Skeleton>{hierarchy}].node_count()});

  GuestFrame frame(g, part, Matrix::kSize + kBones * Vec3::kSize);
  // One block below the saved word holds a 64-byte scratch matrix and, right after it, four
  // 12-byte points.
  const u32 combined =
      frame.Local(Matrix::kSize + kBones * Vec3::kSize + 4, Matrix::kSize + kBones * Vec3::kSize);
  const u32 points = combined + Matrix::kSize;
  bool used[kBones] = {};
  for (u32 i = 0; i < kBones; ++i) {
    const u32 bone = g.Load<u8>(bones + i);
    // The bone's point stays unset, so used[i] must remain false to keep the sum from reading it.
    if (bone >= nodes) continue;
    used[i] = true;
    const u32 matrix = HierarchyBoneMatrix(g, hierarchy, bone);
    // The bind matrix is the left operand and the bone's own matrix the right. The scratch matrix
    // is reused for each bone, so the point has to be transformed before the next pass.
    g.Call(sym::game::MatrixMultiply, combined, binds + Matrix::kSize * bone, matrix);
    g.Call(sym::game::Vec3TransformPoints, points + Vec3::kSize * i, position, 1u, combined);
  }
  f64 sum[3];
  // The sum starts from three floats in guest memory, not from a literal zero.
  for (u32 c = 0; c < 3; ++c) sum[c] = g.Load<f32>(kSkinSumStart + 4 * c);
  for (u32 i = 0; i < kBones; ++i) {
    // The remaining weights are not scaled up to make good for a skipped bone.
    if (!used[i]) continue;
    const f64 w = g.Load<f32>(weights + 4 * i);
    for (u32 c = 0; c < 3; ++c) {
      sum[c] = At(g, sum[c] + At(g, w * f64{g.Load<f32>(points + Vec3::kSize * i + 4 * c)}));
    }
  }
  const u32 out = r.out();
  for (u32 c = 0; c < 3; ++c) g.Store<f32>(out + 4 * c, static_cast<f32>(sum[c]));
  return part;
}

u32 HierarchyBoneMatrix(Env& g, u32 hierarchy, u32 bone) {
  const Guest<SkeletonNode> node =
      Guest<SkeletonNode>{g[Guest<Skeleton>{hierarchy}].nodes()}.At(bone);
  const u32 frame = g[node].frame();
  if (frame == 0) {
    // Ends the game: there is no matrix to give.
    g.Call(sym::game::SdkDebugPrint, kFramelessNodeText);
    return 0;
  }
  return g.Call(sym::game::FrameGetWorldMatrix, frame);
}

u32 TexCoordSetIndex(Env& g, u32 set) {
  if (set < 1 || set > 8) return 0;
  // Sets count from 1 and cases from 0: set 3 is case 2 and comes back as 3. A jump that leads to
  // none of the labels gives 0.
  const u32 c = JumpTableCase(g, kTexCoordSetTable, set - 1, kTexCoordLabels);
  return c == kJumpedAway ? 0 : c + 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartMorphVertex),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinnedVertex),
    QV_SYMBOL_ROW(Cdecl, game::HierarchyBoneMatrix),
    QV_SYMBOL_ROW(Cdecl, game::TexCoordSetIndex),
};

}  // namespace
}  // namespace qv::game

/*
 * Steps a hierarchy interpolator's time and measures how far skinned vertices reach around each
 * node. HierarchyComputeBounds poses the hierarchy under changed flags, starts the node boxes,
 * sends one part or a whole model through PartAccumulateNodeBounds, then restores flags and pose.
 * The parts share one job record, which holds the node boxes and a destination pointer that may
 * move on from part to part. Node boxes are started once per run, so they gather over its parts.
 */
#include "game/objects/skinned_bounds.h"

#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/model_bounds.h"
#include "game/objects/part_callbacks.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The members of the hierarchy interpolator used here.
struct Interpolator : GuestRecord<52> {
  auto flags() const { return Field<u32, 0>(); }
  auto node_count() const { return Field<u32, 4>(); }
  // Zero means no animation, and a time step then does nothing.
  auto animation() const { return Field<u32, 8>(); }
  auto time() const { return Field<f32, 12>(); }
  // Nonzero sends forward steps to SkeletonAdvance; zero sets the animation again and then the
  // summed time.
  auto add_forward() const { return Field<u32, 16>(); }
};
// Or-ed into the flag word for the length of a bounds run: 0x11 becomes 0x6011.
constexpr u32 kBoundsRun = 0x6000;
// Two points of three floats, the maximum first and the minimum 12 bytes on.
constexpr u32 kBoxSize = 24;
constexpr u32 kBones = 4;
constexpr u32 kSkinMatrixCount = 0;

// The locals of the node bounds, 16-byte aligned in the routine's frame.
constexpr u32 kSkinning = 0;                                  // S_k, four matrices
constexpr u32 kSkinned = kSkinning + kBones * Matrix::kSize;  // P_k, four points
constexpr u32 kBlended = kSkinned + kBones * 12;              // B
constexpr u32 kInverse = kBlended + 12;                       // the node's inverse
constexpr u32 kLocal = kInverse + Matrix::kSize;              // L
constexpr u32 kCorners = kLocal + 16;                         // the node box's corners moved
// With 64-byte matrices the offsets run 0, 256, 304, 316, 380 and 396, and the total is 428.
constexpr u32 kLocalsSize = kCorners + kBoxSize + 8;

// Brings an intermediate result to the precision held in the guest's context, so sums round step
// by step and not only at the final store.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

}  // namespace

void HierarchyAdvanceTime(Env& g, u32 interpolator, f32 dt, u32 update) {
  GuestAssert(g, interpolator != 0, 0, 0, 0, 0);
  // A step this close to zero is dropped whole: the matrices are not updated either, even when
  // update is set.
  if (g.Call(sym::game::FloatWithinRange, dt, 0.0f, f32{g[kHierarchyTimeTolerance]}) != 0) return;
  const Interpolator h = g[Guest<Interpolator>{interpolator}];
  const u32 animation = h.animation();
  if (animation == 0) return;
  if (dt < f32{g[kFloatZero]}) {
    // The amount to rewind is passed as a positive number: a dt of -0.25 rewinds by 0.25.
    g.Call(sym::game::SkeletonRewind, interpolator, -dt);
  } else if (h.add_forward() != 0) {
    g.Call(sym::game::SkeletonAdvance, interpolator, dt);
  } else {
    // The sum is taken before the animation is set again, so it rests on the old time whatever
    // that call does to it: 0.75 + 0.5 gives 1.25.
    const f32 t = static_cast<f32>(At(g, f64{h.time()} + f64{dt}));
    g.Call(sym::game::SkeletonSetAnimation, interpolator, animation);
    g.Call(sym::game::SkeletonSetTime, interpolator, t);
  }
  if (update != 0) g.Call(sym::game::SkeletonUpdateMatrices, interpolator);
}

u32 HierarchyComputeBounds(Env& g, u32 job) {
  const BoundsJob j = g[Guest<BoundsJob>{job}];
  const u32 n = g.Call(sym::game::GetNodeCount, job);
  const u32 interpolator = j.hierarchy();
  const Interpolator h = g[Guest<Interpolator>{interpolator}];
  const u32 saved = h.flags();
  h.flags() = saved | kBoundsRun;
  const f32 t = h.time();
  // The time is set to its own value so that the pose is worked out under the changed flags.
  g.Call(sym::game::SkeletonSetTime, interpolator, t);
  g.Call(sym::game::SkeletonUpdateMatrices, interpolator);
  // Both corners start at one fixed point. If that is the origin, each box holds its node's own
  // position even when no vertex touches it.
  for (u32 d = 0; d < n; ++d)
    g.Call(sym::game::BoxFromPoint, j.node_boxes() + kBoxSize * d, kSkinSumStart);
  if ((j.options() & kQuerySinglePart) != 0) {
    GuestAssert(g, j.part() != 0, 0, 0, 0, 0);
    PartAccumulateNodeBounds(g, j.part(), job);
  } else {
    g.Call(sym::game::ModelForAllParts, u32{j.model()}, sym::game::PartAccumulateNodeBounds.address,
           job);
  }
  // The flags must go back before the time is set again, or the pose left behind would still be
  // the one made for the bounds run.
  h.flags() = saved;
  g.Call(sym::game::SkeletonSetTime, interpolator, t);
  g.Call(sym::game::SkeletonUpdateMatrices, interpolator);
  return 1;
}

u32 PartAccumulateNodeBounds(Env& g, u32 part, u32 job) {
  const u32 n = g.Call(sym::game::GetNodeCount, job);
  const u32 skin = PartSkinData(g, part);
  // A part without skin leaves node boxes and destination alone, and with one box per part it
  // takes up no output box.
  if (skin == 0) return part;
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  if (geo.morph_target_count() > 1) g.Call(sym::game::SdkDebugPrint, kSeveralMorphTargetsText);
  GuestFrame frame(g, part, kLocalsSize + 16);
  // Rounds up to a multiple of 16, for example 0x1004 to 0x1010. That moves the start by at most
  // 15 bytes, which the 16 extra bytes of the frame cover.
  const u32 locals = (frame.Local(kLocalsSize + 20, kLocalsSize + 16) + 15) & ~15u;
  const u32 indices = g.Call(sym::game::SkinGetBoneIndices, skin);
  const u32 weights = g.Call(sym::game::SkinGetWeights, skin);
  const u32 inverses = g.Call(sym::game::SkinGetBoneMatrices, skin);
  const u32 positions = g[Guest<MorphTarget>{u32{geo.morph_targets()}}].positions();
  const u32 vertices = geo.vertex_count();
  const BoundsJob j = g[Guest<BoundsJob>{job}];
  // The bone indexes come with the level's model file: each is held to both arrays.
  const u32 matrices = g.Load<u32>(skin + kSkinMatrixCount);
  // The index is used both for a node's world matrix and for the skin's inverse matrices, so it
  // must be below both counts.
  const auto valid = [&](u32 bone) { return bone < n && bone < matrices; };
  for (u32 d = 0; d < n; ++d) {
    const u32 node_box = j.node_boxes() + kBoxSize * d;
    for (u32 v = 0; v < vertices; ++v) {
      const u32 bones = indices + kBones * v;
      const u32 w = weights + 4 * kBones * v;
      bool counts = false;
      for (u32 k = 0; k < kBones; ++k) {
        // One slot must exceed the threshold by itself; slots naming the same bone are not added
        // up. Four slots of 0.1 against a threshold of 0.1 do not count.
        if (g.Load<u8>(bones + k) == d && g.Load<f32>(w + 4 * k) > j.threshold()) counts = true;
      }
      if (!counts) continue;
      for (u32 k = 0; k < kBones; ++k) {
        const u32 bone = g.Load<u8>(bones + k);
        // A skipped slot keeps whatever point an earlier vertex left there, so the blend below
        // must skip exactly the same slots.
        if (!valid(bone)) continue;
        const u32 s = locals + kSkinning + Matrix::kSize * k;
        g.Call(sym::game::MatrixMultiply, s, inverses + Matrix::kSize * bone,
               g.Call(sym::game::GetEntryWorldMatrix, job, bone));
        g.Call(sym::game::Vec3TransformPoints, locals + kSkinned + 12 * k, positions + 12 * v, 1u,
               s);
      }
      const u32 blended = locals + kBlended;
      for (u32 c = 0; c < 12; c += 4) {
        f64 sum = g.Load<f32>(kSkinSumStart + c);
        bool first = true;
        for (u32 k = 0; k < kBones; ++k) {
          // The remaining weights are not scaled up. A vertex at x = 2 with weights 0.5, 0.5 and
          // 0.25, of which only the first bone is valid and unmoved, blends to x = 1.
          if (!valid(g.Load<u8>(bones + k))) continue;
          const f64 term =
              At(g, f64{g.Load<f32>(w + 4 * k)} * f64{g.Load<f32>(locals + kSkinned + 12 * k + c)});
          sum = first ? At(g, term + sum) : At(g, sum + term);
          first = false;
        }
        g.Store<f32>(blended + c, static_cast<f32>(sum));
      }
      // The blend is in world space, so the node's inverse brings it home: x = 6 becomes -4 for a
      // node at x = 10.
      g.Call(sym::game::MatrixInvert, locals + kInverse,
             g.Call(sym::game::GetEntryWorldMatrix, job, d));
      g.Call(sym::game::Vec3TransformPoints, locals + kLocal, blended, 1u, locals + kInverse);
      g.Call(sym::game::BoxAddPoint, node_box, locals + kLocal);
    }
    const u32 corners = locals + kCorners;
    // This runs for untouched nodes too, so their start points also enter the output box.
    g.Call(sym::game::Vec3TransformPoints, corners, node_box, 2u,
           g.Call(sym::game::GetEntryWorldMatrix, job, d));
    BoxMerge(g, j.destination(), corners);
  }
  const u32 options = j.options();
  // A box shared by several parts is left as it is, since each part would otherwise transform it
  // once more.
  if ((options & kQueryModelSpace) != 0 && (options & (kQueryBoxPerPart | kQuerySinglePart)) != 0) {
    g.Call(sym::game::BoxTransform, u32{j.destination()},
           g.Call(sym::game::PartRelativeMatrix, part, 1u));
  }
  // Moves on only after the transform above, which still needs this part's box. The caller must
  // provide a box for each skinned part.
  if ((options & kQueryBoxPerPart) != 0) j.destination() = j.destination() + kBoxSize;
  return part;
}

u32 GetWord1Strict(Env& g, u32 record) {
  // A null record asserts instead of reading address 4.
  GuestAssert(g, record != 0, 0, 0, 0, 0);
  return g.Load<u32>(record + 4);
}

namespace {

// Ties the four functions to their guest addresses. HierarchyComputeBounds depends on this, as it
// hands PartAccumulateNodeBounds to ModelForAllParts by address.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::HierarchyAdvanceTime),
    QV_SYMBOL_ROW(Cdecl, game::HierarchyComputeBounds),
    QV_SYMBOL_ROW(Cdecl, game::PartAccumulateNodeBounds),
    QV_SYMBOL_ROW(Cdecl, game::GetWord1Strict),
};

}  // namespace
}  // namespace qv::game

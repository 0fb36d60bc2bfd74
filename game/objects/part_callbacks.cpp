/*
 * Routines that act on guest parts, frames and animation records by address, mostly run once per
 * element of an engine walk. The skinned ones first ask PartSkinData whether the part has skin
 * data, and binding a record then fills its matrices from that skin. The morph ones share one
 * layout: PartSetupMorphKeys chains the targets into timed segments, PartAdvanceInterpolator moves
 * a part along them, and PartAnimationTime turns segment and position back into one time. A walk
 * passes a single data word, so results and float inputs travel through the guest address in it.
 */
#include "game/objects/part_callbacks.h"

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "game/records/world_root.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kRecordUsable = 0x2;
constexpr u32 kRecordBound = 0x4000;
constexpr u32 kRecordNodeCount = 4;
constexpr u32 kRecordMatrices = 40;
constexpr u32 kSkinCount = 0;
constexpr u32 kSkinMatrices = 4;
constexpr f32 kLastKeyDuration = 0.001f;

}  // namespace

// The geometry is tested first, so GeometryGetSkin is not called with 0. Callers read 0 as "not
// skinned", whichever step gave it.
u32 PartSkinData(Env& g, u32 part) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return 0;
  return g.Call(sym::game::GeometryGetSkin, geometry);
}

u32 PartAttachAnimationRecord(Env& g, u32 part, u32 record) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  GuestAssert(g, record != 0, 0, 0, 0, 0);
  // A part without skin data is passed over, but the part is still returned so that the walk
  // reaches the next one.
  if (PartSkinData(g, part) != 0) g.Call(sym::game::PartSetSkeleton, part, record);
  return part;
}

u32 PartBindAnimationRecord(Env& g, u32 part, u32 record) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  GuestAssert(g, record != 0, 0, 0, 0, 0);
  if (PartSkinData(g, part) != 0) {
    g.Call(sym::game::PartSetSkeleton, part, record);
    // The skin is asked for again once the skeleton is set, and the matrices are written only if
    // there is one.
    const u32 skin = PartSkinData(g, part);
    if (skin != 0) AnimationRecordSetBindMatrices(g, record, skin);
  }
  return part;
}

void AnimationRecordSetBindMatrices(Env& g, u32 record, u32 skin) {
  const u32 flags = g.Load<u32>(record);
  // A record with bit 0x2 keeps both its flags and its matrices. Otherwise bit 0x4000 is added to
  // what is there, so 0x1 becomes 0x4001. Bit 0x4000 is not tested, so a second call writes the
  // matrices again.
  if ((flags & kRecordUsable) != 0) return;
  g.Store<u32>(record, flags | kRecordBound);
  // The skin comes with the level's model file: its count is held to the record's array.
  const u32 count = g.Load<u32>(skin + kSkinCount);
  const u32 room = g.Load<u32>(record + kRecordNodeCount);
  const u32 from = g.Load<u32>(skin + kSkinMatrices);
  const u32 to = g.Load<u32>(record + kRecordMatrices);
  // The smaller count wins: a skin of 40 matrices with a record of 32 nodes writes indices 0 to
  // 31. The destination is the first argument of MatrixInvert.
  for (u32 i = 0; i < count && i < room; ++i) {
    g.Call(sym::game::MatrixInvert, to + Matrix::kSize * i, from + Matrix::kSize * i);
  }
}

u32 PartStartKeyTable(Env& g, u32 part, u32 key_table_word) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  // The data word is the address of a word holding the key table, hence the extra load. A geometry
  // without delta targets gets no animation.
  if (geometry != 0 && g.Call(sym::game::GeometryGetDeltaTargetCount, geometry) != 0) {
    g.Call(sym::game::PartDeltaSetAnimation, part, g.Load<u32>(key_table_word));
  }
  return part;
}

u32 PartAdvanceInterpolator(Env& g, u32 part, u32 delta_word) {
  const f32 delta = g.Load<f32>(delta_word);
  // Only a step above zero moves the part; zero, a negative value or a NaN fails this comparison
  // and leaves it as it was.
  if (delta > f32{g[kFloatZero]}) {
    g.Call(sym::game::PartGetMorphSegmentIndex, part);
    g.Call(sym::game::PartMorphAdvance, part, delta);
  }
  return part;
}

u32 PartSetupMorphKeys(Env& g, u32 part, u32 flag) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return part;
  const s32 n = g[Guest<Geometry>{geometry}].morph_target_count();
  // With one target or none there is nothing to blend between, and the flag stays as the caller
  // left it.
  if (n <= 1) return part;
  // The n segments must exist before they are set. For n = 4 they run 0 to 1, 1 to 2 and 2 to 3,
  // then 3 to 3.
  g.Call(sym::game::GeometryMorphSegmentsCreate, geometry, n);
  for (s32 i = 0; i < n - 1; ++i) {
    g.Call(sym::game::GeometrySetMorphSegment, geometry, i, static_cast<u32>(i),
           static_cast<u32>(i + 1), f32{g[kSpanStep]});
  }
  const u32 last = static_cast<u32>(n - 1);
  // The last segment starts and ends on the last target, so it holds that shape, and its duration
  // is short but not zero.
  g.Call(sym::game::GeometrySetMorphSegment, geometry, n - 1, last, last, kLastKeyDuration);
  g.Call(sym::game::PartStartMorphSegment, part, 0);
  // The flag is only ever raised here, so one morphing part is enough to set it, and the caller
  // must clear it before the walk.
  g.Store<u32>(flag, 1);
  return part;
}

u32 PartDetectSkin(Env& g, u32 part, u32 flag) {
  if (PartSkinData(g, part) == 0) return part;
  g.Store<u32>(flag, 1);
  // One skinned part settles the question, so the walk stops here.
  return 0;
}

u32 PartVisibleToCamera(Env& g, u32 part, u32 flag) {
  const u32 sphere = g.Call(sym::game::ModelPartGetWorldSphere, part);
  if (sphere == 0) return part;
  const u32 camera = CurrentEngineCamera(g).address;
  // The test needs an enlarged sphere, so a copy is made in a guest stack frame and the part's own
  // world sphere stays unchanged.
  GuestFrame locals(g, part, Sphere::kSize);
  const u32 test = locals.Local(Sphere::kSize + 4, Sphere::kSize);
  // Offsets 0, 4 and 8 carry the centre; the radius is written separately because it is scaled.
  for (u32 i = 0; i < 12; i += 4) g.Store<u32>(test + i, g.Load<u32>(sphere + i));
  g[Guest<Sphere>{test}].radius() = static_cast<f32>(cpu::ApplyPrecision(
      g.ctx, f64{g[Guest<Sphere>{sphere}].radius()} * f64{f32{g[kPatchFactorThree]}}));
  // A zero result lets the walk try the next part; the first part that passes raises the flag and
  // ends it.
  if (g.Call(sym::game::CameraTestSphere, camera, test) == 0) return part;
  g.Store<u32>(flag, 1);
  return 0;
}

u32 PartForAllMaterials(Env& g, u32 part, u32 data) {
  g.Call(sym::game::GeometryForAllMaterials, u32{g[Guest<ModelPart>{part}].geometry()},
         sym::game::MaterialScrollTransformCallback.address, data);
  return part;
}

u32 PartGetAttachedRecord(Env& g, u32 part, u32 out) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  GuestAssert(g, out != 0, 0, 0, 0, 0);
  g.Store<u32>(out, g.Call(sym::game::PartGetSkeleton, part));
  // The walk ends at its first part, even when the record stored is 0.
  return 0;
}

u32 FrameFindHierarchy(Env& g, u32 frame, u32 result) {
  GuestAssert(g, frame != 0, 0, 0, 0, 0);
  GuestAssert(g, result != 0, 0, 0, 0, 0);
  // The frame is asked before its children, so a skeleton on it ends the search without going
  // deeper. The children are visited by this same routine through its guest address.
  const u32 data = g.Call(sym::game::FrameGetSkeleton, frame);
  g.Store<u32>(result, data);
  if (data != 0) return 0;
  g.Call(sym::game::FrameForAllChildren, frame, sym::game::FrameFindHierarchy.address, result);
  return frame;
}

f64 PartAnimationTime(Env& g, u32 model, u32 part) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  f64 time = f32{g[kFloatZero]};
  const ModelPart p = g[Guest<ModelPart>{part}];
  const u32 geometry = p.geometry();
  if (geometry == 0) return time;
  const s32 n = g[Guest<Geometry>{geometry}].morph_target_count();
  if (n < 2) return time;
  const s32 key = g.Call(sym::game::PartGetMorphSegmentIndex, part);
  const f64 duration = f32{g[kSpanStep]};
  // Whole segments before this one count one step each, and the position inside it is added. If
  // the step were 0.5, key 2 at position 0.25 would give 1.25. A negative key leaves the time at
  // zero.
  if (key >= 0 && key < n - 1) {
    const f64 start = cpu::ApplyPrecision(g.ctx, static_cast<f64>(key) * duration);
    time = cpu::ApplyPrecision(g.ctx, f64{p.position()} + start);
  } else if (key >= n - 1) {
    // On the closing segment the position is ignored: with four targets the time stays at three
    // steps.
    time = cpu::ApplyPrecision(g.ctx, static_cast<f64>(n - 1) * duration);
  }
  return time;
}

u32 FrameRotateAboutPivot(Env& g, u32 frame, u32 pivot, f32 angle) {
  RotateAboutPivot(g, frame, pivot, Matrix::kRight, angle);
  return frame;
}

namespace {

// These rows tie the routines to their guest symbols, which is how a walk given only an address
// can reach them. PartSkinData has no row and is called directly from C++.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartAttachAnimationRecord),
    QV_SYMBOL_ROW(Cdecl, game::PartBindAnimationRecord),
    QV_SYMBOL_ROW(Cdecl, game::AnimationRecordSetBindMatrices),
    QV_SYMBOL_ROW(Cdecl, game::PartStartKeyTable),
    QV_SYMBOL_ROW(Cdecl, game::PartAdvanceInterpolator),
    QV_SYMBOL_ROW(Cdecl, game::PartSetupMorphKeys),
    QV_SYMBOL_ROW(Cdecl, game::PartDetectSkin),
    QV_SYMBOL_ROW(Cdecl, game::PartVisibleToCamera),
    QV_SYMBOL_ROW(Cdecl, game::PartForAllMaterials),
    QV_SYMBOL_ROW(Cdecl, game::PartGetAttachedRecord),
    QV_SYMBOL_ROW(Cdecl, game::FrameFindHierarchy),
    QV_SYMBOL_ROW(Cdecl, game::PartAnimationTime),
    QV_SYMBOL_ROW(Cdecl, game::FrameRotateAboutPivot),
};

}  // namespace
}  // namespace qv::game

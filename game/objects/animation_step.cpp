/*
 * Advances an object's animation by a time step and answers questions about its clips and the
 * places of its parts, keeping its state in guest memory. The update runs the channels first, then
 * the clip if the animation is valid, then the skeleton matrices. The position queries get a point
 * from a part or pivot of the model and transform it by one of the object's matrices. The clip
 * functions resolve a slot index to its entry and read or change the flags there. The rows at the
 * end register the functions under their symbols and calling conventions.
 */
#include "game/objects/animation_step.h"

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/channel_clips.h"
#include "game/objects/object_records.h"
#include "game/objects/object_world.h"
#include "game/objects/value_records.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// The record form of a part query: the query word, the output vector, the animation record
// (20 bytes as its constructor builds it).
struct PartRecordQuery : GuestRecord<20> {
  auto query() const { return Field<u32, 0>(); }
  auto out() const { return Field<u32, 4>(); }
  auto record() const { return Field<u32, 8>(); }
};

constexpr u32 kMatrixBytes = 64;
constexpr u32 kAlignment = 16;

bool SeveralParts(const Object& o) {
  // With a count of 0 or 1 the clip may move the object itself; from 2 on ObjectUpdate puts the
  // object's matrix back.
  return o.part_box_count() >= 2;
}

bool UsableRecord(Env& g, u32 self, const Object& o) {
  // The kind bit is tested first, so other kinds make no guest call. Just the low byte of the
  // returned word carries the answer.
  return (o.kind() & kObjectKind2Clips) != 0 &&
         (g.Call(sym::game::ObjectHasRecordWord, self) & 0xFF) != 0;
}

}  // namespace

void ObjectUpdate(Env& g, Guest<Object> self, u32 context, f32 step) {
  // This comes before the model test, so a zero context fails even for an object without a model.
  GuestAssert(g, context != 0, 0, 0, 0, 0);
  const Object o = g[self];
  if (o.model() == 0) return;
  if (o.end_mark() != 0) o.end_mark() = 0;
  g.Call(sym::game::ObjectStepChannels, self.address, step);
  if (ObjectAnimationValid(g, self) != 0) {
    // The matrix copy sits on 16 bytes inside the frame, as the routine aligns its stack.
    GuestFrame frame(g, self.address, kMatrixBytes + kAlignment - 4);
    // Rounding down moves a word-aligned address by at most 12 bytes, which is the 16 - 4 reserved
    // beyond the matrix.
    const u32 saved = frame.Local(4 + kMatrixBytes, kMatrixBytes) & ~(kAlignment - 1);
    // The copy must be taken before the clip advances, since the clip can overwrite the matrix
    // that is restored below.
    if (SeveralParts(o)) GuestMemcpy(g, saved, ObjectGetMatrix(g, self), kMatrixBytes);
    g.Call(sym::game::ObjectAdvanceClip, self.address, step);
    if (SeveralParts(o)) g.Call(sym::game::ObjectSetMatrix, self.address, saved);
  }
  // This stands outside the validity test, so the skeleton matrices are refreshed even while the
  // clip does not advance.
  if (UsableRecord(g, self.address, o))
    g.Call(sym::game::SkeletonUpdateMatrices, u32{o.anim_state()});
}

u32 ObjectGetPartPosition(Env& g, Guest<Object> self, u32 out, u32 part_key, u32 query_word) {
  const Object o = g[self];
  if (o.model() == 0) return 0;
  const u32 part = g.Call(sym::game::ModelGetPart, u32{o.model()}, part_key);
  if (part == 0) return 0;
  const bool use_record = UsableRecord(g, self.address, o) &&
                          (g.Call(sym::game::PartHasHierarchyData, part) & 0xFF) != 0;
  if (use_record) {
    // The matrices are refreshed before the query, which reads the same animation record.
    g.Call(sym::game::SkeletonUpdateMatrices, u32{o.anim_state()});
    GuestFrame frame(g, self.address, PartRecordQuery::kSize);
    const u32 address = frame.Local(4 + PartRecordQuery::kSize, PartRecordQuery::kSize);
    g.Call(sym::game::PartQueryInit, address);
    const PartRecordQuery query = g[Guest<PartRecordQuery>{address}];
    query.query() = query_word;
    // In this form the query writes its point straight into the caller's vector, so the transform
    // below has the same address as input and output. The other form keeps the point in the query
    // and writes to out with the transform.
    query.out() = out;
    query.record() = u32{o.anim_state()};
    g.Call(sym::game::PartQueryRecordPosition, part, address);
    g.Call(sym::game::Vec3TransformPoints, out, out, 1, ObjectGetWorldMatrix(g, self));
    return 1;
  }
  GuestFrame frame(g, self.address, PartPositionQuery::kSize);
  const u32 address = frame.Local(4 + PartPositionQuery::kSize, PartPositionQuery::kSize);
  PartPositionQueryInit(g, Guest<PartPositionQuery>{address});
  const PartPositionQuery query = g[Guest<PartPositionQuery>{address}];
  query.query() = query_word;
  g.Call(sym::game::PartQueryPosition, part, address);
  g.Call(sym::game::Vec3TransformPoints, out, query.position().Address(), 1,
         ObjectGetWorldMatrix(g, self));
  return 1;
}

u32 ObjectGetPivotPosition(Env& g, Guest<Object> self, u32 out) {
  const Object o = g[self];
  if (o.model() == 0) return 0;
  const u32 frame = g.Call(sym::game::ModelGetPivotFrame, u32{o.model()});
  if (frame == 0) return 0;
  GuestMemcpy(g, out, frame + Frame::kModelling + Matrix::kPosition, 12);
  // The pivot goes through the object's own matrix, where part positions go through the world
  // matrix.
  g.Call(sym::game::Vec3TransformPoints, out, out, 1, ObjectGetMatrix(g, self));
  return 1;
}

f64 ModelClipTime(Env& g, u32 model, u32 part_key) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const u32 part = g.Call(sym::game::ModelGetPart, model, part_key);
  // A missing part is an ordinary case with a default time, while a zero model is an assertion.
  if (part == 0) return f32{g[kFloatZero]};
  return g.Call(sym::game::PartAnimationTime, model, part);
}

u32 ObjectAnimationNearEnd(Env& g, Guest<Object> self, f32 margin) {
  const f64 length = g.Call(sym::game::ObjectClipFloat, self.address);
  const f64 time = g.Call(sym::game::ObjectCurrentTime, self.address);
  // The difference is rounded to the x87 precision in force before the comparison. With length 2.0
  // and margin 0.5 the answer is 1 from time 1.5 on; a NaN time gives 0.
  return cpu::ApplyPrecision(g.ctx, length - f64{margin}) <= time ? 1 : 0;
}

u32 ObjectSetClipReverse(Env& g, Guest<Object> self, s32 index, u32 on) {
  const u32 clip = g.Call(sym::game::ObjectGetClip, self.address, static_cast<u32>(index));
  GuestAssert(g, clip != 0, 0, 0, 0, 0);
  const ClipEntry entry = g[Guest<ClipEntry>{clip}];
  // One bit changes and the rest of the flag word stays, the repeat flag included.
  entry.clip_flags() =
      on != 0 ? entry.clip_flags() | kClipBackwards : entry.clip_flags() & ~kClipBackwards;
  return clip;
}

u32 ObjectClipReversed(Env& g, Guest<Object> self, s32 index) {
  const u32 clip = ObjectClipForSlot(g, self, index);
  // A slot without a clip answers 0 here, whereas ObjectSetClipReverse asserts.
  return clip != 0 && (g[Guest<ClipEntry>{clip}].clip_flags() & kClipBackwards) != 0 ? 1 : 0;
}

u32 ObjectSlotRepeatsForever(Env& g, Guest<Object> self, s32 index) {
  const u32 clip = ObjectClipForSlot(g, self, index);
  GuestAssert(g, clip != 0, 0, 0, 0, 0);
  // The sign alone decides: -1 is endless, while 0x7FFFFFFF is still a finite count.
  return g[Guest<ClipEntry>{clip}].repeat_count() < 0 ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetPartPosition),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetPivotPosition),
    QV_SYMBOL_ROW(Cdecl, game::ModelClipTime),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAnimationNearEnd),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetClipReverse),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClipReversed),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSlotRepeatsForever),
};

}  // namespace
}  // namespace qv::game

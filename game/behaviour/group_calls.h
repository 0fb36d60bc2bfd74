#pragma once
// What the group controller's routines share: the entries of the routines of other changes
// they call, the handle commands on the controller's object table, the world record, the
// focus record and the clock, and the guest frame of three-float locals.

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/behaviour/group_records.h"
#include "game/behaviour/stage_calls.h"
#include "game/common/float_helpers.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game::group {

// The group steps and the launch, called at their entries.

inline constexpr u32 kNoSound = 0xFFFFFFFF;
inline constexpr u32 kHeldByCamera = 0xFFFF;

using stage::Clock;
using stage::FocusBusy;
using stage::Precise;

inline u32 Table(Env& g, Guest<GroupController> self) {
  return g[self].table();
}
inline u32 Main(Env& g, Guest<GroupController> self, u32 k) {
  return g[self].mains()[k];
}
inline void SetInWorld(Env& g, Guest<GroupController> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetInWorld, Table(g, self), handle, on, 0u);
}
inline void StopAnimation(Env& g, Guest<GroupController> self, u32 handle) {
  g.Call(sym::game::HandleStopAnimation, Table(g, self), handle);
}
inline bool FlagSet(Env& g, Guest<GroupController> self, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g, self), handle) != 0;
}
inline u32 GetMatrix(Env& g, Guest<GroupController> self, u32 handle) {
  return g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
}
inline u32 GetPosition(Env& g, Guest<GroupController> self, u32 handle) {
  return g.Call(sym::game::HandleGetPosition, Table(g, self), handle);
}
inline void SetModelPosition(Env& g, Guest<GroupController> self, u32 handle, u32 position) {
  g.Call(sym::game::HandleSetModelPosition, Table(g, self), handle, position);
}
inline void RotateAboutUp(Env& g, Guest<GroupController> self, u32 handle, f32 angle) {
  g.Call(sym::game::HandleRotateAboutUp, Table(g, self), handle, angle);
}
inline void SetChannelBit2Clear(Env& g, Guest<GroupController> self, u32 handle) {
  g.Call(sym::game::HandleSetChannelBit2, Table(g, self), handle, 1u, 0u);
}
inline void VisitParts(Env& g, Guest<GroupController> self, u32 handle) {
  const GroupController c = g[self];
  const u32 model = g.Call(sym::game::HandleGetModel, Table(g, self), handle);
  const u32 part = g.Load<u32>(self.address + 52 + 4 * static_cast<u32>(s32{c.escalation()}));
  g.Call(sym::game::ModelTreeForAllParts, g[CurrentWorldRoot(g)].model_trees().Get().address, model,
         part);
}
inline void Cue(Env& g, u32 cue) {
  g.Call(sym::game::PlaySoundCue, cue, 0u);
}
inline u32 NextRandom(Env& g) {
  return g.Call(sym::game::Random);
}
inline u32 Copy3(Env& g, u32 to, u32 from) {
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(to + 4 * k, g.Load<u32>(from + 4 * k));
  return to;
}
inline void SetChannelBit2(Env& g, Guest<GroupController> self, u32 handle, u32 on) {
  g.Call(sym::game::HandleSetChannelBit2, Table(g, self), handle, 1u, on);
}
inline void SetScale(Env& g, Guest<GroupController> self, u32 handle, u32 scale) {
  g.Call(sym::game::HandleSetScale, Table(g, self), handle, scale);
}
inline f64 Extent(Env& g, Guest<GroupController> self, u32 handle) {
  return g.Call(sym::game::HandleGetAnimationTime, Table(g, self), handle);
}
inline u32 ObjectOf(Env& g, Guest<GroupController> self, u32 handle) {
  return g.Call(sym::game::ObjectFromHandle, Table(g, self), handle);
}
// The object back among the level's objects with its parts, and out of the world.
inline void PutAway(Env& g, Guest<GroupController> self, u32 handle) {
  g.Call(sym::game::ObjectAddToWorldWithParts, u32{g[self].child_owner()},
         ObjectOf(g, self, handle));
  SetInWorld(g, self, handle, 0);
}
inline void TakeIn(Env& g, Guest<GroupController> self, u32 handle) {
  g.Call(sym::game::ObjectRemoveFromWorldWithParts, u32{g[self].child_owner()},
         ObjectOf(g, self, handle));
}
inline void Detach(Env& g, u32 component) {
  g.Call(sym::game::ComponentRefDetach, component);
}
inline void BodyToPoint(Env& g, u32 component, u32 point) {
  g.Call(sym::game::ComponentRefBodyToPoint, component, point);
}
inline f32 At(Env& g, u32 v, u32 k) {
  return g.Load<f32>(v + 4 * k);
}
inline f32 Sum(Env& g, f32 a, f64 b) {
  return static_cast<f32>(Precise(g, f64{a} + b));
}
// right := up x at, each product rounded to a float before the difference.
inline void RebuildRight(Env& g, u32 m) {
  const u32 r = m + Matrix::kRight, u = m + Matrix::kUp, a = m + Matrix::kAt;
  const auto cross = [&](u32 i, u32 j) {
    const f32 first = static_cast<f32>(Precise(g, f64{At(g, a, i)} * f64{At(g, u, j)}));
    const f32 second = static_cast<f32>(Precise(g, f64{At(g, a, j)} * f64{At(g, u, i)}));
    return GuestDifference(g, first, second);
  };
  g.Store<f32>(r, cross(2, 1));
  g.Store<f32>(r + 4, cross(0, 2));
  g.Store<f32>(r + 8, cross(1, 0));
}
// The matrix's at row along the step and its right row rebuilt; nothing without a matrix.
inline void FaceAlong(Env& g, Guest<GroupController> self, u32 handle, u32 step) {
  const u32 m = GetMatrix(g, self, handle);
  if (m == 0) return;
  g.Call(sym::game::Vec3Normalize, m + Matrix::kAt, step);
  RebuildRight(g, m);
  g.Call(sym::game::Vec3Normalize, m + Matrix::kRight, m + Matrix::kRight);
}
// The anchor's point count, its list looked up again by id; 0 without the child or list.
inline u32 AnchorPoints(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  const u32 node = g.Call(sym::game::ChildListFindById, u32{c.child_owner()}, u32{c.anchor_id()});
  return stage::SpotCount(g, node);
}
inline f32 F32(Env& g, Guest<f32> constant) {
  return g[constant];
}
inline f64 F64(Env& g, Guest<f64> constant) {
  return g[constant];
}

// The centre of the focus record's box: the corners' sum times the image's half.
inline void FocusCentre(Env& g, f32 (&centre)[3]) {
  const ActorRecord focus = g[CurrentActor(g)];
  const f64 half = F32(g, kFloatHalf);
  for (u32 k = 0; k < 3; ++k) {
    const f64 sum = Precise(g, f64{f32{focus.box()[k]}} + f64{f32{focus.box()[k + 3]}});
    centre[k] = static_cast<f32>(Precise(g, sum * half));
  }
}
// The distance from the point to the centre, through the local.
inline f64 DistanceTo(Env& g, u32 point, const f32 (&centre)[3], u32 local) {
  for (u32 k = 0; k < 3; ++k)
    g.Store<f32>(local + 4 * k, GuestDifference(g, At(g, point, k), centre[k]));
  return g.Call(sym::game::Vec3Length, local);
}
// The group's hit on the focus record at a distance inside the catch while the record is
// not busy.
inline void CatchFocus(Env& g, Guest<GroupController> self, f64 dist) {
  if (dist < f64{F32(g, kGroupCatch)} && !FocusBusy(g)) GroupControllerHitFocus(g, self);
}

}  // namespace qv::game::group

/*
 * Puts an actor on a point of a child's table or at given coordinates, turns it to a direction,
 * and steps it between points by buttons. A point is found through the level's child list by id
 * and index, then carried into the level by the node's matrix. The record holds a transform and
 * two further matrices, which the placing functions fill before they end in ApplyObjectAction, so
 * flags and pending action are set ahead of that call. A matrix whose parts are written directly
 * is marked changed afterwards.
 */
#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/machines/actor.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kStandAction = 10;
constexpr u32 kFallAction = 21;
constexpr u32 kFallClass = 4;
constexpr u32 kClassBits = 7;
constexpr u32 kTargetSet = 1;
constexpr u32 kPositionSet = 4;
constexpr u32 kFallCleared = 0xC;
constexpr u32 kPlacedDirectly = 4;
constexpr u32 kCombine = 2;
constexpr u32 kPointGroup = 4;
constexpr u32 kSwingAction = 49;
constexpr u32 kSwingDownAction = 51;
constexpr u32 kSwingUpAction = 50;
constexpr u32 kSwingCue = 0x200003E;
constexpr s32 kFadeTime = 1000;
constexpr u32 kFadeLevel = 1;

void StoreVector(const Env& g, u32 at, const Vec3Value& v) {
  StoreVec3(g, Guest<Vec3>{at}, v);
}

// A mask of several bits counts as one button: with mask 3, previous 1 and buttons 2 the answer is
// false, as part of it was already down.
bool NewlyPressed(u32 buttons, u32 previous, u32 mask) {
  return (buttons & mask) != 0 && (previous & mask) == 0;
}

// The addition wraps, so 0xFFFFFFFF steps back by one. previous_spot moves along and keeps its
// distance from spot.
void StepIndex(const ActorRecord& a, u32 by) {
  a.step_word() = u32{a.step_word()} + by;
  a.previous_spot() = u32{a.previous_spot()} + by;
  a.spot() = u32{a.spot()} + by;
}

}  // namespace

// No node gives {0, 0}; a node without an attribute, or with an index not below its count, gives
// {node, 0}. Callers test element before they use either.
ChildPoint FindChildPoint(Env& g, u32 id, u32 index) {
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  const u32 node = g.Call(sym::game::ChildListFindById, owner, id);
  if (node == 0) return {0, 0};
  const u32 attribute = g[Guest<ChildListNode>{node}].motion();
  if (attribute == 0) return {node, 0};
  const ChildMotion m = g[Guest<ChildMotion>{attribute}];
  if (index >= m.count()) return {node, 0};
  return {node, g.Load<u32>(m.data()) + ChildKey::kSize * index};
}

// The record takes the new id and index before the lookup, so a return of 0 leaves them set while
// position and matrices stay as they were.
u32 PlaceActorAtChildPoint(Env& g, Guest<ActorRecord> self, u32 id, u32 index) {
  const ActorRecord a = g[self];
  a.previous_id() = u32{a.id()};
  a.id() = id;
  a.previous_spot() = u32{a.spot()};
  a.spot() = index;
  const ChildPoint p = FindChildPoint(g, id, index);
  if (p.element == 0) return 0;
  g.Call(sym::game::Vec3TransformPoints, a.position().Address(),
         g[Guest<ChildKey>{p.element}].point(), 1u, g[Guest<ChildListNode>{p.node}].matrix());
  g.Call(sym::game::MatrixMarkChanged, a.transform().Address());
  CopyGuest(g, a.matrix_b().Address(), a.transform().Address(), Matrix::kSize);
  CopyGuest(g, a.matrix_a().Address(), a.transform().Address(), Matrix::kSize);
  // Assigned and not or-ed, so a target flag left from an earlier move is dropped.
  a.flags() = kPlacedDirectly;
  return ApplyObjectAction(g, self, kStandAction);
}

// A point that is not found yields (0, 0, 0), still written to out. The index must be in range
// even when use_point is 0 and just the node's position is wanted.
u32 GetChildPointPosition(Env& g, Guest<ActorRecord> self, u32 out, u32, u32, u32 use_point) {
  const ActorRecord a = g[self];
  GuestFrame locals(g, self.address, 12);
  const u32 point = locals.Local(16, 12);
  StoreVector(g, point, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  const ChildPoint p = FindChildPoint(g, a.id(), a.spot());
  if (p.element != 0) {
    const ChildListNode n = g[Guest<ChildListNode>{p.node}];
    if (use_point == 0) {
      for (u32 k = 0; k < 3; ++k) g.Store<f32>(point + 4 * k, n.position()[k]);
    } else {
      g.Call(sym::game::Vec3TransformPoints, point, g[Guest<ChildKey>{p.element}].point(), 1u,
             n.matrix());
    }
  }
  CopyGuest(g, out, point, Vec3::kSize);
  return out;
}

u32 SetActorPositionAndAct(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z, u32 as_target,
                           u32 action) {
  const ActorRecord a = g[self];
  CopyGuest(g, a.matrix_a().Address(), a.transform().Address(), Matrix::kSize);
  if (as_target != 0) {
    const u32 pending = a.pending_action();
    const bool falling = (g.Load<u32>(kActionClassTable + 4 * pending) & kClassBits) == kFallClass;
    // A drop greater than the limit becomes a fall that starts at the current height, so y is
    // replaced before the target is stored. A drop equal to the limit does not count, nor does one
    // while the pending action is already of the fall class.
    if (!falling && (Load(g, a.position()[1]) - Load(g, y)).value() > g[kCameraElevationBase]) {
      a.flags() = a.flags() & ~kFallCleared;
      a.pending_action() = kFallAction;
      y = a.position()[1];
    }
    a.position_b()[0] = x;
    a.position_b()[1] = y;
    a.position_b()[2] = z;
    g.Call(sym::game::MatrixMarkChanged, a.matrix_b().Address());
    a.flags() = a.flags() | kTargetSet;
  } else {
    CopyGuest(g, a.matrix_b().Address(), a.transform().Address(), Matrix::kSize);
    a.position()[0] = x;
    a.position()[1] = y;
    a.position()[2] = z;
    g.Call(sym::game::MatrixMarkChanged, a.transform().Address());
    a.flags() = a.flags() | kPositionSet;
  }
  return ApplyObjectAction(g, self, action);
}

void OrientActorMatrix(Env& g, Guest<ActorRecord> self, f32 dx, f32 dy, f32 dz, f32 ux, f32 uy,
                       f32 uz) {
  const ActorRecord a = g[self];
  const u32 matrix = a.transform().Address();
  const Matrix m = g[Guest<Matrix>{matrix}];
  GuestFrame locals(g, self.address, 48);
  const u32 d = locals.Local(16, 12);
  const u32 u = locals.Local(28, 12);
  const u32 kept = locals.Local(40, 12);
  const u32 scale = locals.Local(52, 12);
  StoreVector(g, d, {Load(g, dx), Load(g, dy), Load(g, dz)});
  StoreVector(g, u, {Load(g, ux), Load(g, uy), Load(g, uz)});
  g.Call(sym::game::Vec3Normalize, d, d);
  g.Call(sym::game::Vec3Normalize, u, u);
  const Vec3Value at = LoadVec3(g, Guest<Vec3>{d});
  const Vec3Value up = LoadVec3(g, Guest<Vec3>{u});
  StoreVector(g, m.at().Address(), at);
  StoreVector(g, m.up().Address(), up);
  // The cross product of at and up: (0, 0, -1) and (0, 1, 0) give (1, 0, 0). It is normalized
  // separately because the two inputs need not be perpendicular.
  StoreVector(g, m.right().Address(),
              {at.y * up.z - at.z * up.y, at.z * up.x - at.x * up.z, at.x * up.y - at.y * up.x});
  g.Call(sym::game::Vec3Normalize, u32{m.right().Address()}, u32{m.right().Address()});
  StoreVector(g, m.at().Address(), {-at.x, -at.y, -at.z});
  // Kept aside while scale and rotation are combined into the matrix, so the actor stays in place.
  // Writing it back calls for a second mark.
  CopyGuest(g, kept, m.position().Address(), Vec3::kSize);
  StoreVector(g, m.position().Address(), {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  g.Call(sym::game::MatrixMarkChanged, matrix);
  StoreVector(g, scale, {Load(g, 2.0f), Load(g, 2.0f), Load(g, 2.0f)});
  g.Call(sym::game::MatrixScale, matrix, scale, kCombine);
  g.Call(sym::game::MatrixRotate, matrix, u, 90.0f, kCombine);
  CopyGuest(g, m.position().Address(), kept, Vec3::kSize);
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::MatrixUpdateTypeFlags, matrix, 0u);
}

// Among vectors of equal length the longest sum is nearest in direction: with point (1, 0, 0), the
// vector (2, 0, 0) gives 3 and (-2, 0, 0) gives 1. The first wins a tie, and an empty list gives
// 0.
u32 SelectVectorIndex(Env& g, Guest<ActorRecord> self, u32 vectors, u32 count, u32 point) {
  GuestFrame locals(g, self.address, 12);
  const u32 sum = locals.Local(16, 12);
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{point});
  f32 best = 0.0f;
  u32 result = 0;
  for (u32 i = 0; i < count; ++i) {
    StoreVector(g, sum, LoadVec3(g, Guest<Vec3>{vectors + Vec3::kSize * i}) + p);
    const f32 length = g.Call(sym::game::Vec3Length, sum);
    if (length > best) {
      best = length;
      result = i;
    }
  }
  return result;
}

u32 StepChildPointByButtons(Env& g, Guest<ActorRecord> self, u32 buttons, u32) {
  const ActorRecord a = g[self];
  const u32 previous = g[kPreviousStepButtons];
  if (NewlyPressed(buttons, previous, g.Load<u32>(kStepDownMask))) {
    if (static_cast<u32>(s32{a.index()}) == kSwingAction) {
      ApplyObjectAction(g, self, kSwingDownAction);
      g.Call(sym::game::PlaySoundCue, kSwingCue, 0u);
    }
    // Points come in groups of four that a step does not leave: from 4 to 7, down stops at 4 and
    // up at 7.
    if (static_cast<s32>(u32{a.spot()}) % static_cast<s32>(kPointGroup) != 0) {
      StepIndex(a, 0xFFFFFFFF);
    }
  }
  if (NewlyPressed(buttons, previous, g.Load<u32>(kStepUpMask))) {
    if (static_cast<u32>(s32{a.index()}) == kSwingAction) {
      ApplyObjectAction(g, self, kSwingUpAction);
      g.Call(sym::game::PlaySoundCue, kSwingCue, 0u);
    }
    if (static_cast<s32>(u32{a.spot()} + 1) % static_cast<s32>(kPointGroup) != 0) {
      StepIndex(a, 1);
    }
  }
  // Stored after both tests, so a held button steps once.
  g[kPreviousStepButtons] = buttons;
  return buttons;
}

void StartActorFade(Env& g, Guest<ActorRecord> self) {
  g[self].pending_action() = kStandAction;
  g.Call(sym::game::ScreenFadeStartMode1, kFadeTime, 0);
  const u32 first_level = g.Load<u32>(kCurrentLevelNumber) == kFadeLevel ? 1 : 0;
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, 100u, 1u, 20u, first_level);
  g[kPlayRequestPending] = 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PlaceActorAtChildPoint),
    QV_SYMBOL_ROW(Thiscall, game::GetChildPointPosition),
    QV_SYMBOL_ROW(Thiscall, game::SetActorPositionAndAct),
    QV_SYMBOL_ROW(Thiscall, game::OrientActorMatrix),
    QV_SYMBOL_ROW(Thiscall, game::SelectVectorIndex),
    QV_SYMBOL_ROW(Thiscall, game::StepChildPointByButtons),
    QV_SYMBOL_ROW(Thiscall, game::StartActorFade),
};

}  // namespace
}  // namespace qv::game

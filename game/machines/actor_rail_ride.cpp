#include "game/machines/actor_rail_ride.h"

#include <array>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/machines/actor_level_steps.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kRideAction = 49;
constexpr u32 kRideUpAction = 50;
constexpr u32 kRideDownAction = 51;
constexpr u32 kRideEndAction = 52;
constexpr u32 kStandAction = 10;
constexpr u32 kTargetSet = 1;
constexpr u32 kRailKind = 3;
constexpr u32 kRideSelection = 3;
constexpr u32 kRiddenId = 0x7100001;
constexpr u32 kEmitting = 1;
constexpr f32 kStepScale = 8.0f;
constexpr f32 kQuarterTurn = 90.0f;
// Where the ridden object sits in the actor's frame.
constexpr f32 kSeatX = -0.6f;
constexpr f32 kSeatY = 4.3f;
constexpr f32 kSeatZ = 0.8f;

// The three rails in the order they are ridden, and the first of the four points on each
// of the first two that lead onto the next rail's first four; the last ends at its own.
constexpr u32 kFirstRail = 0x4000027;
constexpr u32 kSecondRail = 0x4000028;
constexpr u32 kLastRail = 0x4000029;
constexpr u32 kFirstRailEnd = 948;
constexpr u32 kSecondRailEnd = 2244;
constexpr u32 kLastRailEnd = 116;
constexpr u32 kLanes = 4;

// The placed animation's index by class, in the order of the table's labels; the last
// gives none.
constexpr std::array<u32, 5> kPlacedLabels = {0x10C64B, 0x10C657, 0x10C663, 0x10C66F, 0x10C679};
constexpr std::array<u32, 4> kPlacedIndices = {kStandAction, 35, kRideAction, 3};
constexpr u32 kRailClasses = 7;

u32 Action(const ActorRecord& a) {
  return static_cast<u32>(s32{a.index()});
}

void Apply(Env& g, Guest<ActorRecord> self, u32 action) {
  g.Call(sym::game::ApplyObjectAction, self.address, action);
}

// The element of the point of a found child's table; 0 without the child, its attribute
// record or a point at the index.
u32 RailPoint(Env& g, u32 node, u32 index) {
  if (node == 0) return 0;
  const u32 attribute = g[Guest<ChildListNode>{node}].motion();
  if (attribute == 0) return 0;
  const ChildMotion m = g[Guest<ChildMotion>{attribute}];
  if (index >= m.count()) return 0;
  return g.Load<u32>(m.data()) + ChildKey::kSize * index;
}

u32 FindRailPoint(Env& g, u32 id, u32 index) {
  return RailPoint(g, g.Call(sym::game::ChildListFindById, RootChildListOwner(g), id), index);
}

void CopyPoint(Env& g, u32 to, u32 element) {
  CopyGuest(g, to, g[Guest<ChildKey>{element}].point(), Vec3::kSize);
}

bool InLanes(u32 p, u32 first) {
  return p >= first && p < first + kLanes;
}

// The point after the one just reached. False where the rail does not go on from it.
bool NextRailPoint(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 child = a.id();
  const u32 p = a.spot();
  const u32 stride = g[kRailStride];
  u32 next = child;
  u32 index = p;
  if (child == kSecondRail && InLanes(p, kSecondRailEnd)) {
    next = kLastRail;
    index = p - kSecondRailEnd;
    g.Call(sym::game::SimBodyRestartThunk, u32{g[kRiddenObject]});
    g.Call(sym::game::StartActorFade, self.address);
  } else if (child == kFirstRail && InLanes(p, kFirstRailEnd)) {
    next = kSecondRail;
    index = p - kFirstRailEnd;
  } else if (child == kFirstRail || child == kSecondRail ||
             (child == kLastRail && !InLanes(p, kLastRailEnd))) {
    index = p + stride;
  }
  if (next == child && index == p) return false;
  a.next_child() = next;
  a.step_word() = index;
  return true;
}

// The first ride frame after a respawn or an absence: the segment from the point the actor
// stands on, the ride action, the camera's selection and the ridden object at the actor.
// False where the segment's point is missing.
bool SetUpRide(Env& g, Guest<ActorRecord> self, u32 node) {
  const ActorRecord a = g[self];
  a.previous_id() = u32{a.id()};
  a.next_child() = u32{a.id()};
  a.previous_spot() = u32{a.spot()};
  a.step_word() = g[kRailStride] + a.spot();
  const u32 target = RailPoint(g, node, a.step_word());
  if (target == 0) return false;
  CopyPoint(g, a.position_b().Address(), target);
  CopyGuest(g, a.position_a().Address(), a.position().Address(), Vec3::kSize);
  g.Call(sym::game::MatrixMarkChanged, a.matrix_b().Address());
  g.Call(sym::game::MatrixMarkChanged, a.matrix_a().Address());
  Apply(g, self, kRideAction);
  g.Call(sym::game::SetSelectionWord, kRideSelection);
  a.respawned() = 0;
  const u32 manager = g[CurrentWorldRoot(g)].level_objects().Get().address;
  const u32 ridden = g.Call(sym::game::LevelObjectFindById, manager, kRiddenId);
  g[kRiddenObject] = ridden;
  g.Call(sym::game::LevelObjectSetTransform, manager, ridden, a.position().Address());
  g.Call(sym::game::SimBodySetEmittingThunk, ridden, kEmitting);
  return true;
}

// The difference of the segment's end and start, kept at `at`.
Vec3Value SegmentAt(Env& g, const ActorRecord& a, u32 at) {
  const Vec3Value to = LoadVec3(g, Guest<Vec3>{a.position_b().Address()});
  const Vec3Value from = LoadVec3(g, Guest<Vec3>{a.position_a().Address()});
  StoreVec3(g, Guest<Vec3>{at}, {to.x - from.x, to.y - from.y, to.z - from.z});
  return LoadVec3(g, Guest<Vec3>{at});
}

// The move along the rail: whole segments while the step is longer than them, then the
// rest of the step along the segment reached, the actor turned along it. False where a
// point of a segment is missing.
bool Ride(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  Real step =
      Load(g, (kStepScale * (FrameMilliseconds(g) / Load(g, g[kPvsPercentScale]))).Single());
  GuestFrame locals(g, self.address, 24);
  const u32 d = locals.Local(16, Vec3::kSize);
  const u32 way = locals.Local(28, Vec3::kSize);
  for (;;) {
    const u32 target = FindRailPoint(g, a.next_child(), a.step_word());
    if (target == 0) return false;
    CopyPoint(g, a.position_b().Address(), target);
    g.Call(sym::game::MatrixMarkChanged, a.matrix_b().Address());
    const u32 previous = FindRailPoint(g, a.previous_id(), a.previous_spot());
    if (previous == 0) return false;
    CopyPoint(g, a.position_a().Address(), previous);
    g.Call(sym::game::MatrixMarkChanged, a.matrix_a().Address());
    const Vec3Value segment = SegmentAt(g, a, d);
    const Real length = Load(g, Sqrt(Dot(segment, segment)).Single());
    if (length.value() < step.value()) {
      step = Load(g, (step - length).Single());
      a.id() = u32{a.next_child()};
      a.spot() = u32{a.step_word()};
      a.previous_id() = u32{a.next_child()};
      a.previous_spot() = u32{a.step_word()};
      if (!NextRailPoint(g, self)) return true;
      continue;
    }
    g.Call(sym::game::Vec3Normalize, d, d);
    const Vec3Value at = LoadVec3(g, Guest<Vec3>{d});
    const Vec3Value up = LoadVec3(g, Guest<Vec3>{g[Guest<ChildKey>{previous}].normal()});
    g.Call(sym::game::OrientActorMatrix, self.address, at.x.Single(), at.y.Single(), at.z.Single(),
           up.x.Single(), up.y.Single(), up.z.Single());
    SegmentAt(g, a, way);
    g.Call(sym::game::Vec3Normalize, way, way);
    const Guest<Vec3> position{a.position().Address()};
    StoreVec3(g, position, LoadVec3(g, position) + LoadVec3(g, Guest<Vec3>{way}) * step);
    g.Call(sym::game::MatrixMarkChanged, a.transform().Address());
    return true;
  }
}

// The ridden object under the actor: turned upright in the actor's frame, at the seat.
void PlaceRidden(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 ridden = g[kRiddenObject];
  GuestFrame locals(g, self.address, 76);
  const u32 turned = locals.Local(68, Matrix::kSize);
  const u32 seat = locals.Local(80, Vec3::kSize);
  CopyGuest(g, turned, a.transform().Address(), Matrix::kSize);
  const Matrix m = g[Guest<Matrix>{turned}];
  const Guest<Vec3> position{m.position().Address()};
  StoreVec3(g, position, {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
  g.Call(sym::game::MatrixMarkChanged, turned);
  g.Call(sym::game::MatrixRotate, turned, u32{m.up().Address()}, kQuarterTurn, u32{kCombinePost});
  g.Call(sym::game::MatrixRotate, turned, u32{m.right().Address()}, -kQuarterTurn,
         u32{kCombinePost});
  g.Call(sym::game::SimBodySetFrameMatrixThunk, ridden, turned);
  StoreVec3(g, Guest<Vec3>{seat}, {Load(g, kSeatX), Load(g, kSeatY), Load(g, kSeatZ)});
  g.Call(sym::game::Vec3TransformPoints, seat, seat, 1u, a.transform().Address());
  CopyGuest(g, position.address, seat, Vec3::kSize);
  g.Call(sym::game::MatrixMarkChanged, turned);
  g.Call(sym::game::LevelObjectSetTransform, g[CurrentWorldRoot(g)].level_objects().Get().address,
         ridden, seat);
}

}  // namespace

void RideRail(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  const u32 flag = g.Call(sym::game::HandleIsFlagSet, table, u32{a.handles()[kRideAction]});
  const u32 action = Action(a);
  if ((action == kRideUpAction || action == kRideDownAction) && flag != 0) {
    Apply(g, self, kRideAction);
  } else if (action == kRideEndAction && flag != 0) {
    g.Call(sym::game::ActorRestart, self.address);
    a.flags() = a.flags() & ~kTargetSet;
    return;
  }
  const u32 node = g.Call(sym::game::ChildListFindById, RootChildListOwner(g), u32{a.id()});
  if (node == 0) return;
  const u32 attribute = g[Guest<ChildListNode>{node}].motion();
  if (attribute == 0) return;
  if (a.respawned() != 0) {
    if (!SetUpRide(g, self, node)) return;
  } else if (Action(a) == kStandAction) {
    Apply(g, self, kRideAction);
  }
  if (g[Guest<ChildMotion>{attribute}].word() == kRailKind && !Ride(g, self)) return;
  PlaceRidden(g, self);
  const u32 current = Action(a);
  u32 index = current;
  if (!ActionHasObjectName(g, current)) {
    const u32 c = ActionClassCase(g, current, kRailHandleTable, kRailClasses, kPlacedLabels);
    // Class 0 and the table's last label give no index: nothing is placed.
    if (c == kJumpedAway || c == kNoClassCase || c >= kPlacedIndices.size()) return;
    index = kPlacedIndices[c];
  }
  PlaceHandleObject(g, self, index);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::RideRail),
};

}  // namespace
}  // namespace qv::game

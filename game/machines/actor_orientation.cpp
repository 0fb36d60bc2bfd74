/*
 * Builds the actor's matrix as a frame of axes of length 2 and recovers a unit frame from it. The
 * axes come from two given directions, from the motion velocity, or from a direction of the child
 * point the actor stands on, which is resolved first and then handed to the two-direction path.
 * Both builders finish in the same scale-and-turn step, and the position row comes through
 * unchanged. The matrix belongs to the actor found by MotionActor and not to self, which serves
 * the guest frames and, in the velocity case, the motion fields. Directions are checked before the
 * first write, so a null one leaves the matrix as it was.
 */
#include "game/machines/actor_orientation.h"

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr f32 kFrameScale = 2.0f;
constexpr f32 kQuarterTurn = 90.0f;
constexpr u32 kPointTable = 1;

// A direction whose three components all equal the vector module's minimum length.
bool IsNullDirection(const Env& g, u32 v) {
  const Vec3 d = g[Guest<Vec3>{v}];
  // The test is exact equality with the stored value in all three components; a direction that
  // differs in just one of them counts as usable.
  const f32 mark = g[kFloatZero];
  return d.x() == mark && d.y() == mark && d.z() == mark;
}

u32 ActorMatrix(const Env& g) {
  return g[MotionActor(g)].transform().Address();
}

void Negate(const Env& g, u32 v) {
  const Vec3 d = g[Guest<Vec3>{v}];
  d.x() = -d.x();
  d.y() = -d.y();
  d.z() = -d.z();
}

void Normalize(Env& g, u32 v) {
  g.Call(sym::game::Vec3Normalize, v, v);
}

// The matrix scaled by 2 about the origin and, when asked, turned a quarter about the axis,
// its position kept.
void ScaleAndTurn(Env& g, Guest<ActorMotion> self, u32 matrix, u32 axis, bool turn,
                  bool mark_first) {
  GuestFrame frame(g, self.address, 2 * Vec3::kSize);
  // Two vectors share the frame, the scale first and the saved position 12 bytes above it.
  const u32 scale = frame.Local(2 * Vec3::kSize + 4, Vec3::kSize);
  const u32 kept = scale + Vec3::kSize;
  const Vec3 position = g[Guest<Vec3>{matrix + Matrix::kPosition}];
  CopyGuest(g, kept, position.Address(), Vec3::kSize);
  // Combining after the matrix would also scale and turn the position: (5, 6, 7) would become (10,
  // 12, 14). It is zeroed for the two operations and put back from the copy.
  position.x() = 0.0f;
  position.y() = 0.0f;
  position.z() = 0.0f;
  if (mark_first) g.Call(sym::game::MatrixMarkChanged, matrix);
  const Vec3 s = g[Guest<Vec3>{scale}];
  s.x() = kFrameScale;
  s.y() = kFrameScale;
  s.z() = kFrameScale;
  g.Call(sym::game::MatrixScale, matrix, scale, u32{kCombinePost});
  // Both callers pass the matrix's own up row as the axis, so it has already been scaled to length
  // 2 here.
  if (turn) g.Call(sym::game::MatrixRotate, matrix, axis, kQuarterTurn, u32{kCombinePost});
  CopyGuest(g, position.Address(), kept, Vec3::kSize);
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

}  // namespace

// The right axis is the negated cross product of at and up. With at (0, 0, 3) and up (0, 2, 0) the
// unit axes are +z and +y, their product is -x, and negation gives +x, then (2, 0, 0) after
// scaling. At and up are not made perpendicular to each other, so callers must pass a pair that
// already is.
void OrientActorMatrixFromVectors(Env& g, Guest<ActorMotion> self, u32 at, u32 up, u32 turn) {
  if (IsNullDirection(g, at) || IsNullDirection(g, up)) return;
  const u32 m = ActorMatrix(g);
  const u32 right_axis = m + Matrix::kRight;
  const u32 up_axis = m + Matrix::kUp;
  const u32 at_axis = m + Matrix::kAt;
  g.Call(sym::game::Vec3Normalize, at_axis, at);
  g.Call(sym::game::Vec3Normalize, up_axis, up);
  StoreVec3(g, Guest<Vec3>{right_axis},
            Cross(LoadVec3(g, Guest<Vec3>{at_axis}), LoadVec3(g, Guest<Vec3>{up_axis})));
  Normalize(g, right_axis);
  Negate(g, right_axis);
  // Just the low byte of turn counts: 0x100 means no turn.
  ScaleAndTurn(g, self, m, up_axis, (turn & 0xFF) != 0, true);
  g.Call(sym::game::MatrixUpdateTypeFlags, m, 0u);
}

// The turn must match the one the matrix was built with, or the frame comes out a quarter off. The
// at axis is negated, so a matrix built along +z yields (0, 0, -1).
void GetActorFacingMatrix(Env& g, Guest<ActorMotion> self, u32 out, u32 turn) {
  const u32 m = ActorMatrix(g);
  // With out on the actor's own matrix the work is done in place and changes the actor itself.
  if (out != m) CopyGuest(g, out, m, Matrix::kSize);
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 kept = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  const u32 position = out + Matrix::kPosition;
  CopyGuest(g, kept, position, Vec3::kSize);
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(position + 4 * i, 0.0f);
  if ((turn & 0xFF) != 0) {
    g.Call(sym::game::MatrixRotate, out, m + Matrix::kUp, -kQuarterTurn, u32{kCombinePost});
  }
  Negate(g, out + Matrix::kAt);
  Normalize(g, out + Matrix::kAt);
  Normalize(g, out + Matrix::kUp);
  Normalize(g, out + Matrix::kRight);
  CopyGuest(g, position, kept, Vec3::kSize);
}

// Two velocities are in play: the heading comes from x and z of the motion record, while the
// argument serves the null check and gives the vertical part.
void OrientActorToVelocity(Env& g, Guest<ActorMotion> self, u32 velocity, u32 turn) {
  if (IsNullDirection(g, velocity)) return;
  const ActorMotion motion = g[self];
  const u32 m = ActorMatrix(g);
  const u32 right_axis = m + Matrix::kRight;
  const u32 up_axis = m + Matrix::kUp;
  const u32 at_axis = m + Matrix::kAt;
  const Vec3 at = g[Guest<Vec3>{at_axis}];
  at.x() = -f32{motion.velocity()[0]};
  at.y() = 0.0f;
  at.z() = -f32{motion.velocity()[2]};
  Normalize(g, at_axis);
  // The heading is made unit first so that the dip is relative to length 1: a vertical speed equal
  // to the jump impulse gives y = -1, a 45 degree dip. The second Normalize then restores the
  // length.
  if (g.Call(sym::game::ActorMotionTestMode, self.address, 0u) == 1) {
    const Real vy = Load(g, g[Guest<Vec3>{velocity}].y());
    at.y() = (-vy / Load(g, motion.jump_impulse())).Single();
  }
  Normalize(g, at_axis);
  const Vec3 right = g[Guest<Vec3>{right_axis}];
  // (z, 0, -x) is level and perpendicular to at: (-0.6, 0, -0.8) gives (-0.8, 0, 0.6). Up is then
  // their cross product, so the frame is orthogonal even when at dips.
  right.x() = f32{at.z()};
  right.y() = 0.0f;
  right.z() = -f32{at.x()};
  Normalize(g, right_axis);
  StoreVec3(g, Guest<Vec3>{up_axis},
            Cross(LoadVec3(g, Guest<Vec3>{at_axis}), LoadVec3(g, Guest<Vec3>{right_axis})));
  Normalize(g, up_axis);
  ScaleAndTurn(g, self, m, up_axis, (turn & 0xFF) != 0, false);
}

void OrientActorToPointVector(Env& g, Guest<ActorMotion> self, u32 k) {
  const ActorRecord a = g[MotionActor(g)];
  const u32 node = FindChildById(g, a.id());
  // A missing child is passed over as a child without such a table.
  if (node == 0) return;
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  if (c.motion() == 0 || g[Guest<ChildMotion>{c.motion()}].type() != kPointTable) return;
  const u32 element = ChildPointElement(g, node, a.spot());
  // Zero means the spot has no element in the table, as with spot 2 of two points; the matrix then
  // stays as it is.
  if (element == 0) return;
  const ChildKey e = g[Guest<ChildKey>{element}];
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 v = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  // The chosen direction is turned by the child's matrix, but the normal is passed on below
  // exactly as stored.
  g.Call(sym::game::Vec3TransformVectors, v, e.directions() + Vec3::kSize * k, 1u, c.matrix());
  OrientActorMatrixFromVectors(g, self, v, e.normal(), 0);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::OrientActorMatrixFromVectors),
    QV_SYMBOL_ROW(Thiscall, game::GetActorFacingMatrix),
    QV_SYMBOL_ROW(Thiscall, game::OrientActorToVelocity),
    QV_SYMBOL_ROW(Thiscall, game::OrientActorToPointVector),
};

}  // namespace
}  // namespace qv::game

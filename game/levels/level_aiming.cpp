/*
 * Rewrites the direction rows of a guest matrix in place and passes the current actor's move
 * direction on to OrientActorMatrix. The two routines that turn in x and z share FaceTowardXZ and
 * differ in their start point and their closing call, which is MatrixMarkChanged or
 * LevelScaleDisplay. The actor routine stands apart and runs only while kFaceMoveStartFlag is
 * nonzero.
 */
#include "game/levels/level_aiming.h"

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kMoveSelector = 2;
// The offset covers the vector's own 12 bytes plus 4.
constexpr u32 kVectorLocal = 16;

void Normalise(Env& g, u32 v) {
  g.Call(sym::game::Vec3Normalize, v, v);
}

// Turns the at row toward the point (x, z) from the matrix's own position or `from`,
// keeping at.y, then takes the up row to unit length and the right row across at in x, z.
void FaceTowardXZ(Env& g, const Matrix& m, Vec3Value from, Vec3Value to) {
  m.at()[0] = (to.x - from.x).Single();
  m.at()[2] = (to.z - from.z).Single();
  // The kept at.y counts in the length: a step of 3 in x and 4 in z with at.y 0 gives (0.6, 0,
  // 0.8), while a nonzero at.y shrinks x and z.
  Normalise(g, m.at().Address());
  Normalise(g, m.up().Address());
  // Must follow the normalising of at, whose unit x and z it reuses. right.y is left as it was,
  // and right is not normalised itself.
  m.right()[0] = f32{m.at()[2]};
  m.right()[2] = (-Load(g, m.at()[0])).Single();
}

}  // namespace

void MatrixAlignUpBetween(Env& g, u32 a, u32 b, u32 matrix) {
  const Matrix m = g[Guest<Matrix>{matrix}];
  const Vec3Value from = LoadVec3(g, Guest<Vec3>{a});
  const Vec3Value to = LoadVec3(g, Guest<Vec3>{b});
  const Guest<Vec3> up{m.up().Address()};
  const Guest<Vec3> right{m.right().Address()};
  const Guest<Vec3> at{m.at().Address()};
  // Both points were loaded before this first write. From (1, 1, 1) to (4, 5, 1) the difference
  // (3, 4, 0) becomes the up row (0.6, 0.8, 0).
  StoreVec3(g, up, {to.x - from.x, to.y - from.y, to.z - from.z});
  Normalise(g, up.address);
  const Vec3Value u = LoadVec3(g, up);
  // Level and at a right angle to up: (0.6, 0.8, 0) gives (0, 0, -0.6), which needs its own
  // normalising to reach (0, 0, -1). The cross product then gives at as (-0.8, 0.6, 0).
  StoreVec3(g, right, {u.z, Load(g, 0.0f), -u.x});
  Normalise(g, right.address);
  StoreVec3(g, at, Cross(LoadVec3(g, up), LoadVec3(g, right)));
  Normalise(g, at.address);
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

void MatrixFaceTowardXZ(Env& g, u32 a, u32 b, u32 matrix) {
  FaceTowardXZ(g, g[Guest<Matrix>{matrix}], LoadVec3(g, Guest<Vec3>{a}),
               LoadVec3(g, Guest<Vec3>{b}));
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

void MatrixFaceActorScaled(Env& g, Guest<LevelRecord> self, u32 matrix) {
  const Matrix m = g[Guest<Matrix>{matrix}];
  FaceTowardXZ(g, m, LoadVec3(g, Guest<Vec3>{m.position().Address()}),
               LoadVec3(g, Guest<Vec3>{g[CurrentActor(g)].position().Address()}));
  // Scaling comes last because the turn brings at and up to unit length and would undo it.
  LevelScaleDisplay(g, self, matrix);
}

void ActorFaceMoveDirection(Env& g) {
  if (g[kFaceMoveStartFlag] == 0) return;
  // Cleared before the turn, so later calls return at once until the flag is set again.
  g[kFaceMoveStartFlag] = 0;
  const ActorRecord a = g[CurrentActor(g)];
  GuestFrame frame(g, 0, Vec3::kSize);
  const Guest<Vec3> t{frame.Local(kVectorLocal, Vec3::kSize)};
  g.Call(sym::game::GetMoveDirection, a.Address(), t.address, kMoveSelector);
  const Vec3 move = g[t];
  g.Call(sym::game::OrientActorMatrix, a.Address(), f32{move.x()}, f32{move.y()}, f32{move.z()},
         f32{a.direction()[0]}, f32{a.direction()[1]}, f32{a.direction()[2]});
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Stdcall, game::MatrixAlignUpBetween),
    QV_SYMBOL_ROW(Stdcall, game::MatrixFaceTowardXZ),
    QV_SYMBOL_ROW(Thiscall, game::MatrixFaceActorScaled),
    QV_SYMBOL_ROW(Cdecl, game::ActorFaceMoveDirection),
};

}  // namespace
}  // namespace qv::game

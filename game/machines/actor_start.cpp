/*
 * Puts the actor on a level's start point and clears the state of the previous run. The world
 * holder names a child and a point index; the point, its four directions and its up are carried
 * through the child's matrix. GetMoveDirection supplies a wanted direction, SelectVectorIndex
 * picks one of the four for it, and the actor is turned to that one. The finished transform is
 * then copied to the two other matrices, so position and orientation have to be complete before
 * that.
 */
#include <array>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/bodies/level_objects_manager.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/machines/actor.h"
#include "game/machines/image_data.h"
#include "game/records/level_object_manager.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "game/shell/world_holder.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

// Levels 5 to 30 have a byte each at kStartModeBytes, indexed by level - 5, so 0 to 25.
constexpr u32 kFirstModeLevel = 5;
constexpr u32 kLastModeLevel = 30;
constexpr u32 kMotionLevel = 8;
// The directions a start point offers.
constexpr u32 kDirections = 4;
// Runs parallel to kModes: the position of the jump target found here is the index there, so
// 0xF92DA gives mode 1 and 0xF9346 gives mode 0.
constexpr std::array<u32, 4> kModeLabels = {0xF92DA, 0xF92FE, 0xF9322, 0xF9346};
constexpr std::array<u32, 4> kModes = {1, 2, 3, 0};
constexpr u8 kFromSaved = 1;
constexpr u8 kFromSetting = 2;
constexpr std::array<u16, 3> kRestartsBySetting = {3, 5, 7};
constexpr u32 kNoChild = 0xFFFFFFFF;
// The locals: the direction's answer, the direction, the point's four directions and its up.
constexpr u32 kLocals = 84;

}  // namespace

// Returns 0 before touching the actor when the world root or its object table is missing. A
// missing start point is found only after the reset, so that refusal leaves a reset but unplaced
// actor.
u32 GameRecordSetUp(Env& g, Guest<ActorRecord> self, u32 load) {
  if (CurrentWorldRoot(g).address == 0) return 0;
  const WorldRoot w = g[CurrentWorldRoot(g)];
  if (w.object_table().Get().address == 0) return 0;
  const ActorRecord a = g[self];
  ResetActor(g, self);
  ResetActorBaseMatrix(g, self);
  if (load != 0) LoadActorActionObjects(g, self);
  const WorldHolder start = g[w.world_holder().Get()];
  // Stored ahead of the lookup, so both words stay set even when the point is refused.
  a.id() = u32{start.first_word()};
  a.spot() = u32{start.second_word()};
  // A start child the level does not have is refused as a missing attribute record is.
  const ChildPoint p = FindChildPoint(g, a.id(), a.spot());
  if (p.element == 0) return 0;
  const u32 matrix = g[Guest<ChildListNode>{p.node}].matrix();
  g.Call(sym::game::Vec3TransformPoints, a.position().Address(),
         g[Guest<ChildKey>{p.element}].point(), 1u, matrix);
  g.Call(sym::game::MatrixMarkChanged, a.transform().Address());

  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  u32 mode = 0;
  // Unsigned subtraction lets one compare test both ends: level 4 wraps to 0xFFFFFFFF and fails,
  // 30 gives 25 and passes, 31 gives 26 and fails.
  if (level - kFirstModeLevel <= kLastModeLevel - kFirstModeLevel) {
    const u8 index = g.Load<u8>(kStartModeBytes + (level - kFirstModeLevel));
    const u32 label = JumpTableCase(g, kStartModeTable, index, kModeLabels);
    if (label == kJumpedAway) return g.ctx.eax;
    mode = kModes[label];
  }
  GuestFrame locals(g, self.address, kLocals);
  // Each offset is the previous one plus the local's own size, starting from 4 (4 + 12 = 16, up to
  // 76 + 12 = 88), so the four do not overlap.
  const u32 answer = locals.Local(16, 12);
  const u32 direction = locals.Local(28, 12);
  const u32 directions = locals.Local(76, 48);
  const u32 up = locals.Local(88, 12);
  const u32 given = g.Call(sym::game::GetMoveDirection, self.address, answer, mode);
  // Copied from the address the call returned, not from the answer buffer it was handed.
  CopyGuest(g, direction, given, Vec3::kSize);
  CopyGuest(g, directions, g[Guest<ChildKey>{p.element}].directions(), Vec3::kSize * kDirections);
  g.Call(sym::game::Vec3TransformVectors, directions, directions, kDirections, matrix);
  const u32 chosen =
      directions + Vec3::kSize * SelectVectorIndex(g, self, directions, kDirections, direction);
  g.Call(sym::game::Vec3TransformVectors, up, g[Guest<ChildKey>{p.element}].normal(), 1u, matrix);
  if (level == kMotionLevel) {
    g.Call(sym::game::OrientActorMatrixFromVectors, g[self].motion().address, chosen, up, 0u);
  } else {
    const Vec3 c = g[Guest<Vec3>{chosen}];
    const Vec3 u = g[Guest<Vec3>{up}];
    OrientActorMatrix(g, self, c.x(), c.y(), c.z(), u.x(), u.y(), u.z());
  }
  CopyGuest(g, a.matrix_b().Address(), a.transform().Address(), Matrix::kSize);
  CopyGuest(g, a.matrix_a().Address(), a.transform().Address(), Matrix::kSize);
  const u32 follower = g[w.level_objects().Get()].ring_effect();
  g.Call(sym::game::LevelRingEffectStart, follower, u32{a.position().Address()});

  if (load != 0) {
    const u8 source = g[kHubEntryMode];
    if (source == kFromSetting) {
      const u8 setting = g[CurrentShell(g)].state().settings()[ShellState::kRestartSettingIndex];
      // A setting of 3 or more keeps the count the reset left.
      if (setting < kRestartsBySetting.size()) a.word326() = kRestartsBySetting[setting];
      a.collected() = 0;
    } else if (source == kFromSaved) {
      a.word326() = u16{g[CurrentShell(g)].state().restarts_low()};
      a.collected() = u16{g[CurrentShell(g)].state().points_low()};
    }
    g.Call(sym::game::CameraControllerUpdate, w.camera_holder().Get().address);
    g.Call(sym::game::CopyTransformState, self.address, 0u);
  }
  // Reached only by a completed placement; the refusals above leave these words alone.
  a.respawned() = 1;
  a.no_shadow() = 1;
  a.effect_mode() = 0;
  a.effect_time() = 0;
  a.contact_flag() = 0;
  a.tumble() = 0;
  a.tumble_time() = 0;
  a.contact_child() = kNoChild;
  a.completions() = 0;
  g[kActorCompanion] = 0;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GameRecordSetUp),
};

}  // namespace
}  // namespace qv::game

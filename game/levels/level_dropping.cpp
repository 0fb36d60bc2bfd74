/*
 * Advances a level's dropping object by one frame per call. The update stamps the record, builds
 * the touch box from the position before the move, hands the matrix to the look that fits the
 * state, then branches on that state. A falling object is tested for a touch, moved and, once
 * under its target height, landed; later calls wait for the landed look's flag, then take that
 * look out of the world and clear the active word. State 4 skips the fall and goes straight to
 * landed. State, position and look handles live in the level record, so nothing is kept here
 * between calls.
 */
#include "game/levels/level_dropping.h"

#include "engine/transforms/engine_float.h"
#include "game/behaviour/stage_records.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr u32 kDropObjectId = 0x710001F;
constexpr s32 kFalling = 0;
constexpr s32 kLanded = 1;
constexpr s32 kStart = 4;
constexpr u32 kSparingMode = 2;
constexpr u32 kTouchedSlot = 6;
constexpr u32 kTouchedState = 6;
constexpr u32 kBoxLocal = 28;

// The falling look (+640) or the landed look (+644).
u32 Look(const Env& g, Guest<LevelRecord> self, u32 which) {
  return g[self].drop_handles()[which];
}

void Land(Env& g, Guest<LevelRecord> self, u32 object) {
  const LevelRecord r = g[self];
  const u32 table = r.object_table();
  g.Call(sym::game::HandleSetInWorld, table, Look(g, self, 0), 0u, 0u);
  r.drop_state() = kLanded;
  g.Call(sym::game::LevelArmHandleObject, self.address, Look(g, self, 1),
         f32{ModeConstants(g, r.mode()).landed_value()}, 1u, 1u, 0u);
  if (object != 0) g.Call(sym::game::SimBodyRestartThunk, object);
}

void Fall(Env& g, Guest<LevelRecord> self, u32 object, u32 box) {
  const LevelRecord r = g[self];
  ReactToTouch(g, self, box);
  // Unsigned subtraction keeps the step right when the clock wraps: 2 - 0xFFFFFFFF is 3.
  const u32 step = u32{r.clock()} - u32{r.previous_clock()};
  // With a scale of 1000, a step of 1 and a velocity of -2000 give a change of -2, so a height of
  // 9 becomes 7.
  const Real t = Real(g.ctx, static_cast<double>(step)) / Load(g, g[kAtlasScale]);
  for (u32 i = 0; i < 3; ++i) {
    r.drop_position()[i] =
        (Load(g, r.drop_position()[i]) + Load(g, r.drop_velocity()[i]) * t).Single();
  }
  // This runs before the clamp below, so in the landing frame the position passed is still the
  // unclamped one.
  if (object != 0) {
    g.Call(sym::game::LevelObjectSetTransform, u32{r.level_objects()}, object,
           r.drop_position().Address());
  }
  // The comparison is strict and looks at the height alone: at 5 against a target of 5 the object
  // goes on falling, and the next step down lands it.
  if (!(r.drop_position()[1] < r.drop_target()[1])) return;
  r.drop_position()[1] = f32{r.drop_target()[1]};
  Land(g, self, object);
}

}  // namespace

// The high corner comes first, then the low one. For the point (1, 9, 3), a half size of 0.5 and
// an extra height of 1.5 they are (1.5, 11, 3.5) and (0.5, 9, 2.5).
void WriteTouchBox(Env& g, u32 box, u32 at) {
  const Real s = Load(g, g[kGridPitchMargin]);
  const Vec3Value q = LoadVec3(g, Guest<Vec3>{at});
  g.Store<f32>(box, (q.x + s).Single());
  g.Store<f32>(box + 4, (q.y + s + Load(g, g[kPatchWeight4])).Single());
  g.Store<f32>(box + 8, (q.z + s).Single());
  g.Store<f32>(box + 12, (q.x - s).Single());
  g.Store<f32>(box + 16, q.y.Single());
  g.Store<f32>(box + 20, (q.z - s).Single());
}

void ReactToTouch(Env& g, Guest<LevelRecord> self, u32 box) {
  if (g.Call(sym::game::BoxSurfaceHitsBox, box, g[CurrentActor(g)].box().Address()) == 0 ||
      g[CurrentShell(g)].mode() == kSparingMode) {
    return;
  }
  const LevelRecord r = g[self];
  g.Call(sym::game::LevelSwitchDisplaySlot, self.address, kTouchedSlot);
  r.stamp() = u32{r.clock()};
  g.Call(sym::game::StageActorSetSequence, self.address, kTouchedState);
}

void LevelUpdateDroppingObject(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const u32 table = r.object_table();
  const u32 object = g.Call(sym::game::LevelObjectFindById, u32{r.level_objects()}, kDropObjectId);
  r.stamp() = u32{r.clock()};
  GuestFrame frame(g, self.address, 24);
  const u32 box = frame.Local(kBoxLocal, 24);
  WriteTouchBox(g, box, r.drop_position().Address());
  const s32 state = r.drop_state();
  // The state doubles as the index of the look, 0 or 1, so other values such as 4 must not reach
  // Look.
  if (state == kFalling || state == kLanded) {
    g.Call(sym::game::HandleSetMatrix, table, Look(g, self, static_cast<u32>(state)),
           r.drop_matrix());
  }
  switch (state) {
    case kStart:
      g.Call(sym::game::HandleSetInWorld, table, Look(g, self, 0), 0u, 0u);
      g.Call(sym::game::HandleSetInWorld, table, Look(g, self, 1), 0u, 0u);
      if (object != 0) g.Call(sym::game::SimBodyRestartThunk, object);
      r.drop_state() = kLanded;
      g.Call(sym::game::LevelArmHandleObject, self.address, Look(g, self, 1),
             f32{ModeConstants(g, r.mode()).landed_value()}, 1u, 1u, 0u);
      return;
    case kLanded:
      if (g.Call(sym::game::HandleIsFlagSet, table, Look(g, self, 1)) != 0) {
        g.Call(sym::game::HandleSetInWorld, table, Look(g, self, 1), 0u, 0u);
        // The state stays landed; the active word is what records that the drop is over.
        r.drop_active() = 0;
      }
      return;
    case kFalling:
      Fall(g, self, object, box);
      return;
    default:
      return;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelUpdateDroppingObject),
};

}  // namespace
}  // namespace qv::game

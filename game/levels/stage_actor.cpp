/*
 * Resets, advances and winds down a scripted actor whose whole state lives in one LevelRecord.
 * Reset clears that state, hides the objects and then arms the display for mode 0. Update copies
 * the world's clocks into the record and runs the steps in a fixed order, with the glide and drop
 * steps gated by flags in the record. Stopping the shots only moves active ones to an ending
 * state, so later updates still process them.
 */
#include "game/levels/stage_actor.h"

#include <array>

#include "engine/transforms/matrix.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kShotId = 0x7100020;
constexpr u32 kResetPartValue = 0x1000003;
constexpr u32 kFirstSequence = 1;
constexpr s32 kResetCameraStep = 4;
constexpr std::array<f32, 2> kSceneHeights = {0.0f, 135.0f};
constexpr std::array<u32, 3> kPartHandles = {0x20001AC, 0x20001B0, 0x20001B4};
// Shots and the dropped object keep separate state fields; their ending values merely happen to be
// equal.
constexpr s32 kShotEnding = 4;
constexpr s32 kBurstEnding = 4;
constexpr s32 kSoundStopped = -1;

}  // namespace

void StageActorReset(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  for (u32 i = 0; i < LevelRecord::kEntries; ++i) g[r.entry(i)].id() = kShotId;
  r.mode() = 0;
  r.drop_active() = 0;
  r.drop_state() = 0;
  const u32 table = r.object_table();
  g.Call(sym::game::HandleSetInWorld, table, u32{r.drop_handles()[0]}, 0u, 0u);
  r.wait_ended() = 0;
  r.drop_steps() = 0;
  for (u32 i = 0; i < LevelRecord::kEntries; ++i) {
    const LevelEntry shot = g[r.entry(i)];
    shot.active() = 0;
    shot.object() = 0;
  }
  r.glide_active() = 0;
  for (u32 a = 0; a < LevelRecord::kSlots; ++a) {
    for (u32 p = 0; p < LevelRecord::kModes; ++p) {
      // Takes the display objects of every mode and slot out of the world, since the mode before
      // the reset may have left others showing.
      g.Call(sym::game::HandleSetInWorld, table, DisplayHandle(g, self, p, a), 0u, 0u);
    }
  }
  r.signalled() = 0;
  g.Call(sym::game::LevelResetDisplay, self.address);
  // Read after mode was set to 0 and the display was reset; it selects both the handle to arm and
  // its arm value.
  const s32 phase = r.mode();
  g.Call(sym::game::LevelArmHandleObject, self.address,
         DisplayHandle(g, self, static_cast<u32>(phase), 0),
         f32{ModeConstants(g, phase).arm_values()[0]}, 1u, 1u, 0u);
  StageActorSetPartFlags(g, self, kResetPartValue);
  g.Call(sym::game::LevelResetLanes, self.address);
  g.Call(sym::game::StageActorSetSequence, self.address, kFirstSequence);
  r.state_time() = 0;
  r.variant() = 0;
  g.Call(sym::game::HandleRestartAnimation, table, u32{r.camera_handles()[0]});
  g.Call(sym::game::HandleRestartAnimation, table, u32{r.camera_handles()[1]});
  r.camera_step() = kResetCameraStep;
  r.camera_step_time() = 0;
  for (u32 k = 0; k < kSceneHeights.size(); ++k) {
    const u32 handle = r.camera_handles()[k];
    const u32 m = g.Call(sym::game::HandleGetMatrix, table, handle);
    if (m == 0) continue;
    // Only the second coordinate changes: camera handle 0 gets 0 and handle 1 gets 135. The matrix
    // is edited in place, then marked and set on its handle.
    g[Guest<Matrix>{m}].position()[1] = kSceneHeights[k];
    g.Call(sym::game::MatrixMarkChanged, m);
    g.Call(sym::game::HandleSetMatrix, table, handle, m);
  }
  g.Call(sym::game::ComponentShakeClear, r.component());
}

void StageActorUpdate(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const WorldRoot run = g[CurrentWorldRoot(g)];
  // Both clocks are stored before any step runs, because the steps receive only the record.
  r.previous_clock() = u32{run.previous_time()};
  r.clock() = u32{run.time()};
  g.Call(sym::game::LevelUpdateLaneSequence, self.address);
  g.Call(sym::game::StageActorStep, self.address);
  g.Call(sym::game::StageActorRunSequence, self.address);
  // Tested after the sequence steps, so a glide that one of them starts is advanced in the same
  // frame.
  if (r.glide_active() != 0) g.Call(sym::game::LevelUpdateFinaleGlide, self.address);
  g.Call(sym::game::LevelUpdateActiveEntries, self.address);
  if (r.drop_active() != 0) g.Call(sym::game::LevelUpdateDroppingObject, self.address);
  g.Call(sym::game::LevelUpdateCameraSequence, self.address);
  g.Call(sym::game::ComponentShakeUpdate, r.component());
}

void StageActorStopShots(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  for (u32 i = 0; i < LevelRecord::kEntries; ++i) {
    const LevelEntry shot = g[r.entry(i)];
    // The active flag stays set; only the state changes, and inactive entries are left alone.
    if (shot.active() != 0) shot.state() = kShotEnding;
  }
  if (r.drop_active() != 0) r.drop_state() = kBurstEnding;
  g.Call(sym::game::StopSoundHandle, kLevelMovingSound.address, 0u);
  // Written after the stop call, which is given this record's address and so still finds the old
  // voice in it.
  g[kLevelMovingSound].voice() = kSoundStopped;
}

void StageActorSetPartFlags(Env& g, Guest<LevelRecord> self, u32 value) {
  const LevelRecord r = g[self];
  // Looks up each model through the record's object table and applies the value to its whole part
  // tree; the reset passes kResetPartValue here.
  for (const u32 handle : kPartHandles) {
    const u32 model = g.Call(sym::game::HandleGetModel, u32{r.object_table()}, handle);
    g.Call(sym::game::ModelTreeForAllParts, u32{r.model_parts()}, model, value);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageActorReset),
    QV_SYMBOL_SLOT_ROW(Thiscall, game::StageActorReset),
    QV_SYMBOL_ROW(Thiscall, game::StageActorUpdate),
    QV_SYMBOL_ROW(Thiscall, game::StageActorStopShots),
    QV_SYMBOL_ROW(Thiscall, game::StageActorSetPartFlags),
};

}  // namespace
}  // namespace qv::game

/*
 * Advances the four-lane target sequence by one frame, with its state held in the guest's level
 * record and lane entries. Looks go to the models first, then finished lanes may start the finale,
 * and otherwise lifts and ring steps run before the lanes are tested in order. An accepted hit
 * ends the frame; a lane without one goes to the time check, which may blink it, or reset the
 * lanes and respawn the actor. Lane 0 holds the timers that the limit and the ring step share.
 */
#include "game/levels/level_sequence.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_finale.h"
#include "game/levels/level_lanes.h"
#include "game/levels/level_record.h"
#include "game/levels/level_searches.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kLookWords = 3;
constexpr s32 kLastMode = 2;
constexpr s32 kRingMode = 2;
constexpr s32 kRingVariant = 2;
constexpr u32 kRingStepMs = 650;
constexpr u32 kBlinkLeadMs = 5000;
constexpr u32 kBlinkMs = 500;
constexpr s32 kFinaleGateState = 1;
constexpr u32 kFinaleState = 3;
constexpr s32 kLookOff = 0;
constexpr s32 kLookDone = 1;
constexpr s32 kLookBlink = 2;
constexpr s32 kLowering = 2;
constexpr u32 kRewardCue = 0x2000017;
constexpr u32 kRingNode = 0x40000AC;
constexpr std::array<f32, 3> kRewardHeights = {21.0f, 157.0f, 286.9f};
// The frame's locals: the target's box, then the respawn's words and point.
constexpr u32 kBoxLocal = 28;
constexpr u32 kPickLocal = 32;
constexpr u32 kPointLocal = 44;
constexpr u32 kNodeLocal = 48;
constexpr u32 kIndexLocal = 52;
constexpr u32 kLaneIndexLocal = 56;
constexpr u32 kLocalBytes = 52;

u32 Table(const Env& g, Guest<LevelRecord> self) {
  return g[self].object_table();
}
u32 LaneWord(const Env& g, Guest<LevelRecord> self, u32 k, u32 group) {
  return g.Load<u32>(g[g[self].lane(k)].by_mode(group, g[self].mode()));
}

void ShowLooks(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const LaneEntry lane = g[r.lane(k)];
    // Each lane has three words in the table, picked by its look: lane 2 with look 1 reads at byte
    // 4 * 3 * 2 + 4 * 1 = 28.
    const u32 value =
        g.Load<u32>(kLaneLooks + 4 * kLookWords * k + 4 * static_cast<u32>(lane.look()));
    for (const u32 group : {LaneEntry::kTarget, LaneEntry::kCompanion}) {
      const u32 model =
          g.Call(sym::game::HandleGetModel, Table(g, self), LaneWord(g, self, k, group));
      g.Call(sym::game::ModelTreeForAllParts, u32{r.model_parts()}, model, value);
    }
  }
}

bool AllLanesDone(const Env& g, Guest<LevelRecord> self) {
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    if (g[g[self].lane(k)].done() == 0) return false;
  }
  return true;
}

// Mode 2's ring step: the first lane neither matched nor done moves one group on.
void StepRings(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const LaneEntry first = g[r.lane(0)];
  if (!(u32{r.clock()} - u32{first.ring_time()} > kRingStepMs)) return;
  // Stamped before the variant test, so other variants use up the interval without moving a ring.
  first.ring_time() = u32{r.clock()};
  if (r.variant() != kRingVariant) return;
  for (u32 m = 0; m < LevelRecord::kLanes; ++m) {
    // Marked first, because a lane that matches now must not step. If lane 0 matches and lane 1 is
    // done, lane 2 steps and lane 3 is not looked at.
    LevelMarkLaneMatch(g, self, m);
    const LaneEntry lane = g[r.lane(m)];
    if (lane.matched() == 0 && lane.done() == 0) {
      LaneStepRing(g, self, m);
      g.Call(sym::game::StageActorSlotBurst, self.address, m);
      return;
    }
  }
}

// Whether the actor's box meets lane k's target box, its top raised above its bottom.
bool TargetTouched(Env& g, Guest<LevelRecord> self, const GuestFrame& frame, u32 k) {
  const u32 found = g.Call(sym::game::HandleUpdateTransform, Table(g, self),
                           LaneWord(g, self, k, LaneEntry::kTarget), 0u, 12u, 0u);
  if (found == 0) return false;
  const u32 box = frame.Local(kBoxLocal, 24);
  // Copied so that raising the top leaves the found box unchanged. With a bottom of 3 and a margin
  // of 2.5 the top becomes 5.5, whatever it was before.
  for (u32 i = 0; i < 6; ++i) g.Store<u32>(box + 4 * i, g.Load<u32>(found + 4 * i));
  const Real top = Load(g, g[kGridPitchMargin]) + Load(g, g.Load<f32>(box + 4));
  g.Store<f32>(box + 16, top.Single());
  return g.Call(sym::game::BoxSurfaceHitsBox, box, g[CurrentActor(g)].box().Address()) != 0;
}

// Every mode resets the lanes; modes 1 and 2 also try to place the actor on a child point. Their
// first lookup runs before the reset, and a failed lookup skips only the placing.
void Respawn(Env& g, Guest<LevelRecord> self, const GuestFrame& frame) {
  const u32 actor = CurrentActor(g).address;
  switch (g[self].mode()) {
    case 1: {
      const u32 point = frame.Local(kPointLocal, Vec3::kSize);
      const u32 node = frame.Local(kNodeLocal, 4);
      const u32 index = frame.Local(kIndexLocal, 4);
      const u32 picked = g.Call(sym::game::StageActorPlayerSlotPoint, self.address,
                                frame.Local(kPickLocal, 4), point);
      LevelResetLanes(g, self);
      if (picked == 0) return;
      if (g.Call(sym::game::StageActorFindSlotFor, self.address, point, node, index) == 0) return;
      g.Call(sym::game::PlaceActorAtChildPoint, actor, g.Load<u32>(node), g.Load<u32>(index));
      return;
    }
    case kRingMode: {
      const u32 index = frame.Local(kLaneIndexLocal, 4);
      const u32 found = LevelFindActorLanePoint(g, self, index);
      LevelResetLanes(g, self);
      // A nonzero found means a lane matched, not that a point was near: without a near point the
      // index is 0 and the actor goes to point 0.
      if (found != 0)
        g.Call(sym::game::PlaceActorAtChildPoint, actor, kRingNode, g.Load<u32>(index));
      return;
    }
    default:
      LevelResetLanes(g, self);
      return;
  }
}

// The time limit, which runs from lane 0's last accepted hit while lane 0 is done.
void CheckTime(Env& g, Guest<LevelRecord> self, const GuestFrame& frame, u32 k) {
  const LevelRecord r = g[self];
  const LaneEntry first = g[r.lane(0)];
  // This also stops the later lanes' checks once a time-out has reset lane 0, so the respawn runs
  // once a frame.
  if (first.done() != 1) return;
  const u32 now = r.clock();
  const u32 elapsed = now - u32{first.hit_time()};
  const u32 limit = ModeConstants(g, r.mode()).time_limit();
  // With a hit at 50 and a limit of 10000, a clock of 10050 is still in time and 10051 is not.
  if (elapsed > limit) {
    Respawn(g, self, frame);
    return;
  }
  const LaneEntry lane = g[r.lane(k)];
  // Lane 0 is done by now, so only later open lanes blink. The subtraction is unsigned: a limit of
  // 4000 wraps to 4294966296, which elapsed cannot pass, so nothing blinks.
  if (lane.done() != 0 || !(elapsed > limit - kBlinkLeadMs)) return;
  if (!(now - u32{lane.blink_time()} > kBlinkMs)) return;
  lane.blink_time() = now;
  if (lane.look() == kLookBlink) {
    lane.look() = kLookOff;
  } else if (lane.look() == kLookOff) {
    lane.look() = kLookBlink;
  }
}

// The hit lane shows the reward of the lane its dealt point numbers.
void AcceptHit(Env& g, Guest<LevelRecord> self, u32 k) {
  const LevelRecord r = g[self];
  const LaneEntry lane = g[r.lane(k)];
  if (lane.done() == 0) {
    lane.done() = 1;
    // If lane 0's point in mode 1 is 2, lane 2's mode 1 reward appears at height 157, while done,
    // look and lift change on lane 0.
    const u32 t = static_cast<u32>(s32{g.Load<s32>(lane.by_mode(LaneEntry::kPoint, r.mode()))});
    const u32 reward = g.Load<u32>(g[r.lane(t)].by_mode(LaneEntry::kReward, r.mode()));
    g.Call(sym::game::HandleSetInWorld, Table(g, self), reward, 1u, 0u);
    g.Call(sym::game::LevelArmHandleObject, self.address, reward, 1.0f, 1u, 1u, 0u);
    const u32 mode = static_cast<u32>(s32{r.mode()});
    if (mode < kRewardHeights.size()) SetHandleHeight(g, self, reward, kRewardHeights[mode]);
    lane.look() = kLookDone;
    lane.lift() = kLowering;
    g.Call(sym::game::PlaySoundCue, kRewardCue, 0u);
  }
  // Outside the block above, so a hit on a lane already done just renews its time.
  lane.hit_time() = u32{r.clock()};
}

}  // namespace

void SetHandleHeight(Env& g, Guest<LevelRecord> self, u32 handle, f32 y) {
  const u32 matrix = g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
  if (matrix == 0) return;
  g[Guest<Matrix>{matrix}].position()[1] = y;
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::HandleSetMatrix, Table(g, self), handle, matrix);
}

void LevelUpdateLaneSequence(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  ShowLooks(g, self);
  // Comes before the mode test, so modes above 2 reach the finale too. The return keeps the time
  // check from resetting the finished lanes in this frame.
  if (r.state() == kFinaleGateState && AllLanesDone(g, self)) {
    g.Call(sym::game::StageActorSetSequence, self.address, kFinaleState);
    g.Call(sym::game::LevelEnableActorFlags, self.address);
    LevelStartFinale(g, self);
    return;
  }
  if (r.mode() > kLastMode) return;
  LevelUpdateLaneLifts(g, self);
  if (r.mode() == kRingMode) StepRings(g, self);
  GuestFrame frame(g, self.address, kLocalBytes);
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    // Lane 0 takes a hit only while not done, which fixes the start of the time limit. A later
    // lane takes hits whenever the lane before it is done, even if it is done itself.
    const bool open = k == 0 ? g[r.lane(0)].done() == 0 : g[r.lane(k - 1)].done() != 0;
    if (TargetTouched(g, self, frame, k) && open) {
      AcceptHit(g, self, k);
      return;
    }
    CheckTime(g, self, frame, k);
  }
}

// Compares the lane's mode 2 node, whatever the current mode, and never clears a match. The 1
// returned does not tell whether the lane matched.
u32 LevelMarkLaneMatch(Env& g, Guest<LevelRecord> self, u32 lane) {
  const LaneEntry l = g[g[self].lane(lane)];
  if (l.node()[2] == u32{g[CurrentActor(g)].id()} && l.matched() == 0) l.matched() = 1;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelUpdateLaneSequence),
    QV_SYMBOL_ROW(Thiscall, game::LevelMarkLaneMatch),
};

}  // namespace
}  // namespace qv::game

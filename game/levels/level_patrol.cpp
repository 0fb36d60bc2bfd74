/*
 * Walks the display around its mode's rectangle, starts a sound while it moves, and tests the
 * actor against forbidden boxes. Each step first gets a direction from StageActorClassifyPoint and
 * stores it in patrol_direction. It then moves the display position in place, and LevelPatrolTurn
 * reads that stored direction to clamp the same position and perhaps turn. The sound check comes
 * last, with byte28 of the sound set as its latch between frames. The box test stands apart from
 * the walk and changes nothing.
 */
#include "game/levels/level_patrol.h"

#include <array>
#include <span>

#include "engine/transforms/engine_float.h"
#include "game/common/guest_calls.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/actor_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

// A label's index here is the enum value its case is compared with, so both arrays must keep the
// order of MoveCase and TurnCase.
constexpr std::array<u32, 4> kMoveLabels = {0xB0AE3, 0xB0AF2, 0xB0B01, 0xB0B12};
constexpr std::array<u32, 4> kTurnLabels = {0xB60FC, 0xB6190, 0xB6224, 0xB62B8};
// The move's cases in label order, and the turn's: which bound the position passed.
enum MoveCase : u32 { kXDown, kXUp, kZDown, kZUp };
enum TurnCase : u32 { kPastXHigh, kPastXLow, kPastZLow, kPastZHigh };
constexpr u32 kDirections = 4;
constexpr u32 kMovingCue = 0x2000014;

// A forbidden box: x above the first bound and below the second, z above the third and
// below the fourth, all exclusive.
using Box = std::array<Guest<f32>, 4>;
// Bounds are loaded from guest memory at each check, and several are shared: kBoxSoundTimeFactor
// also scales the sound's extent in LevelPatrolStep.
constexpr std::array<Box, 3> kModeOneBoxes = {{
    {kFloatZero, kBoxSoundTimeFactor, kBoxSoundTimeFactor, kPatchWeight90},
    {kForbiddenBound2, kForbiddenBound5, kApproachCutZoom, kPatchWeight90},
    {kRingEffectNarrowEnd, kFloatZero, kStageCycleEndDistance, kForbiddenBound1},
}};
constexpr std::array<Box, 5> kModeTwoBoxes = {{
    {kBoxSoundLowY, kSplitBucketNumerator, kCameraFrameDeltaCap, kApproachCutZoom},
    {kForbiddenBound7, kBoxSoundLowY, kRingEffectNarrowEnd, kCameraTurnDivisor},
    {kForbiddenBound6, kForbiddenBound5, kTrackFreePullCap, kPvsPercentScale},
    {kForbiddenBound4, kForbiddenBound3, kStageCycleEndDistance, kForbiddenBound8},
    {kBoxSoundLowY, kFloatZero, kStageCycleEndDistance, kForbiddenBound8},
}};

bool InsideAny(const Env& g, std::span<const Box> boxes, f32 x, f32 z) {
  for (const Box& b : boxes) {
    if (x > g[b[0]] && x < g[b[1]] && z > g[b[2]] && z < g[b[3]]) return true;
  }
  return false;
}

}  // namespace

void LevelPatrolStep(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const u32 position = r.display_position().Address();
  const u32 dir = g.Call(sym::game::StageActorClassifyPoint, self.address, position,
                         g[CurrentActor(g)].position().Address());
  r.patrol_direction() = static_cast<s32>(dir);
  const s32 mode = r.mode();
  // Unsigned subtraction keeps the frame time right when the clock wraps.
  const u32 step = u32{r.clock()} - u32{r.previous_clock()};
  const Real d = Load(g, ModeConstants(g, mode).patrol_speed()) *
                 (Real(g.ctx, static_cast<double>(step)) / Load(g, g[kAtlasScale]));
  // A direction of 4 or more skips only the move; the matrix mark and the sound check still run.
  if (dir < kDirections) {
    const u32 which = JumpTableCase(g, kPatrolMoveTable, dir, kMoveLabels);
    if (which == kJumpedAway) return;
    auto axis = which < kZDown ? r.display_position()[0] : r.display_position()[2];
    axis = ((which == kXDown || which == kZDown) ? Load(g, axis) - d : Load(g, axis) + d).Single();
  }
  g.Call(sym::game::MatrixMarkChanged, r.display_matrix());
  LevelPatrolTurn(g, self, position);
  const f32 extent = (Load(g, g[kBoxSoundTimeFactor]) *
                      Real(g.ctx, g.Call(sym::game::HandleGetAnimationTime, u32{r.object_table()},
                                         CurrentDisplayHandle(g, self))))
                         .Single();
  const SoundSet sound = g[kLevelMovingSound];
  // The offset is widened unsigned, so a stored -1 counts as 65535.
  const Real threshold(g.ctx, static_cast<u16>(s16{sound.offset()}));
  const Real top = threshold + Load(g, g[kCameraFrameDeltaCap]);
  // With offset 10, cap 5 and factor 2, the window is 10 to 15, both ends excluded: an animation
  // time of 6 gives 12 and starts the sound, while 7.5 gives 15 and clears the latch.
  if (extent > threshold.value() && extent < top.value()) {
    if (sound.byte28() != 0) return;
    sound.cue() = static_cast<s32>(kMovingCue + static_cast<u32>(mode));
    sound.voice() =
        static_cast<s32>(g.Call(sym::game::UpdateSoundSource, kLevelMovingSound.address, position));
    sound.byte28() = 1;
  } else {
    sound.byte28() = 0;
  }
}

// With x bounds -10 and 10, a move from 9 to 12 is set back to 10; the direction changes only if z
// also lies exactly on a bound.
void LevelPatrolTurn(Env& g, Guest<LevelRecord> self, u32 position) {
  const LevelRecord r = g[self];
  const u32 dir = static_cast<u32>(s32{r.patrol_direction()});
  if (dir >= kDirections) return;
  const u32 which = JumpTableCase(g, kPatrolTurnTable, dir, kTurnLabels);
  if (which == kJumpedAway) return;
  const u32 m = static_cast<u32>(s32{r.mode()});
  const f32 xa = g.Load<f32>(kPatrolLowCorners + 12 * m);
  const f32 za = g.Load<f32>(kPatrolLowCorners + 12 * m + 8);
  const f32 xb = g.Load<f32>(kPatrolHighCorners + 12 * m);
  const f32 zb = g.Load<f32>(kPatrolHighCorners + 12 * m + 8);
  const Guest<Vec3> p{position};
  // At a corner the patrol takes the direction the text gives for it.
  s32 turn = r.patrol_direction();
  if (which == kPastXHigh || which == kPastXLow) {
    const f32 bound = which == kPastXHigh ? xb : xa;
    const f32 x = g[p].x();
    // The negated comparisons make a NaN return here too, as does a position exactly on the bound.
    if (which == kPastXHigh ? !(x > bound) : !(x < bound)) return;
    g[p].x() = bound;
    // Exact equality works because an earlier clamp stored this same bound.
    if (g[p].z() == zb) {
      turn = 2;
    } else if (g[p].z() == za) {
      turn = 3;
    }
  } else {
    const f32 bound = which == kPastZLow ? za : zb;
    const f32 z = g[p].z();
    if (which == kPastZLow ? !(z < bound) : !(z > bound)) return;
    g[p].z() = bound;
    if (g[p].x() == xb) {
      turn = 0;
    } else if (g[p].x() == xa) {
      turn = 1;
    }
  }
  r.patrol_direction() = turn;
}

u32 LevelCheckActorBoxes(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  const ActorRecord a = g[CurrentActor(g)];
  const f32 x = a.position()[0];
  const f32 z = a.position()[2];
  const s32 mode = r.mode();
  if (mode == 1 && InsideAny(g, kModeOneBoxes, x, z)) return 0;
  if (mode == 2 && InsideAny(g, kModeTwoBoxes, x, z)) return 0;
  // Outside the boxes, or in a mode without any, the variant decides: mode 2 with variant 1 gives
  // 0.
  return mode == r.variant() ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelPatrolStep),
    QV_SYMBOL_ROW(Thiscall, game::LevelPatrolTurn),
    QV_SYMBOL_ROW(Thiscall, game::LevelCheckActorBoxes),
};

}  // namespace
}  // namespace qv::game

/*
 * Tests one position against six bounds in guest memory, then compares a watched object's scaled
 * animation time with a threshold to decide whether a cue plays. The played flag also lives in
 * guest memory and so lasts from call to call; a point outside the box or a null table returns
 * before it is read or written.
 */
#include "game/camera/box_sound_trigger.h"

#include "game/commands/child_list_owner.h"
#include "game/commands/handle_commands.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kWatchedHandle = 0x200055A;
constexpr u32 kCue = 0x2000018;

// Strict, so that an unordered comparison fails too.
bool InsideBox(Env& g) {
  const auto p = g[CurrentActor(g)].position();
  return p[0] > g[kBoxSoundLowX] && p[1] > g[kBoxSoundLowY] && p[2] > g[kBoxSoundLowZ] &&
         p[0] < g[kBoxSoundHighX] && p[1] < g[kSplitBucketNumerator] && p[2] < g[kBoxSoundHighZ];
}

}  // namespace

void BoxSoundTrigger(Env& g, u32 record) {
  if (!InsideBox(g)) return;
  const u32 table = g[Guest<WorldRoot>{record}].object_table().Get().address;
  if (table == 0) return;
  // The product is narrowed to 32 bits before the comparison, so the threshold is met by the
  // rounded value.
  const f64 time = HandleGetAnimationTime(g, Guest<ObjectTable>{table}, kWatchedHandle);
  const f32 scaled =
      static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{g[kBoxSoundTimeFactor]} * time));
  if (scaled < g[kClockDivisor]) {
    if (g.Load<u32>(kBoxSoundPlayed) == 0) {
      g.Call(sym::game::PlaySoundCue, kCue, 0u);
      g.Store<u32>(kBoxSoundPlayed, 1);
    }
  } else {
    g.Store<u32>(kBoxSoundPlayed, 0);
  }
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::BoxSoundTrigger)};

}  // namespace
}  // namespace qv::game

#include "game/camera/box_sound_trigger.h"

#include "engine/symbols.h"
#include "game/commands/handle_commands.h"
#include "game/commands/world_root.h"
#include "game/common/image_data.h"

namespace qv::game {
namespace {

constexpr GuestFn<void(u32, u32)> kPlaySoundCue{SymbolAddress("game::PlaySoundCue")};

constexpr u32 kWatchedHandle = 0x200055A;
constexpr u32 kCue = 0x2000018;

// The tracked object's position, three floats at +192.
struct TrackedPosition : GuestRecord<204> {
  auto x() const { return Field<f32, 192>(); }
  auto y() const { return Field<f32, 196>(); }
  auto z() const { return Field<f32, 200>(); }
};

// Strict, so that an unordered comparison fails too.
bool InsideBox(Env& g) {
  const TrackedPosition p = g[Guest<TrackedPosition>{g.Load<u32>(kTrackedObject)}];
  return p.x() > g[kBoxSoundLowX] && p.y() > g[kBoxSoundLowY] && p.z() > g[kBoxSoundLowZ] &&
         p.x() < g[kBoxSoundHighX] && p.y() < g[kSplitBucketNumerator] && p.z() < g[kBoxSoundHighZ];
}

}  // namespace

void BoxSoundTrigger(Env& g, u32 record) {
  if (!InsideBox(g)) return;
  const u32 table = g[Guest<WorldRoot>{record}].table();
  if (table == 0) return;
  const f64 time = HandleGetAnimationTime(g, table, kWatchedHandle);
  const f32 scaled =
      static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{g[kBoxSoundTimeFactor]} * time));
  if (scaled < g[kClockDivisor]) {
    if (g.Load<u32>(kBoxSoundPlayed) == 0) {
      g.Call(kPlaySoundCue, kCue, 0u);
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

/*
 * Provides two guest-memory routines registered by symbol: one prepares a pair of sprite arrays,
 * the other reports whether a point lies over a pad.
 */
#include "engine/core/image_data.h"
#include "game/behaviour/group_records.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace shuttle;

constexpr u32 kSpritesPerArray = 5;
constexpr u32 kSpriteArrayBytes = 400;
constexpr u32 kPads = 8;

// Both bounds are exclusive: with centre 10 and half 2, 9 is inside while 8 and 12 are not.
bool Within(Env& g, f64 value, f64 centre, f64 half) {
  return Precise(g, centre - half) < value && value < Precise(g, centre + half);
}

}  // namespace

u32 InitSpritePair(Env& g, u32 self) {
  for (u32 a = 0; a < 2; ++a) {
    for (u32 i = 0; i < kSpritesPerArray; ++i) {
      g.Call(sym::game::InitSpriteDefaults, self + kSpriteArrayBytes * a + 80 * i);
    }
  }
  g.Store<u32>(self + 2 * kSpriteArrayBytes, 0);
  return self;
}

// The middle coordinate, at point + 4, is not read, so each pad acts as a square in x and z, with
// one half width for all eight.
u32 SearchPointInCells(Env& g, Guest<GroupController> self, u32 point) {
  const f64 x = g.Load<f32>(point);
  const f64 z = g.Load<f32>(point + 8);
  for (u32 i = 0; i < kPads; ++i) {
    const GroupPad pad = GroupPadOf(g, self, i);
    const f64 half = g[kPatchWeight4];
    if (Within(g, x, pad.position()[0], half) && Within(g, z, pad.position()[2], half)) return 1;
  }
  return 0;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::InitSpritePair),
    QV_SYMBOL_ROW(Thiscall, game::SearchPointInCells),
};

}  // namespace qv::game

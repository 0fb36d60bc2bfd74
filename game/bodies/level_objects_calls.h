#pragma once
// What the level-object manager and the level effects it drives share: the game root's
// members they read (frame ticks, level data version) and the game mode; the engine world and
// camera come through game/records/world_root.h.

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"

namespace qv::game {

// The frame time in milliseconds, an unsigned difference.
inline u32 LevelFrameMilliseconds(const Env& g) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  return u32{root.time()} - u32{root.previous_time()};
}
inline u32 LevelGameMode(const Env& g) {
  return g.Load<u32>(kCurrentLevelNumber);
}

}  // namespace qv::game

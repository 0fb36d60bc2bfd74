#pragma once
// What the level-object manager and the level effects it drives share: the game root's
// members they read (world, camera, frame ticks, level data version), the game mode, and
// the engine and game routines they call at their table entries.

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"

namespace qv::game {

// The current camera: member +192 of the record at root +24.
inline u32 LevelCamera(Env& g) {
  return g.Call(sym::game::GetMember48, CurrentCameraControllerUnchecked(g).address);
}
// The frame time in milliseconds, an unsigned difference.
inline u32 LevelFrameMilliseconds(const Env& g) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  return u32{root.time()} - u32{root.previous_time()};
}
inline u32 LevelGameMode(const Env& g) {
  return g.Load<u32>(kCurrentLevelNumber);
}

}  // namespace qv::game

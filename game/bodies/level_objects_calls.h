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
// An engine matrix set to the identity by hand: the diagonal 1, the rest of its rows 0, and
// its flags marked.
inline void SetMatrixIdentity(Env& g, u32 m) {
  for (u32 i = 0; i < 16; ++i) {
    if (i % 4 == 3) continue;
    g.Store<f32>(m + 4 * i, i == 0 || i == 5 || i == 10 ? 1.0f : 0.0f);
  }
  g.Store<u32>(m + 12, g.Load<u32>(m + 12) | 0x20003u);
}

}  // namespace qv::game

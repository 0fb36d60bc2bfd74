#pragma once
// The frame's elapsed time, as the game reads it from the shell each frame: its screens,
// overlays and panels, the level's animated sequences and the scene's clock.

#include "game/records/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// The ms since the last frame, as the shell's clock has them.
inline u32 ScreenFrameTime(const Env& g) {
  const Shell s = g[CurrentShell(g)];
  return s.frame_time() - s.previous_frame_time();
}

}  // namespace qv::game

#pragma once
// The frame's elapsed time, as the front end's overlays read it from the shell each frame.

#include "game/records/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// The frame's elapsed milliseconds.
inline u32 FrameMs(Env& g) {
  const Shell s = g[CurrentShell(g)];
  return s.frame_time() - s.previous_frame_time();
}

}  // namespace qv::game

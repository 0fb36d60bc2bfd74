#pragma once
// The shell's words as the front end's overlays read them each frame: the shell itself (its
// buttons, game mode and progress record) and the frame's elapsed time.

#include "game/common/image_data.h"
#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

inline Shell TheShell(Env& g) {
  return g[Guest<Shell>{kShellObject}];
}

// The frame's elapsed milliseconds.
inline u32 FrameMs(Env& g) {
  const Shell s = TheShell(g);
  return s.frame_time() - s.previous_frame_time();
}

}  // namespace qv::game

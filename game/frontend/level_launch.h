#pragma once
// The level launch screen, a front-end screen of no fields of its own whose +648 holds the
// level it starts: its start method ends the running level, releases its pictures and, for
// the first level of Story Mode, plays the opening story movie unless the program's hook
// skips it; its per-frame method loads and starts the level on the first frame without a
// fade and hands the frame to play.

#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

// Returns at once when the level asked for is the one running.
void StartLevelLaunch(Env& g, Guest<FrontEndScreen> self, s32 level);
void UpdateLevelLaunch(Env& g, Guest<FrontEndScreen> self);

}  // namespace qv::game

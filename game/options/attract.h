#pragma once
// The attract mode: after 90 idle seconds on the title screen the front end fades out and
// plays a recorded demo, cycling 2, 3 and 4 players with a random variant, until a press, the
// recording's end or the player's fall ends it.
// Without an input source it does nothing.

#include "game/records/game_state.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kAttractIdle = 501;
inline constexpr u32 kAttractOff = 502;
inline constexpr u32 kAttractChoose = 503;
inline constexpr u32 kAttractRequestLevel = 504;
inline constexpr u32 kAttractWaitForLevel = 505;
inline constexpr u32 kAttractPlaying = 506;
inline constexpr u32 kAttractEnd = 508;

// Gives the controller.
u32 AttractInit(Env& g, Guest<GameStateRecord> self);
void AttractUpdate(Env& g, Guest<GameStateRecord> self);

}  // namespace qv::game

#pragma once
// The one door of game code into its sound system: a numbered audio command run at once on
// the posting thread through the image's own table of cases, with the volume settings,
// music level and fades the dispatcher keeps.
// A fade's divisor is formed in 64 bits, and a step that rounds to 0 while music plays is 1, so
// every fade ends.

#include "runtime/guest.h"

namespace qv::game {

// The case's result word; 0 for a case without one and for a number above 29.
u32 RunAudioCommand(Env& g, u32 command, u32 block, u32 count);
u32 AudioZeroResult(Env& g);
void AudioIdleHook(Env& g);

}  // namespace qv::game

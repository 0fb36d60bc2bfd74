#pragma once
// The one patch site of the game's slots that lies in the console library's start-up, not in
// the game's code: after the call that returns to guest 0x12CB1F, the one a missing Xbox drive
// fails. The translated image holds it; the synthetic start-up, which stands in for the
// library's, asks it where that call would have answered.

#include "runtime/guest.h"

namespace qv::game_start {

// Whether the start-up goes on past the call that answered `eax`: a negative answer asks the
// slot, whose hook gives true to go on as if the call had succeeded; an empty slot or a hook
// that declines leaves the start-up failed there.
bool GoesOnAfterDriveCall(Env& g, u32 eax);

}  // namespace qv::game_start

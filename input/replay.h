#pragma once
// Replays: the pad state the game reads on port 0, recorded one line per change with a
// hash of guest memory every 60 reads (XBE_PAD_RECORD), or played back in place of the
// controller with the memory checked against the recording (XBE_PAD_REPLAY). Only an
// image marked lockstep-capable runs the same way twice; any other refuses both.

#include <string>

#include "base/pad_state.h"

namespace qv::replay {

// The one-time set-up from the two variables; later calls do nothing.
void Open();
// Playing or recording (after the set-up).
bool Active();
// The replay's share of a port-0 read outside an online game: records the state, or
// replaces it by the recorded one, and checks the game's memory.
void Step(input::PadState* pad);

// Test hooks: the image counts as lockstep-capable; back to before the set-up, so that
// the next use runs it again (a recording stays open until then).
void ForceLockstepCapableForTest(bool on);
void ResetForTest();

}  // namespace qv::replay

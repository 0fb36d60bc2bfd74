#pragma once
// The predicates on the game's tracked actor that the level controllers consult before
// they act: busy index, cleared marker, either, and standing on one of the spots of the
// first area. Each answers 1 or 0.

#include "runtime/guest.h"

namespace qv::game {

// The index is 19 to 32.
u32 FocusIndexInRange(Env& g);
// The marker is -1.
u32 FocusMarkerCleared(Env& g);
u32 FocusIndexInRangeOrCleared(Env& g);
// The id is 0x4000001 and the spot is 116, 289, 400 to 407 or 420 to 427.
u32 FocusOnSpot(Env& g);

}  // namespace qv::game

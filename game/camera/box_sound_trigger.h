#pragma once
// One level's fixed trigger: while the tracked object stands inside a box and one object's
// scaled animation time is small, a sound cue plays, once each time that becomes true.

#include "runtime/guest.h"

namespace qv::game {

// `record` holds the object table at +12.
void BoxSoundTrigger(Env& g, u32 record);

}  // namespace qv::game

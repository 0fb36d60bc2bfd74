#pragma once
// The marks of the synthetic start-up's stand-ins: each one's first answer is logged once, by
// the name of the image's routine it answers for, so that the run's log names every one it
// needed. Indices are given once: 0 to 47 the start-up's own, 48 to 63 the C runtime's file
// routines.

#include "runtime/guest.h"

namespace qv::game_start {

void Marked(Env& g, u32 index, u32 entry);

}  // namespace qv::game_start

#pragma once
// The debug menu's controller events: a handler in event sink 2 offers every event to the
// menu before answering the poster itself.

#include "runtime/guest.h"

namespace qv::game {

u32 DebugMenuInstallSinkHandler(Env& g);
u32 DebugMenuSinkHandler(Env& g, u32 code, u32 data);

}  // namespace qv::game

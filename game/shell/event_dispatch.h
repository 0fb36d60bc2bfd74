#pragma once
// The game's top level: its main routine, which sends the shell's events in order and
// runs one frame event per loop turn, and the dispatcher that hands each event to the
// game's pre-handler and then to the platform handler the image's table selects.

#include "runtime/guest.h"

namespace qv::game {

// Event codes the shell sends; handlers answer 0 failed, 1 handled or 2 not handled.
inline constexpr u32 kEventCameraSize = 0;
inline constexpr u32 kEventForwarded = 2;
inline constexpr u32 kEventStart = 13;
inline constexpr u32 kEventStop = 14;
inline constexpr u32 kEventInitialise = 16;
inline constexpr u32 kEventShutdown = 17;
inline constexpr u32 kEventFrame = 18;
inline constexpr u32 kEventQuit = 21;
inline constexpr u32 kNotHandled = 2;

u32 Main(Env& g, u32 argc, u32 argv, u32 envp);
u32 DispatchEvent(Env& g, u32 code, u32 data);
u32 HandleGameEvent(Env& g, u32 code, u32 data);

}  // namespace qv::game

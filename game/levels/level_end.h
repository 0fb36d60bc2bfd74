#pragma once
// What a level's run ends with and the small level routines beside it: the end handler the
// level number selects through the image's tables (the in-level screen closed, a level's
// own object deleted or freed, the hub's screen object freed, or nothing), the in-level
// screen opened and closed with the three shop counts, a player action and a camera flag.

#include "game/common/exception_frame.h"
#include "runtime/guest.h"

namespace qv::game {

// The in-level screen is built inside a frame that frees its block when it throws.
inline constexpr auto& OpenLevelScreenUnwind = ExceptionFrameHandler<FreeBlock>;

// Nothing for a level number outside 1 to 33.
void RunLevelHandler(Env& g, u32 record);
// Opens the in-level screen; its argument (the record the create dispatcher passes) is not
// read. A refused block leaves no screen and its set-up is skipped.
void LevelCreateStepA(Env& g, u32 record);
void CloseLevelScreen(Env& g);
void ReleaseHubPanel(Env& g);
void ApplyPlayerAction17(Env& g);
// The camera's flag group 0 set; its argument (the record) is not read.
void LevelStartStepJ(Env& g, u32 record);

}  // namespace qv::game

#pragma once
// The level dispatchers, which pick the current level's create, start, update and draw
// routine through the image's tables, and the level routines of level control: the empty
// ones, the front-end object's re-creation, the flags some levels raise and the requests
// the pad word posts.

#include "game/common/exception_frame.h"
#include "runtime/guest.h"

namespace qv::game {

// Each does nothing for a level number outside 1 to 33; the update dispatcher clears the
// inline handler's latch first unless the level is 11.
void DispatchLevelCreate(Env& g, u32 argument);
void DispatchLevelStart(Env& g, u32 argument);
void DispatchLevelUpdate(Env& g, u32 argument);
void DispatchLevelDraw(Env& g, u32 argument);
void LevelDrawNotifyNine(Env& g);

// The level routines with a body; their arguments are not read. The front-end object is
// built inside a frame that frees its block.
inline constexpr auto& RecreateFrontEndObjectUnwind = ExceptionFrameHandler<FreeBlock>;
void RecreateFrontEndObject(Env& g, u32 argument);
void RaiseCreateFlag(Env& g, u32 argument);
void RaiseStartFlag(Env& g, u32 argument);
void StartCreateOptionsObject(Env& g, u32 argument);
void PostRequestsFromBits(Env& g, u32 argument);
void LevelDrawNoEffect(Env& g, u32 object);

// The empty level routines.
void EmptyLevelHookA(u32 argument);
void EmptyLevelHookB(u32 argument);
void EmptyLevelHookC(u32 argument);
void EmptyLevelHookD(u32 argument);
void EmptyLevelHookE(u32 argument);
void EmptyLevelHookF(u32 argument);
void EmptyLevelHookG(u32 argument);
void EmptyLevelHookH(u32 argument);
void EmptyLevelHookI(u32 argument);
void EmptyLevelHookJ();
void EmptyLevelHookK(u32 argument);
void EmptyLevelHookL(u32 argument);
void EmptyLevelHookM(u32 argument);
void EmptyLevelHookN(u32 argument);
void EmptyLevelHookO(u32 argument);

}  // namespace qv::game

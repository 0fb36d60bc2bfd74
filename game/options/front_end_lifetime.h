#pragma once
// The front end's life as the shell drives it: start-up (its small world, the 2-D camera and
// layer objects, fonts, slots, the fade and the attract controller), the frame with the pause
// on a pulled controller and the frame statistics, the rendering into the view camera with the
// pause box, and the shutdown; with the small routines kept beside them.

#include "game/common/exception_frame.h"
#include "game/records/game_state.h"
#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// A world that cannot be made stops at the console's debug break; without a camera the 2-D
// layer is left unset. Gives 1.
u32 FrontEndSetUp(Env& g);
// The frame's result: 0 while paused, else the front end's second step's.
u32 FrontEndStep(Env& g);
// Nothing without a view camera. Gives 1.
u32 FrontEndRender(Env& g);
void FrontEndDraw2D(Env& g);
// Gives 1.
u32 FrontEndShutdown(Env& g);
// `this` is not read.
void SyncCameraParam(Env& g, u32 self);
// An empty name gives 0 and logs nothing.
u32 TexSlotLoad(Env& g, s32 id);
// 0 in playback; else the list emptied and recording started, 1.
u32 InputStartRecording(Env& g, Guest<PadManager> self);
// The list emptied and the pads closed: the pads' close result.
u32 PadManagerRelease(Env& g, Guest<PadManager> self);
u32 AttractDestroy(Env& g, Guest<GameStateRecord> self, u32 flags);
void AttractRelease(Env& g, Guest<GameStateRecord> self);
void FrontEndIdle(Env& g);
// The frame around the attract controller's construction, which frees the block.
inline constexpr auto& AttractCreateUnwind = ExceptionFrameHandler<FreeBlock>;

}  // namespace qv::game

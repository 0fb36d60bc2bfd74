#pragma once
// The level-object manager: a level's set-up, the reading and writing of its level objects
// in the level stream, the per-frame update and render passes, world membership and
// destruction, with the body sequence of game mode 27 and the spin of selected bodies.

#include "game/bodies/image_data.h"
#include "game/common/exception_frame.h"
#include "game/records/level_object_manager.h"
#include "runtime/guest.h"

namespace qv::game {

// The two animations take their elapsed time from the shell's frame clock.

u32 LevelObjectManagerSetup(Env& g, Guest<LevelObjectManager> self);
inline constexpr auto& LevelObjectManagerSetupUnwind = ExceptionFrameHandler<FreeBlock>;
u32 LevelObjectsStreamRead(Env& g, Guest<LevelObjectManager> self, u32 stream);
u32 LevelObjectsStreamWrite(Env& g, Guest<LevelObjectManager> self, u32 stream);
void LevelObjectsUpdate(Env& g, Guest<LevelObjectManager> self);
void LevelObjectsRender(Env& g, Guest<LevelObjectManager> self);
void LevelObjectsAddToWorld(Env& g, Guest<LevelObjectManager> self);
void LevelObjectsRemoveFromWorld(Env& g, Guest<LevelObjectManager> self);
void LevelObjectsDestroyAll(Env& g, Guest<LevelObjectManager> self);
void LevelObjectsRunSequence(Env& g, Guest<LevelObjectManager> self);
void LevelObjectsSpin(Env& g, Guest<LevelObjectManager> self);
void LevelObjectManagerDestruct(Env& g, Guest<LevelObjectManager> self);
u32 LevelObjectManagerDelete(Env& g, Guest<LevelObjectManager> self, u32 flags);
u32 LevelObjectManagerDeleteCopy(Env& g, Guest<LevelObjectManager> self, u32 flags);
void SetBodyCamera(Env& g, u32 camera);
void SetBodyWorld(Env& g, u32 world);
void SetLevelDataVersion(Env& g, u32 version);
void LevelObjectsUpdateHook(Env& g, u32 world, u32 camera, u32 elapsed);

}  // namespace qv::game

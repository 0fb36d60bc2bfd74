#pragma once
// The stage actor's sequence and level hooks (game/levels/stage_actor.h): its creation as
// the level loads, the level's update and frame hooks that run it, the sequence states with
// their hit and restore branches, and the camera shot of its entry.

#include "game/common/exception_frame.h"
#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The three hooks ignore the level run record their dispatchers pass. A refused allocation
// leaves the pointer 0 and resets nothing.
void CreateStageActor(Env& g, u32 run);
inline constexpr auto& CreateStageActorUnwind = ExceptionFrameHandler<FreeBlock>;
void StageActorFrameHook(Env& g, u32 run);
void StageActorCellSoundHook(Env& g, u32 run);
void StageActorRunSequence(Env& g, Guest<LevelRecord> self);
void StageActorSetSequence(Env& g, Guest<LevelRecord> self, u32 state);
// A player standing on no child counts as one on a child without a model: only the hit is
// counted.
void StageActorSequenceHit(Env& g, Guest<LevelRecord> self);
void PlayerRestoreMotion(Env& g, Guest<LevelRecord> self);
void StartObjectCameraShot(Env& g, Guest<LevelRecord> self);

}  // namespace qv::game

#pragma once
// The stage actor's shots (game/levels/stage_actor.h): one frame of a live shot, from its
// launch toward its aim point through its flight and landing to its end, with the actor's
// touch of the box around it; and the random step of a volley's aim points.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// An aim point less than one step away flies in one step (the stored step count stays 0).
// A level lacking the shot's template keeps 0 as its object, which is neither moved nor
// cleared.
void StageActorUpdateShot(Env& g, Guest<LevelRecord> self, Guest<LevelEntry> shot, u32 k);
void OffsetPointRandomly(Env& g, Guest<LevelRecord> self, u32 in, u32 code, u32 out);

}  // namespace qv::game

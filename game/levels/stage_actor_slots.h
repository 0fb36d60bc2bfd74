#pragma once
// The stage actor's path choice and slot upkeep (game/levels/stage_actor.h): the direction
// it steps in along the edges of its phase's rectangle toward the player, the positioned
// sounds and drawing of its four slots' objects, and the removal of one slot object.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

// The direction toward smaller x (0), larger x (1), smaller z (2), larger z (3), or none
// (4), for the actor's and the player's positions (three floats each, y unread).
u32 StageActorClassifyPoint(Env& g, Guest<LevelRecord> self, u32 actor, u32 player);
void StageActorUpdateSlotSounds(Env& g, Guest<LevelRecord> self);
void StageActorRemoveSlotObject(Env& g, Guest<LevelRecord> self, u32 slot, u32 column);

}  // namespace qv::game

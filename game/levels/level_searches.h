#pragma once
// The searches for the first point record of a node of the world's child list that lies near
// a position in x and z (y is never compared): by node id, by the mode's ring node, and the
// actor's lane point. A node the level lacks, or one without a point list, has no point near.

#include "game/records/level_record.h"
#include "runtime/guest.h"

namespace qv::game {

u32 FindPointRecordNear(Env& g, Guest<LevelRecord> self, u32 node_id, u32 position, u32 out);
u32 ModeNodeHasPointNear(Env& g, Guest<LevelRecord> self, u32 position);
u32 LevelFindActorLanePoint(Env& g, Guest<LevelRecord> self, u32 out);

}  // namespace qv::game

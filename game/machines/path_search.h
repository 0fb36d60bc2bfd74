#pragma once
// The search over the level's path nodes for the path a point lands on: a quad of a node's
// point table under one of four probes round the point, or the nearest sample of a node's
// curve, the highest within the given height kept. Run over every node several times a
// frame, it allocates nothing.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

u32 ProbePathNodes(Env& g, Guest<ActorRecord> self, f32 x, f32 y, f32 z, f32 h, u32 out_index,
                   u32 out_param, u32 action, u32 include_current);

}  // namespace qv::game

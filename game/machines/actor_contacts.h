#pragma once
// The actor's contacts with the world's children, once a frame: pick-ups that count and
// vanish, landing boxes, switches that animate once, capture, warp and checkpoint boxes,
// solid boxes that push the actor out, and the contact state of plain trigger children
// reported to the world's trigger record.

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// 1, or 0 when a solid box's push-out lands on a node without the point it names.
u32 ProcessActorContacts(Env& g, Guest<ActorRecord> self);
void SetArrivalFlag(Env& g);

}  // namespace qv::game

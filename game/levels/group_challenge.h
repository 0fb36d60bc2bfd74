#pragma once
// The group challenge of the angle-slot level: the frame step that runs one branch of its
// state word a frame over the two member sets and the items, the turn towards the player,
// and the value handed to every member.

#include "game/records/angle_slot_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A table word that is none of the branch labels is jumped to, and the frame ends there
// without its cue. A missing level object or object position skips what would go through it.
void StepGroupChallenge(Env& g, Guest<AngleSlotRecord> self);
// Without the centre's position or matrix the direction stays as it was.
void TurnTowardsPlayer(Env& g, Guest<AngleSlotRecord> self);
void GroupChallengeSetAllMembers(Env& g, Guest<AngleSlotRecord> self, u32 value);

}  // namespace qv::game

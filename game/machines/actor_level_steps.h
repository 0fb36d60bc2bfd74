#pragma once
// The actor's step in levels 6 and 30: its widened box, the jump from its start point to its
// target in step with the jump animation, the curve entry of its child and the swing
// actions; and what the steps of those levels and of level 12 share: the index of an
// action's animation by its name or class, and the placement of the current animation's
// object in front of the actor.

#include <span>

#include "engine/transforms/engine_float.h"
#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// A child without its attribute record (or missing) ends the step before anything moves.
void ActorLevel30Step(Env& g, Guest<ActorRecord> self);

// The world clock's step of this frame in milliseconds, the unsigned difference taken whole.
Real FrameMilliseconds(const Env& g);
// The owner of the world's child list, on which children are found by id.
u32 RootChildListOwner(const Env& g);

// What ActionClassCase gives for class 0 or a class past the table's last entry.
inline constexpr u32 kNoClassCase = 0xFFFFFFFE;
// The case the action's class (1 to `classes`) picks through the jump table by class less
// 1: the position of the table's word among `labels`, or kJumpedAway after calling a word
// that is none of them.
u32 ActionClassCase(Env& g, u32 action, u32 table, u32 classes, std::span<const u32> labels);
// Whether the action's object has a name (an action without one shows its class's).
bool ActionHasObjectName(const Env& g, u32 action);
// The object of handle-table entry `index`, placed a quarter turn beside the actor's
// facing at the image's distance; its position is kept at the actor's +1220.
void PlaceHandleObject(Env& g, Guest<ActorRecord> self, u32 index);

}  // namespace qv::game

#pragma once
// The actor's main update, which the frame driver runs after the control step and the contact
// pass, with the ribbon helpers and the body flags it reads.

#include "game/records/actor_record.h"
#include "game/records/ribbon.h"
#include "runtime/guest.h"

namespace qv::game {

// 1 when the frame was handled; 0 without an object table, or when a child, its attribute
// record or its point is missing.
u32 ActorMainStateMachine(Env& g, Guest<ActorRecord> self);

// The word at +128 of any record (a ribbon's state).
u32 GetMember128(Env& g, u32 self);
// The two flags the rings of simulated bodies set.
u32 GetBodyFlagA(Env& g);
u32 GetBodyFlagB(Env& g);
// 1 in the growing state once the frame counter's place in its cycle of 74 is 30 or more.
u32 RibbonIsLatePhase(Env& g, Guest<Ribbon> self);
// Moves a starting or growing ribbon to the position, lifting the caller's position and
// point.
void RibbonPlaceAt(Env& g, Guest<Ribbon> self, u32 position, u32 direction, u32 point);

}  // namespace qv::game

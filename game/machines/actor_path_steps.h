#pragma once
// The path steps a move command runs on a point-table path: step A turns the actor to the
// corner that best matches the pad direction and, for a step, looks past the point for a
// path to move onto (three levels fix the result for given points); step B walks to the
// neighbouring point in that direction or jumps where the corner has none.

#include "game/records/actor_record.h"
#include "runtime/guest.h"
#include "runtime/kernel/args.h"

namespace qv::game {

// 1 when it moved or placed the actor, 0 when path step B should be tried. A child the
// level does not have ends it as one without an attribute record; an action other than 0, 1
// and 2, which no caller passes, returns 0 before the search.
u32 ActorPathStepA(Env& g, const kernel::Args& args, Guest<ActorRecord> self, f32 x, f32 y, f32 z,
                   u32 action);

// Turns, walks, or jumps and lands or falls. A child the level does not have, a neighbour
// index not below the table's count, and an action other than 0, 1, 2, 33 and 34 end it
// without moving the actor.
void ActorPathStepB(Env& g, const kernel::Args& args, Guest<ActorRecord> self, f32 x, f32 y, f32 z,
                    u32 action);

// The tail of step B at its guest entries: the chosen corner copied into the argument
// area, the turn, and the landing on the found point with the function's return. The
// landing reads the point at [ebp - 16], the found index at [ebp - 20] and the action at
// [ebp + 20].
template <u32 Entry>
void ActorPathStepBTail(X86Context& ctx, uint8_t* mem);

}  // namespace qv::game

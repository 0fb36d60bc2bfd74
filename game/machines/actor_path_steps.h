#pragma once
// The path steps a move command runs on a point-table path: step A turns the actor to the
// corner that best matches the pad direction and, for a step, looks past the point for a
// path to move onto (three levels fix the result for given points).

#include "game/records/actor_record.h"
#include "runtime/guest.h"
#include "runtime/kernel/args.h"

namespace qv::game {

// 1 when it moved or placed the actor, 0 when path step B should be tried. A child the
// level does not have ends it as one without an attribute record; an action other than 0, 1
// and 2, which no caller passes, returns 0 before the search.
u32 ActorPathStepA(Env& g, const kernel::Args& args, Guest<ActorRecord> self, f32 x, f32 y, f32 z,
                   u32 action);

}  // namespace qv::game

#pragma once
// The swing actions of levels 6 and 30, driven by two pad buttons: from 35 a button starts
// 37 or 36; while one of those runs, holding its button rewinds and holds the animation,
// releasing it lets the animation run on, the box lunges during one window, and the action
// returns to 35 near its end.

#include <optional>

#include "game/records/actor_record.h"
#include "runtime/guest.h"

namespace qv::game {

// One frame of the swings; `end_handle` the handle-table index whose flag ends actions 36
// and 37 (none: that end is not tested). False when a swing started and the step ends here.
bool ActorSwingStep(Env& g, Guest<ActorRecord> self, std::optional<u32> end_handle);

}  // namespace qv::game

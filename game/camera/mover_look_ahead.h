#pragma once
// Where a child's mover would be after one more advance, answered on the path list from
// local copies of the mover's time, segment and direction; the mover is left as it is.

#include "game/camera/entry_list.h"
#include "runtime/guest.h"

namespace qv::game {

// 1 when `out` holds the point, 0 when the child has no running mover.
u32 ChildMoverLookAhead(Env& g, Guest<EntryList> self, u32 child, f32 a, u32 out);

}  // namespace qv::game

#pragma once
// The camera's follow of the focus record's travel, shared by the anchors that run it.

#include "runtime/guest.h"

namespace qv::game {

// The focus record's (at `focus`) motion vectors recomputed from its travel; while the held
// object's extent is below the image's limit the travel turns a tenth of the way towards
// `direction`, else it takes `direction` itself. `table` is the caller's handle table.
void FollowFocusTravel(Env& g, u32 self, u32 focus, u32 table, u32 direction);

}  // namespace qv::game

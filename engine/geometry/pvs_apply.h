#pragma once
// One occluder applied to a sample point's polygon list: every sector classed against its
// shadow volume by the sector's box, whole runs dropped or kept, and single polygons tested
// and clipped against the volume's sides.

#include "runtime/guest.h"

namespace qv::game {

u32 PvsClassifySectorForOccluder(Env& g, u32 sector, u32 occluder);
void PvsApplyOccluder(Env& g, u32 occluder, u32 head);
// A side of a cut that has no vertices is neither copied nor listed.
void PvsClipToOccluder(Env& g, u32 word, u32 occluder, u32 hidden_head, u32 hidden_tail,
                       u32 visible_head, u32 visible_tail, u32 k);

}  // namespace qv::game

#pragma once
// The visibility plugin's world set-up (sector count, world diagonal, the sectors' cells,
// centres and level shifts) and the frees of occluder lists.

#include "runtime/guest.h"

namespace qv::game {

void PvsWorldSetup(Env& g);
s32 PvsCountSectors(Env& g, u32 world);
u32 PvsCountSectorsCallback(Env& g, u32 sector, u32 counter);
// Depth first, lower child before upper, with the pending boxes on the host: a deep tree
// cannot exhaust the stack.
void PvsSectorTreeSetCells(Env& g, u32 node, u32 box);
void PvsBoxSplit(Env& g, u32 box, u32 lower, u32 upper, u32 axis, f32 value);
u32 PvsSectorSetLevels(Env& g, u32 sector, u32 data);
f32 PvsBoxDiagonal(Env& g, u32 box);
void PvsWorldFreeOccluders(Env& g, u32 world);
void PvsOccluderListFree(Env& g, u32 head);
void PvsVertexListFree(Env& g, u32 head);

}  // namespace qv::game

#pragma once
// Sector culling by visibility sets: the viewer sector located from a point, the culling
// sector render callback and its hook, the set queries and edits, the statistics and the
// cull node of the packet pipelines.
// A bit outside a sector's set, or with no viewer located, counts as visible and is never
// written.

#include "runtime/guest.h"

namespace qv::game {

u32 PvsWorldHasVisibility(Env& g, u32 world);
u32 PvsHookRenderCallback(Env& g, u32 world);
u32 PvsUnhookRenderCallback(Env& g, u32 world);
u32 PvsSectorRenderCallback(Env& g, u32 sector);
// NULL when no sector was taken.
u32 PvsLocateViewer(Env& g, u32 world, u32 point);
u32 PvsLocateCallback(Env& g, u32 sector, u32 counter);
u32 PvsSetViewerSector(Env& g, u32 world, u32 sector);
u32 PvsIsSectorVisible(Env& g, u32 sector);
u32 PvsSetSectorVisible(Env& g, u32 sector, u32 visible);
u32 PvsSetSectorPairVisible(Env& g, u32 a, u32 b, u32 visible, u32 both);
u32 PvsIsModelPartVisible(Env& g, u32 part);
u32 PvsModelPartSectorCallback(Env& g, u32 sector, u32 flag);
u32 PvsGetAndResetStatistics(Env& g, u32 world, u32 offered, u32 drawn);
u32 PvsCullNode(Env& g, u32 node, u32 parameters);
u32 PvsGetCullNodeDefinition();

}  // namespace qv::game

#pragma once
// The light-collection nodes of the packet pipelines, which list in the packet the lights
// that reach a part or a sector (the current world's global lights and the lights tied to
// the sectors it touches), and the hand-off node, which runs the packet on through the
// mesh material's pipeline or the current generic one.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The light list's first room and growth, in elements.
constexpr u32 kLightListGrowth = 8;

u32 PartLightCollectNodeDefinition();
u32 PartLightCollectNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
u32 SectorLightCollectNodeDefinition();
u32 SectorLightCollectNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
u32 MaterialHandOffNodeDefinition();
u32 MaterialHandOffNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
u32 PartGlobalLightCollect(Env& g, u32 light, Guest<Cluster> list);
u32 PartTiedLightCollect(Env& g, u32 light, Guest<Cluster> list);
u32 SectorLightCollect(Env& g, u32 light, Guest<Cluster> list);
void SectorCollectLights(Env& g, u32 sector, Guest<Cluster> list);
u32 LightListAppend(Env& g, Guest<Cluster> list, u32 light);

}  // namespace qv::game

#pragma once
// The device render nodes of model parts and world sectors: each keeps its owner's mesh
// instance current (built, refilled or blended when its vertices change, rebuilt when its
// mesh header does) and hands it with the world transform to four replaceable callbacks in
// the node's private record: instance, update, lighting and render.

#include "engine/pipelines/pipeline_records.h"
#include "engine/worlds/mesh_instances.h"
#include "runtime/guest.h"

namespace qv::game {

// The object kind a sector's render callback is given.
constexpr u32 kObjectSector = 255;

u32 PartRenderNodeDefinition();
u32 PartRenderNodeSetUp(Env& g, Guest<PipelineNode> node);
u32 PartRenderNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
u32 RenderNodeSetInstanceCallback(Env& g, Guest<PipelineNode> node, u32 callback);
u32 RenderNodeGetInstanceCallback(Env& g, Guest<PipelineNode> node);
u32 RenderNodeSetUpdateCallback(Env& g, Guest<PipelineNode> node, u32 callback);
u32 RenderNodeGetUpdateCallback(Env& g, Guest<PipelineNode> node);
u32 RenderNodeSetLightingCallback(Env& g, Guest<PipelineNode> node, u32 callback);
u32 RenderNodeGetLightingCallback(Env& g, Guest<PipelineNode> node);
u32 RenderNodeSetRenderCallback(Env& g, Guest<PipelineNode> node, u32 callback);
u32 RenderNodeGetRenderCallback(Env& g, Guest<PipelineNode> node);
u32 RenderNodeCallUpdate(Env& g, u32 object, u32 header, Guest<InstanceHeader> inst,
                         Guest<RenderNodePrivate> node_private);
u32 PartInstanceBuild(Env& g, u32 part, Guest<InstanceHeader> inst, u32 reuse);
u32 PartInstanceUpdate(Env& g, u32 part, Guest<InstanceHeader> inst);
void MorphUpdateVertexBuffer(Env& g, u32 geometry, Guest<InstanceHeader> inst, u32 morph);

u32 SectorRenderNodeDefinition();
u32 SectorRenderNodeSetUp(Env& g, Guest<PipelineNode> node);
u32 SectorRenderNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
u32 SectorDefaultInstanceCallback(Env& g, u32 sector, Guest<InstanceHeader> inst, u32 reuse);

// Marks an instance block most recently used: to the front of the arena's current list
// when it is linked there.
void MeshInstanceTouch(Env& g, u32 block);
// Gives the device the frame's world matrix as its world transform.
void SetWorldTransform(Env& g, u32 frame);

}  // namespace qv::game

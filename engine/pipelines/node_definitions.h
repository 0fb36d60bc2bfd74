#pragma once
// Private copies of node definitions, made in one block when a node must reference a
// further cluster or rename one, with the cluster-reference edits built on them; and the
// node-level operations node bodies and pipeline builders use: private data blocks, walks
// of the connected outputs, queries of the definition, cluster references behind packet
// slots and the raw accessors.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The access mode an added cluster reference is given by game::PipelineAddClusterRef.
constexpr u32 kAddedReferenceMode = 2;

// The block a copy of the definition takes, with one reference more when `adds`.
u32 NodeDefinitionCopySize(const Env& g, Guest<NodeDefinition> definition, bool adds);

Guest<NodeDefinition> NodeDefinitionCopy(Env& g, Guest<PipelineNode> node, u32 cluster);
Guest<NodeDefinition> NodeEnsureClusterRef(Env& g, Guest<PipelineNode> node, u32 cluster);
Guest<Pipeline> PipelineAddClusterRef(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                      u32 cluster);
Guest<Pipeline> PipelineRenameClusterRef(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                         u32 old_cluster, u32 new_cluster);
u32 NodeAllocPrivateData(Env& g, Guest<PipelineNode> node, u32 size);
u32 NodeGetPrivateData(Env& g, Guest<PipelineNode> node);
// callback(node, connected node, data) for each connected output until one answers FALSE.
Guest<PipelineNode> NodeForEachOutput(Env& g, Guest<PipelineNode> node, Guest<Pipeline> pipeline,
                                      GuestFn<u32(u32, u32, u32)> callback, u32 data);
// Forwarder: the query callback goes on with the caller's frame; without a node or a
// callback the answer comes from the two fixed answers below.
GuestFn<u32(u32)> NodeQuery(Env& g, Guest<PipelineNode> node);
u32 NodeQueryWithoutNode();
u32 NodeQueryWithoutCallback();
u32 NodeGetClusterRef(Env& g, Guest<PipelineNode> node, u32 index);
void NodeCallbackNone();
u32 NodeCallbackTrue();
u32 NodeGetOutputCount(Env& g, Guest<PipelineNode> node);
Guest<PipelineNode> NodeSetOutputCount(Env& g, Guest<PipelineNode> node, u32 count);
u32 NodeGetClusterMap(Env& g, Guest<PipelineNode> node);
Guest<PipelineNode> NodeSetClusterMap(Env& g, Guest<PipelineNode> node, u32 map);

}  // namespace qv::game

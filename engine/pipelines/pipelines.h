#pragma once
// The pipeline module (its record pool, node limit and cluster heap) and the editing of
// pipelines: creating and destroying them, opening them for editing, adding, finding,
// connecting, replacing, inserting and removing nodes, cloning built pipelines, and the
// node records' set-up, removal and output lookups.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The editing's error codes.
constexpr u32 kErrorTooManyClusterRefs = 40;
constexpr u32 kErrorTooManyOutputs = 41;
constexpr u32 kErrorNodeLimit = 42;
// The most outputs and cluster references one definition may have.
constexpr u32 kMaxDefinitionEntries = 32;

u32 PipelineModuleOpen(Env& g);
u32 PipelineModuleClose(Env& g);

Guest<Pipeline> PipelineCreate(Env& g);
u32 PipelineDestroy(Env& g, Guest<Pipeline> pipeline);
Guest<Pipeline> PipelineOpenForEdit(Env& g, Guest<Pipeline> pipeline);
// Variable arguments: the definitions follow the first-index out word up to a NULL word.
Guest<Pipeline> PipelineAddNodes(Env& g, const kernel::Args& args, Guest<Pipeline> pipeline,
                                 u32 first_out);
Guest<PipelineNode> PipelineFindNode(Env& g, Guest<Pipeline> pipeline, u32 name,
                                     Guest<PipelineNode> after, u32 count_out);
Guest<PipelineNode> PipelineGetNode(Env& g, Guest<Pipeline> pipeline, u32 index);
Guest<PipelineNode> PipelineGetEntryNode(Env& g, Guest<Pipeline> pipeline);
Guest<Pipeline> PipelineSetEntryNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node);
// Register call: the pipeline in ebx, the node in edi; the one stack word is not read.
u32 PipelineNodeIndex(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node, u32 unused);
Guest<Pipeline> PipelineConnect(Env& g, Guest<Pipeline> pipeline, u32 slot,
                                Guest<PipelineNode> target);
Guest<Pipeline> PipelineDisconnect(Env& g, Guest<Pipeline> pipeline, u32 slot,
                                   Guest<PipelineNode> target);
Guest<Pipeline> PipelineRemoveNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node);
Guest<Pipeline> PipelineReplaceNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                    Guest<NodeDefinition> definition);
Guest<Pipeline> PipelineInsertNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> source,
                                   Guest<PipelineNode> target, Guest<NodeDefinition> definition);
Guest<Pipeline> PipelineClone(Env& g, Guest<Pipeline> pipeline);

// Register call: the slot in esi, the pipeline in ebx, the definition on the stack.
u32 NodeInit(Env& g, Guest<PipelineNode> slot, Guest<Pipeline> pipeline,
             Guest<NodeDefinition> definition);
Guest<PipelineNode> NodeDestroy(Env& g, Guest<PipelineNode> node, Guest<Pipeline> pipeline);
Guest<PipelineNode> NodeValid(Env& g, Guest<PipelineNode> node);
u32 NodeGetOutputSlot(Env& g, Guest<PipelineNode> node, u32 output);
u32 NodeFindOutput(Env& g, Guest<PipelineNode> node, u32 name);

}  // namespace qv::game

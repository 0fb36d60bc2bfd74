#pragma once
// Cluster slot assignment at pipeline build: which clusters each node must see, whether
// every requirement can be met, and a packet slot for every cluster occurrence such that a
// cluster keeps its slot from node to node and two clusters alive at one node never share
// one; then the per-node routing tables, the packet and the pipeline's input table. Lists
// and groups are temporary records of the scratch arena's top end, the tables lasting ones
// of its bottom end.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

struct RequirementList : GuestRecord<20> {
  auto used() const { return Field<u32, 0>(); }
  auto capacity() const { return Field<u32, 4>(); }
  auto slot_mask() const { return Field<u32, 8>(); }
  auto entries() const { return Field<u32, 12>(); }
  auto node() const { return Field<u32, 16>(); }
};

struct RequirementEntry : GuestRecord<36> {
  auto cluster() const { return Field<u32, 0>(); }
  auto requirement() const { return Field<u32, 4>(); }
  auto suppliers() const { return Field<u32, 8>(); }
  auto group() const { return Field<u32, 12>(); }
  auto next_in_group() const { return Field<u32, 16>(); }
  auto list() const { return Field<u32, 20>(); }
  auto continuation() const { return Field<u32, 24>(); }
  auto slot() const { return Field<u32, 28>(); }
  auto requiring_node() const { return Field<u32, 32>(); }
};

struct SlotGroup : GuestRecord<16> {
  auto first() const { return Field<u32, 0>(); }
  auto next_absorbed() const { return Field<u32, 4>(); }
  auto next_group() const { return Field<u32, 8>(); }
  auto absorbed_by() const { return Field<u32, 12>(); }
};

// The build's error codes.
constexpr u32 kErrorClusterEnded = 29;
constexpr u32 kErrorClusterListedTwice = 30;
constexpr u32 kErrorNullCluster = 31;
constexpr u32 kErrorArenaExhausted = 32;
constexpr u32 kMaxSlots = 32;

u32 PipelineAssignClusterSlots(Env& g, Guest<Pipeline> pipeline);
u32 PipelineGatherRequirements(Env& g, Guest<Pipeline> pipeline);
u32 PipelineMarkContinuations(Env& g, Guest<Pipeline> pipeline);
u32 PipelineGroupSlotUsers(Env& g, Guest<Pipeline> pipeline, u32 group_list);
u32 PipelineColourSlotGroups(Env& g, u32 group_list, Guest<Pipeline> pipeline);
u32 PipelineLayoutNodeTables(Env& g, u32 group_list, Guest<Pipeline> pipeline);
void PipelineDropClusterDownstream(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                   u32 cluster);

Guest<RequirementList> RequirementListCreate(Env& g, Guest<PipelineNode> node, u32 capacity);
Guest<RequirementEntry> RequirementListFind(Env& g, Guest<RequirementList> list, u32 cluster);
Guest<RequirementEntry> RequirementListMerge(Env& g, Guest<RequirementList> list, u32 cluster,
                                             u32 requirement, u32 suppliers,
                                             Guest<PipelineNode> requiring_node);
void RequirementListRemove(Env& g, Guest<RequirementList> list, Guest<RequirementEntry> entry);
// Register forms: eax the address of a definition's cluster count word (the reference
// pointer follows it), edi the cluster; the next form goes on after the index in ecx.
u32 NodeDefinitionFindCluster(Env& g, u32 count_word, u32 cluster);
u32 NodeDefinitionFindClusterNext(Env& g, u32 count_word, u32 cluster, u32 after);
Guest<SlotGroup> SlotGroupCreate(Env& g, u32 group_list);
void SlotGroupAddMember(Env& g, Guest<SlotGroup> group, Guest<RequirementEntry> entry);
void SlotGroupMerge(Env& g, Guest<SlotGroup> a, Guest<SlotGroup> b, u32 group_list);
// The distinct clusters of the groups; the callback, when given, is called with (cluster,
// index, user) for each and stops the walk by returning 0.
u32 SlotGroupsForEachCluster(Env& g, u32 group_list, u32 callback, u32 user);
u32 ClusterInfoAppend(Env& g, u32 cluster, u32 index, u32 first_out);
u32 PipelineCountInputClusters(Env& g, Guest<Pipeline> pipeline);
u32 PipelineBuildInputTable(Env& g, Guest<Pipeline> pipeline);
u32 PipelineCountClusterSlots(Env& g, Guest<Pipeline> pipeline);

}  // namespace qv::game

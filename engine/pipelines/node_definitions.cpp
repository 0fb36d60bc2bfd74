/*
 * Gives pipeline nodes definitions of their own and answers questions about a node's data, outputs
 * and clusters. A definition may be shared between nodes, so changes to cluster references go
 * through NodeDefinitionCopy, which builds one block with everything the definition points to and
 * hangs it on the node. The add and rename calls then edit that copy. Addresses taken from a
 * node's definition before such a call may be stale after it.
 */
#include "engine/pipelines/node_definitions.h"

#include <cstdint>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/pipelines/pipelines.h"
#include "engine/utilities/cluster_slots.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kCallbackWords = 7;  // +0x04 to +0x1C

// NULL counts as empty. The loop also stops if the address wraps round to 0.
u32 TextLength(const Env& g, u32 text) {
  if (text == 0) return 0;
  u32 length = 0;
  while (text + length != 0 && g.Load<u8>(text + length) != 0) ++length;
  return length;
}
// A string's room in the copy: its bytes and the terminator, rounded down to 4, plus 4.
u32 TextRoom(const Env& g, u32 text) {
  // Always leaves space for the terminator: length 2 gives 0 + 4 = 4, and length 3 gives 4 + 4 =
  // 8. NULL still takes 4 bytes.
  return ((TextLength(g, text) + 1) & ~3u) + 4;
}
// Copies the string (an empty one for NULL) into the room at `to`; its copy's address.
u32 CopyText(Env& g, u32 to, u32 text) {
  const u32 length = TextLength(g, text);
  if (length != 0) CopyGuest(g, to, text, length);
  g.Store<u8>(to + length, 0);
  return to;
}
NodeOutput OutputOf(const Env& g, const NodeDefinition& d, u32 o) {
  return g[Guest<NodeOutput>{d.outputs() + NodeOutput::kSize * o}];
}
// The search takes the address of the count field inside the definition, not the definition
// itself; kUnconnected means not found.
u32 FindReference(Env& g, Guest<NodeDefinition> d, u32 cluster) {
  return NodeDefinitionFindCluster(g, d.address + kClusterCountOffset, cluster);
}

}  // namespace

// Must add up exactly what NodeDefinitionCopy lays out, or the copy would run past its block. The
// 16 bytes per cluster are its ClusterRef and its requirement word; every output adds its own
// record, its name and 4 bytes per cluster. With two clusters and one being added, that is 48
// bytes, plus 12 in each output.
u32 NodeDefinitionCopySize(const Env& g, Guest<NodeDefinition> definition, bool adds) {
  const NodeDefinition d = g[definition];
  const uint64_t c = uint64_t{d.cluster_count()} + (adds ? 1 : 0);
  uint64_t size = NodeDefinition::kSize + TextRoom(g, d.name()) + 16 * c +
                  uint64_t{NodeOutput::kSize} * d.output_count();
  for (u32 o = 0; o < d.output_count(); ++o) size += TextRoom(g, OutputOf(g, d, o).name()) + 4 * c;
  return static_cast<u32>(size);
}

// The block holds the header, name, cluster references, requirements and output records, then each
// output's name and treatments. Cluster 0 copies without adding. If the allocation fails, the node
// keeps its old definition.
Guest<NodeDefinition> NodeDefinitionCopy(Env& g, Guest<PipelineNode> node, u32 cluster) {
  if (!NodeValid(g, node)) return {};
  const Guest<NodeDefinition> old{g[node].definition()};
  const NodeDefinition d = g[old];
  const bool adds = cluster != 0;
  const u32 size = NodeDefinitionCopySize(g, old, adds);
  const u32 block = g.Call(EngineMemory(g).allocate(), size);
  if (block == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {size});
    return {};
  }
  const u32 c = d.cluster_count();
  const u32 c2 = c + (adds ? 1 : 0);
  const u32 outputs = d.output_count();
  const NodeDefinition copy = g[Guest<NodeDefinition>{block}];
  // Header fields that are not set below read as 0.
  ZeroGuest(g, block, NodeDefinition::kSize);
  for (u32 w = 0; w < kCallbackWords; ++w)
    g.Store<u32>(block + 4 + 4 * w, g.Load<u32>(old.address + 4 + 4 * w));
  copy.private_size() = u32{d.private_size()};

  u32 at = block + NodeDefinition::kSize;
  copy.name() = d.name() != 0 ? CopyText(g, at, d.name()) : 0;
  // Advances even for a NULL name, since the size counted its room too.
  at += TextRoom(g, d.name());
  copy.clusters() = at;
  if (c != 0) CopyGuest(g, at, d.clusters(), ClusterRef::kSize * c);
  if (adds) {
    const ClusterRef added = g[Guest<ClusterRef>{at + ClusterRef::kSize * c}];
    added.cluster() = cluster;
    added.own() = 0;
    added.third() = 0;
  }
  at += ClusterRef::kSize * c2;
  copy.requirements() = at;
  if (c != 0) CopyGuest(g, at, d.requirements(), 4 * c);
  // The added cluster starts with requirement 0; PipelineAddClusterRef overwrites it.
  if (adds) g.Store<u32>(at + 4 * c, 0);
  at += 4 * c2;
  copy.outputs() = at;
  at += NodeOutput::kSize * outputs;
  for (u32 o = 0; o < outputs; ++o) {
    const NodeOutput from = OutputOf(g, d, o);
    const NodeOutput to = OutputOf(g, copy, o);
    to.name() = from.name() != 0 ? CopyText(g, at, from.name()) : 0;
    at += TextRoom(g, from.name());
    to.treatments() = at;
    if (c != 0) CopyGuest(g, at, from.treatments(), 4 * c);
    // An added cluster gets the treatment the output gives to clusters it does not list, so the
    // output's behaviour towards it stays the same.
    if (adds) g.Store<u32>(at + 4 * c, from.other_treatment());
    to.other_treatment() = u32{from.other_treatment()};
    at += 4 * c2;
  }
  copy.cluster_count() = c2;
  copy.output_count() = outputs;
  // Marks the copy as a heap block without users, which lets a later copy of this node free it.
  copy.owned() = 1;
  copy.users() = 0;
  // Must follow the last read through d, which is a view of the old block. Definitions that are
  // not owned, or still have users, are left alone.
  if (d.users() == 0 && d.owned() != 0) g.Call(EngineMemory(g).free(), old.address);
  g[node].definition() = block;
  return {block};
}

// A null answer does not always mean failure: it also comes back when the node already has the
// reference.
Guest<NodeDefinition> NodeEnsureClusterRef(Env& g, Guest<PipelineNode> node, u32 cluster) {
  if (!NodeValid(g, node)) return {};
  if (cluster == 0) return NodeDefinitionCopy(g, node, 0);
  if (FindReference(g, {g[node].definition()}, cluster) != kUnconnected) return {};
  return NodeDefinitionCopy(g, node, cluster);
}

Guest<Pipeline> PipelineAddClusterRef(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                      u32 cluster) {
  if (!pipeline || g[pipeline].open() == 0 || !NodeValid(g, node) || cluster == 0) return {};
  if (FindReference(g, {g[node].definition()}, cluster) != kUnconnected) return {};
  const Guest<NodeDefinition> copy = NodeDefinitionCopy(g, node, cluster);
  if (!copy) return {};
  const NodeDefinition d = g[copy];
  // The count already includes the new cluster, so its word is the last one: with three clusters,
  // at requirements + 8.
  g.Store<u32>(d.requirements() + 4 * (d.cluster_count() - 1), kAddedReferenceMode);
  return pipeline;
}

Guest<Pipeline> PipelineRenameClusterRef(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                         u32 old_cluster, u32 new_cluster) {
  if (!pipeline || g[pipeline].open() == 0 || !NodeValid(g, node)) return {};
  if (old_cluster == 0 || new_cluster == 0) return {};
  // The index stays valid in the copy, which keeps the order of the references. Copying before the
  // write keeps the new name out of any definition shared with other nodes.
  const u32 index = FindReference(g, {g[node].definition()}, old_cluster);
  if (index == kUnconnected) return {};
  const Guest<NodeDefinition> copy = NodeDefinitionCopy(g, node, 0);
  if (!copy) return {};
  g[Guest<ClusterRef>{g[copy].clusters() + ClusterRef::kSize * index}].cluster() = new_cluster;
  return pipeline;
}

// The old block is freed before the new one is requested, so its contents are lost even if the
// allocation fails. The node then holds 0 for both address and size.
u32 NodeAllocPrivateData(Env& g, Guest<PipelineNode> node, u32 size) {
  if (!node) return 0;
  const PipelineNode n = g[node];
  if (n.private_data() != 0) g.Call(EngineMemory(g).free(), n.private_data());
  const u32 block = g.Call(EngineMemory(g).allocate(), size);
  n.private_data() = block;
  n.private_size() = block != 0 ? size : 0;
  if (block == 0) RaiseError(g, kBaseModule, kErrorOutOfMemory, {size});
  return block;
}

u32 NodeGetPrivateData(Env& g, Guest<PipelineNode> node) {
  return node ? u32{g[node].private_data()} : 0;
}

// Answers the node even if the callback stopped the walk early; null means a bad argument or a
// node outside the pipeline.
Guest<PipelineNode> NodeForEachOutput(Env& g, Guest<PipelineNode> node, Guest<Pipeline> pipeline,
                                      GuestFn<u32(u32, u32, u32)> callback, u32 data) {
  if (!node || !pipeline || !callback) return {};
  if (PipelineNodeIndex(g, pipeline, node, 0) == kUnconnected) return {};
  const u32 n = g[pipeline].node_count();
  const u32 nodes = g[pipeline].nodes();
  for (u32 o = 0; o < g[node].output_count(); ++o) {
    const u32 next = g.Load<u32>(g[node].outputs() + 4 * o);
    // An entry that is not a valid node index, as for an unconnected output, is skipped without
    // ending the walk.
    if (next >= n) continue;
    if (g.Call(callback, node.address, nodes + PipelineNode::kSize * next, data) == 0) break;
  }
  return node;
}

// Never answers a null function: a missing node and a missing callback each have a fallback with
// its own result, kUnconnected and 0.
GuestFn<u32(u32)> NodeQuery(Env& g, Guest<PipelineNode> node) {
  if (!node) return {sym::game::NodeQueryWithoutNode.address};
  const u32 d = g[node].definition();
  const u32 query = d != 0 ? u32{g[Guest<NodeDefinition>{d}].query()} : 0;
  if (query == 0) return {sym::game::NodeQueryWithoutCallback.address};
  return {query};
}

u32 NodeQueryWithoutNode() {
  return kUnconnected;
}

u32 NodeQueryWithoutCallback() {
  return 0;
}

// Goes through two tables: the map turns the definition's cluster index into a slot, and the slot
// selects the reference. If map entry 1 holds 4, index 1 reads slot_references + 16. A missing
// table or an unmapped cluster gives 0.
u32 NodeGetClusterRef(Env& g, Guest<PipelineNode> node, u32 index) {
  if (!NodeValid(g, node)) return 0;
  const PipelineNode n = g[node];
  if (index >= g[Guest<NodeDefinition>{n.definition()}].cluster_count()) return 0;
  if (n.cluster_map() == 0 || n.slot_references() == 0) return 0;
  const u32 slot = g.Load<u32>(n.cluster_map() + 4 * index);
  if (slot == kUnconnected) return 0;
  return g.Load<u32>(n.slot_references() + 4 * slot);
}

void NodeCallbackNone() {}

u32 NodeCallbackTrue() {
  return 1;
}

// A missing node gives kUnconnected, which keeps it apart from a node with 0 outputs.
u32 NodeGetOutputCount(Env& g, Guest<PipelineNode> node) {
  return node ? u32{g[node].output_count()} : kUnconnected;
}

// Changes only the number; the outputs array is neither resized nor filled, so it must already
// hold that many entries.
Guest<PipelineNode> NodeSetOutputCount(Env& g, Guest<PipelineNode> node, u32 count) {
  if (node) g[node].output_count() = count;
  return node;
}

u32 NodeGetClusterMap(Env& g, Guest<PipelineNode> node) {
  return node ? u32{g[node].cluster_map()} : kUnconnected;
}

// Stores the address alone: the table is not copied, and the previous one is not freed here.
Guest<PipelineNode> NodeSetClusterMap(Env& g, Guest<PipelineNode> node, u32 map) {
  if (node) g[node].cluster_map() = map;
  return node;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::NodeDefinitionCopy),
    QV_SYMBOL_ROW(Cdecl, game::NodeEnsureClusterRef),
    QV_SYMBOL_ROW(Cdecl, game::PipelineAddClusterRef),
    QV_SYMBOL_ROW(Cdecl, game::PipelineRenameClusterRef),
    QV_SYMBOL_ROW(Cdecl, game::NodeAllocPrivateData),
    QV_SYMBOL_ROW(Cdecl, game::NodeGetPrivateData),
    QV_SYMBOL_ROW(Cdecl, game::NodeForEachOutput),
    QV_SYMBOL_ROW(Forward, game::NodeQuery),
    QV_SYMBOL_ROW(Cdecl, game::NodeQueryWithoutNode),
    QV_SYMBOL_ROW(Cdecl, game::NodeQueryWithoutCallback),
    QV_SYMBOL_ROW(Cdecl, game::NodeGetClusterRef),
    QV_SYMBOL_ROW(Cdecl, game::NodeCallbackNone),
    QV_SYMBOL_ROW(Cdecl, game::NodeCallbackTrue),
    QV_SYMBOL_ROW(Cdecl, game::NodeGetOutputCount),
    QV_SYMBOL_ROW(Cdecl, game::NodeSetOutputCount),
    QV_SYMBOL_ROW(Cdecl, game::NodeGetClusterMap),
    QV_SYMBOL_ROW(Cdecl, game::NodeSetClusterMap),
};

}  // namespace
}  // namespace qv::game

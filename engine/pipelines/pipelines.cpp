/*
 * Manages pipelines as graphs of nodes whose connections are held as node indices, from opening
 * the module's pools to cloning a whole pipeline. A pipeline is either closed or open; opening it
 * lays its nodes, output lists and build records out as three arrays sized by the module's node
 * limit, where appending, connecting and removing work on plain array slots. PipelineBuild is the
 * step an edited pipeline goes through afterwards, and PipelineInsertNode and PipelineClone run
 * the whole open, edit and build sequence themselves. Since indices are the links, removing a node
 * renumbers the connections of the nodes that stay, and node addresses or output slots taken
 * before such a change can name something else afterwards.
 */
#include "engine/pipelines/pipelines.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/string_functions.h"
#include "engine/pipelines/node_definitions.h"
#include "engine/pipelines/pipeline_build.h"
#include "engine/utilities/memory_pool.h"
#include "engine/utilities/render_state_sets.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kNodeBytes = PipelineNode::kSize;
constexpr u32 kRecordBytes = NodeBuildRecord::kSize;

u32 NodeLimit(const Env& g) {
  return g[PipelineModuleBlock(g)].node_limit();
}
Guest<PipelineNode> NodeAt(const Env& g, Guest<Pipeline> pipeline, u32 i) {
  return {g[pipeline].nodes() + kNodeBytes * i};
}
// The edit layout is the node array, then the output lists, then the build records, each with room
// for the node limit rather than for the present count. With a limit of 8 the lists start 8 * 40 =
// 320 bytes after the first node. Appending a node therefore shifts no table, but the offsets hold
// only while the pipeline is in its edit layout.
u32 EditList(const Env& g, Guest<Pipeline> pipeline, u32 i) {
  return g[pipeline].nodes() + kNodeBytes * NodeLimit(g) + kEditListBytes * i;
}
u32 EditRecord(const Env& g, Guest<Pipeline> pipeline, u32 i) {
  return g[pipeline].nodes() + (kNodeBytes + kEditListBytes) * NodeLimit(g) + kRecordBytes * i;
}
// Doubles as the membership test for a node address. An offset of 80 gives index 2, while 84 is
// not a multiple of 40 and is refused. An address below the array wraps to a huge unsigned offset,
// so it fails the modulo or the count test.
u32 IndexOf(const Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node) {
  const u32 offset = node.address - g[pipeline].nodes();
  if (offset % kNodeBytes != 0) return kUnconnected;
  const u32 index = offset / kNodeBytes;
  return index < g[pipeline].node_count() ? index : kUnconnected;
}
bool IsOpen(const Env& g, Guest<Pipeline> pipeline) {
  return pipeline && g[pipeline].open() != 0;
}
// An open pipeline laid out for editing, restored first where a failed build left it in
// its built layout.
bool IsEditable(Env& g, Guest<Pipeline> pipeline) {
  return IsOpen(g, pipeline) && PipelineRestoreEditLayout(g, pipeline) != EditLayout::kRefused;
}
// The same, for an operation given an output slot: a slot taken before the layout was
// restored names a word of the old layout, so a restoring call writes nothing.
bool IsEditableAsIs(Env& g, Guest<Pipeline> pipeline) {
  return IsOpen(g, pipeline) && PipelineRestoreEditLayout(g, pipeline) == EditLayout::kKept;
}
// A node of the pipeline that has a definition.
bool IsLiveNode(const Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node) {
  return node && g[node].definition() != 0 && IndexOf(g, pipeline, node) != kUnconnected;
}
// Yields a reference into guest memory, so assigning through it rewires the node. The output
// number is not checked here; callers stay below output_count.
Ref<u32> Connection(const Env& g, Guest<PipelineNode> node, u32 output) {
  return g[Guest<u32>{g[node].outputs() + 4 * output}];
}

void FreeMemory(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}
// Frees a definition that a pipeline owns once no built node uses it. Definitions without the
// owned flag are left alone.
void FreeOwnedUnused(Env& g, Guest<NodeDefinition> d) {
  if (d && g[d].owned() != 0 && g[d].users() == 0) FreeMemory(g, d.address);
}

// Adds a chain of nodes at the end of an open pipeline; the first new index, or
// kUnconnected after removing what was added.
u32 AddChain(Env& g, Guest<Pipeline> pipeline, const std::vector<u32>& definitions) {
  // The record is a view of guest memory, so node_count() below reads the present value, which
  // NodeInit and NodeDestroy change.
  const Pipeline p = g[pipeline];
  const u32 first = p.node_count();
  bool complete = true;
  // Three definitions added to a pipeline of two nodes become nodes 2, 3 and 4, with output 0 of
  // node 2 leading to 3 and output 0 of node 3 leading to 4. A failed NodeInit leaves the count as
  // it was, so there is no node to take back for that step.
  for (size_t k = 0; k < definitions.size(); ++k) {
    const u32 n = p.node_count();
    const Guest<PipelineNode> node = NodeAt(g, pipeline, n);
    if (!NodeInit(g, node, pipeline, {definitions[k]})) {
      complete = false;
      break;
    }
    if (k == 0) continue;
    const Guest<PipelineNode> previous = NodeAt(g, pipeline, n - 1);
    // This fails when the previous node has no outputs, because its slot is then 0; a definition
    // without outputs can only end a chain.
    if (!PipelineConnect(g, pipeline, NodeGetOutputSlot(g, previous, 0), node)) {
      NodeDestroy(g, node, pipeline);
      complete = false;
      break;
    }
  }
  // Otherwise the nodes added so far are taken off from the end, which moves none of the older
  // nodes and leaves their indices unchanged.
  if (complete) return first;
  while (p.node_count() > first) NodeDestroy(g, NodeAt(g, pipeline, p.node_count() - 1), pipeline);
  return kUnconnected;
}

// The distinct cluster identifiers of a node's slot references, appended in slot order.
void CollectIdentifiers(Env& g, Guest<PipelineNode> node, u32 slots, u32 list, u32& count) {
  // The table is absent in a pipeline open for edit, since PipelineOpenForEdit clears the word;
  // nothing is collected then.
  const u32 table = g[node].slot_references();
  if (table == 0) return;
  for (u32 s = 0; s < slots; ++s) {
    const u32 reference = g.Load<u32>(table + 4 * s);
    if (reference == 0) continue;
    const u32 id = g[Guest<ClusterInfo>{reference}].cluster();
    bool seen = false;
    // The search covers what earlier calls put in the list too, so an identifier shared by two
    // nodes is stored once. The list must have room for one word per slot for each node collected.
    for (u32 i = 0; i < count && !seen; ++i) seen = g.Load<u32>(list + 4 * i) == id;
    if (!seen) g.Store<u32>(list + 4 * count++, id);
  }
}

}  // namespace

// Returns 1 on success and 0 when a pool cannot be made or the module is already open. The open
// flag is set last, and a failure of the second pool gives back the first, so a failed call leaves
// the module closed.
u32 PipelineModuleOpen(Env& g) {
  if (g.Load<u32>(kPipelineModuleOpen) != 0) return 0;
  const u32 heap = PoolCreate(g, g.Load<u32>(kClusterHeapSizeWord));
  if (heap == 0) return 0;
  g.Store<u32>(kClusterHeap, heap);
  const Guest<FixedPool> pool = FixedPoolCreate(g, Pipeline::kSize, 64, 4);
  if (!pool) {
    PoolDestroy(g, {heap});
    g.Store<u32>(kClusterHeap, 0);
    return 0;
  }
  const PipelineModule m = g[PipelineModuleBlock(g)];
  m.pipeline_pool() = pool.address;
  // NodeLimit reads this copy, not the configuration word. The offsets of the edit layout depend
  // on it, so it must not change while a pipeline is laid out for editing.
  m.node_limit() = g.Load<u32>(kNodeLimitWord);
  RenderStateSetGetDefault(g, m.default_block());
  m.world_word() = 0;
  m.word_38() = 0;
  g.Store<u32>(kPipelineModuleOpen, 1);
  return 1;
}

// Closing a closed module counts as success. No pipelines are walked here, and their work blocks
// come from the engine's general allocator rather than these pools, so pipelines have to be
// destroyed before this call, while their pool still exists.
u32 PipelineModuleClose(Env& g) {
  if (g.Load<u32>(kPipelineModuleOpen) == 0) return 1;
  const PipelineModule m = g[PipelineModuleBlock(g)];
  FixedPoolDestroy(g, {m.pipeline_pool()});
  PoolDestroy(g, {g.Load<u32>(kClusterHeap)});
  m.pipeline_pool() = 0;
  g.Store<u32>(kClusterHeap, 0);
  g.Store<u32>(kPipelineModuleOpen, 0);
  return 1;
}

Guest<Pipeline> PipelineCreate(Env& g) {
  const u32 pool = g[PipelineModuleBlock(g)].pipeline_pool();
  const u32 record = g.Call(EngineMemory(g).pool_allocate(), Guest<FixedPool>{pool});
  if (record == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {Pipeline::kSize});
    return {};
  }
  // Zero is a meaningful start state: closed, no nodes, no work block, and entry node 0.
  // PipelineOpenForEdit takes the zero nodes word as the sign that a work block must still be
  // allocated.
  ZeroGuest(g, record, Pipeline::kSize);
  return {record};
}

u32 PipelineDestroy(Env& g, Guest<Pipeline> pipeline) {
  if (!pipeline) return 0;
  const Pipeline p = g[pipeline];
  if (p.open() != 0) {
    // Last first: no node moves before it is destroyed.
    while (p.node_count() > 0) NodeDestroy(g, NodeAt(g, pipeline, p.node_count() - 1), pipeline);
  } else {
    // The count is read once because NodeDestroy lowers it while leaving a closed pipeline's nodes
    // in place. Tested against the live count, a loop over three nodes would stop after two.
    const u32 n = p.node_count();
    for (u32 i = 0; i < n; ++i) {
      const Guest<PipelineNode> node = NodeAt(g, pipeline, i);
      if (g[node].definition() != 0) NodeDestroy(g, node, pipeline);
    }
  }
  // The node array lies in the work block, so the nodes must be gone before it is freed, and the
  // nodes word is cleared without a free of its own.
  if (p.work() != 0) FreeMemory(g, p.work());
  p.nodes() = 0;
  p.work() = 0;
  p.work_capacity() = 0;
  const u32 pool = g[PipelineModuleBlock(g)].pipeline_pool();
  return g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{pool}, pipeline.address);
}

// An already open pipeline is accepted and, if needed, put back in its edit layout. Otherwise the
// call allocates or reshapes the work block, then undoes the set-up of the built nodes. Addresses
// of nodes taken beforehand should be looked up again by index.
Guest<Pipeline> PipelineOpenForEdit(Env& g, Guest<Pipeline> pipeline) {
  if (!pipeline) return {};
  const Pipeline p = g[pipeline];
  if (p.open() != 0) return IsEditable(g, pipeline) ? pipeline : Guest<Pipeline>{};
  // Sized for the node limit, so later additions need no larger block.
  const u32 edit_bytes = NodeLimit(g) * kEditBytesPerNode;
  if (p.nodes() == 0) {
    const u32 work = g.Call(EngineMemory(g).allocate(), edit_bytes);
    if (work == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {edit_bytes});
      return {};
    }
    p.work() = work;
    p.work_capacity() = edit_bytes;
    p.nodes() = work;
  } else {
    if (p.work_capacity() < edit_bytes && !PipelineReserveWork(g, edit_bytes, pipeline)) return {};
    PipelineLayoutForEdit(g, pipeline, pipeline);
  }
  p.open() = 1;
  // Gives back what the built nodes held: the node teardown runs first, then the definition's own
  // teardown when its last user goes. An owned definition is not freed at zero users, unlike in
  // NodeDestroy, because the node still names it for the next build.
  for (u32 i = 0; i < p.node_count(); ++i) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, i);
    const Guest<NodeDefinition> d{g[node].definition()};
    if (d) {
      const NodeDefinition r = g[d];
      if (r.node_teardown().Get()) g.Call(r.node_teardown(), node.address);
      r.users() = r.users() - 1;
      if (r.users() == 0 && r.definition_teardown().Get()) {
        g.Call(r.definition_teardown(), d.address);
      }
    }
    g[node].slot_references() = 0;
  }
  return pipeline;
}

// Takes a variable argument list ending in 0. Returns the pipeline, or null with nothing added; an
// empty list gives null without raising an error.
Guest<Pipeline> PipelineAddNodes(Env& g, const kernel::Args& args, Guest<Pipeline> pipeline,
                                 u32 first_out) {
  if (!pipeline) {
    RaiseError(g, kBaseModule, kErrorNullArgument);
    return {};
  }
  if (g[pipeline].open() == 0) {
    RaiseError(g, kBaseModule, kErrorPipelineNotOpen);
    return {};
  }
  // Kept in 64 bits so that the sum with the list length cannot wrap.
  const uint64_t n = g[pipeline].node_count();
  const uint64_t k = NodeLimit(g);
  std::vector<u32> definitions;
  // Counted only as far as the limit: a longer list fails whatever follows.
  for (u32 i = 2;; ++i) {
    const u32 d = args[i];
    if (d == 0) break;
    definitions.push_back(d);
    if (n + definitions.size() > k) break;
  }
  if (definitions.empty()) return {};
  if (n + definitions.size() > k) {
    RaiseError(g, kBaseModule, kErrorNodeLimit);
    return {};
  }
  // The edit layout must be in place before AddChain, because NodeInit writes at edit offsets and
  // PipelineConnect refuses a call that has to restore the layout itself.
  if (!IsEditable(g, pipeline)) return {};
  const u32 first = AddChain(g, pipeline, definitions);
  if (first == kUnconnected) return {};
  if (first_out != 0) g.Store<u32>(first_out, first);
  return pipeline;
}

// Searches by definition name, starting behind the given node, so passing the last result back in
// finds the next match. A node that is not in the pipeline makes the search start at the end and
// find nothing.
Guest<PipelineNode> PipelineFindNode(Env& g, Guest<Pipeline> pipeline, u32 name,
                                     Guest<PipelineNode> after, u32 count_out) {
  Guest<PipelineNode> found{};
  if (pipeline && name != 0 && g[pipeline].node_count() != 0) {
    const u32 n = g[pipeline].node_count();
    u32 start = 0;
    if (after) {
      const u32 index = IndexOf(g, pipeline, after);
      start = index == kUnconnected ? n : index + 1;
    }
    for (u32 i = start; i < n && !found; ++i) {
      const Guest<PipelineNode> node = NodeAt(g, pipeline, i);
      const Guest<NodeDefinition> d{g[node].definition()};
      if (!d) continue;
      if (g.Call(EngineStrings(g).compare(), u32{g[d].name()}, name) == 0) found = node;
    }
  }
  if (count_out != 0) {
    // The number of nodes from the found one to the end, itself included: index 1 of 5 nodes gives
    // 4. When nothing is found the word is set to kUnconnected, not 0.
    g.Store<u32>(count_out,
                 found ? g[pipeline].node_count() - IndexOf(g, pipeline, found) : kUnconnected);
  }
  return found;
}

Guest<PipelineNode> PipelineGetNode(Env& g, Guest<Pipeline> pipeline, u32 index) {
  if (!pipeline || index >= g[pipeline].node_count()) return {};
  return NodeAt(g, pipeline, index);
}

// Answers for an open pipeline only; a closed one gives null even if it has nodes.
Guest<PipelineNode> PipelineGetEntryNode(Env& g, Guest<Pipeline> pipeline) {
  if (!IsOpen(g, pipeline)) return {};
  const u32 entry = g[pipeline].entry_node();
  if (entry == kUnconnected || entry >= g[pipeline].node_count()) return {};
  return NodeAt(g, pipeline, entry);
}

Guest<Pipeline> PipelineSetEntryNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node) {
  if (!IsEditable(g, pipeline) || !IsLiveNode(g, pipeline, node)) return {};
  g[pipeline].entry_node() = IndexOf(g, pipeline, node);
  return pipeline;
}

u32 PipelineNodeIndex(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node, u32 /*unused*/) {
  return IndexOf(g, pipeline, node);
}

// The slot is the guest address of an output word, as returned by NodeGetOutputSlot. It must be
// free: a connected output has to be disconnected before it can lead elsewhere.
Guest<Pipeline> PipelineConnect(Env& g, Guest<Pipeline> pipeline, u32 slot,
                                Guest<PipelineNode> target) {
  if (!IsEditableAsIs(g, pipeline) || slot == 0 || g.Load<u32>(slot) != kUnconnected) return {};
  if (!IsLiveNode(g, pipeline, target)) return {};
  g.Store<u32>(slot, IndexOf(g, pipeline, target));
  return pipeline;
}

Guest<Pipeline> PipelineDisconnect(Env& g, Guest<Pipeline> pipeline, u32 slot,
                                   Guest<PipelineNode> target) {
  if (!IsEditableAsIs(g, pipeline) || slot == 0 || !target) return {};
  const u32 index = IndexOf(g, pipeline, target);
  // The slot must lead to the named target, so a stale or mistaken pair leaves the connection
  // untouched.
  if (index == kUnconnected || g.Load<u32>(slot) != index) return {};
  g.Store<u32>(slot, kUnconnected);
  return pipeline;
}

Guest<Pipeline> PipelineRemoveNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node) {
  // The node must be one of the pipeline's: the removal moves the nodes after it.
  if (!IsEditable(g, pipeline) || !IsLiveNode(g, pipeline, node)) return {};
  NodeDestroy(g, node, pipeline);
  return pipeline;
}

// Appends the new node, moves the old node's links over to it, then removes the old one. Replacing
// node 1 of 4 creates node 4, turns links to 1 into links to 4, and the removal shifts the new
// node to index 3. The replacement thus ends up last rather than in the old position.
Guest<Pipeline> PipelineReplaceNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                    Guest<NodeDefinition> definition) {
  if (!IsEditable(g, pipeline) || !IsLiveNode(g, pipeline, node) || !definition) return {};
  const Pipeline p = g[pipeline];
  const u32 n = p.node_count();
  // A full edit layout has no slot for the new node.
  if (n >= NodeLimit(g)) {
    RaiseError(g, kBaseModule, kErrorNodeLimit);
    return {};
  }
  const Guest<PipelineNode> added = NodeAt(g, pipeline, n);
  if (!NodeInit(g, added, pipeline, definition)) return {};
  const u32 old_index = IndexOf(g, pipeline, node);
  // Outputs are matched by number. Surplus outputs of the new node stay unconnected, and surplus
  // links of the old one are dropped.
  const u32 shared = std::min<u32>(g[node].output_count(), g[added].output_count());
  for (u32 o = 0; o < shared; ++o) Connection(g, added, o) = u32{Connection(g, node, o)};
  // The range includes the new node at index n, so a link from the old node to itself, just
  // copied, also comes to lead to the new node.
  for (u32 i = 0; i <= n; ++i) {
    const Guest<PipelineNode> other = NodeAt(g, pipeline, i);
    for (u32 o = 0; o < g[other].output_count(); ++o) {
      const Ref<u32> c = Connection(g, other, o);
      if (c == old_index) c = n;
    }
  }
  NodeDestroy(g, node, pipeline);
  return pipeline;
}

// Puts a new node between two connected nodes, before node 0 when there is no source, or behind a
// source without outputs when there is no target, and then builds the pipeline. Unlike the other
// edits it accepts a closed pipeline.
Guest<Pipeline> PipelineInsertNode(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> source,
                                   Guest<PipelineNode> target, Guest<NodeDefinition> definition) {
  if (!pipeline || !definition || (!source && !target)) return {};
  if (IsOpen(g, pipeline) && !IsEditable(g, pipeline)) return {};
  // Indices are kept instead of addresses because opening the pipeline below may lay the nodes out
  // afresh. Appending does not change existing indices.
  u32 source_index = kUnconnected;
  u32 target_index = kUnconnected;
  u32 output = kUnconnected;
  if (source) {
    source_index = IndexOf(g, pipeline, source);
    if (source_index == kUnconnected) return {};
  }
  if (target) {
    target_index = IndexOf(g, pipeline, target);
    if (target_index == kUnconnected) return {};
  } else if (g[source].output_count() != 0) {
    return {};
  }
  if (!source && target_index != 0) return {};
  if (source && target) {
    // Takes the first output that leads to the target: with source outputs 3 and 2 and target 2,
    // that is output 1. Nodes that are not directly connected are refused.
    for (u32 o = 0; o < g[source].output_count() && output == kUnconnected; ++o) {
      if (Connection(g, source, o) == target_index) output = o;
    }
    if (output == kUnconnected) return {};
  }

  const u32 slots = g[pipeline].slot_count();
  // Room for one 4-byte identifier per slot from each of two nodes: 5 slots give 40 bytes, enough
  // for 10 identifiers.
  const u32 list_bytes = 8 * slots;
  const u32 list = g.Call(EngineMemory(g).allocate(), list_bytes);
  if (list == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {list_bytes});
    return {};
  }
  // Collected before opening, since PipelineOpenForEdit clears the slot references these
  // identifiers are read through.
  u32 count = 0;
  if (source) CollectIdentifiers(g, source, slots, list, count);
  if (target) CollectIdentifiers(g, target, slots, list, count);

  Guest<Pipeline> result{};
  u32 added = kUnconnected;
  // If opening or adding fails, the result is null and the pipeline still exists, possibly open.
  // If the build fails, the pipeline is destroyed and the caller's address is dead.
  if (PipelineOpenForEdit(g, pipeline)) added = AddChain(g, pipeline, {definition.address});
  if (added != kUnconnected) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, added);
    for (u32 i = 0; i < count; ++i)
      PipelineAddClusterRef(g, pipeline, node, g.Load<u32>(list + 4 * i));
    // For A at 0 leading to B at 1, the new node is 2: A's output changes from 1 to 2, and the new
    // node's output 0 is set to 1. A source without outputs gets slot 0 here and is not linked.
    if (source) {
      const Guest<PipelineNode> a = NodeAt(g, pipeline, source_index);
      const u32 slot = NodeGetOutputSlot(g, a, output);
      if (slot != 0) {
        // Must come first, as PipelineConnect accepts an unconnected slot only.
        PipelineDisconnect(g, pipeline, slot, NodeAt(g, pipeline, target_index));
        PipelineConnect(g, pipeline, slot, node);
      }
    } else {
      // Inserted before the first node, the new node is where a run must start.
      g[pipeline].entry_node() = added;
    }
    if (target && g[node].output_count() != 0 && Connection(g, node, 0) == kUnconnected) {
      PipelineConnect(g, pipeline, NodeGetOutputSlot(g, node, 0),
                      NodeAt(g, pipeline, target_index));
    }
    result = PipelineBuild(g, pipeline);
    if (!result) PipelineDestroy(g, pipeline);
  }
  FreeMemory(g, list);
  return result;
}

// Copies a closed pipeline by laying out its nodes in a fresh one and building that. An empty
// pipeline gives an empty, still closed clone. If any step fails, the clone is destroyed and null
// is returned.
Guest<Pipeline> PipelineClone(Env& g, Guest<Pipeline> pipeline) {
  if (!pipeline || g[pipeline].open() != 0) return {};
  const Guest<Pipeline> clone = PipelineCreate(g);
  if (!clone) return {};
  const Pipeline p = g[pipeline];
  const Pipeline q = g[clone];
  q.owner() = u32{p.owner()};
  q.creator_word() = u32{p.creator_word()};
  if (p.node_count() == 0) return clone;
  // The clone is opened while it has no nodes, which gives it a work block without running
  // teardowns or lowering user counts that belong to the original's nodes. The copied layout then
  // goes there, with the original as its source.
  if (!PipelineOpenForEdit(g, clone) || !PipelineLayoutForEdit(g, clone, pipeline) ||
      !PipelineBuild(g, clone)) {
    PipelineDestroy(g, clone);
    return {};
  }
  return clone;
}

// Fills the slot behind the last node and raises the count. The slot passed must be the one at
// index node_count, as the output list and build record are chosen by that index, and the caller
// must have checked that the limit leaves room. On failure it returns 0 with the slot zeroed and
// the count unchanged.
u32 NodeInit(Env& g, Guest<PipelineNode> slot, Guest<Pipeline> pipeline,
             Guest<NodeDefinition> definition) {
  ZeroGuest(g, slot.address, kNodeBytes);
  const NodeDefinition d = g[definition];
  // The checks all run before the function gives up, so one bad definition can raise several
  // errors.
  bool ok = true;
  if (d.output_count() > kMaxDefinitionEntries) {
    RaiseError(g, kBaseModule, kErrorTooManyOutputs);
    ok = false;
  }
  if (d.cluster_count() > kMaxDefinitionEntries) {
    RaiseError(g, kBaseModule, kErrorTooManyClusterRefs);
    ok = false;
  }
  if (d.output_count() >= NodeLimit(g)) {
    RaiseError(g, kBaseModule, kErrorNodeLimit);
    ok = false;
  }
  if (!ok) return 0;
  const Pipeline p = g[pipeline];
  const u32 n = p.node_count();
  const PipelineNode node = g[slot];
  node.outputs() = EditList(g, pipeline, n);
  // Zero would be a link to node 0, so clearing the list is not enough.
  for (u32 o = 0; o < d.output_count(); ++o) g.Store<u32>(node.outputs() + 4 * o, kUnconnected);
  node.output_count() = u32{d.output_count()};
  node.build_record() = EditRecord(g, pipeline, n);
  ZeroGuest(g, node.build_record(), kRecordBytes);
  // The definition's user count is not raised here, as it counts built nodes.
  node.definition() = definition.address;
  node.private_data() = 0;
  node.private_size() = 0;
  p.node_count() = n + 1;
  return 1;
}

// Works in two ways. In a closed pipeline the node is torn down and zeroed where it lies, and no
// other node moves or is relinked. In an open one teardown already happened on opening, so the
// node is removed from the array and the rest closes up.
Guest<PipelineNode> NodeDestroy(Env& g, Guest<PipelineNode> node, Guest<Pipeline> pipeline) {
  const Pipeline p = g[pipeline];
  const PipelineNode r = g[node];
  const Guest<NodeDefinition> d{r.definition()};
  if (p.open() == 0) {
    if (d) {
      const NodeDefinition def = g[d];
      if (def.node_teardown().Get()) g.Call(def.node_teardown(), node.address);
      def.users() = def.users() - 1;
      if (def.users() == 0) {
        if (def.definition_teardown().Get()) g.Call(def.definition_teardown(), d.address);
        if (def.owned() != 0) FreeMemory(g, d.address);
      }
    }
    if (r.private_data() != 0) FreeMemory(g, r.private_data());
    ZeroGuest(g, node.address, kNodeBytes);
    p.node_count() = p.node_count() - 1;
    return node;
  }
  const u32 index = IndexOf(g, pipeline, node);
  if (index == kUnconnected) return node;
  // Freed before the loop below, which copies the next node over this record and its private data
  // pointer.
  if (r.private_data() != 0) FreeMemory(g, r.private_data());
  FreeOwnedUnused(g, d);
  const u32 n = p.node_count();
  // List and record belong to an index, so they move down along with the node. The copied node
  // still points at its old list and record, which is why both addresses are set again for the new
  // index.
  for (u32 i = index + 1; i < n; ++i) {
    const Guest<PipelineNode> from = NodeAt(g, pipeline, i);
    const Guest<PipelineNode> to = NodeAt(g, pipeline, i - 1);
    CopyGuest(g, EditList(g, pipeline, i - 1), EditList(g, pipeline, i), kEditListBytes);
    CopyGuest(g, EditRecord(g, pipeline, i - 1), EditRecord(g, pipeline, i), kRecordBytes);
    CopyGuest(g, to.address, from.address, kNodeBytes);
    g[to].outputs() = EditList(g, pipeline, i - 1);
    g[to].build_record() = EditRecord(g, pipeline, i - 1);
  }
  ZeroGuest(g, NodeAt(g, pipeline, n - 1).address, kNodeBytes);
  p.node_count() = n - 1;
  // Runs over the remaining nodes once they are in their new places. After removing node 2, a link
  // to 2 becomes unconnected, a link to 4 becomes 3, and a link to 1 stays.
  for (u32 i = 0; i + 1 < n; ++i) {
    const Guest<PipelineNode> other = NodeAt(g, pipeline, i);
    for (u32 o = 0; o < g[other].output_count(); ++o) {
      const Ref<u32> c = Connection(g, other, o);
      if (c == index) {
        c = kUnconnected;
      } else if (c != kUnconnected && c > index) {
        c = c - 1;
      }
    }
  }
  // In an open pipeline this address now holds the node that followed, or a zeroed slot if the
  // last one was removed.
  return node;
}

Guest<PipelineNode> NodeValid(Env& g, Guest<PipelineNode> node) {
  return node && g[node].definition() != 0 ? node : Guest<PipelineNode>{};
}

// Returns the guest address of the output's link word, or 0 for an invalid node or an output out
// of range. PipelineInsertNode relies on kUnconnected being out of range. The address goes stale
// when the node moves or the layout changes.
u32 NodeGetOutputSlot(Env& g, Guest<PipelineNode> node, u32 output) {
  if (!NodeValid(g, node) || output >= g[node].output_count()) return 0;
  return g[node].outputs() + 4 * output;
}

u32 NodeFindOutput(Env& g, Guest<PipelineNode> node, u32 name) {
  if (!NodeValid(g, node) || name == 0) return 0;
  const NodeDefinition d = g[Guest<NodeDefinition>{g[node].definition()}];
  // The name comes from the definition and the slot from the node, both by the same output number,
  // so the search stays within the shorter of the two.
  const u32 count = std::min<u32>(d.output_count(), g[node].output_count());
  for (u32 o = 0; o < count; ++o) {
    const u32 output_name = g[Guest<NodeOutput>{d.outputs() + NodeOutput::kSize * o}].name();
    if (g.Call(EngineStrings(g).compare(), output_name, name) == 0)
      return g[node].outputs() + 4 * o;
  }
  return 0;
}

namespace {

// Makes the functions reachable for guest code under their calling conventions. The Regcall rows
// also name the registers that carry arguments, so a change to the parameters of those functions
// has to be matched here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PipelineModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::PipelineModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::PipelineCreate),
    QV_SYMBOL_ROW(Cdecl, game::PipelineDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PipelineOpenForEdit),
    QV_SYMBOL_ROW(Cdecl, game::PipelineAddNodes),
    QV_SYMBOL_ROW(Cdecl, game::PipelineFindNode),
    QV_SYMBOL_ROW(Cdecl, game::PipelineGetNode),
    QV_SYMBOL_ROW(Cdecl, game::PipelineGetEntryNode),
    QV_SYMBOL_ROW(Cdecl, game::PipelineSetEntryNode),
    QV_SYMBOL_ROW(Regcall, game::PipelineNodeIndex, "ebx edi"),
    QV_SYMBOL_ROW(Cdecl, game::PipelineConnect),
    QV_SYMBOL_ROW(Cdecl, game::PipelineDisconnect),
    QV_SYMBOL_ROW(Cdecl, game::PipelineRemoveNode),
    QV_SYMBOL_ROW(Cdecl, game::PipelineReplaceNode),
    QV_SYMBOL_ROW(Cdecl, game::PipelineInsertNode),
    QV_SYMBOL_ROW(Cdecl, game::PipelineClone),
    QV_SYMBOL_ROW(Regcall, game::NodeInit, "esi ebx"),
    QV_SYMBOL_ROW(Cdecl, game::NodeDestroy),
    QV_SYMBOL_ROW(Cdecl, game::NodeValid),
    QV_SYMBOL_ROW(Cdecl, game::NodeGetOutputSlot),
    QV_SYMBOL_ROW(Cdecl, game::NodeFindOutput),
};

}  // namespace
}  // namespace qv::game

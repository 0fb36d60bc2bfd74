/*
 * Turns the cluster needs declared by a pipeline's node definitions into packet slots and lookup
 * tables, in five passes run by PipelineAssignClusterSlots. Gathering walks the nodes backwards
 * and gives them requirement lists, marking walks forwards and notes which outputs carry a cluster
 * on, grouping ties together entries that must share a slot, colouring picks the slots, and layout
 * writes the lasting tables. The passes communicate through the lists hung on the build records
 * and through one guest word heading the group list. They depend on that order and on links
 * leading to higher node indices, and a non-zero error code stops the sequence.
 */
#include "engine/utilities/cluster_slots.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/pipelines/scratch_arena.h"
#include "engine/utilities/record_sort.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// Serves as a missing index and as a missing slot. Adding 1 wraps it to 0, which
// NodeDefinitionFindCluster relies on to start at the first cluster.
constexpr u32 kNotFound = 0xFFFFFFFF;

// Returns the code it raises, so a pass can report and leave in one statement.
u32 Fail(Env& g, u32 code, std::initializer_list<u32> parameters) {
  RaiseError(g, kBaseModule, code, parameters);
  return code;
}

Guest<PipelineNode> NodeAt(const Env& g, Guest<Pipeline> pipeline, u32 index) {
  return {g[pipeline].nodes() + PipelineNode::kSize * index};
}
// Reads through the definition pointer without a test, so a caller that may meet a node with
// definition 0 has to check first, as PipelineCountClusterSlots does.
NodeDefinition DefinitionOf(const Env& g, Guest<PipelineNode> node) {
  return g[Guest<NodeDefinition>{g[node].definition()}];
}
ClusterRef RefAt(const Env& g, const NodeDefinition& d, u32 i) {
  return g[Guest<ClusterRef>{d.clusters() + ClusterRef::kSize * i}];
}
NodeOutput OutputAt(const Env& g, const NodeDefinition& d, u32 o) {
  return g[Guest<NodeOutput>{d.outputs() + NodeOutput::kSize * o}];
}
Guest<RequirementList> ListOf(const Env& g, Guest<PipelineNode> node) {
  const u32 record = g[node].build_record();
  if (record == 0) return {};
  return {g[Guest<NodeBuildRecord>{record}].requirements()};
}
RequirementEntry EntryAt(const Env& g, Guest<RequirementList> list, u32 i) {
  return g[Guest<RequirementEntry>{g[list].entries() + RequirementEntry::kSize * i}];
}
// The next node of an output, or NULL when it is unconnected.
Guest<PipelineNode> NextOf(const Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                           u32 o) {
  const u32 target = g.Load<u32>(g[node].outputs() + 4 * o);
  // A target beyond the last node is treated like an unconnected output, so callers need no range
  // check of their own.
  if (target == kUnconnected || target >= g[pipeline].node_count()) return {};
  return NodeAt(g, pipeline, target);
}
u32 FindIn(const Env& g, const NodeDefinition& d, u32 cluster, u32 from) {
  for (u32 i = from; i < d.cluster_count(); ++i) {
    if (RefAt(g, d, i).cluster() == cluster) return i;
  }
  return kNotFound;
}
// What output o of the definition does with a cluster.
u32 TreatmentOf(const Env& g, const NodeDefinition& d, u32 o, u32 cluster) {
  const NodeOutput out = OutputAt(g, d, o);
  const u32 index = FindIn(g, d, cluster, 0);
  if (index == kNotFound) return out.other_treatment();
  // Treatments run parallel to the definition's cluster references. For clusters {a, b, c}, the
  // treatment of b is the word at offset 4.
  return g.Load<u32>(out.treatments() + 4 * index);
}
// The starting supply count for entries made while gathering. PipelineDropClusterDownstream takes
// one away for a link that ends the cluster, and the entry goes when none is left.
u32 Seed(const Env& g, Guest<PipelineNode> node) {
  return g[Guest<NodeBuildRecord>{g[node].build_record()}].incoming();
}
// Entries keep the group they first joined even after that group is absorbed, so the absorbed_by
// links must be followed to reach the group that is still in the group list.
Guest<SlotGroup> TopGroup(const Env& g, Guest<SlotGroup> group) {
  while (g[group].absorbed_by() != 0) group = {g[group].absorbed_by()};
  return group;
}
// Every member of a group and of the groups it absorbed.
template <class F>
void ForEachMember(const Env& g, Guest<SlotGroup> group, F f) {
  // Start from a top group: the next_absorbed chain from there runs through the groups merged into
  // it. The callback gets a view onto guest memory, so its writes change the real entry.
  for (u32 gr = group.address; gr != 0; gr = g[Guest<SlotGroup>{gr}].next_absorbed()) {
    for (u32 e = g[Guest<SlotGroup>{gr}].first(); e != 0;
         e = g[Guest<RequirementEntry>{e}].next_in_group()) {
      f(g[Guest<RequirementEntry>{e}]);
    }
  }
}

}  // namespace

u32 NodeDefinitionFindCluster(Env& g, u32 count_word, u32 cluster) {
  return NodeDefinitionFindClusterNext(g, count_word, cluster, kNotFound);
}

u32 NodeDefinitionFindClusterNext(Env& g, u32 count_word, u32 cluster, u32 after) {
  // The argument points at the count word inside the definition, so the offset is taken off to get
  // back to the record's start.
  const NodeDefinition d = g[Guest<NodeDefinition>{count_word - kClusterCountOffset}];
  // The search resumes just past the given index. In {a, b, a}, looking for a after 0 gives 2, and
  // after 2 gives kNotFound.
  return FindIn(g, d, cluster, after + 1);
}

// Takes the header and then its entry array from the scratch arena's top end. The entries are left
// unset, since RequirementListMerge fills in the fields of an entry when it adds one.
Guest<RequirementList> RequirementListCreate(Env& g, Guest<PipelineNode> node, u32 capacity) {
  const Guest<RequirementList> list{ScratchAllocTop(g, RequirementList::kSize)};
  if (!list) return {};
  // The product is formed in 64 bits because it could wrap in 32: 119304648 entries of 36 bytes
  // would come out as 32 bytes and a far too small array.
  const uint64_t bytes = uint64_t{capacity} * RequirementEntry::kSize;
  const u32 entries = bytes <= UINT32_MAX ? ScratchAllocTop(g, static_cast<u32>(bytes)) : 0;
  // A pipeline without clusters has capacity 0, and a null entry array is then no failure.
  if (entries == 0 && capacity != 0) return {};
  const RequirementList l = g[list];
  l.used() = 0;
  l.capacity() = capacity;
  l.slot_mask() = 0;
  l.entries() = entries;
  l.node() = node.address;
  return list;
}

// The returned address holds until an entry is removed from the list, since removal can move
// another entry into its place.
Guest<RequirementEntry> RequirementListFind(Env& g, Guest<RequirementList> list, u32 cluster) {
  for (u32 i = 0; i < g[list].used(); ++i) {
    const RequirementEntry e = EntryAt(g, list, i);
    if (e.cluster() == cluster) return PointerTo(e);
  }
  return {};
}

// Keeps one entry per cluster. An existing entry can be raised to required but is not lowered, and
// its supplier count stays as it was. Null means the list is full, which callers report as an
// exhausted arena.
Guest<RequirementEntry> RequirementListMerge(Env& g, Guest<RequirementList> list, u32 cluster,
                                             u32 requirement, u32 suppliers,
                                             Guest<PipelineNode> requiring_node) {
  const Guest<RequirementEntry> found = RequirementListFind(g, list, cluster);
  if (found) {
    if (requirement == kRequired) {
      g[found].requirement() = kRequired;
      // The requiring node moves along with the stronger need, so a later kErrorClusterEnded names
      // a node that really requires the cluster.
      g[found].requiring_node() = requiring_node.address;
    }
    return found;
  }
  const RequirementList l = g[list];
  if (l.used() >= l.capacity()) return {};
  const RequirementEntry e = EntryAt(g, list, l.used());
  l.used() += 1;
  e.cluster() = cluster;
  e.requirement() = requirement;
  e.suppliers() = suppliers;
  e.group() = 0;
  e.next_in_group() = 0;
  // The link back to the list lets PipelineColourSlotGroups get from a group member to the slot
  // mask of its node.
  e.list() = list.address;
  e.continuation() = 0;
  e.slot() = kNotFound;
  e.requiring_node() = requiring_node.address;
  return PointerTo(e);
}

// Fills the gap with the last entry, so [a, b, c] without a becomes [c, b]. The entry must belong
// to the list. This may run only before grouping, because groups link entries by address and a
// moved entry would break those links.
void RequirementListRemove(Env& g, Guest<RequirementList> list, Guest<RequirementEntry> entry) {
  const RequirementList l = g[list];
  const u32 last = l.entries() + RequirementEntry::kSize * (l.used() - 1);
  if (entry.address != last) {
    for (u32 b = 0; b < RequirementEntry::kSize; b += 4) {
      g.Store<u32>(entry.address + b, g.Load<u32>(last + b));
    }
  }
  l.used() -= 1;
}

// Withdraws one supply of a cluster from a node. While other links still supply it the entry
// stays; at zero it is removed, and the loss is passed through the outputs that would have handed
// the cluster on.
void PipelineDropClusterDownstream(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                   u32 cluster) {
  const Guest<RequirementList> list = ListOf(g, node);
  if (!list) return;
  const Guest<RequirementEntry> entry = RequirementListFind(g, list, cluster);
  if (!entry) return;
  g[entry].suppliers() -= 1;
  if (g[entry].suppliers() != 0) return;
  // From here the entry's address may hold a different cluster, so the rest works from the cluster
  // argument.
  RequirementListRemove(g, list, entry);
  const NodeDefinition d = DefinitionOf(g, node);
  for (u32 o = 0; o < g[node].output_count(); ++o) {
    const Guest<PipelineNode> next = NextOf(g, pipeline, node, o);
    if (next && TreatmentOf(g, d, o, cluster) == kPassOn) {
      PipelineDropClusterDownstream(g, pipeline, next, cluster);
    }
  }
}

// Works out what must arrive at each node from what its successors need and what it declares
// itself. Required needs that cannot be met fail the build, while optional ones are dropped.
u32 PipelineGatherRequirements(Env& g, Guest<Pipeline> pipeline) {
  // The number of distinct clusters in the whole pipeline bounds what a single list is sized for.
  const u32 capacity = PipelineCountClusterSlots(g, pipeline);
  // Going backwards means the lists of later nodes are ready when an earlier node reads them
  // through its outputs.
  for (u32 n = g[pipeline].node_count(); n-- > 0;) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, n);
    const NodeDefinition d = DefinitionOf(g, node);
    for (u32 i = 0; i < d.cluster_count(); ++i) {
      const u32 cluster = RefAt(g, d, i).cluster();
      if (cluster == 0) return Fail(g, kErrorNullCluster, {d.name(), i});
      // Finding the cluster at a smaller index than i proves a repeat: in {a, b, a}, index 2 finds
      // 0. Later lookups stop at the first match, so a second listing could not have a treatment
      // of its own.
      if (FindIn(g, d, cluster, 0) < i) {
        return Fail(g, kErrorClusterListedTwice,
                    {d.name(), g[Guest<ClusterDefinition>{cluster}].name()});
      }
    }
    const Guest<RequirementList> list = RequirementListCreate(g, node, capacity);
    if (!list) return Fail(g, kErrorArenaExhausted, {});
    g[Guest<NodeBuildRecord>{g[node].build_record()}].requirements() = list.address;
    const u32 seed = Seed(g, node);
    for (u32 o = 0; o < g[node].output_count(); ++o) {
      const Guest<PipelineNode> next = NextOf(g, pipeline, node, o);
      if (!next) continue;
      const Guest<RequirementList> next_list = ListOf(g, next);
      if (!next_list) continue;
      // The step is at the bottom because a drop can move a new entry into place k, which must
      // then be examined too.
      for (u32 k = 0; k < g[next_list].used();) {
        const RequirementEntry e = EntryAt(g, next_list, k);
        // Copied out now, since the entry behind e may be overwritten by the drop below.
        const u32 cluster = e.cluster();
        const u32 t = TreatmentOf(g, d, o, cluster);
        // What is passed on must reach this node as well, so the need moves up with its strength
        // and the node that raised it.
        if (t == kPassOn) {
          if (!RequirementListMerge(g, list, cluster, e.requirement(), seed,
                                    {e.requiring_node()})) {
            return Fail(g, kErrorArenaExhausted, {});
          }
        } else if (e.requirement() == kRequired) {
          if (t != kProduced) {
            const NodeDefinition requiring = DefinitionOf(g, {e.requiring_node()});
            return Fail(g, kErrorClusterEnded,
                        {g[Guest<ClusterDefinition>{cluster}].name(), requiring.name(), d.name(), o,
                         OutputAt(g, d, o).name()});
          }
        } else if (t == kEnded) {
          // An optional cluster may end here, but this link then no longer supplies the next node,
          // so one supply is withdrawn there.
          PipelineDropClusterDownstream(g, pipeline, next, cluster);
          // A removed entry's place now holds the list's last one.
          if (k < g[next_list].used() && EntryAt(g, next_list, k).cluster() != cluster) continue;
        }
        ++k;
      }
    }
    for (u32 i = 0; i < d.cluster_count(); ++i) {
      const u32 r = g.Load<u32>(d.requirements() + 4 * i);
      // Clusters merely listed are left out at this stage, so they do not travel up to earlier
      // nodes as needs.
      if (r == kNotRequired) continue;
      if (!RequirementListMerge(g, list, RefAt(g, d, i).cluster(), r, seed, node)) {
        return Fail(g, kErrorArenaExhausted, {});
      }
    }
  }
  return 0;
}

// Adds the clusters a node uses privately or produces, then sets bit o in an entry when output o
// carries its cluster to a node that needs it. Going forwards matters: a later node's list still
// holds just the gathered needs when its predecessors read it.
u32 PipelineMarkContinuations(Env& g, Guest<Pipeline> pipeline) {
  for (u32 n = 0; n < g[pipeline].node_count(); ++n) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, n);
    const NodeDefinition d = DefinitionOf(g, node);
    const Guest<RequirementList> list = ListOf(g, node);
    for (u32 i = 0; i < d.cluster_count(); ++i) {
      const ClusterRef ref = RefAt(g, d, i);
      if (ref.own() == 0) continue;
      // A private cluster needs a slot in this node although no neighbour asks for it, so it gets
      // an entry without a requirement.
      if (!RequirementListMerge(g, list, ref.cluster(), kNotRequired, 1, node)) {
        return Fail(g, kErrorArenaExhausted, {});
      }
    }
    for (u32 o = 0; o < g[node].output_count(); ++o) {
      const Guest<PipelineNode> next = NextOf(g, pipeline, node, o);
      if (!next) continue;
      const Guest<RequirementList> next_list = ListOf(g, next);
      for (u32 k = 0; k < g[next_list].used(); ++k) {
        const u32 cluster = EntryAt(g, next_list, k).cluster();
        const u32 t = TreatmentOf(g, d, o, cluster);
        Guest<RequirementEntry> own{};
        if (t == kPassOn) {
          own = RequirementListFind(g, list, cluster);
        } else if (t == kProduced) {
          // The producer writes the cluster, so it needs an entry of its own even when nothing
          // supplies the cluster to it.
          own = RequirementListMerge(g, list, cluster, kNotRequired, 1, node);
          if (!own) return Fail(g, kErrorArenaExhausted, {});
        }
        // Output 1, for example, sets 0x2. The mask keeps the shift count below 32.
        if (own) g[own].continuation() |= u32{1} << (o & 31);
      }
    }
  }
  return 0;
}

// Puts an empty group at the head of the list, so later walks meet the newest group first. A
// member must be added before the walks that read the first entry.
Guest<SlotGroup> SlotGroupCreate(Env& g, u32 group_list) {
  const Guest<SlotGroup> group{ScratchAllocTop(g, SlotGroup::kSize)};
  if (!group) return {};
  const SlotGroup s = g[group];
  s.first() = 0;
  s.next_absorbed() = 0;
  s.absorbed_by() = 0;
  s.next_group() = g.Load<u32>(group_list);
  g.Store<u32>(group_list, group.address);
  return group;
}

// The entry must not be in a group yet, because its next_in_group link is overwritten.
void SlotGroupAddMember(Env& g, Guest<SlotGroup> group, Guest<RequirementEntry> entry) {
  g[entry].next_in_group() = u32{g[group].first()};
  g[entry].group() = group.address;
  g[group].first() = entry.address;
}

void SlotGroupMerge(Env& g, Guest<SlotGroup> a, Guest<SlotGroup> b, u32 group_list) {
  const Guest<SlotGroup> top_a = TopGroup(g, a);
  const Guest<SlotGroup> top_b = TopGroup(g, b);
  // Joining a group to itself would turn the absorbed chain into a loop.
  if (top_a == top_b) return;
  // The whole chain of top_a is hung behind the last group of top_b, so groups absorbed earlier
  // stay reachable.
  Guest<SlotGroup> end = top_b;
  while (g[end].next_absorbed() != 0) end = {g[end].next_absorbed()};
  g[end].next_absorbed() = top_a.address;
  g[top_a].absorbed_by() = top_b.address;
  // The variable at holds the address of a link word, first the list head and then the next_group
  // field at offset 8 of a group, so the head and inner groups are unlinked alike.
  for (u32 at = group_list; g.Load<u32>(at) != 0; at = g.Load<u32>(at) + 8) {
    if (g.Load<u32>(at) == top_a.address) {
      g.Store<u32>(at, g[top_a].next_group());
      break;
    }
  }
}

// Puts entries connected by continuation bits into one group, since a cluster handed from node to
// node must stay in one slot. Entries not reached from an earlier node start a group of their own.
u32 PipelineGroupSlotUsers(Env& g, Guest<Pipeline> pipeline, u32 group_list) {
  for (u32 n = 0; n < g[pipeline].node_count(); ++n) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, n);
    const Guest<RequirementList> list = ListOf(g, node);
    for (u32 k = 0; k < g[list].used(); ++k) {
      const RequirementEntry e = EntryAt(g, list, k);
      if (e.group() != 0) continue;
      const Guest<SlotGroup> group = SlotGroupCreate(g, group_list);
      if (!group) return Fail(g, kErrorArenaExhausted, {});
      SlotGroupAddMember(g, group, PointerTo(e));
    }
    for (u32 o = 0; o < g[node].output_count(); ++o) {
      const Guest<PipelineNode> next = NextOf(g, pipeline, node, o);
      if (!next) continue;
      const Guest<RequirementList> next_list = ListOf(g, next);
      for (u32 k = 0; k < g[next_list].used(); ++k) {
        const RequirementEntry e2 = EntryAt(g, next_list, k);
        // An entry without a requirement was added by the next node for its own use or production,
        // so this link does not feed it.
        if (e2.requirement() == kNotRequired) continue;
        const Guest<RequirementEntry> e = RequirementListFind(g, list, e2.cluster());
        if (!e || (g[e].continuation() & (u32{1} << (o & 31))) == 0) continue;
        if (e2.group() == 0) {
          SlotGroupAddMember(g, {g[e].group()}, PointerTo(e2));
        } else {
          // The next node's entry was already reached over another link. Two producers feeding one
          // node thus end in a single group and share a slot.
          SlotGroupMerge(g, {g[e].group()}, {e2.group()}, group_list);
        }
      }
    }
  }
  return 0;
}

// Gives each group in the list the lowest slot that is free in all the nodes it touches. The
// result is greedy and depends on the order of the groups.
u32 PipelineColourSlotGroups(Env& g, u32 group_list, Guest<Pipeline> pipeline) {
  u32 slots = 0;
  for (u32 gr = g.Load<u32>(group_list); gr != 0; gr = g[Guest<SlotGroup>{gr}].next_group()) {
    u32 taken = 0;
    ForEachMember(g, {gr}, [&](const RequirementEntry& e) {
      taken |= g[Guest<RequirementList>{e.list()}].slot_mask();
    });
    // Counting the low one bits finds the lowest free slot: a taken mask of binary 1011 gives 2,
    // and a full mask gives 32, which is refused.
    const u32 slot = static_cast<u32>(std::countr_one(taken));
    // Slot masks are 32 bits wide: a 33rd slot cannot be given.
    if (slot >= kMaxSlots) return Fail(g, kErrorArenaExhausted, {});
    ForEachMember(g, {gr}, [&](const RequirementEntry& e) {
      e.slot() = slot;
      // Marking the slot in the members' lists keeps later groups that share a node with this one
      // away from it.
      g[Guest<RequirementList>{e.list()}].slot_mask() |= u32{1} << slot;
    });
    if (slot + 1 > slots) slots = slot + 1;
  }
  g[pipeline].slot_count() = slots;
  return 0;
}

u32 SlotGroupsForEachCluster(Env& g, u32 group_list, u32 callback, u32 user) {
  u32 count = 0;
  for (u32 gr = g.Load<u32>(group_list); gr != 0; gr = g[Guest<SlotGroup>{gr}].next_group()) {
    // Members of a group share one cluster, so the first can speak for all.
    const u32 cluster = g[Guest<RequirementEntry>{g[Guest<SlotGroup>{gr}].first()}].cluster();
    bool earlier = false;
    // Unconnected parts of a pipeline can have separate groups for the same cluster, so earlier
    // groups are searched to report it once.
    for (u32 other = g.Load<u32>(group_list); other != gr;
         other = g[Guest<SlotGroup>{other}].next_group()) {
      if (g[Guest<RequirementEntry>{g[Guest<SlotGroup>{other}].first()}].cluster() == cluster) {
        earlier = true;
        break;
      }
    }
    if (earlier) continue;
    if (callback != 0 && g.Call(GuestFn<u32(u32, u32, u32)>{callback}, cluster, count, user) == 0) {
      // A refused cluster is not counted, which lets PipelineLayoutNodeTables notice a failure by
      // comparing the result with a plain count.
      return count;
    }
    ++count;
  }
  return count;
}

// Runs as the callback of SlotGroupsForEachCluster. The address of the first record goes to
// first_out, and returning 0 when the arena is full stops the walk.
u32 ClusterInfoAppend(Env& g, u32 cluster, u32 index, u32 first_out) {
  const Guest<ClusterInfo> info{ScratchAllocBottom(g, ClusterInfo::kSize)};
  if (!info) return 0;
  g[info].cluster() = cluster;
  g[info].attribute() = u32{g[Guest<ClusterDefinition>{cluster}].attribute()};
  if (index == 0) g.Store<u32>(first_out, info.address);
  return info.address;
}

// Needs left at node 0 have no earlier node to meet them, so they are the pipeline's inputs.
// Entries without a requirement are that node's own business and are not counted.
u32 PipelineCountInputClusters(Env& g, Guest<Pipeline> pipeline) {
  const Guest<RequirementList> list = ListOf(g, NodeAt(g, pipeline, 0));
  if (!list) return 0;
  u32 count = 0;
  for (u32 k = 0; k < g[list].used(); ++k) {
    const u32 r = EntryAt(g, list, k).requirement();
    if (r == kRequired || r == kOptional) ++count;
  }
  return count;
}

// Returns 1 on success and 0 when the arena is full, the reverse of the passes that return an
// error code. The pipeline's fields are cleared first and set once the rows are filled, so a
// failure leaves no half-built table.
u32 PipelineBuildInputTable(Env& g, Guest<Pipeline> pipeline) {
  const u32 count = PipelineCountInputClusters(g, pipeline);
  const Pipeline p = g[pipeline];
  p.input_count() = 0;
  p.inputs() = 0;
  if (count == 0) return 1;
  const u32 table = ScratchAllocBottom(g, PipelineInput::kSize * count);
  if (table == 0) return 0;
  const Guest<RequirementList> list = ListOf(g, NodeAt(g, pipeline, 0));
  u32 at = table;
  for (u32 k = 0; k < g[list].used(); ++k) {
    const RequirementEntry e = EntryAt(g, list, k);
    if (e.requirement() != kRequired && e.requirement() != kOptional) continue;
    const PipelineInput input = g[Guest<PipelineInput>{at}];
    input.cluster() = u32{e.cluster()};
    input.requirement() = u32{e.requirement()};
    input.slot() = u32{e.slot()};
    at += PipelineInput::kSize;
  }
  p.inputs() = table;
  p.input_count() = count;
  // Sorting comes after the slots are filled in, so each slot moves with its row.
  SortRecordsByKey(g, table, count, PipelineInput::kSize, 0, 0, 0xFFFFFFFF);
  return 1;
}

u32 PipelineLayoutNodeTables(Env& g, u32 group_list, Guest<Pipeline> pipeline) {
  const Pipeline p = g[pipeline];
  const u32 slots = p.slot_count();
  const u32 distinct = SlotGroupsForEachCluster(g, group_list, 0, 0);
  // The free space is cleared up front because unused slot references and continuation words are
  // not written later; a leftover value would look like a cluster in the slot.
  for (u32 at = g.Load<u32>(kScratchBottom); at < g.Load<u32>(kScratchTop); ++at) {
    g.Store<u8>(at, 0);
  }
  const Guest<Packet> packet{ScratchAllocBottom(g, Packet::kSize + Cluster::kSize * slots)};
  if (!packet) return Fail(g, kErrorArenaExhausted, {});
  g[packet].slot_count() = static_cast<u16>(slots);
  g[packet].pipeline() = pipeline.address;
  p.packet() = packet.address;
  p.packet_state() = kPacketBuilt;

  StackLocal first(g, 4);
  // Stays 0 when there are no clusters, as the callback then does not run.
  g.Store<u32>(first.Address(), 0);
  const u32 appended = SlotGroupsForEachCluster(g, group_list, sym::game::ClusterInfoAppend.address,
                                                first.Address());
  const u32 infos = g.Load<u32>(first.Address());
  first.Release();
  if (appended != distinct) return Fail(g, kErrorArenaExhausted, {});
  // Indexes the records as one array from the first, so they must lie side by side; nothing else
  // may be allocated from the bottom end while they are appended.
  auto info_of = [&](u32 cluster) -> u32 {
    for (u32 i = 0; i < distinct; ++i) {
      const u32 info = infos + ClusterInfo::kSize * i;
      if (g[Guest<ClusterInfo>{info}].cluster() == cluster) return info;
    }
    return 0;
  };

  for (u32 n = 0; n < p.node_count(); ++n) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, n);
    const PipelineNode nd = g[node];
    const NodeDefinition d = DefinitionOf(g, node);
    const u32 references = slots > 0 ? ScratchAllocBottom(g, 4 * slots) : 0;
    // One leading word for the node as a whole, then one per slot, so even a pipeline without
    // slots gets 4 bytes here.
    const u32 continuation = ScratchAllocBottom(g, 4 * slots + 4);
    const u32 clusters = d.cluster_count();
    const u32 map = clusters > 0 ? ScratchAllocBottom(g, 4 * clusters) : 0;
    // Rounded up to whole words: 5 becomes 8.
    const u32 private_size = (d.private_size() + 3) & ~u32{3};
    const u32 private_table = private_size > 0 ? ScratchAllocBottom(g, private_size) : 0;
    // A null table counts as a failure just where a table was asked for.
    if ((slots > 0 && references == 0) || continuation == 0 || (clusters > 0 && map == 0) ||
        (private_size > 0 && private_table == 0)) {
      return Fail(g, kErrorArenaExhausted, {});
    }
    nd.slot_references() = references;
    nd.continuation() = continuation;
    nd.cluster_map() = map;
    nd.private_table() = private_table;
    // Starts with all bits set and keeps those common to the node's entries. Entries with 1, 1 and
    // 0 give 0, while a node without entries keeps 0xFFFFFFFF.
    u32 all = 0xFFFFFFFF;
    const Guest<RequirementList> list = ListOf(g, node);
    for (u32 k = 0; k < g[list].used(); ++k) {
      const RequirementEntry e = EntryAt(g, list, k);
      g.Store<u32>(references + 4 * e.slot(), info_of(e.cluster()));
      g.Store<u32>(continuation + 4 + 4 * e.slot(), u32{e.continuation()});
      all &= e.continuation();
    }
    g.Store<u32>(continuation, all);
    for (u32 i = 0; i < clusters; ++i) {
      const u32 cluster = RefAt(g, d, i).cluster();
      // Stays kNotFound for a cluster that has no slot at this node, such as an optional one whose
      // supplies all ended.
      u32 slot = kNotFound;
      for (u32 s = 0; s < slots; ++s) {
        const u32 reference = g.Load<u32>(references + 4 * s);
        if (reference != 0 && g[Guest<ClusterInfo>{reference}].cluster() == cluster) {
          slot = s;
          break;
        }
      }
      g.Store<u32>(map + 4 * i, slot);
    }
  }
  if (PipelineBuildInputTable(g, pipeline) == 0) return Fail(g, kErrorArenaExhausted, {});
  return 0;
}

// The group list head lives in guest memory because the passes update it through its address. It
// is released on success and failure alike.
u32 PipelineAssignClusterSlots(Env& g, Guest<Pipeline> pipeline) {
  StackLocal groups(g, 4);
  g.Store<u32>(groups.Address(), 0);
  u32 result = PipelineGatherRequirements(g, pipeline);
  if (result == 0) result = PipelineMarkContinuations(g, pipeline);
  if (result == 0) result = PipelineGroupSlotUsers(g, pipeline, groups.Address());
  if (result == 0) result = PipelineColourSlotGroups(g, groups.Address(), pipeline);
  if (result == 0) result = PipelineLayoutNodeTables(g, groups.Address(), pipeline);
  groups.Release();
  return result;
}

// Finds the distinct clusters without extra memory by repeatedly taking the smallest id above the
// last one. Ids 0 and 0xFFFFFFFF are not counted, as they are the start and end marks of the
// search.
u32 PipelineCountClusterSlots(Env& g, Guest<Pipeline> pipeline) {
  const Pipeline p = g[pipeline];
  u32 count = 0;
  u32 last = 0;
  while (true) {
    u32 next = 0xFFFFFFFF;
    for (u32 n = 0; n < p.node_count(); ++n) {
      const Guest<PipelineNode> node = NodeAt(g, pipeline, n);
      if (g[node].definition() == 0) continue;
      const NodeDefinition d = DefinitionOf(g, node);
      for (u32 i = 0; i < d.cluster_count(); ++i) {
        const u32 id = RefAt(g, d, i).cluster();
        if (id > last && id < next) next = id;
      }
    }
    if (next == 0xFFFFFFFF) return count;
    ++count;
    last = next;
  }
}

namespace {

// The register strings list the registers in parameter order, so count_word comes in eax, cluster
// in edi and after in ecx.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PipelineAssignClusterSlots),
    QV_SYMBOL_ROW(Cdecl, game::PipelineGatherRequirements),
    QV_SYMBOL_ROW(Cdecl, game::PipelineMarkContinuations),
    QV_SYMBOL_ROW(Cdecl, game::PipelineGroupSlotUsers),
    QV_SYMBOL_ROW(Cdecl, game::PipelineColourSlotGroups),
    QV_SYMBOL_ROW(Cdecl, game::PipelineLayoutNodeTables),
    QV_SYMBOL_ROW(Cdecl, game::PipelineDropClusterDownstream),
    QV_SYMBOL_ROW(Cdecl, game::RequirementListCreate),
    QV_SYMBOL_ROW(Cdecl, game::RequirementListFind),
    QV_SYMBOL_ROW(Cdecl, game::RequirementListMerge),
    QV_SYMBOL_ROW(Cdecl, game::RequirementListRemove),
    QV_SYMBOL_ROW(Regcall, game::NodeDefinitionFindCluster, "eax edi"),
    QV_SYMBOL_ROW(Regcall, game::NodeDefinitionFindClusterNext, "eax edi ecx"),
    QV_SYMBOL_ROW(Cdecl, game::SlotGroupCreate),
    QV_SYMBOL_ROW(Cdecl, game::SlotGroupAddMember),
    QV_SYMBOL_ROW(Cdecl, game::SlotGroupMerge),
    QV_SYMBOL_ROW(Cdecl, game::SlotGroupsForEachCluster),
    QV_SYMBOL_ROW(Cdecl, game::ClusterInfoAppend),
    QV_SYMBOL_ROW(Cdecl, game::PipelineCountInputClusters),
    QV_SYMBOL_ROW(Cdecl, game::PipelineBuildInputTable),
    QV_SYMBOL_ROW(Cdecl, game::PipelineCountClusterSlots),
};

}  // namespace
}  // namespace qv::game

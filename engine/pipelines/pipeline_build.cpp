/*
 * Turns an open pipeline from its edit layout into a packed, runnable one, and lays it out for
 * editing again when a step fails. PipelineBuild fixes the order: size the buffer, sort the nodes,
 * move the build records above the arena, pack the output lists, assign slots, shrink, then run
 * the set-up callbacks. It all happens in one work buffer, so PipelineReserveWork has to correct
 * the pointers into that buffer whenever it moves. Packing copies the output lists and leaves the
 * originals whole, which is why going back to editing in place needs only pointers reset and build
 * records cleared.
 */
#include "engine/pipelines/pipeline_build.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/pipelines/scratch_arena.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr u32 kNodeBytes = PipelineNode::kSize;
constexpr u32 kListWords = kEditListBytes / 4;
constexpr u32 kRecordBytes = NodeBuildRecord::kSize;

u32 NodeLimit(const Env& g) {
  return g[PipelineModuleBlock(g)].node_limit();
}
Guest<PipelineNode> NodeAt(const Env& g, Guest<Pipeline> pipeline, u32 i) {
  return {g[pipeline].nodes() + kNodeBytes * i};
}
// Where the edit layout keeps node i's output list and build record.
u32 EditList(const Env& g, Guest<Pipeline> pipeline, u32 k, u32 i) {
  // With k = 8 the lists start 320 bytes in, so node 2's list is at 320 + 256 = 576.
  return g[pipeline].nodes() + kNodeBytes * k + kEditListBytes * i;
}
u32 EditRecord(const Env& g, Guest<Pipeline> pipeline, u32 k, u32 i) {
  // With k = 8 the records start at 1344, past all eight lists, and the whole edit layout takes
  // 1440 bytes.
  return g[pipeline].nodes() + (kNodeBytes + kEditListBytes) * k + kRecordBytes * i;
}
// Needs a node that still has its build record: PipelineBuild clears the pointers after the
// shrink.
NodeBuildRecord RecordOf(const Env& g, Guest<Pipeline> pipeline, u32 i) {
  return g[Guest<NodeBuildRecord>{g[NodeAt(g, pipeline, i)].build_record()}];
}
Guest<NodeDefinition> DefinitionOf(const Env& g, Guest<PipelineNode> node) {
  return {g[node].definition()};
}

Guest<Pipeline> Fail(Env& g, u32 code, std::initializer_list<u32> parameters = {}) {
  RaiseError(g, kBaseModule, code, parameters);
  return {};
}

// Works word by word, so bytes must be a multiple of 4 and the ranges must not overlap; the sizes
// used here are 40, 128 and 12.
void SwapGuest(Env& g, u32 a, u32 b, u32 bytes) {
  for (u32 at = 0; at < bytes; at += 4) {
    const u32 x = g.Load<u32>(a + at);
    g.Store<u32>(a + at, g.Load<u32>(b + at));
    g.Store<u32>(b + at, x);
  }
}

// Zero marks an unset pointer and has to stay zero. The sum wraps in 32 bits, so a buffer that
// moved to a lower address is handled by the same addition.
void Shift(Ref<u32> word, u32 delta) {
  if (word != 0) word = word + delta;
}

// Nodes a and d change places, each position keeping its own list and record storage;
// then every connection to one names the other.
void Exchange(Env& g, Guest<Pipeline> pipeline, u32 a, u32 d) {
  const u32 k = NodeLimit(g);
  const PipelineNode node_a = g[NodeAt(g, pipeline, a)];
  const PipelineNode node_d = g[NodeAt(g, pipeline, d)];
  // The node views read guest memory directly, so both record addresses are taken before the swap
  // overwrites them.
  const u32 record_a = node_a.build_record();
  const u32 record_d = node_d.build_record();
  SwapGuest(g, node_a.Address(), node_d.Address(), kNodeBytes);
  SwapGuest(g, EditList(g, pipeline, k, a), EditList(g, pipeline, k, d), kEditListBytes);
  SwapGuest(g, record_a, record_d, kRecordBytes);
  // The swap carried these pointers along with the nodes. Setting them back by position makes each
  // node name the storage its list and build record were just swapped into.
  node_a.outputs() = EditList(g, pipeline, k, a);
  node_a.build_record() = record_a;
  node_d.outputs() = EditList(g, pipeline, k, d);
  node_d.build_record() = record_d;
  const u32 n = g[pipeline].node_count();
  for (u32 j = 0; j < n; ++j) {
    const PipelineNode node = g[NodeAt(g, pipeline, j)];
    for (u32 o = 0; o < node.output_count(); ++o) {
      const Ref<u32> connection = g[Guest<u32>{node.outputs() + 4 * o}];
      // The tests exclude each other so that a value turned from d into a is not turned back. With
      // a = 3 and d = 1 the list {3, 2, 1} becomes {1, 2, 3}.
      if (connection == d) {
        connection = a;
      } else if (connection == a) {
        connection = d;
      }
    }
  }
}

// The estimate of the build steps' tables, in 64 bits for the build's own size.
uint64_t TableBytes(const Env& g, u32 slots, Guest<Pipeline> pipeline) {
  const uint64_t n = g[pipeline].node_count();
  const uint64_t s = slots;
  uint64_t bytes = 4 * ((n + 5) * s + (s + 1) * n) + 28 * s + 20;
  for (u32 i = 0; i < n; ++i) {
    const Guest<NodeDefinition> d = DefinitionOf(g, NodeAt(g, pipeline, i));
    if (!d) continue;
    bytes += uint64_t{g[d].private_size()} + 4 * uint64_t{g[d].cluster_count()};
  }
  return bytes;
}

uint64_t NodeTableBytes(const Env& g, Guest<Pipeline> pipeline) {
  const uint64_t n = g[pipeline].node_count();
  if (n == 0) return 0;
  // Node 0's output count stands in for every node's: three nodes, the first with two outputs,
  // give 120 + 24 = 144 bytes. An empty pipeline has no node 0 to read, hence the return above.
  return 40 * n + 4 * n * g[NodeAt(g, pipeline, 0)].output_count();
}

// How many bytes of a source list a copy into another pipeline takes: a whole list, or
// what is left of the source's buffer, never fewer than the node's outputs.
u32 ListCopyBytes(const Env& g, Guest<Pipeline> source, u32 list, u32 outputs) {
  const uint64_t end = uint64_t{g[source].work()} + g[source].work_capacity();
  const uint64_t left = end > list ? end - list : 0;
  const uint64_t least = 4 * uint64_t{std::min(outputs, kListWords)};
  // A list with two outputs and 8 bytes left before the buffer's end is copied as 8 bytes, not
  // 128.
  return static_cast<u32>(std::max(least, std::min<uint64_t>(kEditListBytes, left)));
}

// A copy into another pipeline failed at node i: the blocks given to the later nodes go
// back, and the copied nodes are cleared so that the destination names nothing of the
// source.
void DropCopies(Env& g, Guest<Pipeline> destination, u32 i, u32 n) {
  for (u32 j = i; j < n; ++j) {
    const Guest<PipelineNode> node = NodeAt(g, destination, j);
    // Node i's own allocation failed, so its private_data still names the source's block and must
    // not be freed. The same goes for a later node of private_size 0, whose pointer was copied
    // without a new block.
    if (j > i && g[node].private_data() != 0 && g[node].private_size() != 0) {
      g.Call(EngineMemory(g).free(), g[node].private_data());
    }
    ZeroGuest(g, node.address, kNodeBytes);
  }
}

// One node less using its definition: the definition's tear-down when none is left.
void Release(Env& g, Guest<NodeDefinition> d) {
  const NodeDefinition r = g[d];
  r.users() = r.users() - 1;
  if (r.users() == 0 && r.definition_teardown().Get()) g.Call(r.definition_teardown(), d.address);
}

void Undo(Env& g, Guest<Pipeline> pipeline, u32 from, u32 end) {
  for (u32 i = from; i < end; ++i) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, i);
    const Guest<NodeDefinition> d = DefinitionOf(g, node);
    if (!d) continue;
    // The node goes first, while its definition is still set up; Release may tear the definition
    // down.
    if (g[d].node_teardown().Get()) g.Call(g[d].node_teardown(), node.address);
    Release(g, d);
  }
}

// A failure after the shrink: the buffer is grown back to the edit layout's size first,
// since the edit layout's lists and build records lie past the built buffer's end. A
// refused growth leaves the built layout, which the next edit or build restores.
Guest<Pipeline> FailBuilt(Env& g, Guest<Pipeline> pipeline) {
  // The restore acts only on an open pipeline, which this one still is. kKept means the shrunk
  // buffer is large enough as it stands and nothing has been laid out yet.
  if (PipelineRestoreEditLayout(g, pipeline) == EditLayout::kKept) {
    PipelineLayoutForEdit(g, pipeline, pipeline);
  }
  return {};
}

// Sets every node up from the last to the first, then prepares them; false after undoing
// what was set up.
bool SetUpNodes(Env& g, Guest<Pipeline> pipeline) {
  const u32 n = g[pipeline].node_count();
  for (u32 i = n; i-- > 0;) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, i);
    const Guest<NodeDefinition> d = DefinitionOf(g, node);
    if (!d) continue;
    const NodeDefinition r = g[d];
    const u32 users = r.users();
    r.users() = users + 1;
    if (users == 0 && r.definition_setup().Get() && g.Call(r.definition_setup(), d.address) == 0) {
      // The definition never came up, so the count is put back directly; Release would call its
      // tear-down.
      r.users() = users;
      Undo(g, pipeline, i + 1, n);
      return false;
    }
    if (r.node_setup().Get() && g.Call(r.node_setup(), node.address) == 0) {
      // The failed node gets no tear-down, but its definition is up and loses this use. In a chain
      // of three nodes with separate definitions, a failure at node 1 tears down node 2 and
      // definitions 1 and 2.
      Release(g, d);
      Undo(g, pipeline, i + 1, n);
      return false;
    }
  }
  // A second pass, so that each prepare callback finds all nodes set up. From here a failure
  // undoes every node.
  for (u32 i = n; i-- > 0;) {
    const Guest<PipelineNode> node = NodeAt(g, pipeline, i);
    const Guest<NodeDefinition> d = DefinitionOf(g, node);
    if (!d || !g[d].prepare().Get()) continue;
    if (g.Call(g[d].prepare(), node.address, pipeline.address) == 0) {
      Undo(g, pipeline, 0, n);
      return false;
    }
  }
  return true;
}

// Where the packed output lists go: after the node records while they end below the
// edit-time lists; else in the bytes kept below the arena when those end inside the
// arena's range; else nowhere (0), the lists staying where they are.
u32 PackedListsAt(const Env& g, Guest<Pipeline> pipeline, u32 k, u32 total_outputs) {
  const uint64_t n = g[pipeline].node_count();
  const uint64_t packed = 4 * uint64_t{total_outputs};
  // With a limit of 8, four nodes with four outputs in total need 160 + 16 = 176 of 320 bytes. The
  // edit-time lists may not be overwritten, because PipelineLayoutForEdit relies on their contents
  // after the build.
  if (kNodeBytes * n + packed <= uint64_t{kNodeBytes} * k) {
    return g[pipeline].nodes() + kNodeBytes * static_cast<u32>(n);
  }
  const uint64_t kept = uint64_t{kNodeBytes} * k + kEditListBytes * n;
  // Five nodes of seven outputs under the same limit need 340 bytes above, too many; here they end
  // at 960 + 140 = 1100, within the bound of 1332. Seven such nodes would end at 1412 and get 0.
  if (kept + packed <= uint64_t{kNodeBytes + kEditListBytes} * k - kRecordBytes) {
    return g[pipeline].nodes() + static_cast<u32>(kept);
  }
  return 0;
}

}  // namespace

Guest<Pipeline> PipelineBuild(Env& g, Guest<Pipeline> pipeline) {
  if (!pipeline) return Fail(g, kErrorNullArgument);
  const Pipeline p = g[pipeline];
  if (p.open() == 0) return Fail(g, kErrorPipelineNotOpen);
  const u32 n = p.node_count();
  // Handled before the entry check, since no entry index is valid without nodes.
  if (n == 0) {
    p.open() = 0;
    return pipeline;
  }
  const u32 entry = p.entry_node();
  if (entry >= n || g[NodeAt(g, pipeline, entry)].definition() == 0) {
    return Fail(g, kErrorBadEntryNode);
  }
  if (PipelineRestoreEditLayout(g, pipeline) == EditLayout::kRefused) return {};
  const u32 slots = g.Call(sym::game::PipelineCountClusterSlots, pipeline.address);
  const u32 k = NodeLimit(g);
  const uint64_t wanted = TableBytes(g, slots, pipeline) + NodeTableBytes(g, pipeline) +
                          uint64_t{n} * (52 * uint64_t{slots} + 20) + 12 * uint64_t{k};
  // Never below the edit layout's size, so a failure before the shrink can lay the nodes out for
  // editing without another allocation.
  const uint64_t required = std::max<uint64_t>(uint64_t{kEditBytesPerNode} * k, wanted);
  // A size past the 4 GB space can be given by no allocator.
  if (required > UINT32_MAX) return Fail(g, kErrorOutOfMemory, {static_cast<u32>(required)});
  const u32 size = static_cast<u32>(required);
  if (p.work_capacity() < size && PipelineReserveWork(g, size, pipeline) == 0) return {};
  g.Store<u32>(kScratchTop, p.work() + size);
  g.Store<u32>(kScratchBottom, 0);
  // Sorting has to precede packing: Exchange swaps lists at their edit positions and points the
  // nodes back there.
  if (!PipelineSortNodes(g, pipeline)) return {};

  // The build records go to the end of the buffer, last first: no record is overwritten
  // before it is copied.
  for (u32 i = n; i-- > 0;) {
    const PipelineNode node = g[NodeAt(g, pipeline, i)];
    const u32 to = p.work() + size - kRecordBytes * (n - i);
    CopyGuest(g, to, node.build_record(), kRecordBytes);
    node.build_record() = to;
  }
  u32 total_outputs = 0;
  for (u32 i = 0; i < n; ++i) total_outputs += g[NodeAt(g, pipeline, i)].output_count();
  if (const u32 packed = PackedListsAt(g, pipeline, k, total_outputs); packed != 0) {
    u32 write = packed;
    for (u32 i = 0; i < n; ++i) {
      const PipelineNode node = g[NodeAt(g, pipeline, i)];
      const u32 count = node.output_count();
      if (count == 0) {
        // Zero keeps later buffer moves from shifting a pointer that names no list.
        node.outputs() = 0;
        continue;
      }
      CopyGuest(g, write, EditList(g, pipeline, k, i), 4 * count);
      node.outputs() = write;
      write += 4 * count;
    }
  }
  // The arena opens above the lists of the n nodes in use and leaves room for the packed lists
  // wherever they went. For k = 16, n = 6 and five outputs that is 640 + 768 + 20 = 1428.
  g.Store<u32>(kScratchBottom, p.nodes() + kNodeBytes * k + kEditListBytes * n + 4 * total_outputs);
  // The moved build records start at size - 12n, which is above this top as long as n does not
  // exceed k.
  g.Store<u32>(kScratchTop, p.nodes() + (kNodeBytes + kEditListBytes) * k - kRecordBytes);
  if (g.Call(sym::game::PipelineAssignClusterSlots, pipeline.address) != 0) {
    PipelineLayoutForEdit(g, pipeline, pipeline);
    return {};
  }
  // The steps have raised the arena's bottom past what they keep, so its distance from the
  // buffer's start is the final size.
  if (PipelineReserveWork(g, g.Load<u32>(kScratchBottom) - p.work(), pipeline) == 0) {
    PipelineLayoutForEdit(g, pipeline, pipeline);
    return {};
  }
  // The shrink cut off the records at the buffer's end, and PipelineReserveWork merely shifted
  // their pointers.
  for (u32 i = 0; i < n; ++i) g[NodeAt(g, pipeline, i)].build_record() = 0;
  // The callbacks receive node addresses, so they run after the buffer has reached its final
  // place.
  if (!SetUpNodes(g, pipeline)) return FailBuilt(g, pipeline);
  p.open() = 0;
  return pipeline;
}

// On refusal it returns 0 before any field changes, so the old buffer stays in use. When the
// buffer shrinks, pointers past the new end are shifted like the others, and the caller has to
// replace them.
u32 PipelineReserveWork(Env& g, u32 size, Guest<Pipeline> pipeline) {
  const Pipeline p = g[pipeline];
  const u32 old = p.work();
  const u32 moved = g.Call(EngineMemory(g).reallocate(), old, size);
  if (moved == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {size});
    return 0;
  }
  const u32 delta = moved - old;
  const u32 old_capacity = p.work_capacity();
  p.work() = moved;
  // Set before the loop, since NodeAt finds the node records through this field.
  p.nodes() = moved;
  p.work_capacity() = size;
  Shift(p.packet(), delta);
  Shift(p.inputs(), delta);
  for (u32 i = 0; i < p.node_count(); ++i) {
    const PipelineNode node = g[NodeAt(g, pipeline, i)];
    Shift(node.outputs(), delta);
    Shift(node.slot_references(), delta);
    Shift(node.continuation(), delta);
    Shift(node.private_table(), delta);
    Shift(node.cluster_map(), delta);
    Shift(node.build_record(), delta);
    // The slot references name cluster records inside the buffer: they move with it.
    for (u32 s = 0; node.slot_references() != 0 && s < p.slot_count(); ++s) {
      const Ref<u32> reference = g[Guest<u32>{node.slot_references() + 4 * s}];
      // Unsigned subtraction tests both ends at once: an address below the old buffer wraps to a
      // large value and is left alone, like one past its end.
      if (reference - old < old_capacity) reference = reference + delta;
    }
  }
  return 1;
}

// The destination's buffer must already hold the edit layout for the node limit, since its
// capacity is not checked here. A failed copy returns 0 and leaves the destination's node count as
// it was.
u32 PipelineLayoutForEdit(Env& g, Guest<Pipeline> destination, Guest<Pipeline> source) {
  const u32 k = NodeLimit(g);
  const u32 n = g[source].node_count();
  const bool copy = destination != source;
  if (copy) {
    for (u32 i = n; i-- > 0;) {
      const PipelineNode node = g[NodeAt(g, destination, i)];
      CopyGuest(g, node.Address(), NodeAt(g, source, i).address, kNodeBytes);
      // These four point into the source's buffer, so the copy may not keep them.
      node.slot_references() = 0;
      node.continuation() = 0;
      node.private_table() = 0;
      node.cluster_map() = 0;
      const u32 size = node.private_size();
      if (node.private_data() == 0 || size == 0) continue;
      const u32 block = g.Call(EngineMemory(g).allocate(), size);
      if (block == 0) {
        RaiseError(g, kBaseModule, kErrorOutOfMemory, {size});
        DropCopies(g, destination, i, n);
        return 0;
      }
      CopyGuest(g, block, node.private_data(), size);
      node.private_data() = block;
    }
    g[destination].node_count() = n;
  }
  for (u32 i = n; i-- > 0;) {
    const u32 list = EditList(g, destination, k, i);
    const PipelineNode from = g[NodeAt(g, source, i)];
    // In place, the list at the edit position still holds the connections and only the pointer
    // changes. A built node without outputs has a zero pointer and nothing to copy.
    if (copy && from.outputs() != 0) {
      CopyGuest(g, list, from.outputs(),
                ListCopyBytes(g, source, from.outputs(), from.output_count()));
    }
    g[NodeAt(g, destination, i)].outputs() = list;
  }
  for (u32 i = 0; i < n; ++i) {
    const u32 record = EditRecord(g, destination, k, i);
    ZeroGuest(g, record, kRecordBytes);
    g[NodeAt(g, destination, i)].build_record() = record;
  }
  return 1;
}

EditLayout PipelineRestoreEditLayout(Env& g, Guest<Pipeline> pipeline) {
  const u32 edit_bytes = NodeLimit(g) * kEditBytesPerNode;
  const Pipeline p = g[pipeline];
  // A closed pipeline may well be smaller than the edit layout, and one without a buffer has
  // nothing to restore.
  if (p.open() == 0 || p.nodes() == 0 || p.work_capacity() >= edit_bytes) return EditLayout::kKept;
  if (PipelineReserveWork(g, edit_bytes, pipeline) == 0) return EditLayout::kRefused;
  PipelineLayoutForEdit(g, pipeline, pipeline);
  return EditLayout::kRestored;
}

u32 PipelineTableBytes(Env& g, u32 slots, Guest<Pipeline> pipeline) {
  return static_cast<u32>(TableBytes(g, slots, pipeline));
}

u32 PipelineNodeTableBytes(Env& g, Guest<Pipeline> pipeline) {
  return static_cast<u32>(NodeTableBytes(g, pipeline));
}

// Orders the nodes so that each comes after all nodes connected to it. A failure may leave nodes
// already exchanged, but their lists, records and connections moved with them.
Guest<Pipeline> PipelineSortNodes(Env& g, Guest<Pipeline> pipeline) {
  PipelineCountInputs(g, pipeline);
  const Pipeline p = g[pipeline];
  const u32 n = p.node_count();
  const u32 entry = p.entry_node();
  if (entry >= n || RecordOf(g, pipeline, entry).incoming() != 0) {
    return Fail(g, kErrorBadEntryNode);
  }
  for (u32 i = 0; i < n; ++i) {
    if (i != entry && RecordOf(g, pipeline, i).incoming() == 0) {
      return Fail(g, kErrorNodeWithoutInput);
    }
  }
  StackLocal state(g, SortState::kSize);
  const SortState s = g[Guest<SortState>{state.Address()}];
  s.pipeline() = pipeline.address;
  s.next() = 0;
  PipelineVisitNode(g, {state.Address()}, entry);
  state.Release();
  // Catches loops. With 0 -> 1, 1 -> 2 and 2 -> 1, node 1 has two inputs but is seen once, from
  // node 0, so it is never visited and its counts differ.
  for (u32 i = 0; i < n; ++i) {
    const NodeBuildRecord r = RecordOf(g, pipeline, i);
    if (r.incoming() != r.seen()) return Fail(g, kErrorNodeUnreached);
  }
  p.entry_node() = 0;
  return pipeline;
}

// Two outputs leading to the same node count twice; PipelineVisitNode counts the same way, so the
// totals can be compared.
void PipelineCountInputs(Env& g, Guest<Pipeline> pipeline) {
  const u32 n = g[pipeline].node_count();
  for (u32 i = 0; i < n; ++i) {
    const NodeBuildRecord r = RecordOf(g, pipeline, i);
    r.incoming() = 0;
    r.seen() = 0;
  }
  for (u32 i = 0; i < n; ++i) {
    const PipelineNode node = g[NodeAt(g, pipeline, i)];
    for (u32 o = 0; o < node.output_count(); ++o) {
      const u32 c = g.Load<u32>(node.outputs() + 4 * o);
      if (c == kUnconnected || c >= n) continue;
      const NodeBuildRecord r = RecordOf(g, pipeline, c);
      r.incoming() = r.incoming() + 1;
    }
  }
}

// Places the node at the next free position and follows its outputs depth first, visiting a target
// once its last input is seen. For E -> A, B and A, B -> C, E and A take 0 and 1, C has seen one
// input of two, B takes 2, and then C takes 3.
void PipelineVisitNode(Env& g, Guest<SortState> state, u32 node) {
  const SortState s = g[state];
  const Guest<Pipeline> pipeline{s.pipeline()};
  const u32 d = s.next();
  if (node != d) Exchange(g, pipeline, node, d);
  s.next() = d + 1;
  // Position d is final: later visits exchange positions above d, so this view keeps naming the
  // same node.
  const PipelineNode placed = g[NodeAt(g, pipeline, d)];
  const u32 n = g[pipeline].node_count();
  // Each output read afresh: a visit below renumbers connections.
  for (u32 o = 0; o < placed.output_count(); ++o) {
    const u32 c = g.Load<u32>(placed.outputs() + 4 * o);
    if (c == kUnconnected || c >= n) continue;
    const NodeBuildRecord r = RecordOf(g, pipeline, c);
    r.seen() = r.seen() + 1;
    if (r.seen() == r.incoming()) PipelineVisitNode(g, state, c);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PipelineBuild),
    QV_SYMBOL_ROW(Regcall, game::PipelineReserveWork, "eax esi"),
    QV_SYMBOL_ROW(Cdecl, game::PipelineLayoutForEdit),
    QV_SYMBOL_ROW(Regcall, game::PipelineTableBytes, "eax edx"),
    QV_SYMBOL_ROW(Regcall, game::PipelineNodeTableBytes, "edx"),
    QV_SYMBOL_ROW(Regcall, game::PipelineSortNodes, "esi"),
    QV_SYMBOL_ROW(Regcall, game::PipelineCountInputs, "edx"),
    QV_SYMBOL_ROW(Cdecl, game::PipelineVisitNode),
};

}  // namespace
}  // namespace qv::game

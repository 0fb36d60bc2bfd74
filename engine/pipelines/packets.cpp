/*
 * Moves a packet of clusters from node to node during a pipeline run and decides when cluster
 * memory goes back to the cluster heap. PipelineExecute publishes the running pipeline and calls
 * the first node's body; bodies begin or take the packet, open clusters and end in NodePassOn,
 * which dispatches and calls the next body, so a chain of nodes runs as nested calls. Packet
 * states are ordered numbers, and tests such as >= kPacketInUse rely on that order. Record values
 * like Cluster are views of guest memory: assigning through a const one changes the record itself.
 */
#include "engine/pipelines/packets.h"

#include <cstdint>

#include "engine/core/errors.h"
#include "engine/utilities/memory_pool.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

Guest<Pool> Heap(const Env& g) {
  return {g.Load<u32>(kClusterHeap)};
}
bool OwnsData(const Cluster& c) {
  return c.data() != 0 && (c.flags() & kClusterExternal) == 0;
}
// Leaves the data word as it was, so callers overwrite or clear it next; otherwise the same block
// could be freed twice.
void FreeOwned(Env& g, const Cluster& c) {
  if (OwnsData(c)) PoolFree(g, Heap(g), c.data());
}
// Frees what the cluster owns and clears the words that make it in use.
void ReleaseSlot(Env& g, const Cluster& c) {
  FreeOwned(g, c);
  c.flags() = 0;
  c.stride() = 0;
  c.data() = 0;
  c.allocated() = 0;
  c.used() = 0;
  // The loops over slots take a zero reference as not in use, and the next open looks the
  // reference up again.
  c.reference() = 0;
}
void TakeTables(const Env& g, Guest<Packet> packet, Guest<PipelineNode> node) {
  const Packet p = g[packet];
  const PipelineNode n = g[node];
  p.cluster_map() = u32{n.cluster_map()};
  p.continuation() = u32{n.continuation()};
  p.slot_references() = u32{n.slot_references()};
}
Guest<Pipeline> Running(const Env& g) {
  return {g.Load<u32>(kRunningPipeline)};
}

}  // namespace

Guest<Packet> PacketBeginForNode(Env& g, Guest<PipelineNode> node) {
  const Pipeline p = g[Running(g)];
  p.packet_state() = kPacketInUse;
  const Guest<Packet> packet{p.packet()};
  TakeTables(g, packet, node);
  return packet;
}

Guest<Packet> PacketTakePending(Env& g) {
  const Guest<Pipeline> running = Running(g);
  if (!running) return {};
  const Pipeline p = g[running];
  if (p.packet_state() != kPacketPending) return {};
  p.packet_state() = kPacketInUse;
  return {p.packet()};
}

Guest<Cluster> PacketCluster(const Env& g, Guest<Packet> packet, u32 index) {
  if (!packet) return {};
  const Packet p = g[packet];
  if (p.cluster_map() == 0) return {};
  // The map holds one 32-bit slot number per cluster index of the current node, so index 2 is read
  // 8 bytes in.
  const u32 slot = g.Load<u32>(p.cluster_map() + 4 * index);
  if (slot == kUnconnected) return {};
  return p.cluster(slot);
}

Guest<Cluster> ClusterOpenForWrite(Env& g, Guest<Packet> packet, u32 index) {
  const Guest<Cluster> cluster = PacketCluster(g, packet, index);
  if (!cluster) return {};
  const Packet p = g[packet];
  const Cluster c = g[cluster];
  if (c.reference() == 0) {
    // The slot is worked back from the address: with a 20-byte header and 28-byte clusters, an
    // offset of 76 gives (76 - 20) / 28 = 2.
    const u32 slot = (cluster.address - packet.address - Packet::kSize) / Cluster::kSize;
    const u32 reference = g.Load<u32>(p.slot_references() + 4 * slot);
    c.reference() = reference;
    c.attribute() = reference != 0 ? u32{g[Guest<ClusterInfo>{reference}].attribute()} : 0;
  }
  c.flags() |= kClusterOpen;
  if ((c.flags() & (kClusterExternal | kClusterWritableInPlace)) == kClusterExternal) {
    const u32 data = c.data();
    const u32 allocated = c.allocated();
    const u32 used = c.used();
    const u16 stride = c.stride();
    c.flags() &= static_cast<u16>(~(kClusterExternal | kClusterWritableInPlace));
    // With the external flag gone, a data word left set would pass for an owned block, and
    // ClusterAllocate would free memory the heap did not give out.
    c.data() = 0;
    ClusterAllocate(g, cluster, allocated, stride);
    if (c.data() == 0) {
      c.data() = data;
      c.flags() |= kClusterExternal;
      c.used() = used;
      return {};
    }
    // ClusterAllocate left used at 0. Only used elements are copied, though the block has room for
    // all allocated ones: 3 used of 8 bytes copies 24 bytes.
    c.used() = used;
    const uint64_t bytes = uint64_t{used} * stride;
    for (uint64_t i = 0; i < bytes; ++i) {
      g.Store<u8>(c.data() + static_cast<u32>(i), g.Load<u8>(data + static_cast<u32>(i)));
    }
  }
  c.current() = u32{c.data()};
  return cluster;
}

namespace {

// Points the cluster at data it does not hold yet, with the flags given.
Guest<Cluster> AttachData(Env& g, Guest<Cluster> cluster, u32 data, u32 stride, u32 count, u16 keep,
                          u16 set) {
  const Cluster c = g[cluster];
  // Attaching the block the cluster already holds must not free it, or the cluster would be left
  // with a dangling address.
  if (c.data() != data) FreeOwned(g, c);
  c.flags() = static_cast<u16>((c.flags() & keep) | set);
  c.data() = data;
  c.current() = data;
  c.allocated() = count;
  c.used() = count;
  c.stride() = static_cast<u16>(stride);
  return cluster;
}

}  // namespace

// The keep mask 0xFFFF lets an in-place flag set earlier survive; a later open then writes
// straight to the new data.
Guest<Cluster> ClusterAttachExternal(Env& g, Guest<Cluster> cluster, u32 data, u32 stride,
                                     u32 count) {
  return AttachData(g, cluster, data, stride, count, 0xFFFF, kClusterValid | kClusterExternal);
}

Guest<Cluster> ClusterAttachOwned(Env& g, Guest<Cluster> cluster, u32 data, u32 stride, u32 count) {
  // The cluster now owns the block: an external flag left from earlier data would keep it
  // from ever being freed.
  return AttachData(g, cluster, data, stride, count,
                    static_cast<u16>(~(kClusterExternal | kClusterWritableInPlace)), kClusterValid);
}

// Frees the old owned block before asking for the new one, so its contents are lost even if the
// allocation fails. The cluster is returned either way; a zero data word is the sign of failure.
Guest<Cluster> ClusterAllocate(Env& g, Guest<Cluster> cluster, u32 count, u32 stride) {
  const Cluster c = g[cluster];
  FreeOwned(g, c);
  // Taken in 64 bits so that it cannot wrap: 0x40000000 elements of 16 bytes are 2^34 bytes, which
  // in 32 bits would be 0.
  const uint64_t bytes = uint64_t{count} * static_cast<u16>(stride);
  u32 block = 0;
  if (bytes <= UINT32_MAX) {
    block = PoolAlloc(g, Heap(g), static_cast<u32>(bytes));
  } else {
    RaiseError(g, kBaseModule, kErrorOutOfMemory);
  }
  c.flags() |= kClusterValid;
  c.data() = block;
  c.current() = block;
  c.allocated() = count;
  c.stride() = static_cast<u16>(stride);
  c.used() = 0;
  return cluster;
}

Guest<Cluster> ClusterResize(Env& g, Guest<Cluster> cluster, u32 count) {
  const Cluster c = g[cluster];
  const uint64_t bytes = uint64_t{count} * c.stride();
  u32 block = 0;
  if (bytes <= UINT32_MAX) {
    block = PoolRealloc(g, Heap(g), c.data(), static_cast<u32>(bytes), 1);
  } else {
    RaiseError(g, kBaseModule, kErrorOutOfMemory);
  }
  if (block == 0) {
    // The old block would be lost with the data word: it is freed, and the cluster holds
    // nothing that later writes could overrun.
    FreeOwned(g, c);
    c.flags() |= kClusterValid;
    c.data() = 0;
    c.current() = 0;
    c.allocated() = 0;
    c.used() = 0;
    return cluster;
  }
  c.flags() |= kClusterValid;
  c.data() = block;
  c.current() = block;
  c.allocated() = count;
  // Keeps used within allocated: 4 used cut to 2 becomes 2, and growing to 80 afterwards leaves it
  // at 2.
  if (c.used() > count) c.used() = count;
  return cluster;
}

// Unlike ReleaseSlot, keeps the reference and stride, so the cluster still counts as in use in its
// packet and can be filled again.
u32 ClusterRelease(Env& g, Guest<Cluster> cluster) {
  const Cluster c = g[cluster];
  FreeOwned(g, c);
  c.data() = 0;
  c.allocated() = 0;
  c.used() = 0;
  c.flags() = 0;
  return 0;
}

Guest<Cluster> ClusterSetStride(Env& g, Guest<Cluster> cluster, u32 stride) {
  g[cluster].stride() = static_cast<u16>(stride);
  return cluster;
}

// Finds the next node but does not call its body. With no packet in use or pending it changes
// nothing.
Guest<PipelineNode> PacketDispatch(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                   u32 output) {
  const PipelineNode n = g[node];
  // An output the node does not have is as unconnected.
  if (output >= n.output_count()) return {};
  const u32 target = g.Load<u32>(n.outputs() + 4 * output);
  if (target == kUnconnected) return {};
  const Pipeline p = g[pipeline];
  const Guest<PipelineNode> next{p.nodes() + PipelineNode::kSize * target};
  if (p.packet_state() >= kPacketInUse) {
    const Guest<Packet> packet{p.packet()};
    const Packet k = g[packet];
    const u32 mask = u32{1} << (output & 31);
    const u32 continuation = n.continuation();
    // Word 0 of the table speaks for the whole output: with its bit set, no slot ends there and
    // the loop is skipped. Otherwise word 1 + s answers for slot s, where a clear bit means the
    // cluster ends.
    if ((g.Load<u32>(continuation) & mask) == 0) {
      for (u32 s = k.slot_count(); s-- > 0;) {
        const Cluster c = g[k.cluster(s)];
        if (c.reference() != 0 && (g.Load<u32>(continuation + 4 + 4 * s) & mask) == 0) {
          ReleaseSlot(g, c);
        }
      }
    }
    TakeTables(g, packet, next);
    p.packet_state() = kPacketPending;
  }
  return next;
}

void PacketDestroy(Env& g, Guest<Packet> packet) {
  const Packet k = g[packet];
  g[Guest<Pipeline>{k.pipeline()}].packet_state() = kPacketUnused;
  for (u32 s = 0; s < k.slot_count(); ++s) {
    const Cluster c = g[k.cluster(s)];
    if (c.reference() != 0) ReleaseSlot(g, c);
  }
  k.flags() = 0;
}

// For each input of the destination pipeline, finds the source cluster with the same definition
// and moves its record. Slots of the two pipelines need not agree.
void PacketMoveClusters(Env& g, Guest<Pipeline> destination_pipeline, Guest<Packet> destination,
                        Guest<Packet> source) {
  const Pipeline p2 = g[destination_pipeline];
  const Packet d = g[destination];
  const Packet e = g[source];
  const PipelineNode first = g[Guest<PipelineNode>{p2.nodes()}];
  for (u32 i = 0; i < p2.input_count(); ++i) {
    const PipelineInput input = g[Guest<PipelineInput>{p2.inputs() + PipelineInput::kSize * i}];
    for (u32 s = 0; s < e.slot_count(); ++s) {
      const Cluster c = g[e.cluster(s)];
      if (c.reference() == 0 || g[Guest<ClusterInfo>{c.reference()}].cluster() != input.cluster()) {
        continue;
      }
      if (c.data() != 0) {
        const u32 to = d.cluster(input.slot()).address;
        for (u32 b = 0; b < Cluster::kSize; b += 4)
          g.Store<u32>(to + b, g.Load<u32>(c.Address() + b));
        // The copied reference came from the source pipeline, so it is replaced by the one the
        // destination's first node has for this slot.
        g[Guest<Cluster>{to}].reference() = g.Load<u32>(first.slot_references() + 4 * input.slot());
        // The destination now holds the block; with this word left set, the PacketDestroy in
        // PacketHandOver would free it.
        c.data() = 0;
      }
      break;
    }
  }
}

void PacketHandOver(Env& g, Guest<Pipeline> source, Guest<Pipeline> destination) {
  const Pipeline p1 = g[source];
  const Pipeline p2 = g[destination];
  if (p1.packet_state() >= kPacketInUse) {
    PacketMoveClusters(g, destination, {p2.packet()}, {p1.packet()});
    // Has to follow the move: clusters that no input asked for are freed here with the rest of the
    // source packet.
    PacketDestroy(g, {p1.packet()});
  }
  TakeTables(g, {p2.packet()}, {p2.nodes()});
  p2.packet_state() = kPacketPending;
}

Guest<Pool> PipelineClusterHeap(Env& g) {
  return Heap(g);
}

void NodePassOn(Env& g, Guest<PipelineNode> node, u32 output, u32 parameters) {
  const Guest<Pipeline> running = Running(g);
  if (g.Load<u32>(kRunSucceeded) != 0) {
    const Guest<PipelineNode> next = PacketDispatch(g, running, node, output);
    if (next) {
      const NodeDefinition d = g[Guest<NodeDefinition>{g[next].definition()}];
      if (g.Call(d.body(), next.address, parameters) == 0) g.Store<u32>(kRunSucceeded, 0);
    }
  }
  const Pipeline p = g[running];
  // Tested after the nested call. If a later node destroyed the packet, the state is unused and
  // nothing is left to do; otherwise the last body did not pass it on, and its clusters are freed
  // here.
  if (p.packet_state() > kPacketUnused) {
    p.packet_state() = kPacketInUse;
    PacketDestroy(g, {p.packet()});
  }
}

Guest<Pipeline> PipelineExecute(Env& g, Guest<Pipeline> pipeline, u32 input, u32 tidy_heap) {
  // Nothing to run: no first node's body to call.
  if (!pipeline || g[pipeline].node_count() == 0) return {};
  const Guest<Pool> heap = Heap(g);
  // The reset drops the blocks in the pool, so it has to come before the first body allocates.
  if (tidy_heap != 0 && heap && g[heap].dirty() != 0) PoolReset(g, heap);
  g.Store<u32>(kRunSucceeded, 1);
  // Set before the first body runs, as PacketBeginForNode and NodePassOn find their pipeline
  // through this word.
  g.Store<u32>(kRunningPipeline, pipeline.address);
  const RunParameters parameters = g[Guest<RunParameters>{kRunParameters}];
  parameters.data() = input;
  parameters.heap() = heap;
  const Pipeline p = g[pipeline];
  p.packet_state() = kPacketBuilt;
  const u32 first = p.nodes();
  const NodeDefinition d = g[Guest<NodeDefinition>{g[Guest<PipelineNode>{first}].definition()}];
  if (g.Call(d.body(), first, kRunParameters) == 0) g.Store<u32>(kRunSucceeded, 0);
  // Catches a first body that returned with the packet still in use or pending. A run that began
  // no packet is still in the built state and skips this.
  if (p.packet_state() >= kPacketInUse) {
    p.packet_state() = kPacketInUse;
    PacketDestroy(g, {p.packet()});
  }
  g.Store<u32>(kRunningPipeline, 0);
  parameters.data() = 0;
  parameters.heap() = {};
  return g.Load<u32>(kRunSucceeded) != 0 ? pipeline : Guest<Pipeline>{};
}

namespace {

// PacketMoveClusters is the one row with another calling convention, naming the register ebx.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PacketBeginForNode),
    QV_SYMBOL_ROW(Cdecl, game::ClusterOpenForWrite),
    QV_SYMBOL_ROW(Cdecl, game::ClusterAttachExternal),
    QV_SYMBOL_ROW(Cdecl, game::ClusterAttachOwned),
    QV_SYMBOL_ROW(Cdecl, game::ClusterAllocate),
    QV_SYMBOL_ROW(Cdecl, game::ClusterResize),
    QV_SYMBOL_ROW(Cdecl, game::ClusterRelease),
    QV_SYMBOL_ROW(Cdecl, game::ClusterSetStride),
    QV_SYMBOL_ROW(Cdecl, game::PacketDispatch),
    QV_SYMBOL_ROW(Cdecl, game::PacketDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PacketHandOver),
    QV_SYMBOL_ROW(Regcall, game::PacketMoveClusters, "ebx"),
    QV_SYMBOL_ROW(Cdecl, game::PipelineClusterHeap),
    QV_SYMBOL_ROW(Cdecl, game::PipelineExecute),
};

}  // namespace
}  // namespace qv::game

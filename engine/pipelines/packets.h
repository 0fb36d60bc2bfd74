#pragma once
// Packets and clusters: the data that flows through a built pipeline, one packet per
// pipeline with one cluster per slot, routed by the tables of the node it is at; clusters
// take their memory from the cluster heap. Runs of a pipeline publish the running pipeline
// and the run's parameters, and every node ends by passing the packet on.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Packet> PacketBeginForNode(Env& g, Guest<PipelineNode> node);
// A third stack word some callers push (the node) is not read.
Guest<Cluster> ClusterOpenForWrite(Env& g, Guest<Packet> packet, u32 index);
Guest<Cluster> ClusterAttachExternal(Env& g, Guest<Cluster> cluster, u32 data, u32 stride,
                                     u32 count);
Guest<Cluster> ClusterAttachOwned(Env& g, Guest<Cluster> cluster, u32 data, u32 stride, u32 count);
Guest<Cluster> ClusterAllocate(Env& g, Guest<Cluster> cluster, u32 count, u32 stride);
Guest<Cluster> ClusterResize(Env& g, Guest<Cluster> cluster, u32 count);
u32 ClusterRelease(Env& g, Guest<Cluster> cluster);
Guest<Cluster> ClusterSetStride(Env& g, Guest<Cluster> cluster, u32 stride);
Guest<PipelineNode> PacketDispatch(Env& g, Guest<Pipeline> pipeline, Guest<PipelineNode> node,
                                   u32 output);
void PacketDestroy(Env& g, Guest<Packet> packet);
void PacketHandOver(Env& g, Guest<Pipeline> source, Guest<Pipeline> destination);
void PacketMoveClusters(Env& g, Guest<Pipeline> destination_pipeline, Guest<Packet> destination,
                        Guest<Packet> source);
Guest<Pool> PipelineClusterHeap(Env& g);

Guest<Pipeline> PipelineExecute(Env& g, Guest<Pipeline> pipeline, u32 input, u32 tidy_heap);

// The end of every node body: while the run still succeeds, the packet goes on through the
// output and the next node's body runs (a FALSE result clears the success flag); then a
// packet still held is destroyed.
void NodePassOn(Env& g, Guest<PipelineNode> node, u32 output, u32 parameters);
// The running pipeline's packet taken from its pending state (3) into use (2); NULL when
// none is pending.
Guest<Packet> PacketTakePending(Env& g);
// The cluster a node's cluster index maps to in the packet, or NULL.
Guest<Cluster> PacketCluster(const Env& g, Guest<Packet> packet, u32 index);

}  // namespace qv::game

#pragma once
// What the transform, cull, clip and submit nodes share of the node protocol: clusters
// opened for writing through the packet layer's entry, the current pointers of read
// clusters put at their data, the packet given up when a cluster cannot be had, and the
// current camera's projection kind that picks each node's routine; and the texture states
// the submit nodes set from a batch's render-state block.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// A cluster the node writes, opened (its current pointer at its data). NULL when the
// packet does not map it or when caller-owned data could not be copied.
Guest<Cluster> VertexNodeOpen(Env& g, Guest<Packet> packet, u32 index);
// A cluster the node only reads, its current pointer put at its data; NULL when unmapped.
Guest<Cluster> VertexNodeRead(Env& g, Guest<Packet> packet, u32 index);
// The packet destroyed without being handed on; FALSE, for the node to answer.
u32 VertexNodeGiveUp(Env& g, Guest<Packet> packet);
// The texture states of a render-state block, in the order the submit nodes set them: the
// stage-0 raster, then its filter and address modes (one state when U and V agree); an
// untextured block only clears the raster.
void SetBlockTextureStates(Env& g, const RenderStateBlock& block);
// Whether the current camera projects in perspective (projection kind 1).
bool CurrentCameraPerspective(const Env& g);

}  // namespace qv::game

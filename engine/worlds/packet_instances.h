#pragma once
// The instance nodes of the packet pipelines of model parts and world sectors: the owner's
// per-material meshes turned into a packet-side instance in the resource arena (36-byte
// vertices, per-mesh vertex ranges, triangle-list indices), kept while its mesh header stays
// and refilled as the geometry's lock flags ask; then one packet per mesh with its object
// and render-state records, its vertices and indices, passed to the next node.
// Counts and sizes read from files are checked in 64 bits.

#include "engine/pipelines/pipeline_records.h"
#include "engine/worlds/meshes.h"
#include "engine/worlds/packet_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 PartPacketInstanceNodeDefinition();
u32 PartPacketInstanceNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
u32 SectorPacketInstanceNodeDefinition();
u32 SectorPacketInstanceNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
void PartPacketFillVertices(Env& g, u32 part, u32 geometry, u32 first, u32 stride);
void PartPacketMorphVertices(Env& g, u32 part, u32 geometry, u32 first, u32 stride);
void SectorPacketFillVertices(Env& g, u32 sector, u32 first, u32 stride);
void PacketBuildMeshes(Env& g, Guest<MeshHeader> header, u32 instance, u32 first_mesh,
                       u32 index_area);

// The data bytes an instance of the header over that many vertices takes: its meshes, its
// vertices and the indices the build writes. 0 when they do not fit in 32 bits, when the
// meshes' counts do not add up to the header's total, or when a mesh reaches past the
// vertices (a sequential mesh past their count, an index at or above it).
u32 PacketInstanceSize(const Env& g, Guest<MeshHeader> header, u32 vertex_count);

}  // namespace qv::game

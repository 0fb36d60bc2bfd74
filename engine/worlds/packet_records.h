#pragma once
// The records the packet pipelines of parts and sectors carry: the instance kept in the
// resource arena (its meshes, 36-byte vertices and triangle-list indices), the object
// record and the render-state record each mesh's packet gets, and the node protocol every
// packet node body follows. The object record is the software vertex nodes' instance record
// and the vertex their object-space input vertex.

#include "engine/core/resource_arena.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/pipelines/vertex_records.h"
#include "runtime/guest.h"

namespace qv::game {

struct PacketInstance : GuestRecord<28> {
  Guest<ResourceArenaBlock> Block() const { return {Address()}; }
  auto serial() const { return Field<u32, 24>(); }
  static constexpr u32 kMeshesAt = 28;
};

struct PacketMesh : GuestRecord<28> {
  auto indices() const { return Field<u32, 0>(); }
  auto index_count() const { return Field<u32, 4>(); }
  auto first_vertex() const { return Field<u32, 8>(); }
  auto vertex_count() const { return Field<u32, 12>(); }
  auto stride() const { return Field<u32, 16>(); }
  auto material() const { return Field<u32, 20>(); }
  auto source() const { return Field<u32, 24>(); }
};

struct PacketVertex : GuestRecord<36> {
  u32 Position() const { return Address(); }
  u32 Normal() const { return Address() + 12; }
  auto colour() const { return Field<u32, 24>(); }  // A, R, G, B from the top byte down
  auto u() const { return Field<f32, 28>(); }
  auto v() const { return Field<f32, 32>(); }
};
// The colour word of an object without prelight colours: the float -2^127.
constexpr u32 kNoPrelightMarker = 0xFF000000;

struct PacketObject : GuestRecord<208> {
  auto flags() const { return Field<u32, 0>(); }
  auto material() const { return Field<u32, 4>(); }
  u32 ObjectMatrix() const { return Address() + 16; }
  auto matrix_flags() const { return Field<u32, 28>(); }
  u32 CameraMatrix() const { return Address() + 80; }
  u32 Factors() const { return Address() + 144; }
  auto texture() const { return Field<u32, 156>(); }
  auto colour() const { return Field<u32, 160>(); }  // R, G, B, A bytes
  auto pipeline() const { return Field<u32, 164>(); }
  auto primitive() const { return Field<u32, 168>(); }
  auto triangles() const { return Field<u32, 172>(); }
  auto vertex_count() const { return Field<u32, 176>(); }
  auto clip_or() const { return Field<u32, 180>(); }
  auto clip_and() const { return Field<u32, 184>(); }  // non-zero: later nodes skip it
  auto mesh() const { return Field<u32, 188>(); }
  auto instance() const { return Field<u32, 192>(); }
};
static_assert(PacketObject::kSize == RenderInstance::kSize);
constexpr u32 kPrimitiveTriangleList = 3;
constexpr u32 kObjectModulated = 0x40;

using PacketRenderState = RenderStateBlock;

// The node-local cluster indexes of the instance nodes.
constexpr u32 kPacketObjectCluster = 0;
constexpr u32 kPacketVertexCluster = 1;
constexpr u32 kPacketIndexCluster = 2;
constexpr u32 kPacketStateCluster = 3;

// The running pipeline's packet, taken from pending into use.
Guest<Packet> PacketNodeTake(Env& g);
// The packet handed to the node at output 0 when the run still succeeds, then a packet still
// held destroyed; the body's 1.
u32 PacketNodeFinish(Env& g, Guest<PipelineNode> node, u32 data);
// A cluster's current pointer put back at its data; 0 when the cluster is not mapped.
u32 PacketNodeRewind(Env& g, Guest<Packet> packet, u32 index);

}  // namespace qv::game

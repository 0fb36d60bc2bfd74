#pragma once
// Device instances of per-material meshes: one block that holds a vertex buffer of the
// console library for all the meshes, a copy of each mesh's indices with its vertex range,
// material and shaders; kept in the resource arena (or allocated plainly) and owned through
// a slot of a geometry, model part or world sector. With the vertex-buffer builder, the
// vertex-format shader cache and the packed normal.

#include "engine/core/resource_arena.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/meshes.h"
#include "runtime/guest.h"

namespace qv::game {

// The instance header: a block's words after the arena header, as render nodes see it.
struct InstanceHeader : GuestRecord<40> {
  auto size() const { return Field<u32, 0>(); }  // of the block's data part
  auto serial() const { return Field<u16, 4>(); }
  auto mesh_count() const { return Field<u16, 6>(); }
  auto primitive() const { return Field<u32, 8>(); }
  auto vertex_count() const { return Field<u32, 12>(); }
  auto stride() const { return Field<u32, 16>(); }
  auto format() const { return Field<u32, 20>(); }
  auto vertex_buffer() const { return Field<u32, 24>(); }
  auto vertex_alpha() const { return Field<u32, 28>(); }
  auto first_mesh() const { return Field<u32, 32>(); }
  auto end_mesh() const { return Field<u32, 36>(); }
};

struct InstanceMesh : GuestRecord<28> {
  auto first_vertex() const { return Field<u32, 0>(); }
  auto vertex_span() const { return Field<u32, 4>(); }
  auto index_count() const { return Field<u32, 8>(); }
  auto indices() const { return Field<u32, 12>(); }
  auto material() const { return Field<u32, 16>(); }
  auto vertex_shader() const { return Field<u32, 20>(); }
  auto pixel_shader() const { return Field<u32, 24>(); }
};

// The whole block: the arena header, then the instance header.
struct MeshInstance : GuestRecord<64> {
  Guest<ResourceArenaBlock> Block() const { return {Address()}; }
  Guest<InstanceHeader> Header() const { return {Address() + kHeaderAt}; }
  static constexpr u32 kHeaderAt = 24;
  static constexpr u32 kMeshesAt = 64;
};

// Vertex format bits; bits 3-5 count the texture-coordinate sets.
constexpr u32 kVertexPosition = 0x001;
constexpr u32 kVertexNormal = 0x002;
constexpr u32 kVertexColour = 0x004;
constexpr u32 kVertexSetShift = 3;
constexpr u32 kVertexSetBits = 0x38;
constexpr s32 kMaxVertexSets = 4;

// The render node's private record: the instance, update, lighting and render callbacks.
struct RenderNodePrivate : GuestRecord<16> {
  auto instance() const { return Field<GuestFn<u32(u32, u32, u32)>, 0>(); }
  auto update() const { return Field<GuestFn<u32(u32, u32)>, 4>(); }
  auto lighting() const { return Field<GuestFn<u32(u32)>, 8>(); }
  auto render() const { return Field<GuestFn<u32(u32, u32, u32, u32)>, 12>(); }
};

// Colour bytes R, G, B, A (a little-endian word) as the device's A R G B word.
constexpr u32 ArgbOfBytes(u32 rgba) {
  return (rgba & 0xFF000000) | (rgba & 0xFF) << 16 | (rgba & 0xFF00) | (rgba >> 16 & 0xFF);
}

constexpr u32 Align16(u32 address) {
  return (address + 15) & ~u32{15};
}

u32 MeshInstanceCreate(Env& g, u32 object, u32 tag, u32 slot, Guest<MeshHeader> header,
                       u32 vertex_count, Guest<RenderNodePrivate> node_private, u32 plain);
void MeshInstanceRelease(Env& g, u32 block);
u32 GeometryBuildVertexBuffer(Env& g, Guest<InstanceHeader> inst, u32 positions, u32 normals,
                              u32 byte_normals, u32 colours, s32 k, u32 sets, u32 reuse);
u32 VertexFormatGetShader(Env& g, u32 format);
void VertexFormatCacheReset(Env& g);
void VertexFormatCacheRelease(Env& g);

// The packed normal of three f32 at `normal`, and of a normal already in host floats.
u32 PackNormal(Env& g, u32 normal);
u32 PackNormalOf(const Env& g, Real x, Real y, Real z);

// The console library's vertex-buffer lock (buffer, flags 0) -> the data address.
u32 VertexBufferData(Env& g, u32 buffer);

}  // namespace qv::game

#pragma once
// Per-material meshes: the mesh header with its entries and index arrays in one block, the
// triangle build lists that feed the builders, the mesh module (engine plugin 0x502) with
// its serial counter and build-list pool, and the stored form of a mesh header.

#include "engine/core/streams.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/materials.h"
#include "runtime/guest.h"

namespace qv::game {

struct MeshHeader : GuestRecord<16> {
  auto kind() const { return Field<u32, 0>(); }  // 0 triangle lists, 1 strips
  auto mesh_count() const { return Field<u16, 4>(); }
  auto serial() const { return Field<u16, 6>(); }
  auto total_indices() const { return Field<u32, 8>(); }
  auto first_mesh_offset() const { return Field<u32, 12>(); }  // from header + 16
};

struct Mesh : GuestRecord<12> {
  auto indices() const { return Field<u32, 0>(); }
  auto index_count() const { return Field<u32, 4>(); }
  auto material() const { return Field<u32, 8>(); }
};

struct TriangleBuildList : GuestRecord<12> {
  auto capacity() const { return Field<u32, 0>(); }
  auto count() const { return Field<u32, 4>(); }
  auto entries() const { return Field<u32, 8>(); }
};

struct BuildEntry : GuestRecord<12> {
  auto a() const { return Field<u16, 0>(); }
  auto b() const { return Field<u16, 2>(); }
  auto c() const { return Field<u16, 4>(); }
  auto material() const { return Field<u32, 8>(); }
  // Vertex k (taken modulo 3).
  u16 Vertex(u32 k) const {
    const u32 i = k % 3;
    return i == 0 ? u16{a()} : i == 1 ? u16{b()} : u16{c()};
  }
};

struct MeshModuleData : GuestRecord<48> {
  auto next_serial() const { return Field<u16, 0>(); }
  auto strip_nodes() const { return Field<Guest<FixedPool>, 4>(); }  // during a strip build
  auto list_code() const { return Field<u8, 8>(); }
  auto strip_code() const { return Field<u8, 9>(); }
  auto kind2_code() const { return Field<u8, 10>(); }
  auto byte12() const { return Field<u8, 12>(); }
  auto byte16() const { return Field<u8, 16>(); }
  auto byte24() const { return Field<u8, 24>(); }
  u32 bytes40() const { return Address() + 40; }  // six bytes
};

// (mesh, header, data) -> the mesh, or NULL to end the walk
using MeshWalkFn = GuestFn<u32(u32, u32, u32)>;
// (build list, data) -> a new header or NULL
using MeshBuilderFn = GuestFn<u32(u32, u32)>;

constexpr u32 kMeshPlugin = 0x502;
constexpr u32 kBuildListsPerBlock = 50;
constexpr u32 kObjectWorld = 7;
constexpr u32 kObjectGeometry = 8;
constexpr u32 kFormatNative = 0x01000000;
constexpr u32 kGeometryMaterialsAt = 32;
constexpr u32 kWorldMaterialsAt = 16;

MeshModuleData MeshModuleBlock(const Env& g);

u32 MeshModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 MeshModuleClose(Env& g, u32 globals, u32 offset, u32 size);
u16 MeshNextSerial(Env& g);
Guest<TriangleBuildList> TriangleBuildListCreate(Env& g, u32 capacity);
Guest<TriangleBuildList> TriangleBuildListAdd(Env& g, Guest<TriangleBuildList> list, u32 material,
                                              u32 a, u32 b, u32 c);
u32 TriangleBuildListDestroy(Env& g, Guest<TriangleBuildList> list);
u32 MeshHeaderFree(Env& g, Guest<MeshHeader> header);
Guest<MeshHeader> MeshHeaderForAllMeshes(Env& g, Guest<MeshHeader> header, MeshWalkFn callback,
                                         u32 data);
u32 MeshStreamSize(Env& g, Guest<MeshHeader> header, u32 owner);
Guest<Stream> MeshStreamWrite(Env& g, Guest<MeshHeader> header, u32 owner, Guest<Stream> stream,
                              Guest<MaterialList> list);
Guest<MeshHeader> MeshStreamRead(Env& g, Guest<Stream> stream, u32 owner, Guest<MaterialList> list);

}  // namespace qv::game

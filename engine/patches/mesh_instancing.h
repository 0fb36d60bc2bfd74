#pragma once
// Instancing of a patch geometry for n subdivisions: every patch's grid written into an
// interleaved vertex array and, per mesh, the patches' strips joined into batches of one
// 16-bit index list; and the refresh that rewrites positions and normals in place.

#include "runtime/guest.h"

namespace qv::game {

// What the render node hands the builders: where vertices and indices go, and the batches.
struct PatchBuildRecord : GuestRecord<36> {
  auto index_storage() const { return Field<u32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto stride() const { return Field<s32, 12>(); }
  auto vertices() const { return Field<u32, 16>(); }
  auto batches() const { return Field<s32, 20>(); }  // available; on return, used
  auto index_capacity() const { return Field<s32, 24>(); }
  auto vertex_count() const { return Field<s32, 28>(); }
};
constexpr u32 kPatchBatchRecords = 36;

struct PatchBatch : GuestRecord<24> {
  auto first_index() const { return Field<u32, 0>(); }
  auto index_count() const { return Field<s32, 4>(); }
  auto first_vertex() const { return Field<s32, 8>(); }
  auto vertex_count() const { return Field<s32, 12>(); }
  auto material() const { return Field<u32, 16>(); }
  auto mesh() const { return Field<u32, 20>(); }
};

// The patch mesh flags: normals and colours in the vertex, the texture set count in bits
// 16 to 23.
constexpr u32 kPatchFlagNormals = 2;
constexpr u32 kPatchFlagColours = 4;
// A batch's index count may not reach this in the SSE build.
constexpr s32 kPatchBatchIndexLimit = 65536;

// How many patches of each kind the builders will lay out for the geometry's patch lists.
struct PatchKindCounts {
  s32 rectangular = 0;
  s32 triangular = 0;
};
PatchKindCounts PatchCountKinds(Env& g, u32 geometry);

u32 PatchMeshBuildSse(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n);
u32 PatchMeshBuild(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n);
u32 PatchMeshRefreshSse(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n);
u32 PatchMeshRefresh(Env& g, Guest<PatchBuildRecord> record, u32 geometry, s32 n);

}  // namespace qv::game

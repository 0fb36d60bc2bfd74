#pragma once
// The patch geometry of a mesh: its control points as vertices, its patches as per-material
// lists of 16 indices, and the kind of each patch marked in texture set 0; built on first
// use and refreshed from the mesh by the changes an unlock brings in.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPatchListHeaderBytes = 16;
constexpr u32 kPatchListEntryBytes = 12;
constexpr u32 kPatchListPatchBytes = 32;

struct PatchListData : GuestRecord<kPatchListHeaderBytes> {
  auto code() const { return Field<u32, 0>(); }
  auto entry_count() const { return Field<u16, 4>(); }
  auto serial() const { return Field<u16, 6>(); }
  auto index_count() const { return Field<u32, 8>(); }
  auto entries_offset() const { return Field<u32, 12>(); }
};
struct PatchListEntry : GuestRecord<kPatchListEntryBytes> {
  auto indices() const { return Field<u32, 0>(); }
  auto index_count() const { return Field<u32, 4>(); }
  auto material() const { return Field<u32, 8>(); }
};

u32 PatchMeshGetGeometry(Env& g, u32 mesh);
u32 PatchMeshLock(Env& g, u32 mesh, u32 flags);
u32 PatchMeshUnlock(Env& g, u32 mesh);
u32 PatchMeshBuildGeometry(Env& g, u32 mesh);
u32 PatchMeshRebuild(Env& g, u32 mesh);
u32 PatchMeshBuildPatchLists(Env& g, u32 mesh);
u32 PatchFormatToGeometryFlags(Env& g, u32 format);
u32 PatchMaskToLockFlags(Env& g, u32 changed);
void PatchMarkPatchKinds(Env& g, u32 mesh, u32 set0);

}  // namespace qv::game

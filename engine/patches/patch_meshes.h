#pragma once
// Patch meshes: control points with quad patches of 4 x 4 points and triangle patches of 10,
// each naming a material of the mesh's list, in one block shared by reference count with the
// patch geometry the mesh caches.

#include "engine/worlds/materials.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPatchPlugin = 0x123;
constexpr u32 kPatchMeshHeaderBytes = 96;
constexpr u32 kQuadPatchBytes = 68;
constexpr u32 kTriPatchBytes = 44;
constexpr u32 kQuadPatchPoints = 16;
constexpr u32 kTriPatchPoints = 10;
constexpr u32 kPatchMaxSets = 8;
constexpr u32 kPatchAllChanged = 0xFFFF;
constexpr u32 kPatchHasPositions = 0x1;
constexpr u32 kPatchHasNormals = 0x2;
constexpr u32 kPatchHasColours = 0x4;

struct PatchMesh : GuestRecord<kPatchMeshHeaderBytes> {
  auto positions() const { return Field<u32, 0>(); }
  auto normals() const { return Field<u32, 4>(); }
  auto colours() const { return Field<u32, 8>(); }
  auto texture_sets() const { return Field<u32[kPatchMaxSets], 12>(); }
  auto format() const { return Field<u32, 44>(); }
  auto point_count() const { return Field<s32, 48>(); }
  auto tri_count() const { return Field<s32, 52>(); }
  auto quad_count() const { return Field<s32, 56>(); }
  auto set_count() const { return Field<s32, 60>(); }
  auto changed() const { return Field<u32, 64>(); }
  auto references() const { return Field<s32, 68>(); }
  Guest<MaterialList> materials() const { return {Address() + 72}; }
  auto geometry() const { return Field<u32, 84>(); }
  auto quads() const { return Field<u32, 88>(); }
  auto tris() const { return Field<u32, 92>(); }
};

struct PatchMeshDesc : GuestRecord<20> {
  auto format() const { return Field<u32, 0>(); }
  auto point_count() const { return Field<s32, 4>(); }
  auto tri_count() const { return Field<s32, 8>(); }
  auto quad_count() const { return Field<s32, 12>(); }
  auto set_count() const { return Field<s32, 16>(); }
};

// 32-bit words a control point takes in the block and in the stream: its present arrays and
// two per texture set.
u32 PatchPointWords(u32 format, u32 sets);

u32 PatchMeshCreate(Env& g, s32 quads, s32 tris, s32 points, u32 format);
u32 PatchMeshCreateFromDesc(Env& g, u32 desc);
u32 PatchMeshDestroy(Env& g, u32 mesh);
u32 PatchMeshAddRef(Env& g, u32 mesh);
u32 PatchMeshSetQuadPatch(Env& g, u32 mesh, s32 i, u32 indices);
u32 PatchMeshSetTriPatch(Env& g, u32 mesh, s32 i, u32 indices);
u32 PatchMeshGetQuadPatch(Env& g, u32 mesh, s32 i);
u32 PatchMeshGetTriPatch(Env& g, u32 mesh, s32 i);
u32 PatchMeshSetQuadPatchMaterial(Env& g, u32 mesh, s32 i, u32 material);
u32 PatchMeshSetTriPatchMaterial(Env& g, u32 mesh, s32 i, u32 material);
u32 PatchMeshGetQuadPatchMaterial(Env& g, u32 mesh, s32 i);
u32 PatchMeshGetTriPatchMaterial(Env& g, u32 mesh, s32 i);
s32 PatchMeshGetMaterialCount(Env& g, u32 mesh);
u32 PatchMeshGetMaterial(Env& g, u32 mesh, s32 i);
u32 PatchMeshForAllMaterials(Env& g, u32 mesh, u32 callback, u32 data);
s32 PatchMeshAddMaterial(Env& g, u32 mesh, u32 material);
u32 PatchMeshMaterialAt(Env& g, u32 mesh, s32 index);
void PatchNoOp(Env& g);

}  // namespace qv::game

#pragma once
// Building a mesh header from a triangle build list: the list builder, which sorts the
// triangles by material and reorders each mesh into runs that share no vertex, and the
// replaceable strip builder that the strip flag selects.

#include "engine/worlds/meshes.h"
#include "runtime/guest.h"

namespace qv::game {

// qsort's view of a build list: an array of entry pointers.
constexpr u32 kEntryPointerSize = 4;

Guest<MeshHeader> MeshBuild(Env& g, Guest<TriangleBuildList> list, u32 strip);
u32 MeshSetStripBuilder(Env& g, MeshBuilderFn callback, u32 data);
u32 MeshGetStripBuilder(Env& g, Out<u32> callback, Out<u32> data);
Guest<MeshHeader> MeshBuildTriangleLists(Env& g, Guest<TriangleBuildList> list, u32 data);
s32 MeshCompareMaterials(Env& g, u32 a, u32 b);
u32 MeshReorderTriangles(Env& g, Guest<Mesh> mesh, u32 header, u32 data);

// The list's entry pointers sorted into material order in a new array of 4 x count bytes,
// 0 when that cannot be allocated.
u32 SortedEntryPointers(Env& g, const TriangleBuildList& list);

}  // namespace qv::game

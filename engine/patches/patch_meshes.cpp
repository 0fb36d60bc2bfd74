/*
 * Keeps patch meshes in guest memory, each as one zeroed allocation: a 96-byte header, the quad
 * patches, the triangle patches, then the point arrays that the format asks for. The header stores
 * guest addresses into its own block, so the arrays live and die with it. Creation checks the
 * counts, sizes the block and lays it out with a running address. Later calls find a patch by
 * index arithmetic on those addresses, and a patch refers to its material by an index into the
 * mesh's material list. A reference count decides when the list and the block are freed.
 */
#include "engine/patches/patch_meshes.h"

#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using ListFn = GuestFn<u32(u32)>;

// Raised when a count is negative, when there are more than eight texture sets, or when the block
// would not fit a 32-bit size.
constexpr u32 kErrorInvalidArgument = 0x80000016;

// The result is a view on guest memory: assigning through its accessors changes the mesh itself.
PatchMesh MeshAt(const Env& g, u32 mesh) {
  return g[Guest<PatchMesh>{mesh}];
}
u32 Bit(u32 format, u32 bit) {
  return (format & bit) != 0 ? 1 : 0;
}
// A material already in the list keeps its index, so patches with the same material share one
// entry; -1 from the find means it is absent.
s32 FindOrAppend(Env& g, u32 mesh, u32 material) {
  const u32 list = MeshAt(g, mesh).materials().address;
  const s32 index = g.Call(sym::game::MaterialListFind, list, material);
  return index != -1 ? index : g.Call(sym::game::MaterialListAppend, list, material);
}
// Entries are 4 bytes each, so index 2 reads at entries + 8. The index must lie below the list's
// count.
u32 MaterialOf(const Env& g, u32 mesh, s32 index) {
  return g.Load<u32>(g[MeshAt(g, mesh).materials()].entries() + 4 * static_cast<u32>(index));
}

}  // namespace

// Format 0x7 with one set gives 3 + 3 + 1 + 2 = 9 words, or 36 bytes per point.
u32 PatchPointWords(u32 format, u32 sets) {
  return 3 * Bit(format, kPatchHasPositions) + 3 * Bit(format, kPatchHasNormals) +
         Bit(format, kPatchHasColours) + 2 * sets;
}

u32 PatchMeshCreate(Env& g, s32 quads, s32 tris, s32 points, u32 format) {
  StackLocal desc(g, PatchMeshDesc::kSize);
  const PatchMeshDesc d = g[Guest<PatchMeshDesc>{desc.Address()}];
  d.format() = format;
  d.point_count() = points;
  d.tri_count() = tris;
  d.quad_count() = quads;
  // Bits 16 to 23 of the format carry the set count: 0x00010007 asks for one set.
  d.set_count() = static_cast<s32>((format >> 16) & 0xFF);
  const u32 mesh = PatchMeshCreateFromDesc(g, desc.Address());
  desc.Release();
  return mesh;
}

u32 PatchMeshCreateFromDesc(Env& g, u32 desc) {
  const PatchMeshDesc d = g[Guest<PatchMeshDesc>{desc}];
  const u32 format = d.format();
  const s32 points = d.point_count();
  const s32 tris = d.tri_count();
  const s32 quads = d.quad_count();
  const s32 sets = d.set_count();
  // The counts size the block and the set words: they must fit it.
  if (points < 0 || tris < 0 || quads < 0 || sets < 0 || sets > static_cast<s32>(kPatchMaxSets)) {
    RaiseError(g, kPatchPlugin, kErrorInvalidArgument);
    return 0;
  }
  // Held in 64 bits so that the products below cannot wrap. A quad patch is 17 words, 16 indices
  // and a material index; a triangle patch is 11, with 10 indices.
  const u64 per_point = PatchPointWords(format, static_cast<u32>(sets));
  const u64 size = kPatchMeshHeaderBytes +
                   4 * (17 * u64(static_cast<u32>(quads)) + 11 * u64(static_cast<u32>(tris)) +
                        u64(static_cast<u32>(points)) * per_point);
  // Must come before the narrowing to 32 bits: a wrapped size would give a small block while the
  // addresses below ran past its end.
  if (size > UINT32_MAX) {
    RaiseError(g, kPatchPlugin, kErrorInvalidArgument);
    return 0;
  }
  const u32 mesh = g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
  if (mesh == 0) {
    RaiseError(g, kPatchPlugin, kErrorOutOfMemory, {static_cast<u32>(size)});
    return 0;
  }
  // Must precede the header writes. It leaves absent arrays, unused set words and the cached
  // geometry at 0, and gives each patch material index 0.
  std::memset(g.mem + mesh, 0, static_cast<size_t>(size));
  const PatchMesh m = MeshAt(g, mesh);
  m.quads() = mesh + kPatchMeshHeaderBytes;
  m.tris() = m.quads() + kQuadPatchBytes * static_cast<u32>(quads);
  // From here on the address moves only past arrays that are present, so the order of these steps
  // is the block's layout.
  u32 at = m.tris() + kTriPatchBytes * static_cast<u32>(tris);
  const u32 n = static_cast<u32>(points);
  if ((format & kPatchHasPositions) != 0) {
    m.positions() = at;
    at += 12 * n;
  }
  if ((format & kPatchHasNormals) != 0) {
    m.normals() = at;
    at += 12 * n;
  }
  if ((format & kPatchHasColours) != 0) {
    m.colours() = at;
    at += 4 * n;
  }
  auto set_words = m.texture_sets();
  for (u32 k = 0; k < static_cast<u32>(sets); ++k, at += 8 * n) set_words[k] = at;
  m.format() = format;
  m.quad_count() = quads;
  m.tri_count() = tris;
  m.point_count() = points;
  m.set_count() = sets;
  m.references() = 1;
  g.Call(sym::game::MaterialListInit, m.materials().address);
  m.changed() = kPatchAllChanged;
  return mesh;
}

// The count before the call picks the path: 1 frees the material list and then the block that
// contains it, 2 also gives up a cached geometry, and higher counts only go down.
u32 PatchMeshDestroy(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  const s32 count = m.references();
  m.references() = count - 1;
  if (count == 1) {
    g.Call(sym::game::MaterialListFree, m.materials().address);
    g.Call(EngineMemory(g).free(), mesh);
    return 1;
  }
  if (count == 2 && m.geometry() != 0) {
    const u32 geometry = m.geometry();
    // Cleared before the release, so nothing that runs during it can find the old geometry through
    // this mesh.
    m.geometry() = 0;
    return g.Call(sym::game::GeometryRelease, geometry);
  }
  return 1;
}

u32 PatchMeshAddRef(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  m.references() = m.references() + 1;
  return mesh;
}

// Copies 64 bytes of indices and leaves the material index behind them, at offset 64, as it was.
u32 PatchMeshSetQuadPatch(Env& g, u32 mesh, s32 i, u32 indices) {
  CopyGuest(g, PatchMeshGetQuadPatch(g, mesh, i), indices, 4 * kQuadPatchPoints);
  return mesh;
}
u32 PatchMeshSetTriPatch(Env& g, u32 mesh, s32 i, u32 indices) {
  CopyGuest(g, PatchMeshGetTriPatch(g, mesh, i), indices, 4 * kTriPatchPoints);
  return mesh;
}
u32 PatchMeshGetQuadPatch(Env& g, u32 mesh, s32 i) {
  return MeshAt(g, mesh).quads() + kQuadPatchBytes * static_cast<u32>(i);
}
u32 PatchMeshGetTriPatch(Env& g, u32 mesh, s32 i) {
  return MeshAt(g, mesh).tris() + kTriPatchBytes * static_cast<u32>(i);
}

u32 PatchMeshSetQuadPatchMaterial(Env& g, u32 mesh, s32 i, u32 material) {
  const s32 index = FindOrAppend(g, mesh, material);
  g.Store<s32>(PatchMeshGetQuadPatch(g, mesh, i) + 4 * kQuadPatchPoints, index);
  return mesh;
}
u32 PatchMeshSetTriPatchMaterial(Env& g, u32 mesh, s32 i, u32 material) {
  const s32 index = FindOrAppend(g, mesh, material);
  g.Store<s32>(PatchMeshGetTriPatch(g, mesh, i) + 4 * kTriPatchPoints, index);
  return mesh;
}
// A patch that was never given a material has index 0 and so reads the first entry; the list must
// not be empty.
u32 PatchMeshGetQuadPatchMaterial(Env& g, u32 mesh, s32 i) {
  return MaterialOf(g, mesh, g.Load<s32>(PatchMeshGetQuadPatch(g, mesh, i) + 4 * kQuadPatchPoints));
}
u32 PatchMeshGetTriPatchMaterial(Env& g, u32 mesh, s32 i) {
  return MaterialOf(g, mesh, g.Load<s32>(PatchMeshGetTriPatch(g, mesh, i) + 4 * kTriPatchPoints));
}
s32 PatchMeshGetMaterialCount(Env& g, u32 mesh) {
  return g[MeshAt(g, mesh).materials()].count();
}
u32 PatchMeshGetMaterial(Env& g, u32 mesh, s32 i) {
  return MaterialOf(g, mesh, i);
}

// The count is read again on each step, so materials appended by the callback are visited too. A
// callback result of 0 ends the walk, but the mesh is returned either way.
u32 PatchMeshForAllMaterials(Env& g, u32 mesh, u32 callback, u32 data) {
  const GuestFn<u32(u32, u32)> fn{callback};
  for (s32 i = 0; i < PatchMeshGetMaterialCount(g, mesh); ++i) {
    if (g.Call(fn, MaterialOf(g, mesh, i), data) == 0) break;
  }
  return mesh;
}

s32 PatchMeshAddMaterial(Env& g, u32 mesh, u32 material) {
  return FindOrAppend(g, mesh, material);
}
u32 PatchMeshMaterialAt(Env& g, u32 mesh, s32 index) {
  return MaterialOf(g, mesh, index);
}
void PatchNoOp(Env&) {}

namespace {
// The two Regcall rows take their arguments in registers, the mesh in eax and the material or
// index in edi or edx. Destroy has a second, slot row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshCreate),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshCreateFromDesc),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshDestroy),
    QV_SYMBOL_SLOT_ROW(Cdecl, game::PatchMeshDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshAddRef),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshSetQuadPatch),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshSetTriPatch),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetQuadPatch),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetTriPatch),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshSetQuadPatchMaterial),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshSetTriPatchMaterial),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetQuadPatchMaterial),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetTriPatchMaterial),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetMaterialCount),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetMaterial),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshForAllMaterials),
    QV_SYMBOL_ROW(Regcall, game::PatchMeshAddMaterial, "eax edi"),
    QV_SYMBOL_ROW(Regcall, game::PatchMeshMaterialAt, "eax edx"),
    QV_SYMBOL_ROW(Cdecl, game::PatchNoOp),
};
}  // namespace

}  // namespace qv::game

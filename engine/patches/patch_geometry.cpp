/*
 * Keeps a geometry in step with a patch mesh. The geometry is created on first demand and holds a
 * reference to the mesh; locks gather change bits, and an unlock copies the flagged arrays into
 * the geometry, rebuilds the patch and material lists if the patches changed, and rewrites the
 * kind marks in texture set 0. If no geometry can be made, the change bits stay for a later
 * unlock.
 */
#include "engine/patches/patch_geometry.h"

#include "engine/core/guest_locals.h"
#include "engine/patches/patch_links.h"
#include "engine/patches/patch_meshes.h"
#include "engine/patches/patch_smoothing.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/meshes.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kPatchesChanged = 0x1;
constexpr u32 kPositionsChanged = 0x2;
constexpr u32 kNormalsChanged = 0x4;
constexpr u32 kColoursChanged = 0x8;
// Texture set k has change bit 8 + k, so set 0 is 0x100.
constexpr u32 kSetsChangedShift = 8;
// A bit of the mesh's format, unlike the change bits above it.
constexpr u32 kSmoothNormals = 0x40;
constexpr u32 kMeshModuleCodeAt = 0x2D;
constexpr u32 kTriangleMark = 0x461C4000;  // 10000.0
// Place in a patch's index list, counted from 0, of the point that carries the kind mark.
constexpr u32 kKindPoint = 5;
constexpr f32 kSmoothTolerance = 0.0001f;
constexpr f32 kSmoothCosine = 0.5f;

PatchMesh MeshAt(const Env& g, u32 mesh) {
  return g[Guest<PatchMesh>{mesh}];
}

// Appends the patches of one material as 16 u16 indices each, triangles padded with zeros.
u32 AppendPatches(Env& g, u32 at, u32 base, s32 count, u32 stride, u32 points, s32 material) {
  u32 appended = 0;
  for (u32 p = 0; p < static_cast<u32>(count); ++p) {
    const u32 patch = base + stride * p;
    // The material number follows the point indices: byte 64 of a quad, byte 40 of a triangle.
    if (g.Load<s32>(patch + 4 * points) != material) continue;
    for (u32 k = 0; k < kQuadPatchPoints; ++k) {
      // Indices narrow from 32 to 16 bits here, so point numbers have to stay below 65536.
      g.Store<u16>(at + 2 * k, k < points ? static_cast<u16>(g.Load<u32>(patch + 4 * k)) : u16{0});
    }
    at += kPatchListPatchBytes;
    ++appended;
  }
  return appended;
}

}  // namespace

u32 PatchMeshGetGeometry(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  // A failed build stores 0, so the next call tries again.
  if (m.geometry() == 0) m.geometry() = PatchMeshBuildGeometry(g, mesh);
  return m.geometry();
}

u32 PatchMeshLock(Env& g, u32 mesh, u32 flags) {
  const PatchMesh m = MeshAt(g, mesh);
  // Flags accumulate over several locks until an unlock clears them.
  m.changed() = m.changed() | flags;
  return mesh;
}

u32 PatchMeshUnlock(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  // Higher bits alone, such as 0x10000, trigger no rebuild and are simply cleared below.
  if ((m.changed() & 0xFFFF) != 0) {
    PatchMeshRebuild(g, mesh);
    // Without a geometry nothing was brought in: keep the changes for a later unlock.
    if (m.geometry() == 0) return mesh;
  }
  m.changed() = 0;
  return mesh;
}

u32 PatchMeshBuildGeometry(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  const u32 geometry = g.Call(sym::game::GeometryCreate, s32{m.point_count()}, 0,
                              PatchFormatToGeometryFlags(g, m.format()));
  // Returning before the reference is taken leaves the mesh's count unchanged on failure.
  if (geometry == 0) return 0;
  PatchGeometryDataOf(g, geometry).mesh() = mesh;
  PatchMeshAddRef(g, mesh);
  return geometry;
}

u32 PatchMeshRebuild(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  const u32 changed = m.changed();
  const u32 format = m.format();
  const u32 points = static_cast<u32>(s32{m.point_count()});
  const u32 geometry = PatchMeshGetGeometry(g, mesh);
  if (geometry == 0) return mesh;
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const MorphTarget target = g[Guest<MorphTarget>{geo.morph_targets()}];
  g.Call(sym::game::GeometryLock, geometry, PatchMaskToLockFlags(g, changed));
  if ((changed & kPatchesChanged) != 0) {
    if (geo.mesh_header() != 0) {
      g.Call(EngineMemory(g).free(), u32{geo.mesh_header()});
      // Cleared at once, so that the field does not name a freed block while the new lists are
      // built.
      geo.mesh_header() = 0;
    }
    g.Call(sym::game::MaterialListFree, geo.materials().address);
    geo.mesh_header() = PatchMeshBuildPatchLists(g, mesh);
    const s32 materials = PatchMeshGetMaterialCount(g, mesh);
    // Materials go in by mesh index, the same order as the entries of the patch lists.
    for (s32 i = 0; i < materials; ++i) {
      g.Call(sym::game::MaterialListAppend, geo.materials().address,
             PatchMeshGetMaterial(g, mesh, i));
    }
  }
  // Both tests are needed: a new mesh has all 16 low change bits set, including those of arrays
  // its format lacks.
  if ((changed & kPositionsChanged) != 0 && (format & kPatchHasPositions) != 0) {
    CopyGuest(g, target.positions(), m.positions(), 12 * points);
    StackLocal sphere(g, 16);
    // Has to follow the copy, as the sphere is computed from the target's new positions. Its 16
    // bytes then go to offset 4 of the target.
    g.Call(sym::game::MorphTargetComputeSphere, target.Address(), sphere.Address());
    CopyGuest(g, target.Address() + 4, sphere.Address(), 16);
    sphere.Release();
  }
  if ((changed & kNormalsChanged) != 0 && (format & kPatchHasNormals) != 0) {
    if ((format & kSmoothNormals) != 0) {
      // The mesh's normals are the source and the geometry's the destination. The cosine limit of
      // 0.5 corresponds to 60 degrees.
      PatchMeshSmoothNormals(g, mesh, kSmoothTolerance, kSmoothCosine, m.normals(),
                             target.normals());
    } else {
      CopyGuest(g, target.normals(), m.normals(), 12 * points);
    }
  }
  if ((changed & kColoursChanged) != 0 && (format & kPatchHasColours) != 0) {
    CopyGuest(g, geo.prelight(), m.colours(), 4 * points);
  }
  if (m.set_count() != 0) {
    for (u32 k = 0; k < kPatchMaxSets; ++k) {
      const u32 from = m.texture_sets()[k];
      if ((changed & (1u << (kSetsChangedShift + k))) != 0 && from != 0) {
        CopyGuest(g, geo.texture_sets()[k], from, 8 * points);
      }
    }
  }
  // 0x101 is the patches bit or set 0's bit. New patches move the marks and a fresh copy of set 0
  // overwrites them, so marking comes after the copies.
  if ((changed & 0x101) != 0 && geo.texture_sets()[0] != 0) {
    PatchMarkPatchKinds(g, mesh, geo.texture_sets()[0]);
  }
  g.Call(sym::game::GeometryUnlock, geometry);
  return mesh;
}

u32 PatchMeshBuildPatchLists(Env& g, u32 mesh) {
  const PatchMesh m = MeshAt(g, mesh);
  const s32 quads = m.quad_count();
  const s32 tris = m.tri_count();
  const u32 materials = static_cast<u32>(PatchMeshGetMaterialCount(g, mesh));
  const u32 patches = static_cast<u32>(quads + tris);
  // Two materials and three patches need 16 + 2 * 12 + 3 * 32 = 136 bytes.
  const u32 size =
      kPatchListHeaderBytes + kPatchListEntryBytes * materials + kPatchListPatchBytes * patches;
  const u32 block = g.Call(EngineMemory(g).allocate(), size);
  if (block == 0) return 0;
  const PatchListData d = g[Guest<PatchListData>{block}];
  d.code() = g.Load<u8>(MeshModuleBlock(g).Address() + kMeshModuleCodeAt);
  d.entry_count() = static_cast<u16>(materials);
  d.serial() = MeshNextSerial(g);
  // Triangles count 16 indices as well, because their padding is stored.
  d.index_count() = kQuadPatchPoints * patches;
  d.entries_offset() = 0;
  u32 at = block + kPatchListHeaderBytes + kPatchListEntryBytes * materials;
  // Each material scans all patches again, so its indices end up contiguous. A material without
  // patches gets an entry with a count of 0.
  for (u32 i = 0; i < materials; ++i) {
    const PatchListEntry e =
        g[Guest<PatchListEntry>{block + kPatchListHeaderBytes + kPatchListEntryBytes * i}];
    const s32 material = static_cast<s32>(i);
    // An absolute guest address, not an offset into the block.
    e.indices() = at;
    u32 n = AppendPatches(g, at, m.quads(), quads, kQuadPatchBytes, kQuadPatchPoints, material);
    // Triangles continue right after this material's n quads, which lets one entry cover both.
    n += AppendPatches(g, at + kPatchListPatchBytes * n, m.tris(), tris, kTriPatchBytes,
                       kTriPatchPoints, material);
    at += kPatchListPatchBytes * n;
    e.index_count() = kQuadPatchPoints * n;
    e.material() = PatchMeshGetMaterial(g, mesh, material);
  }
  return block;
}

u32 PatchFormatToGeometryFlags(Env&, u32 format) {
  // Bit 0x01 is set whatever the format. The low bits change places: 0x00020047 gives 0x01 | 0x02
  // | 0x08 | 0x10 and keeps 0x00020000, while 0x40 has no counterpart and is dropped, for
  // 0x0002001B.
  u32 flags = 0x01;
  if ((format & 0x01) != 0) flags |= 0x02;
  if ((format & 0x08) != 0) flags |= 0x04;
  if ((format & 0x04) != 0) flags |= 0x08;
  if ((format & 0x02) != 0) flags |= 0x10;
  if ((format & 0x10) != 0) flags |= 0x20;
  if ((format & 0x20) != 0) flags |= 0x40;
  return flags | (format & 0x00FF0000);
}

u32 PatchMaskToLockFlags(Env&, u32 changed) {
  // The four array bits stay in place and the set bits move down by four: 0x101 becomes 0x11.
  return (changed & 0xF) | ((changed >> 4) & 0xFF0);
}

void PatchMarkPatchKinds(Env& g, u32 mesh, u32 set0) {
  const PatchMesh m = MeshAt(g, mesh);
  // Triangles go first, so a point that is number 5 of both a triangle and a quad ends with the
  // quad's zeros.
  for (u32 p = 0; p < static_cast<u32>(s32{m.tri_count()}); ++p) {
    const u32 point = g.Load<u32>(m.tris() + kTriPatchBytes * p + 4 * kKindPoint);
    g.Store<u32>(set0 + 8 * point, kTriangleMark);
    g.Store<u32>(set0 + 8 * point + 4, kTriangleMark);
  }
  for (u32 p = 0; p < static_cast<u32>(s32{m.quad_count()}); ++p) {
    const u32 point = g.Load<u32>(m.quads() + kQuadPatchBytes * p + 4 * kKindPoint);
    g.Store<u32>(set0 + 8 * point, 0);
    g.Store<u32>(set0 + 8 * point + 4, 0);
  }
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshGetGeometry),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshLock),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshUnlock),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshBuildGeometry),
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshRebuild),
    QV_SYMBOL_ROW(Regcall, game::PatchMeshBuildPatchLists, "edi"),
    QV_SYMBOL_ROW(Cdecl, game::PatchFormatToGeometryFlags),
    QV_SYMBOL_ROW(Regcall, game::PatchMaskToLockFlags, "ecx"),
    QV_SYMBOL_ROW(Regcall, game::PatchMarkPatchKinds, "eax ecx"),
};
}  // namespace

}  // namespace qv::game

/*
 * Turns a list of triangles, each with three 16-bit indices and a material, into one block holding
 * a header, one Mesh per material and the indices. MeshBuild chooses the builder: the
 * triangle-list one here, or for strips the one set in a global hook. The triangle-list builder
 * sorts entry pointers with MeshCompareMaterials, so that each material forms one run, cuts a mesh
 * per run and has MeshReorderTriangles spread out triangles that share vertices.
 */
#include "engine/worlds/mesh_builder.h"

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kDefaultStripBuilder = sym::game::MeshBuildStripsOriented.address;
constexpr u32 kCompareMaterials = sym::game::MeshCompareMaterials.address;
constexpr u32 kRasterFormatAt = 35;
constexpr u8 kOpaqueAlpha = 255;

// The parts of a material's sort key, NULL and false for no material.
struct MaterialKey {
  bool transparent = false;
  u32 raster = 0;
  u32 pipeline = 0;
  u32 texture = 0;
  u32 material = 0;
};

// A null material keeps the all-zero key and so sorts ahead of the others. The raster is the
// texture's first word and may itself be 0, in which case only the alpha decides transparency.
MaterialKey KeyOf(const Env& g, u32 material) {
  MaterialKey k;
  if (material == 0) return k;
  const Material m = g[Guest<Material>{material}];
  k.material = material;
  k.texture = m.texture();
  k.pipeline = m.pipeline();
  if (k.texture != 0) k.raster = g.Load<u32>(k.texture);
  if (k.raster != 0) {
    const u8 code = g.Load<u8>(k.raster + kRasterFormatAt) & 0x0F;
    k.transparent = code == 1 || code == 3 || code == 5;
  }
  if (m.alpha() != kOpaqueAlpha) k.transparent = true;
  return k;
}

u32 EntryMaterial(const Env& g, u32 pointers, u32 i) {
  return g[Guest<BuildEntry>{g.Load<u32>(pointers + 4 * i)}].material();
}

}  // namespace

// Sorts pointers, so the list's own entries stay in place. The caller frees the array; 0 means it
// could not be allocated, and raising the error is left to the caller.
u32 SortedEntryPointers(Env& g, const TriangleBuildList& list) {
  const u32 count = list.count();
  const u32 pointers = g.Call(EngineMemory(g).allocate(), kEntryPointerSize * count);
  if (pointers == 0) return 0;
  for (u32 i = 0; i < count; ++i) {
    g.Store<u32>(pointers + 4 * i, list.entries() + i * BuildEntry::kSize);
  }
  g.Call(sym::game::CrtQsort, pointers, count, kEntryPointerSize, kCompareMaterials);
  return pointers;
}

// Consumes the list on success. If the builder fails, the list is left alive and still belongs to
// the caller. An empty list is destroyed and answered with the one shared empty header, which is
// not a new allocation.
Guest<MeshHeader> MeshBuild(Env& g, Guest<TriangleBuildList> list, u32 strip) {
  if (!list) return {};
  if (g[list].count() == 0) {
    TriangleBuildListDestroy(g, list);
    return Guest<MeshHeader>{kEmptyMeshHeader};
  }
  MeshBuilderFn builder = sym::game::MeshBuildTriangleLists;
  u32 data = 0;
  if ((strip & 1) != 0) {
    const u32 hook = g.Load<u32>(kMeshStripBuilder);
    // The hook's word is 0 until it is first set: the default strip builder.
    builder = MeshBuilderFn{hook != 0 ? hook : kDefaultStripBuilder};
    data = g.Load<u32>(kMeshStripBuilderData);
  }
  const Guest<MeshHeader> header{g.Call(builder, list.address, data)};
  if (header) TriangleBuildListDestroy(g, list);
  return header;
}

// A null callback selects the default strip builder and drops the data passed with it, since that
// belonged to no callback.
u32 MeshSetStripBuilder(Env& g, MeshBuilderFn callback, u32 data) {
  if (callback.address == 0) {
    callback = MeshBuilderFn{kDefaultStripBuilder};
    data = 0;
  }
  g.Store<u32>(kMeshStripBuilder, callback.address);
  g.Store<u32>(kMeshStripBuilderData, data);
  return 1;
}

u32 MeshGetStripBuilder(Env& g, Out<u32> callback, Out<u32> data) {
  const u32 hook = g.Load<u32>(kMeshStripBuilder);
  // Reports the builder MeshBuild would really use, even before a hook was ever set.
  callback.Set(hook != 0 ? hook : kDefaultStripBuilder);
  data.Set(g.Load<u32>(kMeshStripBuilderData));
  return 1;
}

Guest<MeshHeader> MeshBuildTriangleLists(Env& g, Guest<TriangleBuildList> list, u32 /*data*/) {
  const TriangleBuildList l = g[list];
  const u32 count = l.count();
  const MemoryFunctions memory = EngineMemory(g);
  const u32 pointers = SortedEntryPointers(g, l);
  if (pointers == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {kEntryPointerSize * count});
    return {};
  }
  u32 meshes = 1;
  // Equal materials are adjacent after the sort, so each change between neighbours starts one more
  // mesh.
  for (u32 i = 1; i < count; ++i) {
    if (EntryMaterial(g, pointers, i) != EntryMaterial(g, pointers, i - 1)) ++meshes;
  }
  // One block holds everything. Five triangles in two materials need the header, two Mesh records
  // and 30 bytes of indices.
  const u32 bytes = MeshHeader::kSize + Mesh::kSize * meshes + 6 * count;
  const Guest<MeshHeader> header{g.Call(memory.allocate(), bytes)};
  if (!header) {
    g.Call(memory.free(), pointers);
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return {};
  }
  const MeshHeader h = g[header];
  h.kind() = 0;
  h.mesh_count() = 1;
  h.serial() = MeshNextSerial(g);
  h.first_mesh_offset() = 0;
  h.total_indices() = 3 * count;
  u32 mesh = header.address + MeshHeader::kSize;
  // Indices begin after the last Mesh record, which is why the meshes had to be counted first.
  u32 write = mesh + Mesh::kSize * meshes;
  Mesh m = g[Guest<Mesh>{mesh}];
  m.index_count() = 0;
  m.material() = EntryMaterial(g, pointers, 0);
  m.indices() = write;
  for (u32 j = 0; j < count; ++j) {
    const BuildEntry e = g[Guest<BuildEntry>{g.Load<u32>(pointers + 4 * j)}];
    // A new run: move to the next Mesh record and start its indices where the previous mesh's
    // ended.
    if (e.material() != m.material()) {
      mesh += Mesh::kSize;
      m = g[Guest<Mesh>{mesh}];
      m.index_count() = 0;
      m.material() = u32{e.material()};
      m.indices() = write;
      h.mesh_count() = static_cast<u16>(h.mesh_count() + 1);
    }
    g.Store<u16>(write, e.a());
    g.Store<u16>(write + 2, e.b());
    g.Store<u16>(write + 4, e.c());
    write += 6;
    m.index_count() += 3;
  }
  // Runs after all meshes are complete, and reorders only within each mesh's own index range.
  MeshHeaderForAllMeshes(g, header, sym::game::MeshReorderTriangles, 0);
  g.Call(memory.free(), pointers);
  return header;
}

s32 MeshCompareMaterials(Env& g, u32 a, u32 b) {
  // qsort passes the addresses of array slots, so each argument is loaded once to reach its entry.
  const u32 ma = g[Guest<BuildEntry>{g.Load<u32>(a)}].material();
  const u32 mb = g[Guest<BuildEntry>{g.Load<u32>(b)}].material();
  if (ma == mb) return 0;
  const MaterialKey ka = KeyOf(g, ma), kb = KeyOf(g, mb);
  u32 bits_a = 0, bits_b = 0;
  // Sets the key's bit for the side with the larger value. Each bit outweighs all lower ones
  // together: if a is larger only in transparency and b in the rest, the result is 16 - 15 = 1.
  // Opaque materials therefore come first, and the material address as last key keeps different
  // materials from comparing equal.
  const auto rank = [&](u32 bit, u32 va, u32 vb) {
    if (va > vb) bits_a |= bit;
    if (vb > va) bits_b |= bit;
  };
  rank(16, ka.transparent ? 1 : 0, kb.transparent ? 1 : 0);
  rank(8, ka.raster, kb.raster);
  rank(4, ka.pipeline, kb.pipeline);
  rank(2, ka.texture, kb.texture);
  rank(1, ka.material, kb.material);
  return static_cast<s32>(bits_a) - static_cast<s32>(bits_b);
}

// Works in passes. Each pass emits, in order, the remaining triangles that share no vertex with
// those already emitted in it. Triangles (0,1,2), (2,3,4), (5,6,7) come out as the first, the
// third, then the second.
u32 MeshReorderTriangles(Env& g, Guest<Mesh> mesh, u32 /*header*/, u32 /*data*/) {
  const Mesh m = g[mesh];
  const u32 n = m.index_count();
  const u32 indices = m.indices();
  const u32 triangles = n / 3;
  u32 highest = 0;
  // The OR of the indices is never below the largest one, so it can size the bitmap: 4 and 3 give
  // 7, which needs one word.
  for (u32 i = 0; i < n; ++i) highest |= g.Load<u16>(indices + 2 * i);
  const MemoryFunctions memory = EngineMemory(g);
  const u32 words = (highest + 1 + 31) / 32;
  const u32 bitmap = g.Call(memory.allocate(), 4 * words);
  const u32 copy = bitmap != 0 ? g.Call(memory.allocate(), 2 * n) : 0;
  if (copy == 0) {
    // Without room the mesh keeps its sorted order.
    if (bitmap != 0) g.Call(memory.free(), bitmap);
    return mesh.address;
  }
  // Output overwrites the mesh's indices from the start, so the triangles are read from this copy.
  for (u32 i = 0; i < n; ++i) g.Store<u16>(copy + 2 * i, g.Load<u16>(indices + 2 * i));
  const auto bit = [&](u32 v) { return bitmap + 4 * (v / 32); };
  const auto taken = [&](u32 v) { return (g.Load<u32>(bit(v)) >> (v % 32) & 1) != 0; };
  const auto take = [&](u32 v) { g.Store<u32>(bit(v), g.Load<u32>(bit(v)) | 1u << (v % 32)); };
  u32 write = indices;
  u32 emitted = 0;
  while (emitted < triangles) {
    const u32 before = emitted;
    // Vertices become available again for the next pass.
    for (u32 w = 0; w < words; ++w) g.Store<u32>(bitmap + 4 * w, 0);
    for (u32 t = 0; t < triangles; ++t) {
      const u32 at = copy + 6 * t;
      const u16 a = g.Load<u16>(at), b = g.Load<u16>(at + 2), c = g.Load<u16>(at + 4);
      if (a == 0xFFFF && b == 0xFFFF && c == 0xFFFF) continue;
      if (taken(a) || taken(b) || taken(c)) continue;
      take(a);
      take(b);
      take(c);
      g.Store<u16>(write, a);
      g.Store<u16>(write + 2, b);
      g.Store<u16>(write + 4, c);
      write += 6;
      // Marks the copied triangle as emitted, so later passes skip it.
      for (u32 k = 0; k < 3; ++k) g.Store<u16>(at + 2 * k, 0xFFFF);
      ++emitted;
    }
    // Only triangles of three 0xFFFF indices, which look taken, can be left over: they
    // stay at the end rather than be searched for forever.
    if (emitted == before) {
      for (u32 i = 3 * emitted; i < 3 * triangles; ++i) g.Store<u16>(indices + 2 * i, 0xFFFF);
      break;
    }
  }
  g.Call(memory.free(), copy);
  g.Call(memory.free(), bitmap);
  return mesh.address;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MeshBuild),
    QV_SYMBOL_ROW(Cdecl, game::MeshSetStripBuilder),
    QV_SYMBOL_ROW(Cdecl, game::MeshGetStripBuilder),
    QV_SYMBOL_ROW(Cdecl, game::MeshBuildTriangleLists),
    QV_SYMBOL_ROW(Cdecl, game::MeshCompareMaterials),
    QV_SYMBOL_ROW(Cdecl, game::MeshReorderTriangles),
};

}  // namespace
}  // namespace qv::game

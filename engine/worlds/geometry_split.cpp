/*
 * Tests whether the vertex spans of a geometry's materials fit into its vertex count, and builds a
 * new geometry in which each material has its own run of vertices. The rebuild turns triangles
 * into corner records, sorts them by material and vertex, and gives each distinct pair one new
 * vertex number. That pass fills a map from new to old vertex numbers, which then drives the copy
 * of the per-vertex arrays. The new geometry is unlocked after the callback has seen the map.
 */
#include "engine/worlds/geometry_split.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kCompareCorners = sym::game::CompareCornersByMaterial.address;
constexpr u32 kCornerShift = 30;
constexpr u32 kTriangleMask = (1u << kCornerShift) - 1;
constexpr u32 kCornersPerTriangle = 3;
constexpr u32 kVertexBytes = 12;
constexpr u32 kTexCoordBytes = 8;
constexpr u32 kColourBytes = 4;

// {lowest, highest} vertex of one material's triangles.
struct Span : GuestRecord<4> {
  auto lowest() const { return Field<u16, 0>(); }
  auto highest() const { return Field<u16, 2>(); }
};

// The work arrays of one split, freed together on every path.
struct Work {
  Env& g;
  u32 tables[4] = {};  // source and new positions, source and new normals
  u32 corners = 0;
  u32 map = 0;

  // Zeroing the member makes a second call do nothing, so a block can be freed early and FreeAll
  // can still run later on a failure.
  void Free(u32& block) {
    if (block != 0) g.Call(EngineMemory(g).free(), block);
    block = 0;
  }
  void FreeTables() {
    for (u32& table : tables) Free(table);
  }
  void FreeAll() {
    FreeTables();
    Free(corners);
    Free(map);
  }
};

u32 Count(s32 value) {
  return static_cast<u32>(value);
}

}  // namespace

// Returns 0 only when the span table can't be allocated, and then leaves the result word
// untouched. Otherwise it stores 1 or 0 there and returns the geometry. A native geometry is not
// scanned: its sum stays 0, so the answer is 1.
u32 GeometryMaterialSpansFit(Env& g, u32 geometry, u32 result) {
  const Geometry geo = GeometryAt(g, geometry);
  u32 sum = 0;
  if ((geo.format() & kFormatNative) == 0) {
    const MemoryFunctions memory = EngineMemory(g);
    const u32 materials = Count(g[geo.materials()].count());
    const u32 spans = g.Call(memory.allocate(), Span::kSize * materials);
    if (spans == 0) return 0;
    for (u32 i = 0; i < materials; ++i) {
      const Span s = g[Guest<Span>{spans + Span::kSize * i}];
      s.lowest() = 0xFFFF;
      s.highest() = 0;
    }
    for (u32 i = 0; i < Count(geo.triangle_count()); ++i) {
      const Triangle t = g[geo.TriangleAt(i)];
      const u16 index = t.material();
      // Triangles without a material have no span to widen.
      if (index == kNoMaterial || index >= materials) continue;
      const Span s = g[Guest<Span>{spans + Span::kSize * index}];
      for (u32 c = 0; c < kCornersPerTriangle; ++c) {
        const u16 v = t.vertices()[c];
        if (v < s.lowest()) s.lowest() = v;
        if (v > s.highest()) s.highest() = v;
      }
    }
    for (u32 i = 0; i < materials; ++i) {
      const Span s = g[Guest<Span>{spans + Span::kSize * i}];
      // Both ends belong to the span, hence the + 1: vertices 2 to 4 count as 3. A material that
      // no triangle used still has its ends inverted and adds nothing.
      if (s.highest() >= s.lowest()) sum += u32{s.highest()} - s.lowest() + 1;
    }
    g.Call(memory.free(), spans);
  }
  g.Store<u32>(result, Count(geo.vertex_count()) >= sum ? 1 : 0);
  return geometry;
}

// Materials compare as signed values, so 0xFFFF (no material) counts as -1 and sorts before
// material 0. Vertices compare unsigned. Ordering by vertex within a material puts equal pairs
// side by side, which the numbering in GeometrySplitByMaterial depends on.
s32 CompareCornersByMaterial(Env& g, Guest<CornerRecord> a, Guest<CornerRecord> b) {
  const CornerRecord ca = g[a], cb = g[b];
  const s16 ma = static_cast<s16>(u16{ca.material()});
  const s16 mb = static_cast<s16>(u16{cb.material()});
  if (ma != mb) return ma < mb ? -1 : 1;
  const u16 va = ca.vertex(), vb = cb.vertex();
  if (va != vb) return va < vb ? -1 : 1;
  return 0;
}

u32 GeometrySplitByMaterial(Env& g, u32 geometry, SplitCallback callback) {
  const Geometry src = GeometryAt(g, geometry);
  const MemoryFunctions memory = EngineMemory(g);
  const u32 targets = Count(src.morph_target_count());
  const u32 nt = Count(src.triangle_count());
  const bool normals = (src.format() & kFormatNormals) != 0;
  Work work{g};
  const u32 table_bytes = 4 * targets;
  work.tables[0] = g.Call(memory.allocate(), table_bytes);
  work.tables[1] = g.Call(memory.allocate(), table_bytes);
  if (normals) {
    work.tables[2] = g.Call(memory.allocate(), table_bytes);
    work.tables[3] = g.Call(memory.allocate(), table_bytes);
  }
  // The normal tables are 0 on purpose when the format has no normals, so they count as failed
  // only with the flag set.
  if (work.tables[0] == 0 || work.tables[1] == 0 ||
      (normals && (work.tables[2] == 0 || work.tables[3] == 0))) {
    work.FreeAll();
    return 0;
  }
  const u32 corner_count = kCornersPerTriangle * nt;
  work.corners = g.Call(memory.allocate(), CornerRecord::kSize * corner_count);
  if (work.corners == 0) {
    work.FreeAll();
    return 0;
  }
  for (u32 k = 0; k < nt; ++k) {
    const Triangle t = g[src.TriangleAt(k)];
    for (u32 c = 0; c < kCornersPerTriangle; ++c) {
      const CornerRecord corner =
          g[Guest<CornerRecord>{work.corners + CornerRecord::kSize * (3 * k + c)}];
      // Sorting loses the original place of a corner, so it travels with the record: triangle 5,
      // corner 2 is stored as 0x80000005.
      corner.triangle_and_corner() = (k & kTriangleMask) | c << kCornerShift;
      corner.material() = u16{t.material()};
      corner.vertex() = u16{t.vertices()[c]};
    }
  }
  g.Call(sym::game::CrtQsort, work.corners, corner_count, CornerRecord::kSize, kCompareCorners);
  const auto corner_at = [&](u32 i) {
    return g[Guest<CornerRecord>{work.corners + CornerRecord::kSize * i}];
  };
  // True where a new (material, vertex) pair begins, which holds only on sorted records. Vertex 2
  // used by materials 0 and 1 starts two runs and so becomes two vertices; used twice by material
  // 0 it stays one.
  const auto differs = [&](u32 i) {
    return i == 0 || corner_at(i).material() != corner_at(i - 1).material() ||
           corner_at(i).vertex() != corner_at(i - 1).vertex();
  };
  u32 vertices = 0;
  for (u32 i = 0; i < corner_count; ++i) vertices += differs(i) ? 1 : 0;
  work.map = g.Call(memory.allocate(), 2 * vertices);
  const u32 sets = Count(src.texture_set_count());
  const u32 created = GeometryCreate(g, static_cast<s32>(vertices), static_cast<s32>(nt),
                                     src.format() | (sets & 0xFF) << kFormatSetCountShift);
  const auto fail = [&](u32 made) {
    work.FreeAll();
    if (made != 0) GeometryRelease(g, made);
    return 0u;
  };
  if (work.map == 0 || created == 0) return fail(created);
  GeometryLock(g, created, kLockAll);
  const Geometry dst = GeometryAt(g, created);

  // Starts one below zero: differs(0) is true, so the first increment wraps to 0.
  u32 number = ~0u;
  for (u32 i = 0; i < corner_count; ++i) {
    if (differs(i)) ++number;
    const CornerRecord corner = corner_at(i);
    const u32 k = corner.triangle_and_corner() & kTriangleMask;
    const u32 c = corner.triangle_and_corner() >> kCornerShift;
    // Writing through the stored index keeps the triangles and their corners in source order; just
    // the vertex numbers change.
    const Triangle t = g[dst.TriangleAt(k)];
    t.vertices()[c] = static_cast<u16>(number);
    t.material() = u16{g[src.TriangleAt(k)].material()};
    g.Store<u16>(work.map + 2 * number, corner.vertex());
  }
  work.Free(work.corners);

  while (Count(dst.morph_target_count()) < targets) {
    if (GeometryAddMorphTarget(g, created) == -1) break;
  }
  if (Count(dst.morph_target_count()) != targets) return fail(created);
  for (u32 i = 0; i < targets; ++i) {
    const MorphTarget from = g[src.TargetAt(i)];
    const MorphTarget to = g[dst.TargetAt(i)];
    g.Store<u32>(work.tables[0] + 4 * i, from.positions());
    g.Store<u32>(work.tables[1] + 4 * i, to.positions());
    if (normals) {
      g.Store<u32>(work.tables[2] + 4 * i, from.normals());
      g.Store<u32>(work.tables[3] + 4 * i, to.normals());
    }
  }
  const bool prelight = (src.format() & kFormatPrelight) != 0;
  const u32 src_colours = src.prelight(), dst_colours = dst.prelight();
  for (u32 j = 0; j < vertices; ++j) {
    // With the map {0, 1, 2, 2, 3, 4}, new vertices 2 and 3 both copy old vertex 2.
    const u32 s = g.Load<u16>(work.map + 2 * j);
    if (prelight) {
      CopyGuest(g, dst_colours + kColourBytes * j, src_colours + kColourBytes * s, kColourBytes);
    }
    for (u32 i = 0; i < targets; ++i) {
      CopyGuest(g, g.Load<u32>(work.tables[1] + 4 * i) + kVertexBytes * j,
                g.Load<u32>(work.tables[0] + 4 * i) + kVertexBytes * s, kVertexBytes);
      if (normals) {
        CopyGuest(g, g.Load<u32>(work.tables[3] + 4 * i) + kVertexBytes * j,
                  g.Load<u32>(work.tables[2] + 4 * i) + kVertexBytes * s, kVertexBytes);
      }
    }
  }
  for (u32 set = 0; set < sets; ++set) {
    const u32 from = src.texture_sets()[set], to = dst.texture_sets()[set];
    for (u32 j = 0; j < vertices; ++j) {
      const u32 s = g.Load<u16>(work.map + 2 * j);
      CopyGuest(g, to + kTexCoordBytes * j, from + kTexCoordBytes * s, kTexCoordBytes);
    }
  }
  for (u32 i = 0; i < targets; ++i) {
    const MorphTarget t = g[dst.TargetAt(i)];
    // Computed afresh because vertices that no triangle uses were dropped, so the source's sphere
    // may be too large.
    MorphTargetComputeSphere(g, PointerTo(t), t.Sphere());
  }
  work.FreeTables();

  // The triangles took over their material indices unchanged, so the new list has to hold the
  // materials in the same order.
  if (!MaterialListCopy(g, dst.materials(), src.materials())) return fail(created);
  if (GeometryPluginsPresent(g) != 0) {
    const PluginRegistry registry = g[Guest<PluginRegistry>{kGeometryRegistry}];
    for (u32 at = registry.first_entry(); at != 0; at = g[Guest<PluginEntry>{at}].next()) {
      // Plugin blocks are copied as plain bytes; both geometries follow the same registry, so an
      // entry's offset is valid in both.
      const PluginEntry e = g[Guest<PluginEntry>{at}];
      const u32 offset = static_cast<u32>(s32{e.offset()});
      CopyGuest(g, created + offset, geometry + offset, static_cast<u32>(s32{e.size()}));
    }
  }
  // The map lives just for this call, so a callback that needs it later must copy it. The meshes
  // don't exist yet at this point.
  if (callback.address != 0) g.Call(callback, geometry, created, work.map, vertices);
  work.Free(work.map);
  if (GeometryUnlock(g, created) == 0) {
    GeometryRelease(g, created);
    return 0;
  }
  return created;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GeometryMaterialSpansFit),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySplitByMaterial),
    QV_SYMBOL_ROW(Cdecl, game::CompareCornersByMaterial),
};

}  // namespace
}  // namespace qv::game

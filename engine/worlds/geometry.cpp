/*
 * Builds, edits and frees geometries in guest memory. A geometry owns two main allocations: one
 * block with the record, prelight colours, texture coordinates and triangles, whose size is fixed
 * at creation, and a second with the morph targets, which is replaced when targets are added or
 * removed. Edits go between GeometryLock and GeometryUnlock: locking the triangles drops the mesh
 * header, and unlocking builds a new one when there is none. The reference count decides when
 * GeometryRelease hands the geometry to GeometryDestroy. Plugin data is constructed last and
 * destructed while the record is still whole.
 */
#include "engine/worlds/geometry.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/bounding_boxes.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/vectors.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/mesh_builder.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kGeometries{kGeometryRegistry};
constexpr u32 kMorphRecord = MorphTarget::kSize;
constexpr u32 kVertexBytes = 12;
constexpr u32 kMaterialFactorsAt = 12;

// Adds in unsigned 16-bit arithmetic, so passing 0xFFFF subtracts one: 1 + 0xFFFF = 0x10000, which
// is cut to 0.
s16 Adjusted(s16 count, u16 by) {
  return static_cast<s16>(static_cast<u16>(static_cast<u16>(count) + by));
}

u32 VertexCount(const Geometry& geo) {
  return static_cast<u32>(s32{geo.vertex_count()});
}

u32 TargetCount(const Geometry& geo) {
  return static_cast<u32>(s32{geo.morph_target_count()});
}

// Points every record of the block at its arrays: target i's follow all the records, S' bytes
// per target, positions first.
void PointTargets(const Env& g, const Geometry& geo, u32 stride) {
  const u32 count = TargetCount(geo);
  const u32 nv = VertexCount(geo);
  // Without arrays the pointers stay 0, and other code here takes 0 to mean that there are no
  // points to work on.
  const bool arrays = (geo.format() & kFormatNative) == 0 && nv > 0;
  // Two targets of 3 vertices with normals have a stride of 28 + 36 + 36 = 100. The records fill
  // bytes 0 to 55, target 0's arrays start at 56 and target 1's at 56 + 72 = 128, with its normals
  // at 164.
  const u32 first_array = geo.morph_targets() + kMorphRecord * count;
  for (u32 i = 0; i < count; ++i) {
    const MorphTarget target = g[geo.TargetAt(i)];
    target.positions() = 0;
    target.normals() = 0;
    if (!arrays) continue;
    target.positions() = first_array + (stride - kMorphRecord) * i;
    if ((geo.format() & kFormatNormals) != 0) {
      target.normals() = target.positions() + kVertexBytes * nv;
    }
  }
}

// A byte count of 64 bits as an allocation asks for it; 0 when it does not fit in 32 bits.
u32 Fitting(u64 bytes, bool& fits) {
  // The cut-down value is returned even when it doesn't fit, so callers must look at fits before
  // they allocate.
  fits = bytes <= 0xFFFFFFFFu;
  return static_cast<u32>(bytes);
}

}  // namespace

// The result is a view and not a copy: assignments through its fields write guest memory, and each
// read sees the current value.
Geometry GeometryAt(const Env& g, u32 geometry) {
  return g[Guest<Geometry>{geometry}];
}

u32 MorphTargetStride(const Geometry& geometry) {
  // A native geometry keeps no vertex arrays here, so a target is just its 28-byte record.
  if ((geometry.format() & kFormatNative) != 0) return kMorphRecord;
  const u32 nv = VertexCount(geometry);
  u32 stride = kMorphRecord + kVertexBytes * nv;
  if ((geometry.format() & kFormatNormals) != 0) stride += kVertexBytes * nv;
  return stride;
}

// Returns a geometry with one reference and one morph target, or 0 on failure. The first block is
// sized for all its arrays at once and then carved up in the same order. The morph targets,
// materials and plugin data follow, and a failure in the later steps frees the blocks already
// allocated.
u32 GeometryCreate(Env& g, s32 vertices, s32 triangles, u32 format) {
  if (vertices < 0) return 0;
  if (vertices > static_cast<s32>(kMaxGeometryVertices)) {
    RaiseError(g, kWorldModule, kErrorVertexLimit);
    return 0;
  }
  if (triangles < 0) return 0;
  // The count in bits 16 to 23 wins; only when it is 0 do the two flags decide, giving 2 sets or
  // 1.
  u32 sets = (format >> kFormatSetCountShift) & 0xFF;
  if (sets == 0) {
    sets = (format & kFormatTextureSets) != 0 ? 2 : (format & kFormatOneTextureSet) != 0 ? 1 : 0;
  }
  // The record has eight set slots; more would be written over what follows them.
  if (sets > kMaxTextureSets) return 0;
  // The flags are rebuilt from the final count so that the two can't disagree. Format 0x00030014
  // asks for 3 sets: flag 0x04 is cleared and 0x80 set, so the stored low byte is 0x90. The count
  // bits are not stored in the format; texture_set_count keeps the number.
  u32 low = format & 0xFF & ~(kFormatOneTextureSet | kFormatTextureSets);
  if (sets == 1) low |= kFormatOneTextureSet;
  if (sets >= 2) low |= kFormatTextureSets;
  const u32 stored = low | (format & kFormatKeptHigh);
  const bool native = (format & kFormatNative) != 0;
  const u32 nv = static_cast<u32>(vertices);
  const u32 nt = static_cast<u32>(triangles);

  // The size comes from the plugin registry and not from Geometry::kSize; the arrays start right
  // behind it.
  const u32 record_size = static_cast<u32>(s32{g[kGeometries].object_size()});
  // Summed in 64 bits because the triangle count has no upper limit of its own: 0x20000000
  // triangles of 8 bytes would wrap to 0 in 32 bits.
  u64 size = record_size;
  if (!native) {
    if ((format & kFormatPrelight) != 0) size += 4 * u64{nv};
    size += 8 * u64{nv} * sets + 8 * u64{nt};
  }
  bool fits = false;
  const u32 bytes = Fitting(size, fits);
  const MemoryFunctions memory = EngineMemory(g);
  const u32 geometry = fits ? g.Call(memory.allocate(), bytes) : 0;
  if (geometry == 0) return 0;
  const Geometry geo = GeometryAt(g, geometry);
  MaterialListInit(g, geo.materials());
  // These must be 0 before GeometryAddMorphTargets runs, since it reads the old block and count to
  // choose between allocating and reallocating.
  geo.morph_targets() = 0;
  geo.morph_target_count() = 0;
  geo.unused() = 0;
  geo.resource() = 0;
  geo.lock() = 0;
  geo.mesh_header() = 0;
  geo.type() = kObjectGeometry;
  geo.sub_type() = 0;
  geo.object_flags() = 0;
  geo.private_flags() = 0;
  geo.references() = 1;
  geo.texture_set_count() = static_cast<s32>(sets);
  for (u32 i = 0; i < kMaxTextureSets; ++i) geo.texture_sets()[i] = 0;
  geo.format() = stored;
  geo.triangle_count() = triangles;
  geo.vertex_count() = vertices;
  geo.prelight() = 0;
  geo.triangles() = 0;
  if (!native) {
    // Hands out the space behind the record in the order prelight, texture sets, triangles. With 3
    // vertices, prelight, one set and one triangle that is 12 + 24 + 8 = 44 bytes. An array with
    // no elements keeps a 0 address.
    u32 at = geometry + record_size;
    if ((stored & kFormatPrelight) != 0 && nv > 0) {
      geo.prelight() = at;
      at += 4 * nv;
    }
    if (nv > 0) {
      for (u32 i = 0; i < sets; ++i) {
        geo.texture_sets()[i] = at;
        at += 8 * nv;
      }
    }
    if (nt > 0) {
      geo.triangles() = at;
      // Only the material index is set here; the caller fills in the vertices.
      for (u32 i = 0; i < nt; ++i) g[geo.TriangleAt(i)].material() = kNoMaterial;
    }
  }
  // The call returns the previous target count, so success gives 0 here and the failure test has
  // to be against -1.
  if (GeometryAddMorphTargets(g, geometry, 1) == -1) {
    MaterialListFree(g, geo.materials());
    g.Call(memory.free(), geometry);
    return 0;
  }
  geo.ambient() = 1.0f;
  geo.second() = 1.0f;
  geo.diffuse() = 1.0f;
  if (!PluginsConstruct(g, kGeometries, geometry)) {
    g.Call(memory.free(), u32{geo.morph_targets()});
    g.Call(memory.free(), geometry);
    return 0;
  }
  return geometry;
}

u32 GeometryAddRef(Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  geo.references() = Adjusted(geo.references(), 1);
  return geometry;
}

// The attached resource is freed before the geometry, because its address is held in the record
// that GeometryDestroy frees. The result is 1 whether or not this was the last reference.
u32 GeometryRelease(Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  geo.references() = Adjusted(geo.references(), 0xFFFF);
  if (s16{geo.references()} <= 0) {
    if (geo.resource() != 0) g.Call(sym::game::ResourceArenaFree, u32{geo.resource()});
    GeometryDestroy(g, geometry);
  }
  return 1;
}

// The order matters: the mesh header, plugin data, morph targets and material list are all reached
// through the record, so the record's block is freed last. Prelight, texture coordinates and
// triangles lie in that same block and go with it.
u32 GeometryDestroy(Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  const MemoryFunctions memory = EngineMemory(g);
  // Plugin destructors see a live, fully locked geometry.
  geo.references() = Adjusted(geo.references(), 1);
  geo.lock() = static_cast<u16>(geo.lock() | kLockAll);
  if (geo.mesh_header() != 0) {
    MeshHeaderFree(g, {geo.mesh_header()});
    geo.mesh_header() = 0;
  }
  PluginsDestruct(g, kGeometries, geometry);
  if (geo.morph_targets() != 0) {
    g.Call(memory.free(), u32{geo.morph_targets()});
    geo.morph_targets() = 0;
  }
  MaterialListFree(g, geo.materials());
  geo.references() = Adjusted(geo.references(), 0xFFFF);
  g.Call(memory.free(), geometry);
  return 1;
}

// Flags are added to those already set; locks are not counted. Locking the triangles frees the
// meshes, and the zeroed header is what makes the next GeometryUnlock build new ones.
u32 GeometryLock(Env& g, u32 geometry, u32 flags) {
  const Geometry geo = GeometryAt(g, geometry);
  geo.lock() = static_cast<u16>(geo.lock() | flags);
  if ((flags & kLockTriangles) != 0 && geo.mesh_header() != 0) {
    MeshHeaderFree(g, {geo.mesh_header()});
    geo.mesh_header() = 0;
  }
  return geometry;
}

// Makes sure that meshes exist and returns 0 if they can't be built. An existing header is kept,
// so after a lock without kLockTriangles this does nothing. The lock bits are left as they are.
u32 GeometryUnlock(Env& g, u32 geometry) {
  const Geometry geo = GeometryAt(g, geometry);
  if (geo.mesh_header() != 0) return geometry;
  // A native geometry counts triangles it keeps no array for.
  const u32 nt = geo.triangles() != 0 ? static_cast<u32>(s32{geo.triangle_count()}) : 0;
  const Guest<TriangleBuildList> list = TriangleBuildListCreate(g, nt);
  if (!list) return 0;
  for (u32 i = 0; i < nt; ++i) {
    const Triangle t = g[geo.TriangleAt(i)];
    const u16 index = t.material();
    // The build list takes material addresses, not indices; a triangle without a material passes
    // 0.
    const u32 material = index == kNoMaterial ? 0 : MaterialListGet(g, geo.materials(), index);
    TriangleBuildListAdd(g, list, material, t.vertices()[0], t.vertices()[1], t.vertices()[2]);
  }
  const Guest<MeshHeader> header = MeshBuild(g, list, geo.format() & kFormatStrips);
  // After a failed build the list still belongs to this method, which destroys it; after a
  // successful one it isn't touched again.
  if (!header) {
    TriangleBuildListDestroy(g, list);
    return 0;
  }
  geo.mesh_header() = header.address;
  return geometry;
}

// Returns the index of the first new target, which is the old count, or -1 with the geometry's
// block and count unchanged.
s32 GeometryAddMorphTargets(Env& g, u32 geometry, s32 n) {
  const Geometry geo = GeometryAt(g, geometry);
  const MemoryFunctions memory = EngineMemory(g);
  const u32 stride = MorphTargetStride(geo);
  const s32 count = geo.morph_target_count();
  const u32 old_count = static_cast<u32>(count);
  const s64 wanted = s64{count} + n;
  // The sum is taken in 64 bits, and a negative total becomes a size that can't fit, so it ends in
  // the same failure path as a failed allocation.
  const u64 size = wanted < 0 ? ~u64{0} : u64{stride} * static_cast<u64>(wanted);
  bool fits = false;
  const u32 bytes = Fitting(size, fits);
  const u32 old_block = geo.morph_targets();
  u32 block = 0;
  if (fits) {
    block = old_block != 0 ? g.Call(memory.reallocate(), old_block, bytes)
                           : g.Call(memory.allocate(), bytes);
  }
  if (block == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return -1;
  }
  const u32 new_count = static_cast<u32>(wanted);
  const u32 arrays = old_count * (stride - kMorphRecord);
  // The records stand in front of the arrays, so adding records pushes the arrays up. Going from 1
  // to 2 targets with 3 vertices and no normals moves 36 bytes from offset 28 to 56. Those ranges
  // overlap, and the move must come before the new records are written, because they land on the
  // old arrays.
  if (old_block != 0 && arrays > 0) {
    CopyGuest(g, block + kMorphRecord * new_count, block + kMorphRecord * old_count, arrays);
  }
  geo.morph_targets() = block;
  geo.morph_target_count() = static_cast<s32>(new_count);
  // The old targets need new pointers as well, since the block may have moved and the arrays have
  // shifted. PointTargets reads the block and count from the geometry, so both are stored first.
  PointTargets(g, geo, stride);
  // New targets get an empty sphere and their owner; the contents of their arrays are left for the
  // caller to write.
  for (u32 i = old_count; i < new_count; ++i) {
    const MorphTarget t = g[geo.TargetAt(i)];
    t.centre_x() = 0.0f;
    t.centre_y() = 0.0f;
    t.centre_z() = 0.0f;
    t.radius() = 0.0f;
    t.geometry() = geometry;
  }
  return count;
}

s32 GeometryAddMorphTarget(Env& g, u32 geometry) {
  return GeometryAddMorphTargets(g, geometry, 1);
}

// Copies the remaining targets into a smaller block and frees the old one only afterwards, so a
// refused allocation leaves the geometry as it was.
u32 GeometryRemoveMorphTarget(Env& g, u32 geometry, s32 index) {
  const Geometry geo = GeometryAt(g, geometry);
  const u32 count = TargetCount(geo);
  // An index naming no target would copy one record past the new block.
  if (index < 0 || static_cast<u32>(index) >= count) {
    RaiseError(g, kWorldModule, kErrorInvalidArgument);
    return 0;
  }
  const MemoryFunctions memory = EngineMemory(g);
  const u32 stride = MorphTargetStride(geo);
  const u32 kept = count - 1;
  const u32 bytes = stride * kept;
  const u32 block = g.Call(memory.allocate(), bytes);
  if (block == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return 0;
  }
  const u32 old_block = geo.morph_targets();
  const u32 array_bytes = stride - kMorphRecord;
  // Here i counts old targets and j the kept ones. Removing index 1 of 3 sends records 0 and 2 to
  // places 0 and 1, and the arrays then start at 56 instead of 84.
  for (u32 i = 0, j = 0; i < count; ++i) {
    if (i == static_cast<u32>(index)) continue;
    CopyGuest(g, block + kMorphRecord * j, old_block + kMorphRecord * i, kMorphRecord);
    ++j;
  }
  if (array_bytes > 0) {
    for (u32 i = 0, j = 0; i < count; ++i) {
      if (i == static_cast<u32>(index)) continue;
      CopyGuest(g, block + kMorphRecord * kept + array_bytes * j,
                old_block + kMorphRecord * count + array_bytes * i, array_bytes);
      ++j;
    }
  }
  g.Call(memory.free(), old_block);
  geo.morph_targets() = block;
  geo.morph_target_count() = static_cast<s32>(kept);
  // The copied records still hold addresses in the freed block until this call rewrites them.
  PointTargets(g, geo, stride);
  return geometry;
}

// Writes a centre and radius, 16 bytes, to out; the target's own sphere changes only if out points
// at it. The centre is the middle of the bounding box and the radius the distance to the farthest
// point, times a slack factor. Points (0,0,0), (2,0,0) and (0,2,0) give centre (1,1,0) and a
// radius of the square root of 2 before the slack.
Guest<MorphTarget> MorphTargetComputeSphere(Env& g, Guest<MorphTarget> target, u32 out) {
  const MorphTarget t = g[target];
  const u32 positions = t.positions();
  // A target without positions (native data) has no points to bound.
  const u32 nv = positions != 0 ? VertexCount(GeometryAt(g, t.geometry())) : 0;
  StackLocal local(g, Box::kSize);
  for (u32 i = 0; i < Box::kSize; i += 4) g.Store<u32>(local.Address() + i, 0);
  const Box box = g[Guest<Box>{local.Address()}];
  BoxFromPoints(g, PointerTo(box), {positions}, static_cast<s32>(nv));
  const Vec3Value high = LoadVec3(g, box.maximum());
  const Vec3Value low = LoadVec3(g, box.minimum());
  // Both corners have been loaded into local values, so the guest stack space can be given back
  // here.
  local.Release();
  const Vec3Value centre = (high + low) * Load(g, 0.5f);
  Real d = Load(g, 0.0f);
  for (u32 i = 0; i < nv; ++i) {
    const Vec3Value p = LoadVec3(g, {positions + kVertexBytes * i});
    const Vec3Value v{p.x - centre.x, p.y - centre.y, p.z - centre.z};
    // Squared distances are enough to find the farthest point, which leaves a single square root
    // for the end.
    const Real squared = Dot(v, v);
    if (squared.value() > d.value()) d = squared;
  }
  const Real zero = Load(g, g.Load<f32>(kGeometrySphereZero));
  const Real radius = d.value() > zero.value() ? Sqrt(d) : d;
  const Real slack = Load(g, g.Load<f32>(kGeometrySphereSlack));
  StoreVec3(g, {out}, centre);
  g.Store<f32>(out + 12, (radius * slack).Single());
  return target;
}

// The indices are cut to 16 bits. The meshes don't follow by themselves: they are rebuilt only if
// the triangles are locked before the next unlock.
u32 TriangleSetVertices(Env& g, u32 geometry, Guest<Triangle> triangle, u32 a, u32 b, u32 c) {
  const Triangle t = g[triangle];
  t.vertices()[0] = static_cast<u16>(a);
  t.vertices()[1] = static_cast<u16>(b);
  t.vertices()[2] = static_cast<u16>(c);
  return geometry;
}

u32 TriangleGetVertices(Env& g, u32 geometry, Guest<Triangle> triangle, Out<u16> a, Out<u16> b,
                        Out<u16> c) {
  const Triangle t = g[triangle];
  a.Set(t.vertices()[0]);
  b.Set(t.vertices()[1]);
  c.Set(t.vertices()[2]);
  return geometry;
}

// Material 0 clears the triangle's material. Searching before appending keeps one list entry per
// material, so triangles that share a material share an index. If the append fails, the triangle
// keeps its old index and the result is 0.
u32 TriangleSetMaterial(Env& g, u32 geometry, Guest<Triangle> triangle, u32 material) {
  u16 index = kNoMaterial;
  if (material != 0) {
    const Guest<MaterialList> list = GeometryAt(g, geometry).materials();
    s32 found = MaterialListFind(g, list, material);
    if (found < 0) found = MaterialListAppend(g, list, material);
    if (found < 0) return 0;
    index = static_cast<u16>(found);
  }
  g[triangle].material() = index;
  return geometry;
}

u32 TriangleGetMaterial(Env& g, u32 geometry, Guest<Triangle> triangle) {
  const u16 index = g[triangle].material();
  if (index == kNoMaterial) return 0;
  return MaterialListGet(g, GeometryAt(g, geometry).materials(), index);
}

u32 GeometryForAllMaterials(Env& g, u32 geometry, MaterialWalkFn callback, u32 data) {
  const Guest<MaterialList> list = GeometryAt(g, geometry).materials();
  // The count is read again on each pass, so a callback that changes the list changes the length
  // of the walk.
  for (s32 i = 0; i < s32{g[list].count()}; ++i) {
    if (g.Call(callback, MaterialListGet(g, list, i), data) == 0) break;
  }
  return geometry;
}

u32 GeometryForAllMeshes(Env& g, u32 geometry, MeshWalkFn callback, u32 data) {
  const u32 header = GeometryAt(g, geometry).mesh_header();
  // There is no header before the first unlock or after a triangle lock, so the walk fails with 0.
  if (header == 0) return 0;
  return MeshHeaderForAllMeshes(g, {header}, callback, data) ? geometry : 0;
}

// Transforms each target's arrays in place and refreshes its sphere. The triangles aren't locked,
// so meshes that exist are kept. If the unlock fails, one reference is released, and the caller
// must not go on using the geometry on the strength of that reference.
u32 GeometryTransform(Env& g, u32 geometry, u32 matrix) {
  const Geometry geo = GeometryAt(g, geometry);
  geo.lock() = static_cast<u16>(geo.lock() | kLockVertices | kLockNormals);
  const u32 nv = VertexCount(geo);
  for (u32 i = 0; i < TargetCount(geo); ++i) {
    const MorphTarget t = g[geo.TargetAt(i)];
    const u32 positions = t.positions();
    const u32 normals = t.normals();
    if (positions != 0) g.Call(sym::game::Vec3TransformPoints, positions, positions, nv, matrix);
    if (normals != 0) {
      g.Call(sym::game::Vec3TransformVectors, normals, normals, nv, matrix);
      // A matrix with scale changes the length of the normals, so they are brought back to unit
      // length after the transform.
      for (u32 v = 0; v < nv; ++v) {
        const Guest<Vec3> normal{normals + kVertexBytes * v};
        Vec3NormalizeFast(g, normal, normal);
      }
    }
    MorphTargetComputeSphere(g, PointerTo(t), t.Sphere());
  }
  if (GeometryUnlock(g, geometry) == 0) {
    GeometryRelease(g, geometry);
    return 0;
  }
  return geometry;
}

// Gives a geometry with no vertices but a chosen bounding sphere. GeometryCreate has already added
// target 0, so it can be written at once; with no points, its radius has to come from the caller.
u32 GeometryCreateWithRadius(Env& g, f32 radius) {
  const u32 geometry = GeometryCreate(g, 0, 0, 0);
  if (geometry == 0) return 0;
  const MorphTarget t = g[GeometryAt(g, geometry).TargetAt(0)];
  t.centre_x() = 0.0f;
  t.centre_y() = 0.0f;
  t.centre_z() = 0.0f;
  t.radius() = radius;
  if (GeometryUnlock(g, geometry) == 0) {
    GeometryRelease(g, geometry);
    return 0;
  }
  return geometry;
}

u32 GeometrySetMaterialSurface(Env& g, u32 geometry, Guest<SurfaceFactors> factors) {
  const Guest<MaterialList> list = GeometryAt(g, geometry).materials();
  const SurfaceFactors f = g[factors];
  for (s32 i = 0; i < s32{g[list].count()}; ++i) {
    // The list holds addresses of materials, so the new factors also show wherever else the same
    // material is used.
    const Material m = g[Guest<Material>{MaterialListGet(g, list, i)}];
    m.ambient() = f32{f.ambient()};
    m.second() = f32{f.second()};
    m.diffuse() = f32{f.diffuse()};
  }
  return geometry;
}

// Returns an address inside the first material and not a copy, or 0 when the list is empty. Later
// materials may have other factors.
u32 GeometryGetMaterialSurface(Env& g, u32 geometry) {
  const MaterialList l = g[GeometryAt(g, geometry).materials()];
  if (l.entries() == 0) return 0;
  const u32 first = g.Load<u32>(l.entries());
  if (first == 0) return 0;
  return first + kMaterialFactorsAt;
}

u32 GeometryPluginsPresent(Env& g) {
  return g[kGeometries].first_entry();
}

// This and the next three methods bind the general registry calls to the geometry registry, the
// same one from which GeometryCreate reads its record size.
s32 GeometryRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                           PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kGeometries, size, id, constructor, destructor, copy);
}

s32 GeometrySetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                               PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, kGeometries, id, read, write, size);
}

s32 GeometrySetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, kGeometries, id, function);
}

s32 GeometryGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kGeometries, id);
}

// Opening stores the module's offset and counts the open; closing only lowers the count and leaves
// the offset in place. Both return globals unchanged.
u32 GeometryModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  g.Store<u32>(kGeometryModuleOffset, offset);
  g.Store<u32>(kGeometryModuleOpenCount, g.Load<u32>(kGeometryModuleOpenCount) + 1);
  return globals;
}

u32 GeometryModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kGeometryModuleOpenCount, g.Load<u32>(kGeometryModuleOpenCount) - 1);
  return globals;
}

namespace {

// Ties the functions to their symbols with the C calling convention. GeometryAt and
// MorphTargetStride have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GeometryCreate),
    QV_SYMBOL_ROW(Cdecl, game::GeometryAddRef),
    QV_SYMBOL_ROW(Cdecl, game::GeometryRelease),
    QV_SYMBOL_ROW(Cdecl, game::GeometryDestroy),
    QV_SYMBOL_ROW(Cdecl, game::GeometryLock),
    QV_SYMBOL_ROW(Cdecl, game::GeometryUnlock),
    QV_SYMBOL_ROW(Cdecl, game::GeometryAddMorphTargets),
    QV_SYMBOL_ROW(Cdecl, game::GeometryAddMorphTarget),
    QV_SYMBOL_ROW(Cdecl, game::GeometryRemoveMorphTarget),
    QV_SYMBOL_ROW(Cdecl, game::MorphTargetComputeSphere),
    QV_SYMBOL_ROW(Cdecl, game::TriangleSetVertices),
    QV_SYMBOL_ROW(Cdecl, game::TriangleGetVertices),
    QV_SYMBOL_ROW(Cdecl, game::TriangleSetMaterial),
    QV_SYMBOL_ROW(Cdecl, game::TriangleGetMaterial),
    QV_SYMBOL_ROW(Cdecl, game::GeometryForAllMaterials),
    QV_SYMBOL_ROW(Cdecl, game::GeometryForAllMeshes),
    QV_SYMBOL_ROW(Cdecl, game::GeometryTransform),
    QV_SYMBOL_ROW(Cdecl, game::GeometryCreateWithRadius),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetMaterialSurface),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetMaterialSurface),
    QV_SYMBOL_ROW(Cdecl, game::GeometryPluginsPresent),
    QV_SYMBOL_ROW(Cdecl, game::GeometryRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::GeometryGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::GeometryModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::GeometryModuleClose),
};

}  // namespace
}  // namespace qv::game

/*
 * Describes geometries, morph targets and triangles as views over fixed byte offsets in guest
 * memory, and declares the functions that work on them. Links between records are 32-bit guest
 * addresses, with 0 for an absent array or block. A caller creates a geometry, fills in its
 * triangles and target arrays, and unlocks it to get meshes; later edits are enclosed in a lock
 * and an unlock. Functions that return the geometry's address use 0 to report failure.
 */
#pragma once
// Geometries: the shared, reference-counted shapes that model parts draw (positions and
// normals per morph target, triangles with material indices, prelight colours, texture
// coordinates, a material list and the per-material meshes built from the triangles), with
// the lock and unlock that say when the meshes and device data are out of date, and the
// geometry module (engine plugin 0x503).

#include "engine/pipelines/plugin_registries.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/meshes.h"
#include "runtime/guest.h"

namespace qv::game {

// One key shape of a geometry. The records of all targets stand together at the start of the
// morph-target block, followed by their arrays, so the position and normal addresses must be set
// again whenever that block is replaced.
struct MorphTarget : GuestRecord<28> {
  // The way back to the owner, which MorphTargetComputeSphere needs for the vertex count.
  auto geometry() const { return Field<u32, 0>(); }
  auto centre_x() const { return Field<f32, 4>(); }
  auto centre_y() const { return Field<f32, 8>(); }
  auto centre_z() const { return Field<f32, 12>(); }
  auto radius() const { return Field<f32, 16>(); }
  auto positions() const { return Field<u32, 20>(); }
  auto normals() const { return Field<u32, 24>(); }
  // Centre and radius are four floats in a row at bytes 4 to 19, so this address can be passed as
  // the sphere output.
  u32 Sphere() const { return Address() + 4; }
};

// Three 16-bit vertex indices and a material index fill the 8 bytes; the material is a position in
// the geometry's own list, or kNoMaterial.
struct Triangle : GuestRecord<8> {
  auto vertices() const { return Field<u16[3], 0>(); }
  auto material() const { return Field<u16, 6>(); }
};

// The offsets are the layout in guest memory, so a field can't be moved or resized here alone. The
// eight texture-set addresses end at 52 + 32 = 84, where ambient begins; a ninth would overwrite
// it.
struct Geometry : GuestRecord<108> {
  auto type() const { return Field<u8, 0>(); }
  auto sub_type() const { return Field<u8, 1>(); }
  auto object_flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto unused() const { return Field<u32, 4>(); }
  auto format() const { return Field<u32, 8>(); }
  auto lock() const { return Field<u16, 12>(); }
  // Signed, so that GeometryRelease can test for zero or below.
  auto references() const { return Field<s16, 14>(); }
  auto triangle_count() const { return Field<s32, 16>(); }
  auto vertex_count() const { return Field<s32, 20>(); }
  auto morph_target_count() const { return Field<s32, 24>(); }
  auto texture_set_count() const { return Field<s32, 28>(); }
  Guest<MaterialList> materials() const { return {Address() + kGeometryMaterialsAt}; }
  auto triangles() const { return Field<u32, 44>(); }
  auto prelight() const { return Field<u32, 48>(); }
  auto texture_sets() const { return Field<u32[8], 52>(); }
  auto ambient() const { return Field<f32, 84>(); }
  auto second() const { return Field<f32, 88>(); }
  auto diffuse() const { return Field<f32, 92>(); }
  Guest<SurfaceFactors> Factors() const { return {Address() + 84}; }
  auto mesh_header() const { return Field<u32, 96>(); }
  auto resource() const { return Field<u32, 100>(); }
  // A separate allocation, unlike the triangles, prelight colours and texture sets, so it can be
  // replaced without moving the geometry itself.
  auto morph_targets() const { return Field<u32, 104>(); }

  Guest<Triangle> TriangleAt(u32 i) const { return {triangles() + i * Triangle::kSize}; }
  // The index isn't checked, and the address holds only until targets are added or removed, since
  // both can move the block.
  Guest<MorphTarget> TargetAt(u32 i) const { return {morph_targets() + i * MorphTarget::kSize}; }
};

constexpr u32 kGeometryPlugin = 0x503;
constexpr u32 kMaxTextureSets = 8;
// Keeps the highest vertex index, 65534, within the 16 bits a triangle has for it.
constexpr u32 kMaxGeometryVertices = 65535;
constexpr u16 kNoMaterial = 0xFFFF;
constexpr u32 kErrorVertexLimit = 6;
constexpr u32 kErrorInvalidArgument = 0x80000016;

// Format flags.
constexpr u32 kFormatStrips = 0x01;
constexpr u32 kFormatOneTextureSet = 0x04;
constexpr u32 kFormatPrelight = 0x08;
constexpr u32 kFormatNormals = 0x10;
constexpr u32 kFormatLit = 0x20;
constexpr u32 kFormatModulate = 0x40;
constexpr u32 kFormatTextureSets = 0x80;
constexpr u32 kFormatUnevicted = 0x02000000;
// Covers bits 24 to 27, which GeometryCreate carries over into the stored format; kFormatUnevicted
// is one of them.
constexpr u32 kFormatKeptHigh = 0x0F000000;
// The set count takes bits 16 to 23 of the format given to GeometryCreate: 0x00020000 asks for two
// sets.
constexpr u32 kFormatSetCountShift = 16;

// Lock flags.
constexpr u16 kLockTriangles = 0x01;
constexpr u16 kLockVertices = 0x02;
constexpr u16 kLockNormals = 0x04;
constexpr u16 kLockAll = 0x0FFF;

Geometry GeometryAt(const Env& g, u32 geometry);
// Bytes per morph target (its record and its arrays) for the geometry's format and vertices.
u32 MorphTargetStride(const Geometry& geometry);

u32 GeometryCreate(Env& g, s32 vertices, s32 triangles, u32 format);
u32 GeometryAddRef(Env& g, u32 geometry);
u32 GeometryRelease(Env& g, u32 geometry);
u32 GeometryDestroy(Env& g, u32 geometry);
u32 GeometryLock(Env& g, u32 geometry, u32 flags);
u32 GeometryUnlock(Env& g, u32 geometry);
s32 GeometryAddMorphTargets(Env& g, u32 geometry, s32 n);
s32 GeometryAddMorphTarget(Env& g, u32 geometry);
u32 GeometryRemoveMorphTarget(Env& g, u32 geometry, s32 index);
Guest<MorphTarget> MorphTargetComputeSphere(Env& g, Guest<MorphTarget> target, u32 out);
u32 TriangleSetVertices(Env& g, u32 geometry, Guest<Triangle> triangle, u32 a, u32 b, u32 c);
u32 TriangleGetVertices(Env& g, u32 geometry, Guest<Triangle> triangle, Out<u16> a, Out<u16> b,
                        Out<u16> c);
u32 TriangleSetMaterial(Env& g, u32 geometry, Guest<Triangle> triangle, u32 material);
u32 TriangleGetMaterial(Env& g, u32 geometry, Guest<Triangle> triangle);
// (material, data) -> the material, or NULL to end the walk
using MaterialWalkFn = GuestFn<u32(u32, u32)>;
u32 GeometryForAllMaterials(Env& g, u32 geometry, MaterialWalkFn callback, u32 data);
u32 GeometryForAllMeshes(Env& g, u32 geometry, MeshWalkFn callback, u32 data);
u32 GeometryTransform(Env& g, u32 geometry, u32 matrix);
u32 GeometryCreateWithRadius(Env& g, f32 radius);
u32 GeometrySetMaterialSurface(Env& g, u32 geometry, Guest<SurfaceFactors> factors);
u32 GeometryGetMaterialSurface(Env& g, u32 geometry);
u32 GeometryPluginsPresent(Env& g);
s32 GeometryRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                           PluginConstructor destructor, PluginCopyFn copy);
s32 GeometrySetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                               PluginSizeFn size);
s32 GeometrySetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 GeometryGetPluginOffset(Env& g, u32 id);
u32 GeometryModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 GeometryModuleClose(Env& g, u32 globals, u32 offset, u32 size);

}  // namespace qv::game

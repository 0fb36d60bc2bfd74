/*
 * Keeps the patch mesh references held by geometries and model parts in step with those objects'
 * construction, copying, streaming and destruction. Geometry hooks read the mesh from the stream
 * and own it. Part hooks stream nothing and take their link from the geometry in post-read or
 * select, switching the part to the patch pipeline as they do. A nonzero mesh word in either
 * record stands for one reference, so code that overwrites or clears it must settle the count.
 */
#include "engine/patches/patch_links.h"

#include "engine/core/image_data.h"
#include "engine/patches/patch_meshes.h"
#include "engine/patches/patch_module.h"
#include "engine/patches/patch_streams.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// The mesh the part's geometry carries, linked to the part with the patch pipeline.
void LinkGeometryMesh(Env& g, u32 part) {
  // A part without geometry counts as having no mesh: its old link is dropped and its pipeline
  // stays as it was.
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const u32 mesh = geometry != 0 ? PatchGeometryDataOf(g, geometry).mesh() : 0u;
  const PatchPartData data = PatchPartDataOf(g, part);
  // The new reference comes before the old release because both may be the same mesh. Relinking a
  // mesh at count 2 goes 2, 3, 2; the other order would touch 1, where a mesh lets go of its
  // geometry.
  if (mesh != 0) PatchMeshAddRef(g, mesh);
  const u32 old = data.mesh();
  if (old != 0) PatchMeshDestroy(g, old);
  data.mesh() = mesh;
  if (mesh != 0) ModelPartUsePatchPipeline(g, part);
}

}  // namespace

// The record lies inside the geometry at an offset loaded from guest memory. With a geometry at
// 0x1000 and an offset of 0x60, the mesh word is at 0x1060 and the instance word at 0x1064.
PatchGeometryData PatchGeometryDataOf(const Env& g, u32 geometry) {
  return g[Guest<PatchGeometryData>{geometry + g.Load<u32>(kPatchGeometryOffset)}];
}

u32 PatchGeometryConstruct(Env& g, u32 geometry, u32, u32) {
  const PatchGeometryData d = PatchGeometryDataOf(g, geometry);
  d.mesh() = 0;
  d.instance_word() = 0;
  return geometry;
}

u32 PatchGeometryDestruct(Env& g, u32 geometry, u32, u32) {
  const PatchGeometryData d = PatchGeometryDataOf(g, geometry);
  if (d.mesh() != 0) PatchMeshDestroy(g, d.mesh());
  // Clearing the word makes a second destruct release nothing.
  d.mesh() = 0;
  d.instance_word() = 0;
  return geometry;
}

// The destination's previous mesh word is overwritten without a release, so it must not hold a
// reference. The instance word is made afresh, not taken from the source.
u32 PatchGeometryCopy(Env& g, u32 destination, u32 source, u32, u32) {
  const PatchGeometryData to = PatchGeometryDataOf(g, destination);
  to.mesh() = u32{PatchGeometryDataOf(g, source).mesh()};
  to.instance_word() = PatchGeometryInstanceWord(g);
  if (to.mesh() != 0) PatchMeshAddRef(g, to.mesh());
  return destination;
}

u32 PatchGeometryStreamRead(Env& g, u32 stream, u32, u32 geometry, u32, u32) {
  const u32 mesh = PatchMeshStreamRead(g, stream);
  // Without a mesh the geometry keeps none and the extension read fails.
  if (mesh == 0) return 0;
  // The reference that came with the read mesh passes to the geometry, hence no PatchMeshAddRef.
  // The mesh points back and holds a counted reference in turn, which forms a cycle.
  PatchGeometryDataOf(g, geometry).mesh() = mesh;
  g[Guest<PatchMesh>{mesh}].geometry() = geometry;
  g.Call(sym::game::GeometryAddRef, geometry);
  return stream;
}

u32 PatchGeometryStreamWrite(Env& g, u32 stream, u32, u32 geometry, u32, u32) {
  return PatchMeshStreamWrite(g, PatchGeometryDataOf(g, geometry).mesh(), stream);
}

s32 PatchGeometryStreamSize(Env& g, u32 geometry, u32, u32) {
  const u32 mesh = PatchGeometryDataOf(g, geometry).mesh();
  return mesh != 0 ? PatchMeshStreamSize(g, mesh) : 0;
}

u32 PatchGeometryPostRead(Env& g, u32 geometry, u32, u32) {
  PatchGeometryDataOf(g, geometry).instance_word() = PatchGeometryInstanceWord(g);
  return 1;
}

u32 PatchGeometryInstanceWord(Env&) {
  return 0;
}

u32 PatchPartConstruct(Env& g, u32 part, u32, u32) {
  const PatchPartData d = PatchPartDataOf(g, part);
  // A constructed part has a level callback from the start; destruction sets it to zero.
  d.level_callback() = sym::game::PatchDefaultLevelCallback.address;
  d.level_data() = 0;
  d.mesh() = 0;
  return part;
}

u32 PatchPartDestruct(Env& g, u32 part, u32, u32) {
  const PatchPartData d = PatchPartDataOf(g, part);
  if (d.mesh() != 0) PatchMeshDestroy(g, d.mesh());
  d.mesh() = 0;
  d.level_callback() = 0;
  d.level_data() = 0;
  return part;
}

u32 PatchPartCopy(Env& g, u32 destination, u32 source, u32, u32) {
  const PatchPartData to = PatchPartDataOf(g, destination);
  const PatchPartData from = PatchPartDataOf(g, source);
  to.mesh() = u32{from.mesh()};
  to.level_callback() = u32{from.level_callback()};
  to.level_data() = u32{from.level_data()};
  if (to.mesh() != 0) PatchMeshAddRef(g, to.mesh());
  return destination;
}

// Parts add no bytes to a stream, since PatchPartPostRead can rebuild the link from the geometry.
// The read and write hooks hand the stream back to report success.
s32 PatchPartStreamSize(Env&, u32, u32, u32) {
  return 0;
}
u32 PatchPartStreamRead(Env&, u32 stream, u32, u32, u32, u32) {
  return stream;
}
u32 PatchPartStreamWrite(Env&, u32 stream, u32, u32, u32, u32) {
  return stream;
}

u32 PatchPartPostRead(Env& g, u32 part, u32, u32) {
  LinkGeometryMesh(g, part);
  return 1;
}
u32 PatchPartSelect(Env& g, u32 part, u32, u32, u32) {
  LinkGeometryMesh(g, part);
  return 1;
}

u32 ModelPartSetPatchMesh(Env& g, u32 part, u32 mesh) {
  const PatchPartData d = PatchPartDataOf(g, part);
  const u32 old = d.mesh();
  // Setting the mesh already held changes no count and does not ask for its geometry again.
  if (mesh == old) return part;
  if (mesh != 0) PatchMeshAddRef(g, mesh);
  if (old != 0) PatchMeshDestroy(g, old);
  d.mesh() = mesh;
  // No mesh has no geometry to give: the part keeps the one it has.
  if (mesh == 0) return part;
  g.Call(sym::game::ModelPartSetGeometry, part, g.Call(sym::game::PatchMeshGetGeometry, mesh), 0u);
  return part;
}

u32 ModelPartGetPatchMesh(Env& g, u32 part) {
  return PatchPartDataOf(g, part).mesh();
}

u32 ModelPartLinkGeometryPatch(Env& g, u32 part, u32) {
  LinkGeometryMesh(g, part);
  return part;
}

// The pipeline word is loaded at the time of the call, so kPatchPipelines must be filled before
// parts are linked.
u32 ModelPartUsePatchPipeline(Env& g, u32 part) {
  g[Guest<ModelPart>{part}].pipeline() = g.Load<u32>(kPatchPipelines);
  return part;
}

u32 ModelPartGetPatchPipelineKind(Env& g, u32 part) {
  const u32 pipeline = g[Guest<ModelPart>{part}].pipeline();
  if (pipeline == 0) return 0;
  const Pipeline p = g[Guest<Pipeline>{pipeline}];
  // The creator word counts only under the patch plugin's ownership; another owner's pipeline with
  // creator word 1 still gives 0.
  return p.owner() == kPatchPlugin ? u32{p.creator_word()} : 0u;
}

namespace {
// Binds the routines to their guest symbols. ModelPartLinkGeometryPatch takes its part in eax, and
// ModelPartUsePatchPipeline has two rows because it is reached through two entries.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryConstruct),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryDestruct),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryCopy),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryPostRead),
    QV_SYMBOL_ROW(Cdecl, game::PatchGeometryInstanceWord),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartConstruct),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartDestruct),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartCopy),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartPostRead),
    QV_SYMBOL_ROW(Cdecl, game::PatchPartSelect),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetPatchMesh),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetPatchMesh),
    QV_SYMBOL_ROW(Regcall, game::ModelPartLinkGeometryPatch, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartUsePatchPipeline),
    QV_SYMBOL_SLOT_ROW(Cdecl, game::ModelPartUsePatchPipeline),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetPatchPipelineKind),
};
}  // namespace

}  // namespace qv::game

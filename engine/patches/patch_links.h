#pragma once
// The patch module's plugin data on geometries and model parts: a geometry keeps the mesh
// whose control points are its vertices, a part keeps a link to that same mesh and draws
// through the patch pipeline.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kPatchPipelineKind = 1;

struct PatchGeometryData : GuestRecord<8> {
  auto mesh() const { return Field<u32, 0>(); }
  auto instance_word() const { return Field<u32, 4>(); }
};

PatchGeometryData PatchGeometryDataOf(const Env& g, u32 geometry);

u32 PatchGeometryConstruct(Env& g, u32 geometry, u32 offset, u32 size);
u32 PatchGeometryDestruct(Env& g, u32 geometry, u32 offset, u32 size);
u32 PatchGeometryCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 PatchGeometryStreamRead(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
u32 PatchGeometryStreamWrite(Env& g, u32 stream, u32 length, u32 geometry, u32 offset, u32 size);
s32 PatchGeometryStreamSize(Env& g, u32 geometry, u32 offset, u32 size);
u32 PatchGeometryPostRead(Env& g, u32 geometry, u32 offset, u32 size);
u32 PatchGeometryInstanceWord(Env& g);

u32 PatchPartConstruct(Env& g, u32 part, u32 offset, u32 size);
u32 PatchPartDestruct(Env& g, u32 part, u32 offset, u32 size);
u32 PatchPartCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
s32 PatchPartStreamSize(Env& g, u32 part, u32 offset, u32 size);
u32 PatchPartStreamRead(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
u32 PatchPartStreamWrite(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
u32 PatchPartPostRead(Env& g, u32 part, u32 offset, u32 size);
u32 PatchPartSelect(Env& g, u32 part, u32 offset, u32 size, u32 value);

u32 ModelPartSetPatchMesh(Env& g, u32 part, u32 mesh);
u32 ModelPartGetPatchMesh(Env& g, u32 part);
u32 ModelPartLinkGeometryPatch(Env& g, u32 part, u32 unused);
u32 ModelPartUsePatchPipeline(Env& g, u32 part);
u32 ModelPartGetPatchPipelineKind(Env& g, u32 part);

}  // namespace qv::game

#pragma once
// A patch mesh as its geometry's patch sub-chunk: the creation header, the present point
// arrays, the patches, then the material list chunk.

#include "runtime/guest.h"

namespace qv::game {

s32 PatchMeshStreamSize(Env& g, u32 mesh);
s32 PatchMeshChunkSize(Env& g, u32 mesh);
u32 PatchMeshStreamWrite(Env& g, u32 mesh, u32 stream);
u32 PatchMeshWrite(Env& g, u32 mesh, u32 stream);
u32 PatchMeshStreamRead(Env& g, u32 stream);

}  // namespace qv::game

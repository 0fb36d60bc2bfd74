#pragma once
// The game's own part pipeline: one model-part render node whose render callback binds the
// part's vertex buffer, lights the object and draws each mesh with two texture stages.

#include "runtime/guest.h"

namespace qv::game {

// The pipeline with the part render node, built; 0 when it cannot be made or edited.
u32 CreatePartPipeline(Env& g);

// Stream 0 from the entry, the object's lighting around every mesh of the entry.
void PartRenderCallback(Env& g, u32 entry, u32 object, u32 type, u32 flags);

// One 28-byte mesh record: shaders, the material's two texture transforms, the fixed
// stage states of stages 0 to 2, the indexed draw and the restores.
void DrawMeshTwoStage(Env& g, u32 entry, u32 mesh, u32 flags);

// The device library's inline stage-state accessors over its table in guest memory.
void DeviceGetTextureStageState(Env& g, u32 stage, u32 state, u32 out);
void DeviceSetTextureStageState(Env& g, u32 stage, u32 state, u32 value);

}  // namespace qv::game

#pragma once
// Texture coordinates, materials and model files of the object code: clearing a set of
// texture coordinates, giving a part's materials a texture, copying a model through a
// memory stream, loading one from a file, and the pipeline whose part node draws with the
// game's callback.

#include "runtime/guest.h"

namespace qv::game {

u32 PartClearTexCoords(Env& g, u32 part, u32 set);
void ModelVisitTexCoordRequest(Env& g, u32 model, u32 request, u32 flag);
u32 PartTextureVisitor(Env& g, u32 part);
u32 PartSlotTexture(Env& g, u32 part, u32 mode, u32 slot);
u32 ModelPrepareParts(Env& g, u32 model);
u32 PartSetWord108(Env& g, u32 record, u32 value);
// The copy, or 0; the memory written is freed on every path.
u32 ModelDuplicate(Env& g, u32 model);
u32 ModelLoadFile(Env& g, u32 file, u32 folder, u32 a, u32 b, u32 c, u32 d);
u32 CopyNameToStatic(Env& g, u32 name);
u32 PipelineWithPartCallback(Env& g);
u32 ResourceVisitorSetA(Env& g, u32 part);

}  // namespace qv::game

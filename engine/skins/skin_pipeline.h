#pragma once
// The skin pipeline: one node made from the default model-part render node with the skin
// callbacks, created with the device and destroyed with it, and its render callback, which
// draws a skinned model part in the 192-constant mode with the part's vertex constants,
// the two vertex streams and the program chosen for every mesh.

#include "runtime/guest.h"

namespace qv::game {

u32 SkinPipelineCreate(Env& g);
u32 SkinPipelineBuild(Env& g);
void SkinPipelineDestroy(Env& g);
void SkinPipelineDestroyCopy(Env& g);
u32 SkinPartRender(Env& g, u32 header, u32 part, u32 ignored, u32 flags);
void SkinConstantsBegin(Env& g);
void SkinConstantsBeginCopy(Env& g);
void SkinConstantsEnd(Env& g);
void SkinConstantsEndCopy(Env& g);
u32 SkinSetTextureStage(Env& g, u32 a, u32 b, u32 material, u32 d);
u32 SkinSetTextureStageForward(Env& g, u32 a, u32 b, u32 material, u32 d);

}  // namespace qv::game

#pragma once
// The callbacks that scroll the two texture transforms of a material's plugin and set its
// second-stage texture, the six values of each transform's texture matrix, the lock flags of
// a texture-coordinate set, and the play record of a clip entry and the scroll step record.

#include "runtime/guest.h"

namespace qv::game {

u32 MaterialScrollTransformCallback(Env& g, u32 material, u32 step);
u32 MaterialScrollStage1(Env& g, u32 material, u32 pair);
u32 MaterialScrollStage2(Env& g, u32 material, u32 pair);
void ModelScrollMaterialTransforms(Env& g, u32 model, u32 step);
u32 MaterialSetStageTexture(Env& g, u32 material, u32 texture);
u32 MaterialSetStageTextureCallback(Env& g, u32 material, u32 texture);
u32 MaterialStage1TextureMatrix(Env& g, u32 material, u32 out);
u32 MaterialStage2TextureMatrix(Env& g, u32 material, u32 out);
u32 UvSetLockFlags(Env& g, u32 set);

// On a clip entry's 32-byte play record.
u32 ClipPlayRecordReset(Env& g, u32 self);
u32 ClipPlayRecordEqual(Env& g, u32 a, u32 b);
// On a scroll step record.
u32 UvScrollStepSet(Env& g, u32 self, u32 set, u32 source);

}  // namespace qv::game

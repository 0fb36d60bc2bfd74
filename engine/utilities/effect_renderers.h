#pragma once
// The renderers of one mesh split by its material's effects kind: the emboss bump (its
// bumped texture sampled at the mesh's coordinates and at coordinates shifted along the
// light, computed per vertex into the dynamic vertex buffer), the bump with an environment
// map on stage 3, the environment map in one pass or over a base pass, and the second
// texture blended over the first.

#include "runtime/guest.h"

namespace qv::game {

// Register call: the packed normal word in eax, the three floats' address in ecx.
void NormalUnpack(Env& g, u32 packed, u32 out);
// Where the shifted coordinates were written; 0 when the mesh's vertex buffer or the
// dynamic buffer could not be had, and nothing was written.
u32 BumpOffsetCoordinates(Env& g, u32 mesh, u32 split, u32 block, u32 flags, u32 world);
void MaterialEffectRenderBump(Env& g, u32 mesh, u32 split, u32 block, u32 flags, u32 world);
void MaterialEffectRenderBumpEnv(Env& g, u32 mesh, u32 split, u32 block, u32 flags, u32 world);
void MaterialEffectRenderEnv(Env& g, u32 mesh, u32 split, u32 block, u32 flags);
void MaterialEffectRenderDual(Env& g, u32 mesh, u32 split, u32 block, u32 flags);

// The grey texture factor of an environment strength: the low byte of the scaled
// coefficient, truncated as the C runtime converts, in all four bytes.
u32 EffectTextureFactor(Env& g, f32 coefficient);

}  // namespace qv::game

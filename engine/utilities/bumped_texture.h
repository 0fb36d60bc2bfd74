#pragma once
// The texture the bump effects sample: the colours of a material's texture (or white) with
// the brightness of a bump texture, scaled to the colour picture's size, as its alpha.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kBumpedNameLength = 31;
constexpr u32 kTextureRasterType = 4;
// The source raster's format bits the bumped raster keeps: mip levels and their regeneration.
constexpr u32 kBumpedKeptFormatBits = 0x9000;

// (material texture or NULL, bump texture): a new texture with one reference in no
// dictionary, named by the two names interleaved; NULL when a creation fails.
u32 MaterialEffectMakeBumpedTexture(Env& g, u32 material_texture, u32 bump_texture);

}  // namespace qv::game

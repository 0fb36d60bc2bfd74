#pragma once
// Unit normals of a bicubic patch on its thirds grid, from its diagonal tangent nets
// stepped as difference tables, with a second grid just inside the patch for points where
// the tangents' product is too short.

#include "engine/patches/forward_differencing.h"
#include "runtime/guest.h"

namespace qv::game {

void PatchNormalGrid(Env& g, Guest<PatchNet> out, Guest<PatchNet> in);

}  // namespace qv::game

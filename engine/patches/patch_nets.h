#pragma once
// Nets made from other nets: a cubic triangle rewritten as the bicubic net of the same
// polynomial, and the nets of a patch's derivatives along two perpendicular directions.

#include "engine/patches/forward_differencing.h"
#include "runtime/guest.h"

namespace qv::game {

void TrianglePatchToNet(Env& g, Guest<PatchNet> out, Guest<PatchNet> in);
// The same rewriting of lanes [first, first + count), for walks of four lanes.
void TriangleNetLanes(const Env& g, Guest<PatchNet> out, Guest<PatchNet> in, u32 first, u32 count);

void PatchTangentNets(Env& g, Guest<PatchNet> f, Guest<PatchNet> gnet, f32 angle,
                      Guest<PatchNet> in);
void PatchDerivativeNet(Env& g, Guest<PatchNet> f, f32 angle, Guest<PatchNet> in);

}  // namespace qv::game

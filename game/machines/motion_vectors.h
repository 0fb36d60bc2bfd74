#pragma once
// The float helpers the movement code of the shuttles, the assemblies and the actor shares:
// a direction turned towards another at its own length (in the x-z plane or in space), the
// cosine of the angle between two vectors, a point's distance from a line and whether two
// segments cross, the last two seen from above.

#include "runtime/guest.h"
#include "runtime/kernel/args.h"

namespace qv::game {

// A t at or below the image's threshold turns towards -b by -t, written back into t's own
// argument slot as the game does.
void BlendDirectionFlat(Env& g, const kernel::Args& args, u32 a, u32 b, u32 out, f32 t);
// The same in space; eax carries nothing its callers read.
u32 ComputeMotionVectorsC(Env& g, const kernel::Args& args, u32 a, u32 b, u32 out, f32 t);
// The image's zero for a zero vector on either side.
f64 ComputeMotionVectorsE(Env& g, u32 a, u32 b);
f64 VectorCosineFlat(Env& g, u32 a, u32 b);
// The distance of r from the line through p towards q; q at p gives r's distance from p.
f64 PointLineDistanceFlat(Env& g, u32 p, u32 q, u32 r);
// Parallel lines cross only when they coincide, whatever the segments' extents.
u8 SegmentsCrossFlat(Env& g, u32 a1, u32 a2, u32 b1, u32 b2);

}  // namespace qv::game

#pragma once
// The exact tests of one triangle against a box, a sphere and a segment that the game's
// collision code and the tree queries run in loops. Each reads its thresholds from the
// image at every call and follows the x87 precision rule.

#include "engine/pipelines/bounding_boxes.h"
#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

// 1 when the triangle and the closed box overlap.
u32 TriangleBoxTest(Env& g, Guest<Box> box, Guest<Vec3> v0, Guest<Vec3> v1, Guest<Vec3> v2);
// 1 when the sphere touches the triangle; then the unit normal and the centre's signed
// distance from the plane are in the outs.
u32 SphereTriangleTest(Env& g, Guest<Sphere> sphere, Guest<Vec3> v0, Guest<Vec3> v1, Guest<Vec3> v2,
                       Guest<Vec3> normal_out, Guest<f32> distance_out);
// 1 when the segment start + s delta passes through the triangle's front; then s is in the
// out.
u32 SegmentTriangleTest(Env& g, Guest<Vec3> start, Guest<Vec3> delta, Guest<Vec3> v0,
                        Guest<Vec3> v1, Guest<Vec3> v2, Guest<f32> parameter_out);

}  // namespace qv::game

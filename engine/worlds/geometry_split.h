#pragma once
// Giving every material of a geometry a contiguous block of vertices: the test whether the
// materials' vertex spans already fit, and the rebuild that duplicates each vertex shared by
// materials and numbers the vertices material by material.

#include "engine/worlds/geometry.h"
#include "runtime/guest.h"

namespace qv::game {

// One corner of a triangle, as the split sorts them.
struct CornerRecord : GuestRecord<8> {
  auto triangle_and_corner() const { return Field<u32, 0>(); }  // corner in bits 30-31
  auto material() const { return Field<u16, 4>(); }
  auto vertex() const { return Field<u16, 6>(); }
};

// (source geometry, new geometry, vertex map, new vertex count)
using SplitCallback = GuestFn<u32(u32, u32, u32, u32)>;

u32 GeometryMaterialSpansFit(Env& g, u32 geometry, u32 result);
u32 GeometrySplitByMaterial(Env& g, u32 geometry, SplitCallback callback);
s32 CompareCornersByMaterial(Env& g, Guest<CornerRecord> a, Guest<CornerRecord> b);

}  // namespace qv::game

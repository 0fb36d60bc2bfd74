#pragma once
// Smoothed control-point normals: each point takes the normalised sum of its own normal and
// those of the points at its place that do not turn too far from it, so that patches meeting
// along an edge shade without a crease.

#include "runtime/guest.h"

namespace qv::game {

struct IndexList : GuestRecord<12> {
  auto count() const { return Field<s32, 0>(); }
  auto capacity() const { return Field<s32, 4>(); }
  auto entries() const { return Field<u32, 8>(); }
};

u32 PatchMeshSmoothNormals(Env& g, u32 mesh, f32 tolerance, f32 min_cosine, u32 source,
                           u32 destination);
u32 IndexListsCreate(Env& g, s32 count);
u32 IndexListsFree(Env& g, s32 count, u32 lists);
u32 IndexListAppend(Env& g, s32 i, u32 lists, u32 value);
u32 FindCoincidentPoints(Env& g, u32 positions, f32 tolerance, s32 count, u32 lists);
void AverageNormals(Env& g, s32 count, u32 source, f32 min_cosine, u32 destination, u32 lists);

}  // namespace qv::game

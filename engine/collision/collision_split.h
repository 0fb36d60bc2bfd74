#pragma once
// The builder's working records and its choice of split planes: for each axis the
// vertices nearest the median are tried as split values, every triangle is sorted to a
// side, and the split of least estimated cost is kept.

#include "engine/pipelines/bounding_boxes.h"
#include "runtime/guest.h"

namespace qv::game {

// One build's state, copied into each recursion level's frame.
struct CollisionBuildContext : GuestRecord<56> {
  auto vertex_count() const { return Field<u32, 0>(); }
  auto vertices() const { return Field<u32, 4>(); }  // vertex_count CollisionBuildVertex
  auto entries() const { return Field<u32, 8>(); }   // CollisionBuildEntry, reordered in place
  auto depth() const { return Field<u32, 12>(); }
  Guest<Box> box() const { return {Address() + 16}; }
  auto count() const { return Field<u32, 40>(); }
  auto first() const { return Field<u32, 44>(); }
  auto listed() const { return Field<u32, 48>(); }
  auto list() const { return Field<u32, 52>(); }  // guest pointers to listed vertex records
};

constexpr u32 kBuildVertexSize = 12;
constexpr u32 kBuildEntrySize = 8;
constexpr u32 kSideFlagBelow = 1;  // at or below the plane
constexpr u32 kSideFlagAbove = 2;  // at or above it
constexpr u32 kSideLeft = 1;
constexpr u32 kSideRight = 2;

struct CollisionBuildVertex : GuestRecord<12> {
  auto position() const { return Field<u32, 0>(); }
  auto flags() const { return Field<u32, 4>(); }  // the use count while listing
  auto key() const { return Field<f32, 8>(); }
};

struct CollisionBuildEntry : GuestRecord<8> {
  auto triangle() const { return Field<u32, 0>(); }  // the mesh's 8-byte triangle
  auto side() const { return Field<u32, 4>(); }
};

struct CollisionSplitStats : GuestRecord<16> {
  auto left_count() const { return Field<u32, 0>(); }
  auto right_count() const { return Field<u32, 4>(); }
  auto left_bound() const { return Field<f32, 8>(); }
  auto right_bound() const { return Field<f32, 12>(); }
};

inline CollisionBuildEntry BuildEntryAt(const Env& g, const CollisionBuildContext& c, u32 i) {
  return g[Guest<CollisionBuildEntry>{c.entries() + kBuildEntrySize * i}];
}
inline CollisionBuildVertex BuildVertexAt(const Env& g, const CollisionBuildContext& c, u32 i) {
  return g[Guest<CollisionBuildVertex>{c.vertices() + kBuildVertexSize * i}];
}

// TRUE with the axis byte offset and the split value written, FALSE with both untouched.
u32 CollisionBuildChooseSplit(Env& g, Guest<CollisionBuildContext> context, Guest<u32> axis_out,
                              Guest<f32> value_out);
// Every listed vertex's side flags against the plane.
void CollisionBuildSetSideFlags(Env& g, const CollisionBuildContext& c, u32 axis, f32 value);
void CollisionBuildClassify(Env& g, u32 context, u32 axis, f32 value,
                            Guest<CollisionSplitStats> stats);
// k + 2 - 2^(k+1) / b for k = floor(log2 b): 0, 1, 2 at 1, 2, 4.
double CollisionApproxLog2(Env& g, u32 b);
double CollisionBuildSplitCost(Env& g, u32 context, u32 axis, u32 stats);
double CollisionBuildAxisWeight(Env& g, f32 extent, f32 largest);
// The bits of the single-precision difference of the records' keys.
s32 CollisionBuildCompareKeys(Env& g, u32 a, u32 b);

}  // namespace qv::game

#pragma once
// Triangle strips: the strip builders that the mesh builder's strip hook can hold (group
// the triangles by material, stripify each group, join its strips into one, write a header
// of kind 1), the joining of strips, and the two stripifiers with the triangle adjacency,
// bucket lists, growth and marking they share.

#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/meshes.h"
#include "runtime/guest.h"

namespace qv::game {

struct StripNode : GuestRecord<16> {
  auto indices() const { return Field<u32, 0>(); }  // u16 entries, 4 bytes per capacity
  auto count() const { return Field<u32, 4>(); }
  auto capacity() const { return Field<u32, 8>(); }
  auto next() const { return Field<u32, 12>(); }
};

struct StripTriangleNode : GuestRecord<36> {
  auto position() const { return Field<u32, 0>(); }
  // The edge records of (vertex k, vertex k + 1).
  auto edge0() const { return Field<u32, 4>(); }
  auto edge1() const { return Field<u32, 8>(); }
  auto edge2() const { return Field<u32, 12>(); }
  auto next() const { return Field<u32, 16>(); }
  auto previous() const { return Field<u32, 20>(); }
  auto used() const { return Field<u32, 24>(); }
  auto visited() const { return Field<u32, 28>(); }
  auto adjacency() const { return Field<u8, 32>(); }
  u32 Edge(u32 k) const {
    const u32 i = k % 3;
    return i == 0 ? u32{edge0()} : i == 1 ? u32{edge1()} : u32{edge2()};
  }
};

struct StripEdge : GuestRecord<16> {
  auto first_vertex() const { return Field<u16, 0>(); }
  auto second_vertex() const { return Field<u16, 2>(); }
  auto first_triangle() const { return Field<u32, 4>(); }
  auto second_triangle() const { return Field<u32, 8>(); }  // NULL while not shared
  auto next() const { return Field<u32, 12>(); }
};

struct StripPools : GuestRecord<8> {
  auto nodes() const { return Field<Guest<FixedPool>, 0>(); }
  auto edges() const { return Field<Guest<FixedPool>, 4>(); }
};

// The bucket list heads by adjacency count 0 to 3.
constexpr u32 kStripBuckets = 4;
constexpr u32 kStripBucketsSize = 4 * kStripBuckets;
// Growth and marking modes: trial marks visited, commit marks used.
constexpr u32 kStripTrial = 0;
constexpr u32 kStripCommit = 1;

Guest<MeshHeader> MeshBuildStripsOriented(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsUnoriented(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsBestOriented(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsBestUnoriented(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsSearchOriented(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsSearchUnoriented(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsPerTriangle(Env& g, Guest<TriangleBuildList> list, u32 data);
Guest<MeshHeader> MeshBuildStripsGreedy(Env& g, Guest<TriangleBuildList> list, u32 try_rotations,
                                        u32 keep_orientation);
Guest<MeshHeader> MeshBuildStripsSearch(Env& g, Guest<TriangleBuildList> list, u32 ignored,
                                        u32 keep_orientation);
// 1 after joining, 0 for an empty list (and, leaving the list as it was, when the joined
// strip cannot be allocated).
u32 StripListJoin(Env& g, u32 list, u32 keep_orientation);

// Both give 1, or 0 when an allocation failed (the strips committed so far stay listed).
u32 StripifyGreedy(Env& g, u32 triangles, u32 n, u32 list, u32 try_rotations);
u32 StripifySearch(Env& g, u32 triangles, u32 n, u32 list);
u32 TriangleAdjacencyBuild(Env& g, u32 edge_head, u32 n, Guest<StripPools> pools, u32 triangles);
// The record of the directed edge (a, b) for the node: the first unshared record (b, a)
// gains it as second triangle, else a new record heads the list; 0 when none can be had.
u32 TriangleAdjacencyFindOrAddEdge(Env& g, u32 edge_head, Guest<FixedPool> edges, u32 node, u16 a,
                                   u16 b);
u32 TriangleAdjacencyFree(Env& g, u32 edge_head, Guest<StripPools> pools, u32 node_array, u32 n);
void StripMarkTriangle(Env& g, u32 mode, Guest<StripTriangleNode> node, u32 buckets);
u32 StripGrow(Env& g, Guest<StripNode> strip, u32 buckets, u32 triangles, u32 mode, u32 edge);

// Appends one index (the buffer has room: strips are sized for their longest form).
void StripAppend(Env& g, const StripNode& strip, u32 index);
// Frees the strip's buffer and gives its node back to the build's strip-node pool.
void StripDrop(Env& g, u32 strip);
// Frees every strip of the list (buffers and nodes) and empties it.
void StripListFree(Env& g, u32 list);

}  // namespace qv::game

#pragma once
// The records the world collision queries share beside the world's own (its sector tree's
// nodes are the worlds' records): model parts' collision flag, the caller's query, the
// triangle handed to a triangle callback and the contexts the walks hand their callbacks;
// and the image values the queries read.

#include "engine/collision/collision_data.h"
#include "engine/collision/collision_queries.h"
#include "engine/collision/triangle_tests.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/bounding_boxes.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/world_records.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u8 kPartCollides = 0x1;

// The collision plugin's words: the sector's data, the engine's query stamp and the part's.
inline u32 SectorCollisionSlot(const Env& g, u32 sector) {
  return sector + g.Load<u32>(kCollisionSectorOffset);
}
inline u32 QueryStampSlot(const Env& g) {
  return kEngineGlobals + g.Load<u32>(kCollisionEngineOffset);
}
inline u32 PartStampSlot(const Env& g, u32 part) {
  return part + g.Load<u32>(kCollisionPartOffset);
}

// A 24-byte shape and its kind.
struct CollisionQuery : GuestRecord<28> {
  auto part() const { return Field<u32, 0>(); }
  auto kind() const { return Field<u32, 24>(); }
};
enum class QueryKind { kPoint, kSegment, kSphere, kBox, kModelPart, kRefused };

struct CollisionTriangle : GuestRecord<40> {
  Guest<Vec3> normal() const { return {Address()}; }
  Guest<Vec3> point() const { return {Address() + 12}; }
  auto index() const { return Field<s32, 24>(); }
  auto v0() const { return Field<u32, 28>(); }
  auto v1() const { return Field<u32, 32>(); }
  auto v2() const { return Field<u32, 36>(); }
};

// (query, sector, data) for sectors; (query, sector, triangle or part, distance, data) for
// triangles and parts.
using QuerySectorCallback = GuestFn<u32(u32, u32, u32)>;
using QueryHitCallback = GuestFn<u32(u32, u32, u32, f32, u32)>;
// (count, first, context) -> 0 to stop.
using TriangleRangeCallback = GuestFn<u32(u32, u32, u32)>;
// (sector or part, data) -> NULL to stop.
using WalkCallback = GuestFn<u32(u32, u32)>;

struct CollisionUserCallbackTriple : GuestRecord<12> {
  auto query() const { return Field<u32, 0>(); }
  auto callback() const { return Field<u32, 4>(); }
  auto data() const { return Field<u32, 8>(); }
};

struct LineTriangleContext : GuestRecord<72> {
  Guest<CollisionLineSlopes> slopes() const { return {Address()}; }
  Guest<LineSegment> clipped() const { return {Address() + 24}; }
  auto sector() const { return Field<u32, 48>(); }
  auto query() const { return Field<u32, 52>(); }
  Guest<Vec3> delta() const { return {Address() + 56}; }
  auto triple() const { return Field<u32, 68>(); }
};

struct SphereInfo : GuestRecord<8> {
  auto sphere() const { return Field<u32, 0>(); }
  auto inverse_radius() const { return Field<f32, 4>(); }
};

struct VolumeTriangleContext : GuestRecord<44> {
  Guest<Box> box() const { return {Address()}; }
  auto sector() const { return Field<u32, 24>(); }
  auto map_callback() const { return Field<u32, 28>(); }
  auto direct_callback() const { return Field<u32, 32>(); }
  auto sphere_info() const { return Field<u32, 36>(); }
  auto triple() const { return Field<u32, 40>(); }
};

struct ModelPartQueryContext : GuestRecord<28> {
  auto query() const { return Field<u32, 0>(); }
  auto callback() const { return Field<u32, 4>(); }
  auto data() const { return Field<u32, 8>(); }
  auto sector() const { return Field<u32, 12>(); }
  auto part_test() const { return Field<u32, 16>(); }
  auto left_out() const { return Field<u32, 20>(); }
  auto shape() const { return Field<u32, 24>(); }
};

// The segment of a model-part query: its start is the query's, the direction a unit vector.
struct QuerySegmentRecord : GuestRecord<24> {
  auto query() const { return Field<u32, 0>(); }
  Guest<Vec3> direction() const { return {Address() + 4}; }
  auto length() const { return Field<f32, 16>(); }
  auto inverse_length() const { return Field<f32, 20>(); }
};

// A node of a sector's stored triangle tree, in heap order from node 1.
struct StoredTreeNode : GuestRecord<3> {
  auto head() const { return Field<u8, 0>(); }
  auto split_vertex() const { return Field<u8, 1>(); }
  auto first() const { return Field<u8, 2>(); }
};
constexpr u8 kStoredSplit = 0x80;

inline f32 CollisionZero(const Env& g) {
  return g.Load<f32>(kFloatZero.address);
}
inline f32 CollisionOne(const Env& g) {
  return g.Load<f32>(kFloatOne.address);
}

}  // namespace qv::game

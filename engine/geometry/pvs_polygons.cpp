/*
 * Provides the geometry and list handling for polygons kept in guest memory. A polygon record
 * points to a singly linked vertex list that ends in 0, and lists are built by appending through a
 * tail word owned by the caller. A plane is a normal of any length, a distance term and the
 * inverse of that length, as PvsPlaneFromPoints writes it; PvsSignedDistance reads it, and the
 * side tests rest on that. Blocks come from the engine's allocate hook, and a refused one is
 * reported as 0.
 */
#include "engine/geometry/pvs_polygons.h"

#include <cmath>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_records.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

struct V3 {
  f32 x, y, z;
};

V3 Load3(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}

void Store3(Env& g, u32 at, const V3& v) {
  g.Store<f32>(at, v.x);
  g.Store<f32>(at + 4, v.y);
  g.Store<f32>(at + 8, v.z);
}

// The engine's length function takes a guest address, so the vector is placed on the guest stack
// for the call.
f32 LengthOf(Env& g, const V3& v) {
  StackLocal at(g, 12);
  Store3(g, at.Address(), v);
  const f32 length = g.Call(sym::game::Vec3Length, at.Address());
  at.Release();
  return length;
}

V3 Minus(const V3& a, const V3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace

// The last factor turns the result into a true distance, so the normal need not be a unit vector.
// With normal (0, 0, 2), d -4 and inverse length 0.5, a point at z = 5 gives (10 - 4) * 0.5 = 3.
f32 PvsSignedDistance(const Env& g, u32 plane, u32 point) {
  const V3 n = Load3(g, plane), p = Load3(g, point);
  f32 e = n.x * p.x;
  e = e + n.y * p.y;
  e = e + n.z * p.z;
  e = e + g.Load<f32>(plane + 12);
  return e * g.Load<f32>(plane + 16);
}

u32 PvsVertexAppend(Env& g, u32 tail, u32 point) {
  const u32 vertex = g.Call(EngineMemory(g).allocate(), kPvsVertexSize);
  if (vertex == 0) return 0;
  // Just the position and the next link are set; the bytes between, where an edge plane may go,
  // are left as allocated.
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(vertex + 4 * k, g.Load<u32>(point + 4 * k));
  g.Store<u32>(vertex + kPvsVertexNext, 0);
  PvsLinkAtTail(g, tail, vertex, kPvsVertexNext);
  return vertex;
}

// With a tail of 0 the item starts the list, and the caller has to note the head itself.
void PvsLinkAtTail(Env& g, u32 tail, u32 item, u32 next_offset) {
  if (const u32 last = g.Load<u32>(tail)) g.Store<u32>(last + next_offset, item);
  g.Store<u32>(tail, item);
}

u32 PvsVertexCount(Env& g, u32 first) {
  u32 n = 0;
  for (u32 v = first; v != 0; v = g.Load<u32>(v + kPvsVertexNext)) ++n;
  return n;
}

// Heron's formula from the three side lengths: sides 3, 4 and 5 give s = 6 and the root of 1 * 2 *
// 3 * 6 = 36, an area of 6.
f32 PvsTriangleArea(Env& g, u32 p0, u32 p1, u32 p2) {
  const V3 a0 = Load3(g, p0), a1 = Load3(g, p1), a2 = Load3(g, p2);
  const f32 a = LengthOf(g, Minus(a2, a1));
  const f32 b = LengthOf(g, Minus(a1, a0));
  const f32 c = LengthOf(g, Minus(a0, a2));
  const f32 s = (c + b + a) * g.Load<f32>(kFloatHalf.address);
  const f32 p = (s - c) * (s - b) * (s - a) * s;
  const f32 zero = g.Load<f32>(kFloatZero.address);
  // Rounding can push the product of a very thin triangle below zero, where the root would not be
  // a number; such a triangle has area zero.
  return p > zero ? std::sqrt(p) : zero;
}

// Sums a fan of triangles around the first vertex, which is exact for a convex polygon. Fewer than
// three vertices give 0, but first itself must not be 0.
f32 PvsOccluderArea(Env& g, u32 first) {
  f32 area = 0.0f;
  u32 v = g.Load<u32>(first + kPvsVertexNext);
  while (v != 0) {
    const u32 next = g.Load<u32>(v + kPvsVertexNext);
    if (next == 0) break;
    area = area + PvsTriangleArea(g, next, v, first);
    v = next;
  }
  return area;
}

// The normal is (p0 - p1) x (p2 - p0), so the order of the points picks the positive side. Points
// (1, 0, 0), (0, 0, 0) and (0, 1, 0) give (0, 0, 1), and swapping the first and last flips it. The
// points must not lie on one line, or the normal has no length to invert.
void PvsPlaneFromPoints(Env& g, u32 p0, u32 p1, u32 p2, u32 plane) {
  const V3 a0 = Load3(g, p0), a1 = Load3(g, p1), a2 = Load3(g, p2);
  const V3 u = Minus(a0, a1), w = Minus(a2, a0);
  const V3 n{u.y * w.z - w.y * u.z, u.z * w.x - w.z * u.x, u.x * w.y - u.y * w.x};
  // Stored before the length call below, which reads the normal from the plane's address.
  Store3(g, plane, n);
  f32 dot = a1.x * n.x;
  dot = dot + a1.y * n.y;
  dot = dot + a1.z * n.z;
  g.Store<f32>(plane + 12, -dot);
  g.Store<f32>(plane + 16, g.Load<f32>(kFloatOne.address) / g.Call(sym::game::Vec3Length, plane));
}

u32 PvsPointOnPlane(Env& g, u32 plane, u32 point, f32 tolerance) {
  const f32 e = PvsSignedDistance(g, plane, point);
  // Both limits are included, so a distance equal to the tolerance counts as on the plane, while
  // PvsPointPlaneSide gives it a side.
  return -tolerance <= e && e <= tolerance ? 1 : 0;
}

// Returns 1 for the positive side, 2 for the negative and 3 for strictly within the tolerance.
u32 PvsPointPlaneSide(Env& g, u32 plane, u32 point, f32 tolerance) {
  const f32 e = PvsSignedDistance(g, plane, point);
  if (e >= tolerance) return 1;
  if (e <= -tolerance) return 2;
  return 3;
}

u32 PvsPointPlaneSideOrZero(Env& g, u32 plane, u32 point, f32 tolerance) {
  const u32 side = PvsPointPlaneSide(g, plane, point, tolerance);
  return side == 3 ? 0 : side;
}

// The centre is the average of the vertices, so the sphere holds them all but need not be the
// smallest. Vertices (0, 0, 0) and (4, 0, 0) give centre (2, 0, 0) and radius 2. The list must not
// be empty, because the average divides by its count.
void PvsVertexListSphere(Env& g, u32 head, u32 centre, u32 radius, u32 farthest) {
  g.Store<f32>(radius, 0.0f);
  V3 c{0.0f, 0.0f, 0.0f};
  u32 n = 0;
  for (u32 v = g.Load<u32>(head); v != 0; v = g.Load<u32>(v + kPvsVertexNext)) {
    const V3 p = Load3(g, v);
    c = {c.x + p.x, c.y + p.y, c.z + p.z};
    ++n;
  }
  const f32 scale = g.Load<f32>(kFloatOne.address) / static_cast<f32>(n);
  c = {c.x * scale, c.y * scale, c.z * scale};
  Store3(g, centre, c);
  for (u32 v = g.Load<u32>(head); v != 0; v = g.Load<u32>(v + kPvsVertexNext)) {
    const V3 d = Minus(Load3(g, v), c);
    const f32 q = d.x * d.x + d.y * d.y + d.z * d.z;
    // The radius word holds the squared distance until the last line. On a tie the earlier vertex
    // stays the farthest, and if every vertex lies on the centre, farthest is not written.
    if (q > g.Load<f32>(radius)) {
      g.Store<f32>(radius, q);
      for (u32 k = 0; k < 3; ++k) g.Store<u32>(farthest + 4 * k, g.Load<u32>(v + 4 * k));
    }
  }
  g.Store<f32>(radius, std::sqrt(g.Load<f32>(radius)));
}

u32 PvsOccluderCopy(Env& g, u32 occluder) {
  const u32 copy = g.Call(EngineMemory(g).allocate(), kPvsOccluderSize);
  if (copy == 0) return 0;
  // The vertex pointer is copied but not the vertices, so both records share one list until one of
  // them is given its own.
  CopyGuest(g, copy, occluder, kPvsOccluderCopied);
  g.Store<u32>(copy + kPvsOccluderNext, 0);
  return copy;
}

void PvsOccluderInit(Env& g, u32 occluder, u32 vertices, u32 not_occluder, u32 n_x, u32 n_y,
                     u32 n_z, u32 d, u32 inv_length, u32 side, u32 sort_key, u32 borrowed,
                     u32 sector_index, u32 source, u32 sector, u32 occluder_done, u32 c_x, u32 c_y,
                     u32 c_z, u32 radius, u32 f_x, u32 f_y, u32 f_z) {
  // The arguments come in a different order from the record, so each is paired with its offset.
  // These 21 words fill bytes 0 to 83; the cone angle at 84 is not set here.
  const struct {
    u32 offset, value;
  } fields[] = {{0, borrowed},      {4, sort_key},       {8, source},        {12, vertices},
                {16, n_x},          {20, n_y},           {24, n_z},          {28, d},
                {32, inv_length},   {36, side},          {40, sector_index}, {44, sector},
                {48, not_occluder}, {52, occluder_done}, {56, c_x},          {60, c_y},
                {64, c_z},          {68, radius},        {72, f_x},          {76, f_y},
                {80, f_z}};
  for (const auto& f : fields) g.Store<u32>(occluder + f.offset, f.value);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsVertexAppend),
    QV_SYMBOL_ROW(Cdecl, game::PvsVertexCount),
    QV_SYMBOL_ROW(Regcall, game::PvsTriangleArea, "eax ecx edx"),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderArea, "edi"),
    QV_SYMBOL_ROW(Regcall, game::PvsPlaneFromPoints, "eax ecx edx esi"),
    QV_SYMBOL_ROW(Regcall, game::PvsPointOnPlane, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::PvsPointPlaneSide, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::PvsPointPlaneSideOrZero, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::PvsVertexListSphere, "eax ecx esi"),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderCopy),
    QV_SYMBOL_ROW(Regcall, game::PvsOccluderInit, "eax ecx edx"),
};

}  // namespace
}  // namespace qv::game

/*
 * Turns the triangles of each world sector into occluder polygons on one world-wide linked list
 * and merges neighbours to shorten it. PvsBuildAllOccluders runs PvsBuildSectorOccluders once per
 * sector through the engine's sector walk, then marks the world as ready. Each sector appends
 * behind the polygons already there, so its own form one unbroken stretch, and merging, counting
 * and tidying work on that stretch alone. Polygons are put together in a scratch record on the
 * guest stack, and only heap copies of it enter the list.
 */
#include "engine/geometry/pvs_occluders.h"

#include "engine/core/guest_locals.h"
#include "engine/geometry/pvs_merge.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kPlane = 16;
constexpr u32 kCentre = 56;
constexpr u32 kRadius = 68;
constexpr u32 kFarthest = 72;

u32 Next(const Env& g, u32 polygon) {
  return g.Load<u32>(polygon + kPvsOccluderNext);
}

bool Opaque(const Env& g, u32 material) {
  if (material == 0) return true;
  // Byte 7 must be 0xFF and the texture, if there is one, must have 0 at +48. A polygon that fails
  // is still built, but carries the not-occluder flag.
  if (g.Load<u8>(material + 7) != 0xFF) return false;
  const u32 texture = g.Load<u32>(material);
  return texture == 0 || g.Load<u8>(texture + 48) == 0;
}

// The plane through the outline's first three vertices and its sphere.
void Shape(Env& g, u32 polygon) {
  const u32 v0 = g.Load<u32>(polygon + kPvsOccluderVertices);
  // The outline needs at least three vertices here, since the links are followed without a test.
  const u32 v1 = g.Load<u32>(v0 + kPvsVertexNext);
  PvsPlaneFromPoints(g, v0, v1, g.Load<u32>(v1 + kPvsVertexNext), polygon + kPlane);
  PvsVertexListSphere(g, polygon + kPvsOccluderVertices, polygon + kCentre, polygon + kRadius,
                      polygon + kFarthest);
}

// One polygon of the three vertices, appended to the world's list after the running tail.
void AddTriangle(Env& g, u32 sector, u32 list, u32 tail, u32 record, const u32 (&corners)[3],
                 u32 not_occluder) {
  const u32 outline = record + kPvsOccluderVertices;
  StackLocal last(g, 4);
  g.Store<u32>(last.Address(), 0);
  // The scratch record is reused for each triangle, so leftovers of the previous one, above all
  // its outline pointer, must go first.
  for (u32 i = 0; i < kPvsOccluderSize; i += 4) g.Store<u32>(record + i, 0);
  bool built = true;
  for (u32 corner : corners) {
    const u32 v = PvsVertexAppend(g, last.Address(), corner);
    built = built && v != 0;
    if (!built) break;
    // Only the first vertex sets the head; later ones are chained through the `last` word.
    if (g.Load<u32>(outline) == 0) g.Store<u32>(outline, v);
  }
  last.Release();
  if (built) PvsOccluderTidy(g, outline);
  // Covers both a failed append, which may leave a partial outline to free, and an outline that
  // tidying emptied.
  if (!built || g.Load<u32>(outline) == 0) {
    PvsVertexListFree(g, outline);
    return;
  }
  g.Store<u32>(record, 1);
  g.Store<f32>(record + 4, -1.0f);
  // The index at +40 and the sector at +44 are what the ordering code uses to group polygons into
  // runs.
  g.Store<s32>(record + 40, PvsSectorRecord(g, sector).index());
  g.Store<u32>(record + 44, sector);
  g.Store<u32>(record + 48, not_occluder);
  Shape(g, record);
  const u32 copy = PvsOccluderAppendCopy(g, tail, record);
  // Without a copy nothing in the list holds the outline, so it is freed here.
  if (copy == 0) {
    PvsVertexListFree(g, outline);
    return;
  }
  // The polygon is its own source. This can only be set now, as the address exists only once the
  // copy is made.
  g.Store<u32>(copy + 8, copy);
  // Needed for the world's first polygon only; later ones are reached through the tail's link.
  if (g.Load<u32>(list) == 0) g.Store<u32>(list, copy);
}

}  // namespace

void PvsBuildAllOccluders(Env& g) {
  const u32 world = g.Load<u32>(kPvsCurrentWorld);
  StackLocal data(g, 4);
  g.Store<u32>(data.Address(), 0);
  // The sector callback declares only the sector parameter and does not use the data word.
  g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsBuildSectorOccluders.address,
         data.Address());
  data.Release();
  PvsWorldRecord(g, world).occluders_ready() = 1;
}

u32 PvsBuildSectorOccluders(Env& g, u32 sector) {
  const u32 world = g.Load<u32>(kPvsCurrentWorld);
  const u32 list = PvsWorldRecordAddress(g, world) + 32;
  const PvsSectorData d = PvsSectorRecord(g, sector);
  StackLocal locals(g, 4 + kPvsOccluderSize);
  const u32 tail = locals.Address(), record = tail + 4;
  u32 old_tail = 0;
  // Finds the last polygon of the sectors built before, or 0 when the list is empty. It marks
  // where this sector's stretch begins.
  for (u32 p = g.Load<u32>(list); p != 0; p = Next(g, p)) old_tail = p;
  g.Store<u32>(tail, old_tail);
  g.Call(sym::game::WorldSectorGetNumVertices, sector);
  const u32 count = g.Call(sym::game::WorldSectorGetNumTriangles, sector);
  const u32 triangles = g.Load<u32>(sector + 4), vertices = g.Load<u32>(sector + 8);
  const u32 first_material = g.Load<u16>(sector + 140);
  const bool two_sided = g.Load<u32>(kPvsOneSidedOccluders) == 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 t = triangles + 8 * i;
    // A triangle takes 8 bytes: its material index within the sector at +0, then three vertex
    // indices at +2, +4 and +6. A vertex takes 12 bytes, so index 5 lies at vertices + 60.
    const u32 material = g.Call(sym::game::MaterialListGet, world + 16,
                                static_cast<s32>(first_material + g.Load<u16>(t)));
    const u32 not_occluder = Opaque(g, material) ? 0 : 1;
    const auto corner = [&](u32 at) { return vertices + 12 * u32{g.Load<u16>(t + at)}; };
    // The plane of an outline p0, p1, p2 is (p0 - p1) x (p2 - p0), which for the order
    // +2, +4, +6 points away from the face the triangle's own normal names. Wound +6, +4, +2
    // the polygon faces where the triangle does, so that the back-face cull keeps the faces
    // a sample point in front of them sees; the twin takes the other order.
    AddTriangle(g, sector, list, tail, record, {corner(6), corner(4), corner(2)}, not_occluder);
    if (two_sided)
      AddTriangle(g, sector, list, tail, record, {corner(2), corner(4), corner(6)}, not_occluder);
  }
  const u32 run = old_tail != 0 ? Next(g, old_tail) : g.Load<u32>(list);
  if (count >= 2) {
    // A polygon that grows may fit one it turned down earlier. If w rejects B and then absorbs C,
    // B is not tried again until the next pass.
    for (u32 pass = 0; pass < 3; ++pass) {
      for (u32 w = run; w != 0; w = Next(g, w)) {
        for (u32 before = w, e = Next(g, w); e != 0;) {
          if (PvsOccluderTryMerge(g, e, w) == 0) {
            before = e;
            e = Next(g, e);
            continue;
          }
          // `before` stays put after a merge, because its new successor has not been tried yet.
          g.Store<u32>(before + kPvsOccluderNext, Next(g, e));
          // If e was the last polygon, the running tail word now names freed memory, so the steps
          // below start from old_tail instead.
          g.Call(EngineMemory(g).free(), e);
          // w's outline has changed, so its plane and sphere must be derived again before the next
          // merge attempt.
          Shape(g, w);
          e = Next(g, before);
        }
      }
    }
  }
  if (old_tail != 0) {
    // Counting starts at the earlier sectors' last polygon, which is then taken off: with 4 new
    // polygons the count is 5 - 1 = 4.
    d.occluder_count() = PvsOccluderCount(g, old_tail) - 1;
  } else if (g.Load<u32>(list) != 0) {
    d.occluder_count() = PvsOccluderCount(g, g.Load<u32>(list));
  }
  // Outlines that merging left degenerate go, with their polygons.
  u32 link = old_tail != 0 ? old_tail + kPvsOccluderNext : list;
  while (const u32 p = g.Load<u32>(link)) {
    PvsOccluderTidy(g, p + kPvsOccluderVertices);
    if (g.Load<u32>(p + kPvsOccluderVertices) != 0) {
      link = p + kPvsOccluderNext;
      continue;
    }
    // `link` is not advanced, so the loop next looks at the polygon that moved up.
    g.Store<u32>(link, Next(g, p));
    g.Call(EngineMemory(g).free(), p);
  }
  if (d.occluder_count() == 0) d.last_occluder() = 0;
  locals.Release();
  return sector;
}

u32 PvsOccluderAppendCopy(Env& g, u32 tail, u32 record) {
  const u32 copy = PvsOccluderCopy(g, record);
  if (copy != 0) PvsLinkAtTail(g, tail, copy, kPvsOccluderNext);
  return copy;
}

u32 PvsOccluderCount(Env& g, u32 first) {
  u32 n = 0;
  for (u32 p = first; p != 0; p = g.Load<u32>(p + kPvsOccluderNext)) ++n;
  return n;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsBuildAllOccluders),
    QV_SYMBOL_ROW(Cdecl, game::PvsBuildSectorOccluders),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderAppendCopy),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderCount),
};

}  // namespace
}  // namespace qv::game

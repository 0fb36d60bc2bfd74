/*
 * Removes from a sample point's linked list of polygons what one occluder hides. A pass over the
 * sectors first gives each a class: 1 leaves its polygons alone, 2 deletes them and 3 has them
 * examined singly. The walk over the list then relies on a sector's polygons standing together,
 * ending at the sector's last_occluder, and keeps that field right as polygons vanish or are
 * replaced by pieces. Clipping recurses over the sides of the shadow volume, sending pieces to a
 * hidden or a visible list.
 */
#include "engine/geometry/pvs_apply.h"

#include "engine/core/guest_locals.h"
#include "engine/geometry/pvs_occluder_checks.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Byte offsets in a polygon record; kEdgePlane below is one in an outline vertex, where the plane
// of that edge's side is kept.
constexpr u32 kPlane = 16;
constexpr u32 kSectorIndex = 40;
constexpr u32 kSector = 44;
constexpr u32 kOccluderDone = 52;
constexpr u32 kEdgePlane = 24;
constexpr f32 kClipTolerance = 0.000001f;

u32 Next(const Env& g, u32 polygon) {
  return g.Load<u32>(polygon + kPvsOccluderNext);
}

// How many of the eight corners of the sector's bounds lie behind the plane.
u32 CornersBehind(const Env& g, u32 record, u32 plane) {
  const f32 above = g.Load<f32>(kPvsSideAbove), below = g.Load<f32>(kPvsSideBelow);
  u32 behind = 0;
  for (u32 c = 0; c < 8; ++c) {
    f32 p[3];
    for (u32 k = 0; k < 3; ++k) {
      // Bit k of c chooses the bound on axis k: c = 5 takes the minimum in x and z and the maximum
      // in y.
      const u32 from = (c >> k & 1) != 0 ? PvsSectorData::kBoundsMin : PvsSectorData::kBoundsMax;
      p[k] = g.Load<f32>(record + from + 4 * k);
    }
    f32 e = g.Load<f32>(plane) * p[0];
    e = e + g.Load<f32>(plane + 4) * p[1];
    e = e + g.Load<f32>(plane + 8) * p[2];
    e = (e + g.Load<f32>(plane + 12)) * g.Load<f32>(plane + 16);
    // A corner between the two thresholds counts as not behind, so a box touching the plane is
    // never taken as wholly behind it.
    if (e < above && !(e > below)) ++behind;
  }
  return behind;
}

void Delete(Env& g, u32 polygon) {
  // A nonzero first word marks an outline that belongs to another record, which must outlive this
  // one.
  if (g.Load<u32>(polygon) == 0) PvsVertexListFree(g, polygon + kPvsOccluderVertices);
  g.Call(EngineMemory(g).free(), polygon);
}

// Appends to a list of two words, head and tail.
void Append(Env& g, u32 head, u32 tail, u32 polygon) {
  // The polygon may still carry its link from another list, so callers that need that link must
  // read it first.
  g.Store<u32>(polygon + kPvsOccluderNext, 0);
  if (g.Load<u32>(head) == 0) {
    g.Store<u32>(head, polygon);
  } else {
    g.Store<u32>(g.Load<u32>(tail) + kPvsOccluderNext, polygon);
  }
  g.Store<u32>(tail, polygon);
}

// A copy of a cut's side, or 0 when the side is empty or cannot be copied (its outline then
// freed).
u32 CopySide(Env& g, u32 record) {
  if (g.Load<u32>(record + kPvsOccluderVertices) == 0) return 0;
  const u32 copy = PvsOccluderCopy(g, record);
  if (copy == 0) PvsVertexListFree(g, record + kPvsOccluderVertices);
  return copy;
}

}  // namespace

// Called for every sector of the world, this compares the box with the occluder's plane and then
// with the sides of its volume. Sectors with fewer than nine polygons skip the box test and get
// class 3.
u32 PvsClassifySectorForOccluder(Env& g, u32 sector, u32 occluder) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  const u32 record = d.Address();
  s32 cls = 3;
  if (d.occluder_count() < 9) {
    cls = 3;
  } else if (PvsTestSetBit(g, g.Load<u32>(kPvsViewerData), d.index())) {
    cls = 1;
  } else if (g.Load<u32>(occluder + kSector) == sector) {
    cls = 3;
  } else {
    const u32 n = CornersBehind(g, record, occluder + kPlane);
    if (n == 0) {
      // Nothing lies behind the occluder's plane, so it can hide nothing here.
      cls = 1;
    } else if (n < 8) {
      cls = 3;
    } else {
      // Hidden until a side objects. The first side without all eight corners behind it decides:
      // none behind means wholly outside, some means across. A box from x = 1 to 3 against a side
      // at x = 2 gets class 3.
      cls = 2;
      for (u32 v = g.Load<u32>(occluder + kPvsOccluderVertices); v != 0;
           v = g.Load<u32>(v + kPvsVertexNext)) {
        const u32 m = CornersBehind(g, record, v + kEdgePlane);
        if (m == 8) continue;
        cls = m == 0 ? 1 : 3;
        break;
      }
    }
  }
  d.occlusion_class() = cls;
  return sector;
}

void PvsApplyOccluder(Env& g, u32 occluder, u32 head) {
  g.Call(sym::game::WorldForAllSectors, g.Load<u32>(kPvsCurrentWorld),
         sym::game::PvsClassifySectorForOccluder.address, occluder);
  g.Store<u32>(occluder + kOccluderDone, 1);
  const u32 viewer = g.Load<u32>(kPvsViewerData);
  // One word for the polygon under test, then heads and tails of the hidden and the visible list.
  StackLocal locals(g, 4 + 16);
  const u32 slot = locals.Address(), lists = slot + 4;
  // The last polygon kept so far, or 0 while the head word is still the link to patch.
  u32 p = 0;
  // The word that links to the current polygon: the head word or p's next.
  const auto link = [&] { return p != 0 ? p + kPvsOccluderNext : head; };
  for (u32 c = g.Load<u32>(head); c != 0;) {
    const u32 record = PvsSectorRecordAddress(g, g.Load<u32>(c + kSector));
    const PvsSectorData d = g[Guest<PvsSectorData>{record}];
    // The bit is tested again because small sectors get class 3 even when already seen.
    if (PvsTestSetBit(g, viewer, g.Load<s32>(c + kSectorIndex)) || d.occlusion_class() != 3) {
      // Without a recorded end, the run is taken to be this polygon alone.
      const u32 last = d.last_occluder() != 0 ? u32{d.last_occluder()} : c;
      const u32 after = Next(g, last);
      if (d.occlusion_class() == 2) {
        for (u32 q = c;;) {
          const u32 n = Next(g, q);
          if (g.Load<u32>(head) == q) g.Store<u32>(head, n);
          Delete(g, q);
          if (q == last || n == 0) break;
          q = n;
        }
        if (p != 0) g.Store<u32>(p + kPvsOccluderNext, after);
      } else {
        p = last;
      }
      c = after;
      continue;
    }
    // Read now, because the tests and the clipping below may free c.
    const u32 n = Next(g, c);
    const bool was_last = d.last_occluder() == c;
    g.Store<u32>(slot, c);
    const bool own = g.Load<u32>(occluder + kSector) == g.Load<u32>(c + kSector);
    bool clipped = false;
    // Each test gives 0 while the polygon is undecided, and may clear the slot when it is hidden.
    // The sphere test goes first: the volume test uses the plane side it leaves in the occluder.
    if (!own && PvsSphereSides(g, slot, occluder) == 0 &&
        PvsShadowVolumeTest(g, occluder, slot) == 0 && PvsOutsideCone(g, occluder, slot) == 0) {
      clipped = true;
      for (u32 k = 0; k < 4; ++k) g.Store<u32>(lists + 4 * k, 0);
      PvsClipToOccluder(g, slot, occluder, lists, lists + 4, lists + 8, lists + 12, 0);
      for (u32 h = g.Load<u32>(lists); h != 0;) {
        const u32 hn = Next(g, h);
        Delete(g, h);
        h = hn;
      }
      if (g.Load<u32>(lists + 8) != 0) {
        const u32 visible_tail = g.Load<u32>(lists + 12);
        // The visible chain takes c's place. An uncut polygon comes back as itself with the slot
        // still set, so the run's end changes only after a cut.
        g.Store<u32>(link(), g.Load<u32>(lists + 8));
        g.Store<u32>(visible_tail + kPvsOccluderNext, n);
        p = visible_tail;
        if (was_last && g.Load<u32>(slot) == 0) d.last_occluder() = visible_tail;
        c = n;
        continue;
      }
      g.Store<u32>(slot, 0);
    }
    if (g.Load<u32>(slot) != 0 && !clipped) {
      p = c;
    } else {
      g.Store<u32>(link(), n);
      if (was_last) {
        // The run now ends at the polygon before, if that is of the same sector; otherwise the
        // sector has none left.
        const bool same = p != 0 && PvsSectorRecordAddress(g, g.Load<u32>(p + kSector)) == record;
        d.last_occluder() = same ? p : 0;
      }
    }
    c = n;
  }
  locals.Release();
}

// Tests the polygon in word against side k and those after it. In front of any one side is enough
// to be visible, while hidden needs to be behind them all, so only the back part goes on to side k
// + 1. A k past the last side changes nothing.
void PvsClipToOccluder(Env& g, u32 word, u32 occluder, u32 hidden_head, u32 hidden_tail,
                       u32 visible_head, u32 visible_tail, u32 k) {
  const u32 t = g.Load<u32>(word);
  u32 e = g.Load<u32>(occluder + kPvsOccluderVertices);
  for (u32 i = 0; i < k && e != 0; ++i) e = g.Load<u32>(e + kPvsVertexNext);
  if (e == 0) return;
  const u32 plane = e + kEdgePlane;
  const bool last = g.Load<u32>(e + kPvsVertexNext) == 0;
  const u32 c = PvsOccluderClassify(g, t, plane, kClipTolerance);
  if (c == 1) {
    Append(g, visible_head, visible_tail, t);
    return;
  }
  if (c != 3) {
    if (last) {
      Append(g, hidden_head, hidden_tail, t);
    } else {
      PvsClipToOccluder(g, word, occluder, hidden_head, hidden_tail, visible_head, visible_tail,
                        k + 1);
    }
    return;
  }
  StackLocal locals(g, 2 * kPvsOccluderSize + 4);
  const u32 back = locals.Address(), front = back + kPvsOccluderSize,
            piece = front + kPvsOccluderSize;
  const auto w = [&](u32 i) { return g.Load<u32>(plane + 4 * i); };
  PvsOccluderSplit(g, t, w(0), w(1), w(2), w(3), w(4), w(5), back, front);
  // The halves have outlines of their own, so the uncut polygon can go; the cleared word tells the
  // caller so.
  Delete(g, t);
  g.Store<u32>(word, 0);
  if (const u32 copy = CopySide(g, front)) Append(g, visible_head, visible_tail, copy);
  if (const u32 copy = CopySide(g, back)) {
    if (last) {
      Append(g, hidden_head, hidden_tail, copy);
    } else {
      // The recursion reads its polygon through a word, and the caller's has just been cleared.
      g.Store<u32>(piece, copy);
      PvsClipToOccluder(g, piece, occluder, hidden_head, hidden_tail, visible_head, visible_tail,
                        k + 1);
    }
  }
  locals.Release();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsClassifySectorForOccluder),
    QV_SYMBOL_ROW(Cdecl, game::PvsApplyOccluder),
    QV_SYMBOL_ROW(Cdecl, game::PvsClipToOccluder),
};

}  // namespace
}  // namespace qv::game

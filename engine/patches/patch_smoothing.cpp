/*
 * Smooths a patch mesh's normals by first listing, for each control point, the other points at its
 * place and then averaging over those lists. PatchMeshSmoothNormals drives the steps in order: a
 * zeroed array of lists is made, filled with pairs, read for the averaging and given back. The
 * lists live in guest memory and belong to that one call. If they cannot be completed, no
 * averaging is done at all.
 */
#include "engine/patches/patch_smoothing.h"

#include <cstring>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/patches/patch_meshes.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

// Counted in entries, so a list grows by 16 bytes at a time.
constexpr s32 kListGrowth = 8;

// The result is a view on guest memory, so assigning to its fields changes the stored list.
IndexList ListAt(const Env& g, u32 lists, u32 i) {
  return g[Guest<IndexList>{lists + IndexList::kSize * i}];
}
// Both ends count as within, so a tolerance of 0 still matches equal coordinates.
bool Within(f32 d, f32 tolerance) {
  return -tolerance <= d && d <= tolerance;
}

}  // namespace

// A source or destination of 0 stands for the mesh's own normals. Returns the mesh, whether or not
// the averaging took place.
u32 PatchMeshSmoothNormals(Env& g, u32 mesh, f32 tolerance, f32 min_cosine, u32 source,
                           u32 destination) {
  const PatchMesh m = g[Guest<PatchMesh>{mesh}];
  if (source == 0) source = m.normals();
  if (destination == 0) destination = m.normals();
  const s32 n = m.point_count();
  const u32 lists = IndexListsCreate(g, n);
  // Neighbour lists that cannot all be made would smooth some points and not others: the
  // normals then go through as they are.
  if (lists == 0 || FindCoincidentPoints(g, m.positions(), tolerance, n, lists) == 0) {
    if (source != destination) CopyGuest(g, destination, source, 12 * static_cast<u32>(n));
  } else {
    AverageNormals(g, n, source, min_cosine, destination, lists);
  }
  // Also runs after a search that stopped halfway, when some lists have entries and others are
  // still zero.
  if (lists != 0) IndexListsFree(g, n, lists);
  return mesh;
}

u32 IndexListsCreate(Env& g, s32 count) {
  const u32 bytes = IndexList::kSize * static_cast<u32>(count);
  const u32 lists = g.Call(EngineMemory(g).allocate(), bytes);
  // The later steps rely on the zeros: count equal to capacity makes the first append allocate,
  // and entries of 0 tells IndexListsFree there is nothing to give back.
  if (lists != 0) std::memset(g.mem + lists, 0, bytes);
  return lists;
}

u32 IndexListsFree(Env& g, s32 count, u32 lists) {
  for (u32 i = 0; i < static_cast<u32>(count); ++i) {
    const IndexList l = ListAt(g, lists, i);
    if (l.entries() != 0) g.Call(EngineMemory(g).free(), u32{l.entries()});
    l.count() = 0;
    l.capacity() = 0;
    l.entries() = 0;
  }
  g.Call(EngineMemory(g).free(), lists);
  return 1;
}

// Adds one 16-bit index to list i. On a failed allocation it returns 0 before any field has
// changed, so the old entries can still be freed.
u32 IndexListAppend(Env& g, s32 i, u32 lists, u32 value) {
  const IndexList l = ListAt(g, lists, static_cast<u32>(i));
  const s32 count = l.count();
  // The first append finds 0 == 0 and allocates 8 entries. The ninth finds 8 == 8, allocates 16
  // and copies the 16 bytes in use before the old block is freed.
  if (count == l.capacity()) {
    const s32 capacity = l.capacity() + kListGrowth;
    const u32 grown = g.Call(EngineMemory(g).allocate(), 2 * static_cast<u32>(capacity));
    if (grown == 0) return 0;
    if (l.entries() != 0) {
      CopyGuest(g, grown, l.entries(), 2 * static_cast<u32>(count));
      g.Call(EngineMemory(g).free(), u32{l.entries()});
    }
    l.entries() = grown;
    l.capacity() = capacity;
  }
  g.Store<u16>(l.entries() + 2 * static_cast<u32>(count), static_cast<u16>(value));
  l.count() = count + 1;
  return lists;
}

// Visits each pair once and enters it on both sides. Three points at one place give the lists {1,
// 2}, {0, 2} and {0, 1}; a point is never in its own list.
u32 FindCoincidentPoints(Env& g, u32 positions, f32 tolerance, s32 count, u32 lists) {
  const auto at = [&](u32 i, u32 k) { return g.Load<f32>(positions + 12 * i + 4 * k); };
  for (s32 i = 0; i + 1 < count; ++i) {
    for (s32 j = i + 1; j < count; ++j) {
      const u32 a = static_cast<u32>(i);
      const u32 b = static_cast<u32>(j);
      // The axes are tested one by one, so the tolerance spans a box and not a sphere.
      if (Within(at(a, 0) - at(b, 0), tolerance) && Within(at(a, 1) - at(b, 1), tolerance) &&
          Within(at(a, 2) - at(b, 2), tolerance)) {
        if (IndexListAppend(g, i, lists, b) == 0 || IndexListAppend(g, j, lists, a) == 0) return 0;
      }
    }
  }
  return lists;
}

void AverageNormals(Env& g, s32 count, u32 source, f32 min_cosine, u32 destination, u32 lists) {
  const f32 threshold = g.Load<f32>(kFloatZero.address);
  const f32 one = g.Load<f32>(kFloatOne.address);
  StackLocal sum(g, 12);
  for (u32 i = 0; i < static_cast<u32>(count); ++i) {
    const u32 own = source + 12 * i;
    const u32 out = destination + 12 * i;
    const IndexList l = ListAt(g, lists, i);
    // A point without neighbours keeps its normal bit for bit; it is not normalised again.
    if (l.count() == 0) {
      if (destination != source) CopyGuest(g, out, own, 12);
      continue;
    }
    const f32 nx = g.Load<f32>(own), ny = g.Load<f32>(own + 4), nz = g.Load<f32>(own + 8);
    f32 sx = nx, sy = ny, sz = nz;
    for (u32 e = 0; e < static_cast<u32>(s32{l.count()}); ++e) {
      const u32 other = source + 12 * u32{g.Load<u16>(l.entries() + 2 * e)};
      const f32 ox = g.Load<f32>(other), oy = g.Load<f32>(other + 4), oz = g.Load<f32>(other + 8);
      // The dot product is the cosine of the angle only for unit normals. It is taken against the
      // point's own normal and not the growing sum, so the order of the neighbours does not decide
      // which are accepted.
      const f32 c = (nx * ox + ny * oy) + nz * oz;
      if (c >= min_cosine) {
        sx += ox;
        sy += oy;
        sz += oz;
      }
    }
    g.Store<f32>(sum.Address(), sx);
    g.Store<f32>(sum.Address() + 4, sy);
    g.Store<f32>(sum.Address() + 8, sz);
    const f32 length = g.Call(sym::game::Vec3Length, sum.Address());
    // Normals that cancel out have no direction to scale, so nothing is stored. Otherwise (0, 0,
    // 1) and (0, 0.6, 0.8), with a cosine of 0.8, sum to (0, 0.6, 1.8) of length about 1.897 and
    // give about (0, 0.316, 0.949).
    if (length > threshold) {
      const f32 scale = one / length;
      g.Store<f32>(out, sx * scale);
      g.Store<f32>(out + 4, sy * scale);
      g.Store<f32>(out + 8, sz * scale);
    }
  }
  sum.Release();
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchMeshSmoothNormals),
    QV_SYMBOL_ROW(Regcall, game::IndexListsCreate, "eax"),
    QV_SYMBOL_ROW(Regcall, game::IndexListsFree, "eax"),
    QV_SYMBOL_ROW(Regcall, game::IndexListAppend, "eax"),
    QV_SYMBOL_ROW(Regcall, game::FindCoincidentPoints, "ecx"),
    QV_SYMBOL_ROW(Regcall, game::AverageNormals, "eax edi"),
};
}  // namespace

}  // namespace qv::game

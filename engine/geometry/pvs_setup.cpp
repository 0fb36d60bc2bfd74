/*
 * Prepares the data that sector sampling reads and releases the occluder lists. PvsWorldSetup
 * drives the first part: it cuts the world box along the sector tree's split planes to give each
 * leaf a cell, then visits the sectors to derive centres and level shifts from those cells, so the
 * two passes cannot be swapped. Results go into globals and the per-sector records. The frees work
 * apart from this, guarded by the world record's ready flag.
 */
#include "engine/geometry/pvs_setup.h"

#include <array>
#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_records.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/world_records.h"
#include "runtime/cpu.h"
#include "runtime/math/math.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using BoxValues = std::array<f32, 6>;  // max x, y, z, min x, y, z

BoxValues LoadBox(const Env& g, u32 at) {
  BoxValues b;
  for (u32 k = 0; k < 6; ++k) b[k] = g.Load<f32>(at + 4 * k);
  return b;
}

// Length of max - min through the engine's vector length.
f32 DiagonalOf(Env& g, const f32* max, const f32* min) {
  StackLocal v(g, 12);
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(v.Address() + 4 * k, max[k] - min[k]);
  const f32 length = g.Call(sym::game::Vec3Length, v.Address());
  v.Release();
  return length;
}

// Keeps two boxes in the record: the cell cut from the world box, and a copy of the sector's own
// bounds, which may be smaller. The array is maximum first, hence cell[3 + k] for the minimum.
void StoreCell(Env& g, u32 leaf, const BoxValues& cell) {
  const u32 record = PvsSectorRecordAddress(g, leaf);
  const auto bounds = g[g[Guest<WorldSector>{leaf}].space_box()];
  for (u32 k = 0; k < 3; ++k) {
    g.Store<f32>(record + PvsSectorData::kCellMin + 4 * k, cell[3 + k]);
    g.Store<f32>(record + PvsSectorData::kCellMax + 4 * k, cell[k]);
    g.Store<f32>(record + PvsSectorData::kBoundsMin + 4 * k,
                 g.Load<f32>(bounds.minimum().address + 4 * k));
    g.Store<f32>(record + PvsSectorData::kBoundsMax + 4 * k,
                 g.Load<f32>(bounds.maximum().address + 4 * k));
  }
  // Taken from the cell, not from the sector's own bounds.
  g[Guest<PvsSectorData>{record}].cell_diagonal() = DiagonalOf(g, cell.data(), cell.data() + 3);
}

}  // namespace

void PvsWorldSetup(Env& g) {
  const u32 world = g.Load<u32>(kPvsCurrentWorld);
  g.Store<s32>(kPvsSectorCount, PvsCountSectors(g, world));
  const World w = g[Guest<World>{world}];
  const BoxValues box = LoadBox(g, w.box().address);
  g.Store<f32>(kPvsWorldDiagonal, DiagonalOf(g, box.data(), box.data() + 3));
  PvsSectorTreeSetCells(g, w.root(), w.box().address);
  g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsSectorSetLevels.address, 0);
}

s32 PvsCountSectors(Env& g, u32 world) {
  if (world == 0) {
    RaiseError(g, kPvsPlugin, kPvsErrorNullArgument);
    return -1;
  }
  StackLocal counter(g, 4);
  g.Store<s32>(counter.Address(), 0);
  g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsCountSectorsCallback.address,
         counter.Address());
  const s32 count = g.Load<s32>(counter.Address());
  counter.Release();
  return count;
}

u32 PvsCountSectorsCallback(Env& g, u32 sector, u32 counter) {
  if (sector == 0 || counter == 0) {
    RaiseError(g, kPvsPlugin, kPvsErrorNullArgument);
    return 0;
  }
  // Only adds, so the caller must zero the counter before the walk.
  g.Store<s32>(counter, g.Load<s32>(counter) + 1);
  return sector;
}

void PvsSectorTreeSetCells(Env& g, u32 node, u32 box) {
  std::vector<std::pair<u32, BoxValues>> pending{{node, LoadBox(g, box)}};
  while (!pending.empty()) {
    // Copied out, because pop_back destroys the element and the pushes below may move the storage.
    auto [at, cell] = pending.back();
    pending.pop_back();
    // A negative type marks a leaf. Otherwise it is the byte offset of the split axis within a
    // vector: 0 is x, 4 is y, 8 is z.
    const s32 type = g.Load<s32>(at);
    if (type < 0) {
      StoreCell(g, at, cell);
      continue;
    }
    const f32 v = g.Load<f32>(at + 4);
    BoxValues lower = cell, upper = cell;
    // The lower child's maximum and the upper child's minimum both become the split value. With
    // any other type both children inherit the whole cell.
    if (type == 0 || type == 4 || type == 8) {
      lower[type / 4] = v;
      upper[3 + type / 4] = v;
    }
    // The upper child goes in first so that the lower one is popped first.
    pending.push_back({g.Load<u32>(at + 12), upper});
    pending.push_back({g.Load<u32>(at + 8), lower});
  }
}

void PvsBoxSplit(Env& g, u32 box, u32 lower, u32 upper, u32 axis, f32 value) {
  // Read in full before anything is written, so either output may be the input box itself; the two
  // outputs must differ.
  const BoxValues b = LoadBox(g, box);
  for (u32 k = 0; k < 6; ++k) {
    g.Store<f32>(lower + 4 * k, b[k]);
    g.Store<f32>(upper + 4 * k, b[k]);
  }
  if (axis == 0 || axis == 4 || axis == 8) {
    g.Store<f32>(lower + axis, value);
    g.Store<f32>(upper + 12 + axis, value);
  }
}

// Gives each axis minus the whole number of times the level base divides the longest extent by
// this one. With base 2, extents 8, 4 and 2 have quotients 1, 2 and 4 and get shifts 0, -1 and -2.
u32 PvsSectorSetLevels(Env& g, u32 sector, u32) {
  const u32 record = PvsSectorRecordAddress(g, sector);
  const f32 kc = g.Load<f32>(kFloatHalf.address), one = g.Load<f32>(kFloatOne.address);
  f32 e[3];
  for (u32 k = 0; k < 3; ++k) {
    const f32 max = g.Load<f32>(record + PvsSectorData::kCellMax + 4 * k);
    const f32 min = g.Load<f32>(record + PvsSectorData::kCellMin + 4 * k);
    g.Store<f32>(record + PvsSectorData::kCellCentre + 4 * k, kc * (max + min));
    e[k] = max - min;
  }
  const f32 t = e[0] > e[1] ? e[0] : e[1];
  const f32 m = e[2] > t ? e[2] : t;
  const f32 r = one / m;
  const double ln2 = 0.69314718055994530942;
  // Both logarithms carry the same ln2 factor, so their quotient is the logarithm to the level
  // base.
  const double lb = math::Log2(g.Load<f64>(kPvsLevelBase)) * ln2;
  for (u32 k = 0; k < 3; ++k) {
    const f32 n = e[k] * r;
    // The quotient stays on the FPU stack into the logarithm: not rounded to f32.
    const double q = double{one} / double{n};
    const double ln = math::Log2(q) * ln2;
    const s64 level = cpu::TruncateToInt<s64>(ln / lb);
    // Keeps the low 32 bits and negates them unsigned, which cannot overflow: 2 becomes
    // 0xFFFFFFFE, read back as -2.
    g.Store<u32>(record + PvsSectorData::kLevelShift + 4 * k,
                 0u - static_cast<u32>(static_cast<u64>(level)));
  }
  return sector;
}

f32 PvsBoxDiagonal(Env& g, u32 box) {
  const BoxValues b = LoadBox(g, box);
  return DiagonalOf(g, b.data(), b.data() + 3);
}

void PvsVertexListFree(Env& g, u32 head) {
  while (const u32 vertex = g.Load<u32>(head)) {
    // The next link is read before its block is freed, and the head cell itself moves on, so it
    // ends at 0 and an empty list needs no special case.
    g.Store<u32>(head, g.Load<u32>(vertex + kPvsVertexNext));
    g.Call(EngineMemory(g).free(), vertex);
  }
}

void PvsOccluderListFree(Env& g, u32 head) {
  while (const u32 polygon = g.Load<u32>(head)) {
    g.Store<u32>(head, g.Load<u32>(polygon + kPvsOccluderNext));
    g.Call(EngineMemory(g).free(), polygon);
  }
}

void PvsWorldFreeOccluders(Env& g, u32 world) {
  const u32 record = PvsWorldRecordAddress(g, world);
  const PvsWorldData r = g[Guest<PvsWorldData>{record}];
  // A list that is not marked ready is left untouched.
  if (r.occluders_ready() == 0) return;
  // Vertices must go first: this walk reads links inside the polygons, which the call after it
  // frees.
  for (u32 p = r.occluder_list(); p != 0; p = g.Load<u32>(p + kPvsOccluderNext))
    PvsVertexListFree(g, p + kPvsOccluderVertices);
  PvsOccluderListFree(g, record + 32);
  // Makes a second call do nothing and lets the next sample test build the occluders again.
  r.occluders_ready() = 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldSetup),
    QV_SYMBOL_ROW(Cdecl, game::PvsCountSectors),
    QV_SYMBOL_ROW(Cdecl, game::PvsCountSectorsCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorTreeSetCells),
    QV_SYMBOL_ROW(Regcall, game::PvsBoxSplit, "eax edx ecx esi"),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorSetLevels),
    QV_SYMBOL_ROW(Regcall, game::PvsBoxDiagonal, "eax"),
    QV_SYMBOL_ROW(Regcall, game::PvsWorldFreeOccluders, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::PvsOccluderListFree),
    QV_SYMBOL_ROW(Cdecl, game::PvsVertexListFree),
};

}  // namespace
}  // namespace qv::game

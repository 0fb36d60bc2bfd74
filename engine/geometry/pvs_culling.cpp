/*
 * Reads and writes the visibility bits and uses them to skip sectors while a world is drawn. A
 * viewer sector is chosen first, by a point or directly, and its record address is kept in a
 * module word; the visibility queries then look up another sector's index in that record's set.
 * Drawing can go through a render callback hooked over the world's own or through a pipeline node,
 * and both add to the triangle counts of the current world. Several calls set that current world
 * as a side effect, and the callbacks depend on it because they receive no world.
 */
#include "engine/geometry/pvs_culling.h"

#include "engine/collision/query_records.h"
#include "engine/core/guest_locals.h"
#include "engine/geometry/pvs_records.h"
#include "engine/pipelines/image_data.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {

// The bound is taken in 64 bits so that eight times the size cannot wrap. It covers whole bytes: a
// 1 byte set accepts indexes 0 to 7, even if the world has just 4 sectors.
bool PvsSetBitInRange(const Env& g, u32 record, s32 i) {
  if (record == 0 || i < 0) return false;
  const PvsSectorData d = g[Guest<PvsSectorData>{record}];
  return d.vis_set() != 0 && static_cast<u64>(i) < 8 * u64{d.vis_set_bytes()};
}

bool PvsTestSetBit(const Env& g, u32 record, s32 i) {
  // With no record, no set or an index outside it, the answer is visible, so missing data leads to
  // extra drawing and not to holes.
  if (!PvsSetBitInRange(g, record, i)) return true;
  const u32 set = g[Guest<PvsSectorData>{record}].vis_set();
  // For index 10 this reads byte 1 and shifts it by 2, so a byte of 0x04 gives 1.
  return (g.Load<u8>(set + (static_cast<u32>(i) >> 3)) >> (i & 7) & 1) != 0;
}

void PvsWriteSetBit(Env& g, u32 record, s32 i, bool on) {
  // A write outside the set is dropped without a sign to the caller.
  if (!PvsSetBitInRange(g, record, i)) return;
  const u32 at = g[Guest<PvsSectorData>{record}].vis_set() + (static_cast<u32>(i) >> 3);
  const u8 bit = static_cast<u8>(1u << (i & 7));
  const u8 byte = g.Load<u8>(at);
  // The other seven bits are kept: with a byte of 0x05, switching index 1 on stores 0x07 and
  // switching index 2 off stores 0x01.
  g.Store<u8>(at, on ? byte | bit : byte & ~bit);
}

namespace {

using RenderCallback = GuestFn<u32(u32)>;

// While no viewer is chosen the record is zero, and PvsTestSetBit then reports each sector as
// visible.
bool VisibleFromViewer(const Env& g, u32 sector) {
  return PvsTestSetBit(g, g.Load<u32>(kPvsViewerData), PvsSectorRecord(g, sector).index());
}

}  // namespace

u32 PvsWorldHasVisibility(Env& g, u32 world) {
  // The query also makes this world current, which changes the world that the render callback and
  // the cull node work on.
  g.Store<u32>(kPvsCurrentWorld, world);
  return PvsWorldRecord(g, world).has_visibility();
}

u32 PvsHookRenderCallback(Env& g, u32 world) {
  const PvsWorldData r = PvsWorldRecord(g, world);
  // Hooking twice would save this module's own callback as the world's, and drawing would then
  // call itself without end.
  if (r.has_visibility() == 0 || r.hooked() != 0) return world;
  r.hooked() = 1;
  r.saved_render_callback() = g.Call(sym::game::WorldGetSectorRenderCallback, world);
  g.Call(sym::game::WorldSetSectorRenderCallback, world, kPvsSectorRenderCallbackEntry);
  return world;
}

u32 PvsUnhookRenderCallback(Env& g, u32 world) {
  const PvsWorldData r = PvsWorldRecord(g, world);
  // Without a hook there is no saved callback to restore, so the world's present one must not be
  // touched.
  if (r.hooked() == 0) return world;
  g.Call(sym::game::WorldSetSectorRenderCallback, world, u32{r.saved_render_callback()});
  r.hooked() = 0;
  r.saved_render_callback() = 0;
  return world;
}

u32 PvsSectorRenderCallback(Env& g, u32 sector) {
  const PvsWorldData r = PvsWorldRecord(g, g.Load<u32>(kPvsCurrentWorld));
  const RenderCallback saved{r.saved_render_callback()};
  if (r.hooked() == 0) return g.Call(saved, sector);
  if (VisibleFromViewer(g, sector)) {
    // The saved callback does the drawing, and its result is passed on unchanged so that the
    // caller sees what it would without the hook.
    const u32 result = g.Call(saved, sector);
    r.triangles_offered() =
        r.triangles_offered() + g.Call(sym::game::WorldSectorGetNumTriangles, sector);
    r.triangles_drawn() =
        r.triangles_drawn() + g.Call(sym::game::WorldSectorGetNumTriangles, sector);
    return result;
  }
  // A hidden sector counts as offered but not as drawn, and the saved callback is not called for
  // it.
  r.triangles_offered() =
      r.triangles_offered() + g.Call(sym::game::WorldSectorGetNumTriangles, sector);
  return sector;
}

u32 PvsLocateViewer(Env& g, u32 world, u32 point) {
  g.Store<u32>(kPvsCurrentWorld, world);
  // Copied as words, so the coordinates keep their exact bits. The callback reads the point from
  // here, as its data word is taken by the counter.
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(kPvsLocatePoint + 4 * k, g.Load<u32>(point + 4 * k));
  // The -1 tells the callback that no sector has been taken yet, so it has to be set before the
  // walk.
  g.Store<s32>(kPvsViewerIndex, -1);
  g.Store<u32>(kPvsViewerData, 0);
  StackLocal counter(g, 4);
  g.Store<s32>(counter.Address(), 0);
  g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsLocateCallback.address,
         counter.Address());
  counter.Release();
  const u32 record = g.Load<u32>(kPvsViewerData);
  // The sector's address is recovered by taking the record's offset off again; zero means the walk
  // met no sector.
  return record == 0 ? 0 : record - g.Load<u32>(kPvsSectorDataOffset);
}

// Takes the first sector unconditionally and then each later one whose cell holds the point. If
// the point is in the third of four cells, the first is taken and then replaced by the third; if
// it is in none, the first remains. The bounds are inclusive, so on a shared face the later sector
// wins.
u32 PvsLocateCallback(Env& g, u32 sector, u32 counter) {
  const u32 record = PvsSectorRecordAddress(g, sector);
  bool take = g.Load<s32>(kPvsViewerIndex) == -1;
  if (!take) {
    take = true;
    for (u32 k = 0; k < 3 && take; ++k) {
      const f32 p = g.Load<f32>(kPvsLocatePoint + 4 * k);
      take = g.Load<f32>(record + PvsSectorData::kCellMin + 4 * k) <= p &&
             p <= g.Load<f32>(record + PvsSectorData::kCellMax + 4 * k);
    }
  }
  if (take) {
    // This is the position in the walk, while PvsSetViewerSector stores the record's own index.
    // The visibility tests here use the record, not this number.
    g.Store<s32>(kPvsViewerIndex, g.Load<s32>(counter));
    g.Store<u32>(kPvsViewerData, record);
  }
  // Done for each sector, taken or not, which is one reason the walk must not end at the first
  // match.
  g[Guest<PvsSectorData>{record}].last_occluder() = 0;
  g.Store<s32>(counter, g.Load<s32>(counter) + 1);
  return sector;
}

u32 PvsSetViewerSector(Env& g, u32 world, u32 sector) {
  g.Store<u32>(kPvsCurrentWorld, world);
  const u32 record = PvsSectorRecordAddress(g, sector);
  g.Store<u32>(kPvsViewerData, record);
  g.Store<s32>(kPvsViewerIndex, g[Guest<PvsSectorData>{record}].index());
  return sector;
}

u32 PvsIsSectorVisible(Env& g, u32 sector) {
  return VisibleFromViewer(g, sector) ? 1 : 0;
}

u32 PvsSetSectorVisible(Env& g, u32 sector, u32 visible) {
  // The bit belongs to the given sector but lies in the viewer's set, so a viewer has to be chosen
  // first or the write is dropped.
  PvsWriteSetBit(g, g.Load<u32>(kPvsViewerData), PvsSectorRecord(g, sector).index(), visible != 0);
  return sector;
}

u32 PvsSetSectorPairVisible(Env& g, u32 a, u32 b, u32 visible, u32 both) {
  const u32 ra = PvsSectorRecordAddress(g, a), rb = PvsSectorRecordAddress(g, b);
  // Visibility is stored per direction: this writes b's bit in a's set, and a's bit in b's set
  // changes only when both is nonzero.
  PvsWriteSetBit(g, ra, g[Guest<PvsSectorData>{rb}].index(), visible != 0);
  if (both != 0) PvsWriteSetBit(g, rb, g[Guest<PvsSectorData>{ra}].index(), visible != 0);
  return a;
}

u32 PvsIsModelPartVisible(Env& g, u32 part) {
  StackLocal flag(g, 4);
  // Stays zero if the walk finds no visible sector, so a part that lies in no sector counts as not
  // visible.
  g.Store<u32>(flag.Address(), 0);
  g.Call(sym::game::ModelPartForAllSectors, part, sym::game::PvsModelPartSectorCallback.address,
         flag.Address());
  const u32 result = g.Load<u32>(flag.Address());
  flag.Release();
  return result;
}

u32 PvsModelPartSectorCallback(Env& g, u32 sector, u32 flag) {
  if (!VisibleFromViewer(g, sector)) return sector;
  g.Store<u32>(flag, 1);
  // One visible sector settles the answer, so zero ends the walk.
  return 0;
}

u32 PvsGetAndResetStatistics(Env& g, u32 world, u32 offered, u32 drawn) {
  g.Store<u32>(kPvsCurrentWorld, world);
  const PvsWorldData r = PvsWorldRecord(g, world);
  // Both counts are handed out before they are reset, so each call covers the time since the last
  // one.
  g.Store<u32>(offered, r.triangles_offered());
  g.Store<u32>(drawn, r.triangles_drawn());
  r.triangles_offered() = 0;
  r.triangles_drawn() = 0;
  return world;
}

u32 PvsCullNode(Env& g, u32 node, u32 parameters) {
  const u32 sector = g.Load<u32>(parameters);
  const u32 n = g[Guest<WorldSector>{sector}].triangle_count();
  const u32 record = PvsSectorRecordAddress(g, sector);
  const PvsSectorData d = g[Guest<PvsSectorData>{record}];
  const PvsWorldData r = PvsWorldRecord(g, g.Load<u32>(kPvsCurrentWorld));
  if (n != 0 && d.vis_set_bytes() != 0) {
    r.triangles_offered() = r.triangles_offered() + n;
    if (!PvsTestSetBit(g, record, d.index())) return 1;
  }
  r.triangles_drawn() = r.triangles_drawn() + n;
  const u32 execution = g.Load<u32>(kRunningPipeline);
  // An earlier failure in this run keeps the next node from being called. A next node that returns
  // zero clears the word, which is how failure is passed on, since this function returns 1
  // regardless.
  if (g.Load<u32>(kRunSucceeded) != 0) {
    const u32 next = g.Call(sym::game::PacketDispatch, execution, node, 0);
    if (next != 0) {
      const GuestFn<u32(u32, u32)> body{g.Load<u32>(g.Load<u32>(next) + 4)};
      if (g.Call(body, next, kRunParameters) == 0) g.Store<u32>(kRunSucceeded, 0);
    }
  }
  // Reached even when no next node ran, but not by a sector culled above, which has returned
  // already.
  if (g.Load<u32>(execution + 16) >= 2) {
    g.Store<u32>(execution + 16, 2);
    g.Call(sym::game::PacketDestroy, g.Load<u32>(execution + 20));
  }
  return 1;
}

u32 PvsGetCullNodeDefinition() {
  return kPvsCullNodeDefinition;
}

namespace {

// PvsLocateCallback and PvsModelPartSectorCallback are listed too, because the walks receive them
// by their symbol addresses.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldHasVisibility),
    QV_SYMBOL_ROW(Cdecl, game::PvsHookRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsUnhookRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorRenderCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsLocateViewer),
    QV_SYMBOL_ROW(Cdecl, game::PvsLocateCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsSetViewerSector),
    QV_SYMBOL_ROW(Cdecl, game::PvsIsSectorVisible),
    QV_SYMBOL_ROW(Cdecl, game::PvsSetSectorVisible),
    QV_SYMBOL_ROW(Cdecl, game::PvsSetSectorPairVisible),
    QV_SYMBOL_ROW(Cdecl, game::PvsIsModelPartVisible),
    QV_SYMBOL_ROW(Cdecl, game::PvsModelPartSectorCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsGetAndResetStatistics),
    QV_SYMBOL_ROW(Cdecl, game::PvsCullNode),
    QV_SYMBOL_ROW(Cdecl, game::PvsGetCullNodeDefinition),
};

}  // namespace
}  // namespace qv::game

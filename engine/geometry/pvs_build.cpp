/*
 * Builds a world's visibility sets in three stages: Prepare resets the module's words, numbers the
 * sectors and gives them zeroed bit sets, a sampler callback then runs for the whole world or for
 * one sector, and Finish records the outcome. The stages share words in guest memory, above all
 * the current world, which the sector callbacks look up because a walk hands them just a sector
 * and a data word. A failing sampler leads to PvsWorldClear, which zeroes that word, and PvsCreate
 * reads the zero as the sign of an abort.
 */
#include "engine/geometry/pvs_build.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/geometry/pvs_culling.h"
#include "engine/geometry/pvs_plugin.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_setup.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/cpu.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using Sampler = GuestFn<u32(u32, u32, u32)>;
using Progress = GuestFn<u32(u32, f32)>;

constexpr u32 kBuildStarts = 20;
constexpr u32 kBuildEnds = 22;

// The callback's result is dropped, so it cannot stop a build.
void Report(Env& g, u32 world, u32 message, f32 percent) {
  if (const u32 callback = PvsWorldRecord(g, world).progress_callback())
    g.Call(Progress{callback}, message, percent);
}

// What the steps before the sampling leave for those after it.
struct Prepared {
  u32 spacing;  // the spacing in use: the caller's, or the module's
  // True only when this build made the collision data, so that Finish leaves alone data that was
  // there before.
  bool built_collision_data;
};

Prepared Prepare(Env& g, u32 world, u32 sampler, u32 spacing) {
  g.Store<s32>(kPvsSectorCount, 0);
  g.Store<u32>(kPvsSamplesDone, 0);
  g.Store<s32>(kPvsViewerIndex, -1);
  // Has to be stored before PvsWorldSetup, which gets no world argument, and before the sector
  // walk, whose callback looks it up.
  g.Store<u32>(kPvsCurrentWorld, world);
  if (spacing != 0) g.Store<u32>(kPvsSampleSpacing, g.Load<u32>(spacing));
  // With a spacing of 0.25 and a rounding term of 0.5 this comes to 4.5, truncated to 4, and so to
  // 4 * 4 * 4 = 64 samples per sector.
  const f32 per_unit = g.Load<f32>(kFloatOne.address) / g.Load<f32>(kPvsSampleSpacing);
  // The C runtime's 64-bit conversion, of which the count keeps the low word.
  const s64 n = cpu::TruncateToInt<s64>(per_unit + g.Load<f32>(kPvsSamplesRounding));
  const u32 un = static_cast<u32>(static_cast<u64>(n));
  const PvsWorldData r = PvsWorldRecord(g, world);
  r.samples_per_sector() = static_cast<s32>(un * un * un);
  r.next_sector_index() = 0;
  PvsWorldSetup(g);
  g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsSectorAllocateSet.address, 0);
  bool built = false;
  if (g.Load<u32>(kPvsUseCollisionData) != 0 && sampler != 0 &&
      g.Call(sym::game::VisitWithCallbackC, world) == 0) {
    g.Call(sym::game::VisitWithCallbackA, world, 0);
    built = true;
  }
  // Occluders outlive a build, so a rebuild skips this step until PvsWorldClear has freed them.
  if (r.occluders_ready() == 0 && sampler != 0) g.Call(sym::game::PvsBuildAllOccluders);
  // The sampler gets the address of the spacing, not its value; both addresses hold the same
  // number by now.
  return {spacing != 0 ? spacing : kPvsSampleSpacing, built};
}

u32 Finish(Env& g, u32 world, bool aborted, const Prepared& p) {
  if (!aborted) PvsWorldRecord(g, world).has_visibility() = 1;
  // Needed after an abort too, or the collision data made for this build would stay behind.
  if (p.built_collision_data) g.Call(sym::game::VisitWithCallbackB, world);
  return world;
}

// The sampler's failure clears the world it built for.
bool Abort(Env& g) {
  if (const u32 current = g.Load<u32>(kPvsCurrentWorld)) PvsWorldClear(g, current);
  return true;
}

}  // namespace

u32 PvsCreate(Env& g, u32 world, u32 sampler, u32 spacing) {
  const Prepared p = Prepare(g, world, sampler, spacing);
  bool aborted = false;
  if (sampler != 0) {
    Report(g, world, kBuildStarts, 0.0f);
    StackLocal context(g, 8);
    g.Store<u32>(context.Address(), sampler);
    g.Store<u32>(context.Address() + 4, p.spacing);
    g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsCreateSectorCallback.address,
           context.Address());
    context.Release();
    // The callback's abort cleared the world, which leaves no current world.
    aborted = g.Load<u32>(kPvsCurrentWorld) == 0;
    // Sent after an abort as well, so the end message does not tell success.
    Report(g, world, kBuildEnds, 100.0f);
  }
  return Finish(g, world, aborted, p);
}

u32 PvsCreateForSector(Env& g, u32 world, u32 sector, u32 sampler, u32 spacing) {
  const Prepared p = Prepare(g, world, sampler, spacing);
  bool aborted = false;
  if (sampler != 0) {
    Report(g, world, kBuildStarts, 0.0f);
    const u32 cell = PvsSectorRecordAddress(g, sector) + PvsSectorData::kCellMax;
    // The sampler has to return the sector it was given; any other value aborts. The function
    // returns the world either way, so the outcome shows in has_visibility.
    if (g.Call(Sampler{sampler}, sector, cell, p.spacing) != sector) aborted = Abort(g);
    Report(g, world, kBuildEnds, 100.0f);
  }
  return Finish(g, world, aborted, p);
}

u32 PvsCreateSectorCallback(Env& g, u32 sector, u32 context) {
  const Sampler sampler{g.Load<u32>(context)};
  const u32 cell = PvsSectorRecordAddress(g, sector) + PvsSectorData::kCellMax;
  if (g.Call(sampler, sector, cell, g.Load<u32>(context + 4)) == sector) return sector;
  Abort(g);
  // Zero ends the sector walk, so the sectors after a failed one are not sampled.
  return 0;
}

u32 PvsSectorAllocateSet(Env& g, u32 sector) {
  const PvsSectorData d = PvsSectorRecord(g, sector);
  // A sector with a set keeps its index and its bits, so a rebuild does not start from clear sets.
  if (d.vis_set_bytes() != 0) return sector;
  const PvsWorldData r = PvsWorldRecord(g, g.Load<u32>(kPvsCurrentWorld));
  d.index() = static_cast<s32>(u32{r.next_sector_index()});
  r.next_sector_index() = r.next_sector_index() + 1;
  // One bit per sector, rounded up to whole bytes: 4 sectors take 1 byte, 9 take 2.
  const u32 bytes = (static_cast<u32>(g.Load<s32>(kPvsSectorCount)) + 7) >> 3;
  const u32 set = g.Call(EngineMemory(g).allocate(), bytes);
  d.vis_set() = set;
  if (set == 0) return sector;
  for (u32 i = 0; i < bytes; ++i) g.Store<u8>(set + i, 0);
  // Stored only once the set exists and is zeroed, so a nonzero size implies a set.
  d.vis_set_bytes() = bytes;
  return sector;
}

u32 PvsWorldClear(Env& g, u32 world) {
  // Comes first so that the world has its own render callback back before its sets go.
  PvsUnhookRenderCallback(g, world);
  PvsWorldFreeOccluders(g, world);
  const PvsWorldData r = PvsWorldRecord(g, world);
  // A first build that aborts has not set this flag yet, so its sets stay allocated and the next
  // build finds them.
  if (r.has_visibility() != 0) {
    g.Call(sym::game::WorldForAllSectors, world, sym::game::PvsSectorReleaseSet.address, 0);
    r.has_visibility() = 0;
  }
  g.Store<u32>(kPvsCurrentWorld, 0);
  return world;
}

u32 PvsGetProgressCallback(Env& g, u32 world) {
  if (world == 0) {
    RaiseError(g, kPvsPlugin, kPvsErrorNullArgument);
    return 0;
  }
  return PvsWorldRecord(g, world).progress_callback();
}

// A callback of zero switches the messages off, since Report skips it.
u32 PvsSetProgressCallback(Env& g, u32 world, u32 callback) {
  if (world == 0) {
    RaiseError(g, kPvsPlugin, kPvsErrorNullArgument);
    return 0;
  }
  PvsWorldRecord(g, world).progress_callback() = callback;
  return world;
}

u32 PvsSetUseCollisionData(Env& g, u32 value) {
  g.Store<u32>(kPvsUseCollisionData, value);
  return value;
}

u32 PvsSetOneSidedOccluders(Env& g, u32 value) {
  g.Store<u32>(kPvsOneSidedOccluders, value);
  return value;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PvsCreate),
    QV_SYMBOL_ROW(Cdecl, game::PvsCreateForSector),
    QV_SYMBOL_ROW(Cdecl, game::PvsCreateSectorCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsSectorAllocateSet),
    QV_SYMBOL_ROW(Cdecl, game::PvsWorldClear),
    QV_SYMBOL_ROW(Cdecl, game::PvsGetProgressCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsSetProgressCallback),
    QV_SYMBOL_ROW(Cdecl, game::PvsSetUseCollisionData),
    QV_SYMBOL_ROW(Cdecl, game::PvsSetOneSidedOccluders),
};

}  // namespace
}  // namespace qv::game

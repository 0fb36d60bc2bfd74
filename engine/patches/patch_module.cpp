/*
 * Connects the patch plugin to the engine and decides how finely patches are divided. Attaching
 * registers data blocks and callbacks for the engine, model parts and geometries, and stores the
 * offsets through which later calls find the engine and part data. Opens are counted: the first
 * builds the pipelines and pools, the last close destroys them, and each open resets the level
 * parameters. Setting the parameters also derives a slope, which the default level callback uses
 * to turn a part's depth into a level.
 */
#include "engine/patches/patch_module.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/patches/patch_meshes.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/model_parts.h"
#include "runtime/guest.h"
#include "symbols/engine/core.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

using Creator = GuestFn<u32()>;
// The position in this table is the index of the pipeline word that receives the result, so the
// order matters.
inline constexpr Creator kCreators[kPatchPipelineCount] = {
    sym::game::PatchPipelineBuild,
    sym::game::PatchPipelineCreateUnused,
    sym::game::PatchPipelineCreateUnused1377D0,
    sym::game::PatchPipelineCreateUnused1377E0,
};

// The size of PatchPartData, three words. It serves both the registration and the pool, so the two
// must change together.
constexpr u32 kPartDataBytes = 12;
constexpr u32 kGeometryDataBytes = 8;
constexpr u32 kPoolSlotsPerBlock = 20;
constexpr u32 kDefaultFarLevel = 4;
constexpr u32 kDefaultNearLevel = 12;
constexpr f32 kDefaultNear = 4.0f;
constexpr f32 kDefaultFar = 200.0f;
constexpr u32 kCameraMatrixAt = 32;
// The fourth row of a 4 x 4 float matrix starts at byte 48, and its z is 8 bytes further.
constexpr u32 kPositionZ = 56;

u32 PipelineWord(u32 i) {
  return kPatchPipelines + 4 * i;
}

}  // namespace

// The offset is relative to kEngineGlobals and comes from PatchModuleAttach, so it must be stored
// before anything here reads the level parameters.
PatchEngineData PatchEngineDataOf(const Env& g) {
  return g[Guest<PatchEngineData>{kEngineGlobals + g.Load<u32>(kPatchEngineOffset)}];
}
// This offset counts from the part itself, so each part has its own callback, data word and mesh.
PatchPartData PatchPartDataOf(const Env& g, u32 part) {
  return g[Guest<PatchPartData>{part + g.Load<u32>(kPatchPartOffset)}];
}

// Each kind of object is registered before its stream, post-read and select functions are set,
// since those calls name the plugin only by its number.
u32 PatchModuleAttach(Env& g) {
  g.Store<s32>(kPatchEngineOffset,
               g.Call(sym::game::EngineRegisterPlugin, static_cast<s32>(PatchEngineData::kSize),
                      kPatchPlugin, sym::game::PatchModuleOpen.address,
                      sym::game::PatchModuleClose.address));
  g.Store<s32>(kPatchPartOffset,
               g.Call(sym::game::ModelPartRegisterPlugin, static_cast<s32>(kPartDataBytes),
                      kPatchPlugin, sym::game::PatchPartConstruct.address,
                      sym::game::PatchPartDestruct.address, sym::game::PatchPartCopy.address));
  g.Call(sym::game::ModelPartSetPluginStreamFns, kPatchPlugin,
         sym::game::PatchPartStreamRead.address, sym::game::PatchPartStreamWrite.address,
         sym::game::PatchPartStreamSize.address);
  g.Call(sym::game::ModelPartSetPluginPostReadFn, kPatchPlugin,
         sym::game::PatchPartPostRead.address);
  g.Call(sym::game::ModelPartSetPluginSelectFn, kPatchPlugin, sym::game::PatchPartSelect.address);
  g.Store<s32>(
      kPatchGeometryOffset,
      g.Call(sym::game::GeometryRegisterPlugin, static_cast<s32>(kGeometryDataBytes), kPatchPlugin,
             sym::game::PatchGeometryConstruct.address, sym::game::PatchGeometryDestruct.address,
             sym::game::PatchGeometryCopy.address));
  g.Call(sym::game::GeometrySetPluginStreamFns, kPatchPlugin,
         sym::game::PatchGeometryStreamRead.address, sym::game::PatchGeometryStreamWrite.address,
         sym::game::PatchGeometryStreamSize.address);
  g.Call(sym::game::GeometrySetPluginPostReadFn, kPatchPlugin,
         sym::game::PatchGeometryPostRead.address);
  return 1;
}

// Hands back the object it was given; the offset and size arguments are not used.
u32 PatchModuleOpen(Env& g, u32 object, u32, u32) {
  if (g.Load<u32>(kPatchOpenCount) == 0) {
    PatchPipelinesCreate(g);
    // Slots of 12 bytes, 20 to a block; the geometry pool differs only in its 8-byte slots.
    g.Store<u32>(kPatchPartPool,
                 g.Call(sym::game::FixedPoolCreate, static_cast<s32>(kPartDataBytes),
                        static_cast<s32>(kPoolSlotsPerBlock), 0u));
    g.Store<u32>(kPatchGeometryPool,
                 g.Call(sym::game::FixedPoolCreate, static_cast<s32>(kGeometryDataBytes),
                        static_cast<s32>(kPoolSlotsPerBlock), 0u));
  }
  g.Store<u32>(kPatchOpenCount, g.Load<u32>(kPatchOpenCount) + 1);
  // Outside the first-open branch on purpose of effect: a nested open also overwrites parameters
  // set since the previous one.
  StackLocal params(g, PatchLevelParams::kSize);
  const PatchLevelParams p = g[Guest<PatchLevelParams>{params.Address()}];
  p.far_level() = kDefaultFarLevel;
  p.near_level() = kDefaultNearLevel;
  p.near_distance() = kDefaultNear;
  p.far_distance() = kDefaultFar;
  PatchSetLevelParams(g, params.Address());
  params.Release();
  return object;
}

// Must be paired with an open. The test uses the count from before the decrement, so 1 means that
// this is the last close.
u32 PatchModuleClose(Env& g, u32 object, u32, u32) {
  const u32 count = g.Load<u32>(kPatchOpenCount);
  g.Store<u32>(kPatchOpenCount, count - 1);
  if (count == 1) {
    PatchPipelinesDestroy(g);
    g.Call(sym::game::FixedPoolDestroy, g.Load<u32>(kPatchPartPool));
    // The pool words go back to 0 so that a closed module holds no address of a destroyed pool.
    g.Store<u32>(kPatchPartPool, 0);
    g.Call(sym::game::FixedPoolDestroy, g.Load<u32>(kPatchGeometryPool));
    g.Store<u32>(kPatchGeometryPool, 0);
  }
  return object;
}

u32 PatchPipelinesCreate(Env& g) {
  // A separate pass, so no word holds an old value while the creators run.
  for (u32 i = 0; i < kPatchPipelineCount; ++i) g.Store<u32>(PipelineWord(i), 0);
  for (u32 i = 0; i < kPatchPipelineCount; ++i) g.Store<u32>(PipelineWord(i), g.Call(kCreators[i]));
  return 1;
}

u32 PatchPipelinesDestroy(Env& g) {
  for (u32 i = 0; i < kPatchPipelineCount; ++i) {
    const u32 pipeline = g.Load<u32>(PipelineWord(i));
    // A creator may have returned 0, and such a word has nothing to destroy. Clearing the others
    // means a second call finds no pipeline to destroy again.
    if (pipeline != 0) {
      g.Call(sym::game::PipelineDestroy, pipeline);
      g.Store<u32>(PipelineWord(i), 0);
    }
  }
  return 1;
}

// The near and far distances must differ, because their difference is the divisor. The derived
// values are renewed here, so parameters written to the engine data by another route would leave
// the slope stale.
u32 PatchSetLevelParams(Env& g, u32 params) {
  const PatchLevelParams in = g[Guest<PatchLevelParams>{params}];
  const PatchEngineData d = PatchEngineDataOf(g);
  const PatchLevelParams p = g[d.params()];
  p.far_level() = in.far_level();
  p.near_level() = in.near_level();
  p.near_distance() = in.near_distance();
  p.far_distance() = in.far_distance();
  // Stored in single precision and read back for the slope, so the slope is built on the rounded
  // value. Distances 4 and 200 give 1 / 196.
  d.inverse_span() = (Load(g, g.Load<f32>(kFloatOne.address)) /
                      (Load(g, p.far_distance()) - Load(g, p.near_distance())))
                         .Single();
  // The levels are unsigned, so they become floating point before the subtraction: 4 - 12 gives -8
  // and does not wrap.
  const Real far_level = Load(g, 0.0f).Constant(static_cast<double>(u32{p.far_level()}));
  const Real near_level = Load(g, 0.0f).Constant(static_cast<double>(u32{p.near_level()}));
  d.slope() = ((far_level - near_level) * Load(g, d.inverse_span())).Single();
  return 1;
}

// Copies the four parameters only; the slope and inverse span stay internal.
u32 PatchGetLevelParams(Env& g, u32 out) {
  const PatchLevelParams p = g[PatchEngineDataOf(g).params()];
  const PatchLevelParams o = g[Guest<PatchLevelParams>{out}];
  o.far_level() = p.far_level();
  o.near_level() = p.near_level();
  o.near_distance() = p.near_distance();
  o.far_distance() = p.far_distance();
  return 1;
}

u32 ModelPartSetPatchLevelCallback(Env& g, u32 part, u32 callback, u32 data) {
  const PatchPartData d = PatchPartDataOf(g, part);
  // A callback of 0 stores the address of the default, so after this call the part has one to run.
  d.level_callback() = callback != 0 ? callback : sym::game::PatchDefaultLevelCallback.address;
  d.level_data() = data;
  return 1;
}

u32 ModelPartGetPatchLevelCallback(Env& g, u32 part, Out<u32> callback, Out<u32> data) {
  const PatchPartData d = PatchPartDataOf(g, part);
  callback.Set(d.level_callback());
  data.Set(d.level_data());
  return 1;
}

// Multiplies the part's world matrix by the camera's matrix and takes z of the resulting position
// as the depth. Up to the near distance the level is the near level, from the far distance on it
// is the far level, and between them it changes linearly.
s32 PatchDefaultLevelCallback(Env& g, u32 part, u32) {
  const u32 world =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<ModelPart>{part}].frame().Get().address);
  // The matrix takes 64 bytes; the other 16 leave room to round the address up to a multiple of
  // 16. An address ending in 4 moves up 12 bytes, and the largest move is 15.
  StackLocal local(g, 64 + 16);
  const u32 t = (local.Address() + 15) & ~u32{15};
  g.Call(sym::game::MatrixMultiply, t, world, g.Load<u32>(kEngineGlobals) + kCameraMatrixAt);
  // Read before the release, after which the stack space may be used again.
  const Real z = Load(g, g.Load<f32>(t + kPositionZ));
  local.Release();
  const PatchEngineData d = PatchEngineDataOf(g);
  const PatchLevelParams p = g[d.params()];
  if (z.value() >= Load(g, p.far_distance()).value()) return static_cast<s32>(u32{p.far_level()});
  if (z.value() <= Load(g, p.near_distance()).value()) return static_cast<s32>(u32{p.near_level()});
  // With the defaults, depth 100 gives 12 - 96 * 8 / 196, about 8.08. The conversion cuts the
  // fraction, so the level is 8.
  const Real level = z.Constant(static_cast<double>(u32{p.near_level()})) +
                     (z - Load(g, p.near_distance())) * Load(g, d.slope());
  return cpu::TruncateToInt<int32_t>(level.value());
}

namespace {
// Parts keep PatchDefaultLevelCallback by its guest address, so it has a row here like the
// functions called by name.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PatchModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::PatchModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::PatchModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::PatchPipelinesCreate),
    QV_SYMBOL_ROW(Cdecl, game::PatchPipelinesDestroy),
    QV_SYMBOL_ROW(Cdecl, game::PatchSetLevelParams),
    QV_SYMBOL_ROW(Cdecl, game::PatchGetLevelParams),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSetPatchLevelCallback),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartGetPatchLevelCallback),
    QV_SYMBOL_ROW(Cdecl, game::PatchDefaultLevelCallback),
};
}  // namespace

}  // namespace qv::game

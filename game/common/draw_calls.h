#pragma once
// The engine entries the game's own drawing calls (cameras, frames, rasters, matrices,
// vectors, render states, immediate mode and 2-D primitives), the engine records it reads
// them through, and small vector helpers over guest memory.

#include "engine/pictures/raster.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"
#include "symbols/engine/core.h"

namespace qv::game::draw {

inline constexpr u32 kScreenVertexSize = ScreenVertex::kSize;

struct V3 {
  f32 x, y, z;
};
inline V3 LoadV3(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
inline void StoreV3(const Env& g, u32 at, V3 v) {
  g.Store<f32>(at, v.x);
  g.Store<f32>(at + 4, v.y);
  g.Store<f32>(at + 8, v.z);
}

inline u32 SetState(Env& g, u32 state, u32 value) {
  return g.Call(sym::game::EngineSetRenderState, state, value);
}
// The width and height of a camera's frame-buffer raster, as the integers they are.
inline s32 RasterWidthOf(const Env& g, u32 camera) {
  return g[Guest<Raster>{g[Guest<Camera>{camera}].raster()}].width();
}
inline s32 RasterHeightOf(const Env& g, u32 camera) {
  return g[Guest<Raster>{g[Guest<Camera>{camera}].raster()}].height();
}

}  // namespace qv::game::draw

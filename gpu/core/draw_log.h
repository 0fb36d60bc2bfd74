#pragma once
// The pieces of a frame capture's draw line that both backends write alike: the head with
// the targets, shaders, fixed-function state and transforms, a texture stage, and the
// vertex constants and combiner constants below it.

#include <cstdint>
#include <cstdio>

#include "gpu/core/draw_constants.h"
#include "gpu/core/surface.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

// What the backend's pipeline holds of the draw, as the line prints it.
struct DrawLogPipeline {
  uint32_t blend_enable = 0;
  uint32_t source_factor = 0, destination_factor = 0;
  uint32_t depth_test = 0, depth_function = 0, depth_write = 0;
  int32_t depth_bias = 0;
  float slope_scaled_depth_bias = 0.0f;
  uint32_t cull = 0;
  uint32_t write_mask = 0;
};

// "NNNN draw rt ..." up to the blend equation, colour, fog and widening; no newline.
// `depth_address` is 0 when no depth target is bound.
void WriteDrawLogHead(std::FILE* out, uint32_t step, const DeviceState& state,
                      uint32_t depth_address, uint32_t primitive, uint32_t count,
                      const DrawLogPipeline& pipeline, const DrawConstants& dc);
// " | tN ..." with the stage's address modes, border, filters and depth compare.
void WriteDrawLogStage(std::FILE* out, const DeviceState& state, uint32_t stage,
                       const SurfaceDesc& desc, uint32_t header, bool target, bool unbound,
                       bool compare);
// " | vblend N" when vertex blending is on, then stage 0's coordinate index and transform.
void WriteDrawLogStageZero(std::FILE* out, const DeviceState& state);
// A line per vertex constant that is not all zero, numbered as the console does (-96..95).
void WriteDrawLogVertexConstants(std::FILE* out, const DeviceState& state);
// "\n     pc" and the 18 combiner constants.
void WriteDrawLogCombinerConstants(std::FILE* out, const DrawConstants& dc);

}  // namespace qv::gpu

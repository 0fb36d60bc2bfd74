#pragma once
// The fixed part of a draw's pipeline, blending, depth and stencil and the raster, as the
// device state gives it: one derivation that both backends' pipeline keys copy, so that
// neither can read the state otherwise than the other.

#include <cstdint>

#include "gpu/state/device_state.h"

namespace qv::gpu {

// The console's register codes (OpenGL numbering) unless said; a field that its switch
// leaves off stays 0, so that keys differing only in unused words are one.
struct FixedPipelineState {
  uint32_t blend_enable = 0;
  uint32_t source_factor = 0;
  uint32_t destination_factor = 0;
  uint32_t blend_equation = 0;
  uint32_t write_mask = 0;  // bit 0 red, 1 green, 2 blue, 3 alpha
  // Depth and stencil, only with a depth target.
  uint32_t depth_test = 0;
  uint32_t depth_write = 0;
  uint32_t depth_function = 0;
  uint32_t stencil_enable = 0;
  uint32_t stencil_function = 0;
  uint32_t stencil_read_mask = 0;  // the low 8 bits of the register
  uint32_t stencil_write_mask = 0;
  uint32_t stencil_fail = 0;
  uint32_t stencil_depth_fail = 0;
  uint32_t stencil_pass = 0;
  uint32_t cull = 0;  // only for triangles
  uint32_t front_counter_clockwise = 0;
  uint32_t fill_mode = 0;  // 0x1B00 points, 0x1B01 lines, 0x1B02 solid
  // Polygon offset, only for triangles into a depth target: the bias in units of the
  // target's depth range, and the slope scaled to the width the target is drawn at.
  int32_t depth_bias = 0;
  float slope_scaled_depth_bias = 0.0f;
};

// What the draw has bound beside its state that the fixed part depends on.
struct FixedPipelineTargets {
  uint32_t topology = 0;  // the assembly's kTopology...
  bool depth = false;
  // The depth target's drawn and guest widths; the slope stays as the guest gave it where
  // the guest width is 0.
  uint32_t depth_drawn_width = 0, depth_guest_width = 0;
};

FixedPipelineState MakeFixedPipelineState(const DeviceState& state,
                                          const FixedPipelineTargets& targets);

}  // namespace qv::gpu

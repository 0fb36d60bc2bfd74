/*
 * Reduces the device state to the blend, depth, stencil, cull, fill and depth bias settings of one
 * draw. Values come from two places, the render state array and the GPU registers, the latter read
 * through StateWord by byte offset. The targets decide what applies: depth and stencil need a
 * depth target, culling needs triangles, and depth bias needs both. A group that is switched off
 * is not assigned, so its leftover register values do not reach the result.
 */
#include "gpu/core/fixed_pipeline_state.h"

#include <cmath>
#include <limits>

#include "gpu/core/draw_constants.h"
#include "gpu/core/vertex_assembly.h"

namespace qv::gpu {
namespace {

// Render states by index.
constexpr int kRsFillMode = 139;
constexpr int kRsDepthTest = 143;
constexpr int kRsStencilTest = 144;
constexpr int kRsStencilFail = 145;
constexpr int kRsCullMode = 147;
constexpr uint32_t kCullClockwise = 0x900;

// GPU registers by method offset.
constexpr uint32_t kRegBlendEnable = 0x304;
constexpr uint32_t kRegPolygonOffsetFill = 0x338;
constexpr uint32_t kRegBlendSource = 0x344;
constexpr uint32_t kRegBlendDestination = 0x348;
constexpr uint32_t kRegBlendEquation = 0x350;
constexpr uint32_t kRegDepthFunction = 0x354;
constexpr uint32_t kRegColourMask = 0x358;
constexpr uint32_t kRegDepthMask = 0x35C;
constexpr uint32_t kRegStencilWriteMask = 0x360;
constexpr uint32_t kRegStencilFunction = 0x364;
constexpr uint32_t kRegStencilFunctionMask = 0x36C;
constexpr uint32_t kRegStencilDepthFail = 0x374;
constexpr uint32_t kRegStencilPass = 0x378;
constexpr uint32_t kRegPolygonOffsetSlope = 0x384;
constexpr uint32_t kRegPolygonOffsetUnits = 0x388;

// Halves away from zero; NaN and values past the range give the indefinite integer, as the
// x86 conversion does.
int32_t NearestInteger(double value) {
  const double rounded = std::round(value);
  // Written as a negated range test so that NaN, which fails both comparisons, also takes this
  // branch. It must come before the cast, which is undefined for values that do not fit.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace

FixedPipelineState MakeFixedPipelineState(const DeviceState& state,
                                          const FixedPipelineTargets& targets) {
  FixedPipelineState f;
  // StateWord counts bytes from the start of DeviceState, so using method offsets directly relies
  // on the registers lying there.
  f.blend_enable = StateWord(state, kRegBlendEnable) != 0 ? 1 : 0;
  if (f.blend_enable != 0) {
    f.source_factor = StateWord(state, kRegBlendSource);
    f.destination_factor = StateWord(state, kRegBlendDestination);
    f.blend_equation = StateWord(state, kRegBlendEquation);
  }
  // One byte a channel, blue lowest.
  const uint32_t mask = StateWord(state, kRegColourMask);
  // Reorders to red, green, blue, alpha from bit 0 up, using the lowest bit of each byte:
  // 0x00010000 (red) gives 1 and 0x01000001 (alpha and blue) gives 0xC.
  f.write_mask = (mask >> 16 & 1) | (mask >> 8 & 1) << 1 | (mask & 1) << 2 | (mask >> 24 & 1) << 3;
  if (targets.depth) {
    f.depth_test = state.render_states[kRsDepthTest] != 0 ? 1 : 0;
    // Depth writes are taken only with the test on; a write mask left set has no effect otherwise.
    // Stencil below does not depend on the depth test.
    if (f.depth_test != 0) {
      f.depth_write = StateWord(state, kRegDepthMask) != 0 ? 1 : 0;
      f.depth_function = StateWord(state, kRegDepthFunction);
    }
    f.stencil_enable = state.render_states[kRsStencilTest] != 0 ? 1 : 0;
    if (f.stencil_enable != 0) {
      f.stencil_function = StateWord(state, kRegStencilFunction);
      f.stencil_read_mask = StateWord(state, kRegStencilFunctionMask) & 0xFF;
      f.stencil_write_mask = StateWord(state, kRegStencilWriteMask) & 0xFF;
      // The fail operation comes from a render state, while the other two operations come from
      // registers.
      f.stencil_fail = state.render_states[kRsStencilFail];
      f.stencil_depth_fail = StateWord(state, kRegStencilDepthFail);
      f.stencil_pass = StateWord(state, kRegStencilPass);
    }
  }
  const bool triangles = targets.topology == kTopologyTriangles;
  const uint32_t cull = state.render_states[kRsCullMode];
  f.cull = cull != 0 && triangles ? 1 : 0;
  // `cull` only says on or off; the direction is carried here. It follows the cull state alone,
  // whatever the topology.
  f.front_counter_clockwise = cull == kCullClockwise ? 1 : 0;
  f.fill_mode = state.render_states[kRsFillMode];
  if (targets.depth && triangles && StateWord(state, kRegPolygonOffsetFill) != 0) {
    // Converts units of the guest's depth scale into steps of 1 / 16777215. With a scale of 65535,
    // one unit becomes about 256.004 and rounds to 256.
    const double units =
        static_cast<double>(FloatFromBits(StateWord(state, kRegPolygonOffsetUnits))) * 16777215.0 /
        static_cast<double>(state.depth_scale);
    f.depth_bias = NearestInteger(units);
    const float slope = FloatFromBits(StateWord(state, kRegPolygonOffsetSlope));
    // Drawn at a larger size, depth changes less from pixel to pixel, so the slope factor grows to
    // match: 640 guest pixels drawn as 1280 double it. A guest width of 0 leaves it unscaled and
    // avoids the division.
    f.slope_scaled_depth_bias = targets.depth_guest_width != 0
                                    ? slope * static_cast<float>(targets.depth_drawn_width) /
                                          static_cast<float>(targets.depth_guest_width)
                                    : slope;
  }
  return f;
}

}  // namespace qv::gpu

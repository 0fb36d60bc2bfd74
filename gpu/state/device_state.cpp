/*
 * Derives the depth scale from the depth target's format, and from it and the viewport the two
 * vertex constants that map positions to the screen.
 */
#include "gpu/state/device_state.h"

namespace qv::gpu {

float DepthScaleFor(const SurfaceRef& depth_target) {
  if (depth_target.surface == 0) return kDepthScale24;
  uint32_t format = (depth_target.format >> 8) & 0xFF;
  return format == 0x2C || format == 0x30 ? kDepthScale16 : kDepthScale24;
}

void UpdateViewportConstants(DeviceState& state, bool title_owns_viewport_constants) {
  // Stays ahead of the early return, so the scale follows the depth target even when the title
  // owns the constants.
  state.depth_scale = DepthScaleFor(state.depth_target);
  if (title_owns_viewport_constants) return;
  const Viewport& vp = state.viewport;
  float x = static_cast<float>(vp.x);
  float y = static_cast<float>(vp.y);
  float half_w = static_cast<float>(vp.width) * 0.5f;
  float half_h = static_cast<float>(vp.height) * 0.5f;
  // Summed as origin, offset, half size: float sums depend on the order.
  state.vertex_constants[kViewportScaleConstant] = {
      half_w, -half_h, (vp.max_z - vp.min_z) * state.depth_scale, 0.0f};
  // A viewport at x 16, 640 wide, with offset 0.5 gives 16 + 0.5 + 320 = 336.5.
  state.vertex_constants[kViewportOffsetConstant] = {x + state.screen_space_offset.x + half_w,
                                                     y + state.screen_space_offset.y + half_h,
                                                     vp.min_z * state.depth_scale, 0.0f};
}

}  // namespace qv::gpu

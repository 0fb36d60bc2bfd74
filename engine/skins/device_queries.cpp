/*
 * Answers two device queries by reading the shared device state and storing floats into guest
 * memory. Both hold the device mutex from the first read to the last store, so the values of one
 * answer belong together, and both return 0 whatever the arguments.
 */
#include "engine/skins/device_queries.h"

#include <mutex>

#include "d3d/device.h"
#include "gpu/state/device_state.h"
#include "symbols/engine/skins.h"

namespace qv::game {
namespace {

constexpr s32 kFirstRegister = -96;

void StoreVec(const Env& g, u32 at, const gpu::Vec4& v) {
  g.Store<f32>(at, v[0]);
  g.Store<f32>(at + 4, v[1]);
  g.Store<f32>(at + 8, v[2]);
  g.Store<f32>(at + 12, v[3]);
}

}  // namespace

u32 SdkDeviceGetVertexShaderConstant(Env& g, s32 reg, u32 data, u32 count) {
  const std::lock_guard<std::recursive_mutex> lock(d3d::GetDeviceMutex());
  const gpu::DeviceState& state = *d3d::GetDeviceState();
  // Widened to 64 bits so that adding 96 to a large register cannot overflow.
  const int64_t first = int64_t{reg} - kFirstRegister;
  for (u32 i = 0; i < count; ++i) {
    const int64_t slot = first + i;
    // A skipped register still takes up its 16 bytes. With reg -98 and count 3 the slots are -2,
    // -1 and 0, so just data + 32 is written.
    if (slot < 0 || slot >= static_cast<int64_t>(gpu::kVertexConstantCount)) continue;
    StoreVec(g, data + 16 * i, state.vertex_constants[static_cast<size_t>(slot)]);
  }
  return 0;
}

u32 SdkDeviceGetViewportOffsetAndScale(Env& g, u32 offset, u32 scale) {
  const std::lock_guard<std::recursive_mutex> lock(d3d::GetDeviceMutex());
  const gpu::DeviceState& state = *d3d::GetDeviceState();
  const gpu::Viewport& vp = state.viewport;
  const float depth_scale = gpu::DepthScaleFor(state.depth_target);
  // Half extents, because clip space runs from -1 to 1: a width of 640 gives scale 320.
  const float half_w = static_cast<float>(vp.width) * 0.5f;
  const float half_h = static_cast<float>(vp.height) * 0.5f;
  // Summed in the replacements' order: float sums depend on it.
  StoreVec(g, scale, {half_w, -half_h, (vp.max_z - vp.min_z) * depth_scale, 0.0f});
  StoreVec(g, offset,
           {static_cast<float>(vp.x) + state.screen_space_offset.x + half_w,
            static_cast<float>(vp.y) + state.screen_space_offset.y + half_h, vp.min_z * depth_scale,
            0.0f});
  return 0;
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Stdcall, game::SdkDeviceGetVertexShaderConstant),
    QV_SYMBOL_ROW(Stdcall, game::SdkDeviceGetViewportOffsetAndScale),
};
}  // namespace

}  // namespace qv::game

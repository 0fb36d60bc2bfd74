#pragma once
// The device state shadow: the wanted render, texture-stage and stage-texture tables the
// engine's setters write and the current tables of what the device last got, brought level
// before every draw and target change by sending only the differences; the defaults every
// device start sends; and the engine's 28 render states on top, which convert engine codes
// through the image's tables and keep each code in a cache word.

#include "engine/pipelines/image_data.h"
#include "engine/utilities/device_layer.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kDeviceRenderStateCount = 166;
constexpr u32 kDeviceStageStateCount = 32;

constexpr u32 CurrentRenderState(u32 state) {
  return kCurrentRenderStates + 4 * state;
}
constexpr u32 CurrentStageState(u32 stage, u32 state) {
  return kCurrentStageStates + 16 * state + 4 * stage;
}

// The engine codes of the engine render states, and the shader handles last sent.
struct DeviceStateCaches : GuestRecord<0x4C> {
  auto depth_test() const { return Field<u32, 0x00>(); }
  auto stencil_fail() const { return Field<u32, 0x04>(); }
  auto stencil_depth_fail() const { return Field<u32, 0x08>(); }
  auto stencil_pass() const { return Field<u32, 0x0C>(); }
  auto stencil_func() const { return Field<u32, 0x10>(); }
  auto vertex_alpha() const { return Field<u32, 0x14>(); }
  auto texture_alpha() const { return Field<u32, 0x18>(); }  // the stage-0 texture has alpha
  auto cull() const { return Field<u32, 0x1C>(); }
  auto fog_type() const { return Field<u32, 0x20>(); }
  auto shade() const { return Field<u32, 0x24>(); }
  auto stage0_raster() const { return Field<u32, 0x28>(); }
  auto filter() const { return Field<u32, 0x2C>(); }
  auto address_u() const { return Field<u32, 0x30>(); }
  auto address_v() const { return Field<u32, 0x34>(); }
  auto stage0_tss8() const { return Field<u8, 0x38>(); }
  auto source_blend() const { return Field<u32, 0x3C>(); }
  auto destination_blend() const { return Field<u32, 0x40>(); }
  auto vertex_shader() const { return Field<u32, 0x44>(); }
  auto pixel_shader() const { return Field<u32, 0x48>(); }
};

inline DeviceStateCaches StateCachesOf(const Env& g) {
  return g[Guest<DeviceStateCaches>{kDeviceStateCaches}];
}

// Engine render-state set and get: TRUE or FALSE.
u32 RenderStateSet(Env& g, u32 state, u32 value);
u32 RenderStateGet(Env& g, u32 state, u32 out);

u32 DeviceRenderStateGet(Env& g, u32 state, u32 out);
u32 DeviceTextureStageStateGet(Env& g, u32 stage, u32 state, u32 out);
u32 DeviceTextureGet(Env& g, u32 stage, u32 out);
void DeviceRenderStateSetNow(Env& g, u32 state, u32 value);
void DeviceTextureStageStateSetNow(Env& g, u32 stage, u32 state, u32 value);
// Register calls: the send rules alone, no table written.
void DeviceRenderStateSend(Env& g, u32 state, u32 value);
void DeviceTextureStageStateSend(Env& g, u32 state, u32 stage, u32 value);
void DeviceStatesFlush(Env& g);
void DeviceStatesReset(Env& g);

u32 TextureSetForStage(Env& g, u32 texture, u32 stage);
// Register call: the stage in eax, the raster or 0 in ecx.
void StageRasterSet(Env& g, u32 stage, u32 raster);
u32 Stage0RasterSet(Env& g, u32 raster);
void Stage0RasterForget(Env& g, u32 raster);

// Register calls, the stage in eax and the code after it; each TRUE.
u32 StageAddressSetUV(Env& g, u32 stage, u32 code);
u32 StageAddressSetU(Env& g, u32 stage, u32 code);
u32 StageAddressSetV(Env& g, u32 stage, u32 code);
u32 StageFilterSet(Env& g, u32 stage, u32 filter);
// The code in eax; each TRUE.
u32 SrcBlendSet(Env& g, u32 code);
u32 DestBlendSet(Env& g, u32 code);
u32 ShadeModeSet(Env& g, u32 code);
u32 CullModeSet(Env& g, u32 code);
u32 StencilFailSet(Env& g, u32 code);
u32 StencilDepthFailSet(Env& g, u32 code);
u32 StencilPassSet(Env& g, u32 code);
u32 StencilFuncSet(Env& g, u32 code);

u32 DeviceSetVertexShaderCached(Env& g, u32 handle);
u32 DeviceSetPixelShaderCached(Env& g, u32 handle);
u32 DeviceVertexShaderCurrent(Env& g);
u32 DevicePixelShaderCurrent(Env& g);

}  // namespace qv::game

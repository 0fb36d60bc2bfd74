#pragma once
// Device lights: the current world's global lights as directional device lights and an
// ambient colour, local lights as point and spot device lights, the count of enabled
// device lights with the lighting switch, and the lights of a model part and of a world
// sector gathered through their sector ties.

#include "runtime/guest.h"

namespace qv::game {

// The D3DLIGHT8 record the device copies.
struct DeviceLight : GuestRecord<104> {
  auto type() const { return Field<u32, 0>(); }
  auto diffuse() const { return Field<f32[4], 4>(); }
  auto position() const { return Field<f32[3], 52>(); }
  auto direction() const { return Field<f32[3], 64>(); }
  auto range() const { return Field<f32, 76>(); }
  auto attenuation0() const { return Field<f32, 84>(); }
  auto attenuation1() const { return Field<f32, 88>(); }
  auto attenuation2() const { return Field<f32, 92>(); }
  auto theta() const { return Field<f32, 96>(); }
  auto phi() const { return Field<f32, 100>(); }
};

// Which objects a light lights (its object flags, the masks of the calls below).
constexpr u32 kLightsParts = 1;
constexpr u32 kLightsSectors = 2;

u32 DeviceLightsApplyGlobal(Env& g, u32 counter, u32 mask);
u32 DeviceLightApplyLocal(Env& g, u32 light, u32 counter);
void DeviceLightsSetCount(Env& g, s32 count, u32 any);
void SectorDefaultLightingCallback(Env& g, u32 sector);
void ModelPartApplyLights(Env& g, u32 part);

}  // namespace qv::game

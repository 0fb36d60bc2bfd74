#pragma once
// Lights: small objects on frames with a light type, a radius, an RGBA colour and a cone
// value, taken from the light module's pool (engine plugin 0x505), and the light chunk they
// travel in.

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/transforms/frames.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

struct Light : GuestRecord<62> {
  auto type() const { return Field<u8, 0>(); }
  auto light_type() const { return Field<u8, 1>(); }
  auto object_flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto frame() const { return Field<Guest<Frame>, 4>(); }
  Guest<ListLink> frame_link() const { return {Address() + 8}; }
  auto sync() const { return Field<GuestFn<u32(u32)>, 16>(); }
  auto radius() const { return Field<f32, 20>(); }
  auto colour() const { return Field<f32[4], 24>(); }
  auto cone() const { return Field<f32, 40>(); }
  Guest<ListLink> ties() const { return {Address() + 44}; }
  Guest<ListLink> world_link() const { return {Address() + 52}; }
  auto stamp() const { return Field<u16, 60>(); }
};

// The light chunk's struct: the colour without its alpha; the flags word holds the object
// flags in bits 0-7 and the light type in bits 16-23.
struct LightStreamRecord : GuestRecord<24> {
  auto radius() const { return Field<f32, 0>(); }
  auto red() const { return Field<f32, 4>(); }
  auto green() const { return Field<f32, 8>(); }
  auto blue() const { return Field<f32, 12>(); }
  auto cone() const { return Field<f32, 16>(); }
  auto flags() const { return Field<u32, 20>(); }
};

struct LightModule : GuestRecord<4> {
  auto pool() const { return Field<Guest<FixedPool>, 0>(); }
};

constexpr u32 kLightPlugin = 0x505;
constexpr u8 kObjectLight = 3;
constexpr u32 kLightsPerBlock = 20;
constexpr u32 kChunkLight = 0x12;
// Object flags: the light lights model parts (bit 0) and world sectors (bit 1).
constexpr u8 kLightDefaultFlags = 0x03;
// Private flag bit 0: red, green and blue are equal.
constexpr u8 kLightWhite = 0x01;

inline Guest<PluginRegistry> LightRegistry() {
  return {kLightRegistry};
}

u32 LightCreate(Env& g, u32 light_type);
u32 LightDestroy(Env& g, u32 light);
u32 LightSetRadius(Env& g, u32 light, f32 radius);
u32 LightSetColour(Env& g, u32 light, u32 colour);
u32 LightSetConeAngle(Env& g, u32 light, f32 angle);
f32 LightGetConeAngle(Env& g, u32 light);
u32 LightSyncCallback(u32 light);
u32 LightStreamSize(Env& g, u32 light);
u32 LightStreamWrite(Env& g, u32 light, Guest<Stream> stream);
// The caller has consumed the light chunk's header.
u32 LightStreamRead(Env& g, Guest<Stream> stream);
u32 LightReadHeader(Env& g, Guest<Stream> stream, Guest<LightStreamRecord> record,
                    Out<u32> consumed);
u32 LightModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 LightModuleClose(Env& g, u32 globals, u32 offset, u32 size);

}  // namespace qv::game

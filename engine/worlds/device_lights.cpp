/*
 * Turns the engine's lights into device lights before a sector or a model part is drawn. Both
 * entry points follow the same path: they put a counter word on the guest stack, let the global
 * pass set the directional lights and the ambient colour, add the local lights found through
 * sector ties, then enable as many device lights as the counter reached. The counter is the next
 * free device light index and is shared by the global and local passes, so the global lights take
 * the lowest indices. Two fixed guest records, one directional and one local, are refilled for
 * each light.
 */
#include "engine/worlds/device_lights.h"

#include <algorithm>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/world_records.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kRsAmbient = 115;
// In the global pass any type other than this one adds to the ambient sum; the local pass accepts
// only the three types below.
constexpr u8 kLightDirectional = 1;
constexpr u8 kLightPoint = 0x80;
constexpr u8 kLightSpot = 0x81;
constexpr u8 kLightSoftSpot = 0x82;
constexpr u32 kDevicePoint = 1;
constexpr u32 kDeviceSpot = 2;
constexpr u32 kAtAt = 32;
constexpr u32 kPositionAt = 48;
// Offset of the world list's link inside a light; a list node minus this gives the light's
// address.
constexpr u32 kLightWorldLinkAt = 52;
constexpr u32 kWorldLit = 0x20;

// Walks a circular list until it is back at the head, so an empty list, whose head points to
// itself, gives no visits. The next link is read before the visit, so the visitor may unlink the
// node it is given.
template <typename Visit>
void ForEachLink(const Env& g, u32 head, Visit visit) {
  for (u32 node = g[Guest<ListLink>{head}].next(); node != head;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    visit(node);
    node = next;
  }
}

// Copies the floats as 32-bit words, so their bits arrive unchanged.
void CopyFloats(const Env& g, u32 to, u32 from, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}

// Sets the record at the index held in the counter word, then moves the counter on; the light is
// not enabled until DeviceLightsSetCount runs.
void SetNext(Env& g, u32 counter, u32 record) {
  g.Call(sym::game::SdkDeviceSetLight, g.Load<u32>(counter), record);
  g.Store<u32>(counter, g.Load<u32>(counter) + 1);
}

// Scales to 0..255, clamps, then drops the fraction: 0.5 gives 127.5 and so 127, 2.0 gives 255 and
// -0.5 gives 0. Clamping first keeps an overbright sum from spilling into the neighbouring
// channel.
u32 ColourChannel(Real sum) {
  const double v = std::clamp((sum * 255.0).value(), 0.0, 255.0);
  return static_cast<u32>(cpu::TruncateToInt<s32>(v));
}

// Starts a new gathering pass: a light whose stamp equals the returned value has already been
// taken in it. The value is kept to 16 bits, so 0 follows 65535.
u16 NextLightStamp(Env& g) {
  const u16 stamp = static_cast<u16>(g.Load<u16>(kEngineLightStamp) + 1);
  g.Store<u16>(kEngineLightStamp, stamp);
  return stamp;
}

}  // namespace

// Returns 1 if at least one global light passes the mask, even when it only adds to the ambient
// colour and the counter does not move.
u32 DeviceLightsApplyGlobal(Env& g, u32 counter, u32 mask) {
  Real sum[4] = {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)};
  u32 any = 0;
  const u32 world = g.Load<u32>(kCurrentWorld);
  const DeviceLight record = g[Guest<DeviceLight>{kDirectionalDeviceLight}];
  if (world != 0) {
    ForEachLink(g, g[Guest<World>{world}].global_lights().address, [&](u32 node) {
      const Light light = g[Guest<Light>{node - kLightWorldLinkAt}];
      if ((light.object_flags() & mask & 0xFF) == 0) return;
      any = 1;
      if (light.light_type() == kLightDirectional) {
        // Only the colour and direction are written; the other fields of the record, its type
        // included, stay as they were.
        CopyFloats(g, record.diffuse().Address(), light.colour().Address(), 4);
        const u32 matrix = g.Call(sym::game::FrameGetWorldMatrix, light.frame().Get().address);
        CopyFloats(g, record.direction().Address(), matrix + kAtAt, 3);
        SetNext(g, counter, record.Address());
      } else {
        for (u32 i = 0; i < 4; ++i) sum[i] = sum[i] + Load(g, light.colour()[i]);
      }
    });
  }
  // Packed as alpha, red, green, blue from the top byte down, while the sums are held in the order
  // red, green, blue, alpha. It is written even with no world or no matching light, so an earlier
  // ambient colour does not linger.
  const u32 colour = ColourChannel(sum[3]) << 24 | ColourChannel(sum[0]) << 16 |
                     ColourChannel(sum[1]) << 8 | ColourChannel(sum[2]);
  SetWantedRenderState(g, kRsAmbient, colour);
  return any;
}

// Fills the shared record before it looks at the type. An unsupported type therefore returns 0
// with the record changed, but no device light set and the counter unmoved.
u32 DeviceLightApplyLocal(Env& g, u32 light_address, u32 counter) {
  const Light light = g[Guest<Light>{light_address}];
  const DeviceLight record = g[Guest<DeviceLight>{kLocalDeviceLight}];
  CopyFloats(g, record.diffuse().Address(), light.colour().Address(), 4);
  const u32 frame = light.frame().Get().address;
  CopyFloats(g, record.direction().Address(), g.Call(sym::game::FrameGetWorldMatrix, frame) + kAtAt,
             3);
  CopyFloats(g, record.position().Address(),
             g.Call(sym::game::FrameGetWorldMatrix, frame) + kPositionAt, 3);
  const Real radius = Load(g, light.radius());
  record.range() = radius.Single();
  record.attenuation0() = 1.0f;
  record.attenuation1() = 0.0f;
  // The quadratic term shrinks with the square of the radius: a radius of 2 gives a quarter of the
  // factor. With the constant term at 1, Direct3D's attenuation comes to 1 / (1 + factor) at the
  // edge of the range, whatever the radius.
  record.attenuation2() =
      (Load(g, g.Load<f32>(kLightAttenuationFactor)) / (radius * radius)).Single();
  switch (light.light_type()) {
    case kLightPoint:
      record.type() = kDevicePoint;
      break;
    case kLightSpot: {
      record.type() = kDeviceSpot;
      const f32 cone =
          (Load(g, g.Call(sym::game::LightGetConeAngle, light_address)) * 2.0).Single();
      // Equal inner and outer angles leave no band to fade across, so this spot has a hard edge;
      // the soft spot below sets the inner angle to 0 and fades from its axis outwards.
      record.theta() = cone;
      record.phi() = cone;
      break;
    }
    case kLightSoftSpot:
      record.type() = kDeviceSpot;
      record.theta() = 0.0f;
      record.phi() = (Load(g, g.Call(sym::game::LightGetConeAngle, light_address)) * 2.0).Single();
      break;
    default:
      return 0;
  }
  SetNext(g, counter, record.Address());
  return 1;
}

// Brings the number of enabled lights to count, touching only the difference. With any at 0 just
// the lighting switch goes off and the enabled lights stay for the next call. With any set and
// count 0, lighting stays on so that the ambient colour still shows.
void DeviceLightsSetCount(Env& g, s32 count, u32 any) {
  if (any == 0) {
    SetWantedRenderState(g, kRsLighting, 0);
    return;
  }
  const auto enabled = [&] { return g.Load<s32>(kDeviceLightCount); };
  while (enabled() < count) {
    g.Call(sym::game::SdkDeviceLightEnable, static_cast<u32>(enabled()), 1u);
    g.Store<s32>(kDeviceLightCount, enabled() + 1);
  }
  while (enabled() > count) {
    // Lowered first, so the index passed on is that of the last enabled light: going from 5 to 3
    // disables 4, then 3.
    g.Store<s32>(kDeviceLightCount, enabled() - 1);
    g.Call(sym::game::SdkDeviceLightEnable, static_cast<u32>(enabled()), 0u);
  }
  SetWantedRenderState(g, kRsLighting, 1);
}

void SectorDefaultLightingCallback(Env& g, u32 sector) {
  const u32 world = g.Load<u32>(kCurrentWorld);
  if (world == 0 || (g[Guest<World>{world}].format() & kWorldLit) == 0) {
    DeviceLightsSetCount(g, 0, 0);
    return;
  }
  StackLocal counter(g, 4);
  g.Store<u32>(counter.Address(), 0);
  u32 any = DeviceLightsApplyGlobal(g, counter.Address(), kLightsSectors);
  NextLightStamp(g);
  ForEachLink(g, g[Guest<WorldSector>{sector}].lights().address, [&](u32 node) {
    const u32 light = g[Guest<SectorTie>{node}].object();
    if (light != 0 && (g[Guest<Light>{light}].object_flags() & kLightsSectors) != 0) {
      any |= DeviceLightApplyLocal(g, light, counter.Address());
    }
  });
  // The count has to be read before the guest stack slot is released.
  const s32 count = g.Load<s32>(counter.Address());
  counter.Release();
  DeviceLightsSetCount(g, count, any);
}

// Gathers lights from every sector the part is tied to. An unlit geometry or a missing world
// switches lighting off before any light is looked at.
void ModelPartApplyLights(Env& g, u32 part) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  const bool lit = (g[Guest<Geometry>{p.geometry()}].format() & kFormatLit) != 0;
  if (!lit || g.Load<u32>(kCurrentWorld) == 0) {
    DeviceLightsSetCount(g, 0, 0);
    return;
  }
  StackLocal counter(g, 4);
  g.Store<u32>(counter.Address(), 0);
  u32 any = DeviceLightsApplyGlobal(g, counter.Address(), kLightsParts);
  const u16 stamp = NextLightStamp(g);
  ForEachLink(g, p.ties().address, [&](u32 node) {
    // The part's list runs through a link inside the tie, so the offset is taken off to reach its
    // start; in a sector's light list the node is the tie itself.
    const u32 sector = g[Guest<SectorTie>{node - SectorTie::kObjectLinkOffset}].sector();
    ForEachLink(g, g[Guest<WorldSector>{sector}].lights().address, [&](u32 light_node) {
      const u32 light = g[Guest<SectorTie>{light_node}].object();
      if (light == 0) return;
      const Light l = g[Guest<Light>{light}];
      // A light tied to several of the part's sectors is set once.
      if (l.stamp() == stamp || (l.object_flags() & kLightsParts) == 0) return;
      l.stamp() = stamp;
      any |= DeviceLightApplyLocal(g, light, counter.Address());
    });
  });
  const s32 count = g.Load<s32>(counter.Address());
  counter.Release();
  DeviceLightsSetCount(g, count, any);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceLightsApplyGlobal),
    QV_SYMBOL_ROW(Cdecl, game::DeviceLightApplyLocal),
    QV_SYMBOL_ROW(Cdecl, game::DeviceLightsSetCount),
    QV_SYMBOL_ROW(Cdecl, game::SectorDefaultLightingCallback),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartApplyLights),
};

}  // namespace
}  // namespace qv::game

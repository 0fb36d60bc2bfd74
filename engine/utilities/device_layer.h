#pragma once
// What the engine's drawing code reaches of its device layer: the wanted tables of the
// device state shadow that its setters write and every draw flushes, the texture-stage
// state numbers it uses, and the device layer's functions and the Direct3D replacements,
// called at their table entries.

#include "engine/utilities/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The sizes of the wanted tables (engine/utilities/image_data.h).
constexpr u32 kWantedRenderStateCount = 168;
constexpr u32 kWantedStageStateCount = 128;
constexpr u32 kDeviceStageCount = 4;

constexpr u32 WantedRenderState(u32 state) {
  return kWantedRenderStates + 4 * state;
}
constexpr u32 WantedStageState(u32 stage, u32 state) {
  return kWantedStageStates + 16 * state + 4 * stage;
}

// Device render states the drawing code writes.
enum DeviceRenderState : u32 {
  kRsAlphaBlendEnable = 59,
  kRsAlphaTestEnable = 60,
  kRsLighting = 102,
  kRsTextureFactor = 148,
};

// Texture-stage states by number.
enum StageState : u32 {
  kTssColourSign = 10,
  kTssAlphaKill = 11,
  kTssColourOp = 12,
  kTssColourArg0 = 13,
  kTssColourArg1 = 14,
  kTssColourArg2 = 15,
  kTssAlphaOp = 16,
  kTssAlphaArg0 = 17,
  kTssAlphaArg1 = 18,
  kTssAlphaArg2 = 19,
  kTssResultArg = 20,
  kTssTransformFlags = 21,
  kTssBumpMatrix00 = 22,
  kTssBumpMatrix01 = 23,
  kTssBumpMatrix11 = 24,
  kTssBumpMatrix10 = 25,
  kTssCoordinateIndex = 28,
  kTssBorderColour = 29,
};

// Combiner values: disable, select argument 1, modulate; arguments diffuse and texture.
constexpr u32 kStageDisable = 1;
constexpr u32 kStageSelectArg1 = 2;
constexpr u32 kStageModulate = 4;
constexpr u32 kArgDiffuse = 0;
constexpr u32 kArgTexture = 2;

inline void SetWantedRenderState(const Env& g, u32 state, u32 value) {
  g.Store<u32>(WantedRenderState(state), value);
}
inline void SetWantedStageState(const Env& g, u32 stage, u32 state, u32 value) {
  g.Store<u32>(WantedStageState(stage, state), value);
}

// The engine render states (numbers of the device layer's set and get).
enum EngineRenderState : u32 {
  kErsTextureRaster = 1,
  kErsAddressUV = 2,
  kErsAddressU = 3,
  kErsAddressV = 4,
  kErsDepthTest = 6,
  kErsShadeMode = 7,
  kErsDepthWrite = 8,
  kErsFilter = 9,
  kErsSourceBlend = 10,
  kErsDestinationBlend = 11,
  kErsVertexAlpha = 12,
  kErsFogEnable = 14,
  kErsCullMode = 20,
};

// The device layer.
// (primitive, vertex count, vertices, stride)
// (primitive, vertex count, indices, vertices, stride)

// The Direct3D replacements, which remove their own arguments.
// (rectangle count, rectangles, flags, colour, z, stencil)

}  // namespace qv::game

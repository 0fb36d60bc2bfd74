/*
 * Translates the engine's render states into device states and sends the device only what changed.
 * Each device state has a wanted and a current copy: the setters write the wanted one, and
 * DeviceStatesFlush sends the differences and brings the current one up to date. A third copy
 * belongs to the graphics library, and is written here together with its dirty flags where no
 * library call does the job. The shared state caches hold the engine's own codes, which let
 * setters skip repeated work and getters answer without converting back. Shaders and palettes do
 * not wait for the flush. DeviceStatesReset gives caches, copies and device a common starting
 * point, which the later comparisons rely on.
 */
#include "engine/pipelines/device_state.h"

#include <array>
#include <bit>
#include <string_view>
#include <utility>

#include "d3d/render_states.h"
#include "d3d/textures.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/pictures/textures.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/texture_records.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The single setters of render states 136-165; 149 goes through the library's own setter.
constexpr u32 kFirstSingleState = 136;
// An entry's place is its state number less 136, so state 143 is entry 7. The 30 entries must stay
// in order without gaps, because a missing one would send every later state to the wrong setter.
constexpr GuestFn<u32(u32), Convention::kStdcall> kSingleSetters[] = {
    sym::game::SdkDeviceSetRenderState136, sym::game::SdkDeviceSetRenderState137,
    sym::game::SdkDeviceSetRenderState138, sym::game::SdkDeviceSetRenderState139,
    sym::game::SdkDeviceSetRenderState140, sym::game::SdkDeviceSetRenderState141,
    sym::game::SdkDeviceSetRenderState142, sym::game::SdkDeviceSetRenderState143,
    sym::game::SdkDeviceSetRenderState144, sym::game::SdkDeviceSetRenderState145,
    sym::game::SdkDeviceSetRenderState146, sym::game::SdkDeviceSetRenderState147,
    sym::game::SdkDeviceSetRenderState148, sym::game::SdkDeviceSetRenderStateZBias,
    sym::game::SdkDeviceSetRenderState150, sym::game::SdkDeviceSetRenderState151,
    sym::game::SdkDeviceSetRenderState152, sym::game::SdkDeviceSetRenderState153,
    sym::game::SdkDeviceSetRenderState154, sym::game::SdkDeviceSetRenderState155,
    sym::game::SdkDeviceSetRenderState156, sym::game::SdkDeviceSetRenderState157,
    sym::game::SdkDeviceSetRenderState158, sym::game::SdkDeviceSetRenderState159,
    sym::game::SdkDeviceSetRenderState160, sym::game::SdkDeviceSetRenderState161,
    sym::game::SdkDeviceSetRenderState162, sym::game::SdkDeviceSetRenderState163,
    sym::game::SdkDeviceSetRenderState164, sym::game::SdkDeviceSetRenderState165,
};

// Stage states from here on go through library calls. Those from 12 up to here take their dirty
// bits from a table, and those below 12 use one bit per stage.
constexpr u32 kFirstSingleStageState = 22;
constexpr u32 kFirstDirtyTableStageState = 12;

// Device render states the engine states drive.
enum : u32 {
  kRsZFunc = 57,
  kRsZWriteEnable = 64,
  kRsSrcBlend = 62,
  kRsDestBlend = 63,
  kRsShadeMode = 66,
  kRsStencilDepthFail = 68,
  kRsStencilPass = 69,
  kRsStencilFunc = 70,
  kRsStencilRef = 71,
  kRsStencilReadMask = 72,
  kRsStencilWriteMask = 73,
  kRsFogEnable = 92,
  kRsFogMode = 93,
  kRsFogStart = 94,
  kRsFogEnd = 95,
  kRsFogDensity = 96,
  kRsFogColour = 138,
  kRsZEnable = 143,
  kRsStencilEnable = 144,
  kRsStencilFail = 145,
  kRsCullMode = 147,
};
enum : u32 {
  kTssAddressU = 0,
  kTssAddressV = 1,
  kTssMagFilter = 3,
  kTssMinFilter = 4,
  kTssMipFilter = 5,
  kTssSampleLevels = 8,
};
// The engine states that the drawing code's list leaves out.
constexpr u32 kErsFogColour = 15;
constexpr u32 kErsFogType = 16;
constexpr u32 kErsFogDensity = 17;
constexpr u32 kErsUnsupported19 = 19;

// The depth test is switched through its comparison: "less or equal" when on, "always" when off.
// Depth writes keep their own state either way.
constexpr u32 kZFuncLessEqual = 0x203;
constexpr u32 kZFuncAlways = 0x207;
constexpr u32 kFogTypeLinear = 1;
constexpr u32 kStageTextureDirty = 0x800;
// States are four-byte words, so this is the byte offset of the colour operation within a stage.
constexpr u32 kStageColourOpOffset = 4 * kTssColourOp;

u32 Word(const Env& g, u32 table, u32 index) {
  return g.Load<u32>(table + 4 * index);
}
u32 Wanted(const Env& g, u32 state) {
  return g.Load<u32>(WantedRenderState(state));
}
u32 WantedStage(const Env& g, u32 stage, u32 state) {
  return g.Load<u32>(WantedStageState(stage, state));
}

// Adds to the flags already waiting; overwriting them would lose changes the library has not
// handled yet.
void OrDirty(Env& g, u32 bits) {
  g.Store<u32>(d3d::kGuestDirtyFlags, g.Load<u32>(d3d::kGuestDirtyFlags) | bits);
}
// A stage takes 128 bytes, or 32 words. Stage 2, state 3 is at 256 + 12 = 268 bytes from the
// start.
u32 LibraryStageState(u32 stage, u32 state) {
  return d3d::kGuestStageStates + 128 * stage + 4 * state;
}

// Blending and alpha testing follow vertex alpha or the stage-0 texture's alpha.
void SetAlphaStates(Env& g, u32 on) {
  SetWantedRenderState(g, kRsAlphaBlendEnable, on);
  SetWantedRenderState(g, kRsAlphaTestEnable, on);
}
// Vertex alpha and texture alpha share the same two device states. Losing the texture's alpha
// turns them off only if vertex alpha does not still need them, but the flag is cleared in both
// cases.
void ForgetTextureAlpha(Env& g) {
  const DeviceStateCaches c = StateCachesOf(g);
  if (c.texture_alpha() == 0) return;
  if (c.vertex_alpha() == 0) SetAlphaStates(g, 0);
  c.texture_alpha() = 0;
}

// Changes just the wanted texture and the caches; the device keeps its texture until the next
// flush.
void ForgetStage0(Env& g) {
  g.Store<u32>(kWantedStageTextures, 0);
  ForgetTextureAlpha(g);
  StateCachesOf(g).stage0_raster() = 0;
}

// The palette goes to the library at once, while the texture it belongs to waits for the flush. A
// raster without a palette leaves the stage's palette as it was.
void BindPalette(Env& g, u32 stage, const RasterDeviceExt& x) {
  const u32 palette = x.palette();
  if (palette != 0) g.Call(sym::game::SdkDeviceSetPalette, stage, palette);
}

// A table entry holds the minifying, magnifying and mip filters in that order, which is not the
// order of the stage state numbers (4, 3, 5).
void WriteFilter(Env& g, u32 stage, u32 filter) {
  const u32 entry = kFilterTable + kFilterEntrySize * filter;
  SetWantedStageState(g, stage, kTssMinFilter, g.Load<u32>(entry));
  SetWantedStageState(g, stage, kTssMagFilter, g.Load<u32>(entry + 4));
  SetWantedStageState(g, stage, kTssMipFilter, g.Load<u32>(entry + 8));
}

// A converted state written only when its code changed.
u32 SetCached(Env& g, Ref<u32> cache, u32 code, u32 state, u32 table) {
  // The cache holds the engine's code, not the converted device value. That is why RenderStateGet
  // can return it directly.
  if (cache != code) {
    SetWantedRenderState(g, state, Word(g, table, code));
    cache = code;
  }
  return 1;
}

// The engine states whose numbers the image's jump table gives, in the order of their
// handlers.
enum Unnamed : u8 {
  kAlwaysOn,
  kBorderColour,
  kUnsupported18,
  kStencilEnable,
  kStencilFail,
  kStencilDepthFail,
  kStencilPass,
  kStencilFunc,
  kStencilRef,
  kStencilReadMask,
  kStencilWriteMask,
  kUnnamedCount,
};
// A position in this list is an index into the image's byte table, not a handler number. State 21
// is at position 3, so byte 3 of the table decides which handler it gets.
constexpr u32 kUnnamedStates[kUnnamedCount] = {5, 13, 18, 21, 22, 23, 24, 25, 26, 27, 28};

// The handler of an engine state number; kUnnamedCount for none.
u32 UnnamedHandler(const Env& g, u32 state) {
  for (u32 i = 0; i < kUnnamedCount; ++i) {
    if (kUnnamedStates[i] == state) {
      const u8 handler = g.Load<u8>(kRenderStateHandlers + i);
      // A byte outside the enumeration becomes kUnnamedCount, which both switches below treat as
      // an unknown state.
      return handler < kUnnamedCount ? u32{handler} : u32{kUnnamedCount};
    }
  }
  return kUnnamedCount;
}

u32 SetUnnamed(Env& g, u32 handler, u32 value) {
  switch (handler) {
    case kAlwaysOn:
      // There is nothing to store: asking for "on" succeeds and asking for "off" is refused.
      return value != 0 ? 1 : 0;
    case kBorderColour:
      SetWantedStageState(g, 0, kTssBorderColour, value);
      return 1;
    case kStencilEnable:
      SetWantedRenderState(g, kRsStencilEnable, value);
      return 1;
    case kStencilFail:
      return StencilFailSet(g, value);
    case kStencilDepthFail:
      return StencilDepthFailSet(g, value);
    case kStencilPass:
      return StencilPassSet(g, value);
    case kStencilFunc:
      return StencilFuncSet(g, value);
    case kStencilRef:
      SetWantedRenderState(g, kRsStencilRef, value);
      return 1;
    case kStencilReadMask:
      SetWantedRenderState(g, kRsStencilReadMask, value);
      return 1;
    case kStencilWriteMask:
      SetWantedRenderState(g, kRsStencilWriteMask, value);
      return 1;
    // Reached by kUnsupported18 as well as by states without a handler; nothing is written.
    default:
      return 0;
  }
}

// The three stencil operations and the stencil function come from the caches, as engine codes. The
// enable flag, reference and masks need no conversion, so they are read from the wanted copies.
u32 GetUnnamed(Env& g, u32 handler, u32 out) {
  const DeviceStateCaches c = StateCachesOf(g);
  switch (handler) {
    case kAlwaysOn:
      g.Store<u32>(out, 1);
      return 1;
    case kBorderColour:
      g.Store<u32>(out, WantedStage(g, 0, kTssBorderColour));
      return 1;
    case kStencilEnable:
      g.Store<u32>(out, Wanted(g, kRsStencilEnable));
      return 0;
    case kStencilFail:
      g.Store<u32>(out, c.stencil_fail());
      return 0;
    case kStencilDepthFail:
      g.Store<u32>(out, c.stencil_depth_fail());
      return 0;
    case kStencilPass:
      g.Store<u32>(out, c.stencil_pass());
      return 0;
    case kStencilFunc:
      g.Store<u32>(out, c.stencil_func());
      return 0;
    case kStencilRef:
      g.Store<u32>(out, Wanted(g, kRsStencilRef));
      return 0;
    case kStencilReadMask:
      g.Store<u32>(out, Wanted(g, kRsStencilReadMask));
      return 0;
    case kStencilWriteMask:
      g.Store<u32>(out, Wanted(g, kRsStencilWriteMask));
      return 0;
    default:
      return 0;
  }
}

void SendStage(Env& g, u32 stage, u32 state, u32 value) {
  // The dirty bit for these states names the stage: stage 2 sets bit 2, value 4, whichever of the
  // twelve states changed.
  if (state < kFirstDirtyTableStageState) {
    OrDirty(g, 1u << stage);
    g.Store<u32>(LibraryStageState(stage, state), value);
  } else if (state < kFirstSingleStageState) {
    // Here the dirty bits depend on the state and are the same for every stage.
    OrDirty(g, Word(g, kStageStateDirtyBits, state));
    g.Store<u32>(LibraryStageState(stage, state), value);
  } else if (state < 28) {
    g.Call(sym::game::SdkDeviceSetTextureStageStates22To27, stage, state, value);
  } else if (state == 28) {
    // States 28, 29 and 30 each have a setter of their own, so the state number is not passed on.
    // Numbers above 30 are ignored.
    g.Call(sym::game::SdkDeviceSetTextureStageState28, stage, value);
  } else if (state == 29) {
    g.Call(sym::game::SdkDeviceSetTextureStageState29, stage, value);
  } else if (state == 30) {
    g.Call(sym::game::SdkDeviceSetTextureStageState30, stage, value);
  }
}

// The number alone picks the route. Low states are written to the GPU register at once, the next
// group is stored and marked dirty for the library to send later, and the rest go through their
// own setters. A number past the last state does nothing.
void SendRender(Env& g, u32 state, u32 value) {
  if (state <= d3d::kLastMethodState) {
    // The table supplies the register method for the state; the library's copy is then updated by
    // hand so that it agrees with the GPU.
    g.Call(sym::game::SdkDeviceSetGpuRegister, Word(g, d3d::kRenderStateMethods, state), value);
    g.Store<u32>(d3d::kGuestRenderStates + 4 * state, value);
  } else if (state < kFirstSingleState) {
    OrDirty(g, Word(g, kDeferredStateDirtyBits, state));
    g.Store<u32>(d3d::kGuestRenderStates + 4 * state, value);
  } else if (state <= d3d::kLastRenderState) {
    // State 138, the fog colour, calls entry 138 - 136 = 2.
    g.Call(kSingleSetters[state - kFirstSingleState], value);
  }
}

}  // namespace

// Takes engine state numbers, not device ones. Device states are written to the wanted copies, so
// a draw needs a flush first. The result is 1 for a state that was handled and 0 for one that was
// refused.
u32 RenderStateSet(Env& g, u32 state, u32 value) {
  const DeviceStateCaches c = StateCachesOf(g);
  switch (state) {
    case kErsTextureRaster:
      return Stage0RasterSet(g, value);
    case kErsAddressUV:
      return StageAddressSetUV(g, 0, value);
    case kErsAddressU:
      return StageAddressSetU(g, 0, value);
    case kErsAddressV:
      return StageAddressSetV(g, 0, value);
    case kErsDepthTest:
      // Only a change between zero and nonzero counts: passing 5 while the test is already on
      // writes nothing.
      if (value != 0 && c.depth_test() == 0) {
        SetWantedRenderState(g, kRsZFunc, kZFuncLessEqual);
        c.depth_test() = 1;
      } else if (value == 0 && c.depth_test() != 0) {
        SetWantedRenderState(g, kRsZFunc, kZFuncAlways);
        c.depth_test() = 0;
      }
      return 1;
    case kErsShadeMode:
      return ShadeModeSet(g, value);
    case kErsDepthWrite:
      SetWantedRenderState(g, kRsZWriteEnable, value);
      return 1;
    case kErsFilter:
      return StageFilterSet(g, 0, value);
    case kErsSourceBlend:
      return SrcBlendSet(g, value);
    case kErsDestinationBlend:
      return DestBlendSet(g, value);
    case kErsVertexAlpha:
      // The blend and test states are touched only when the texture has not already turned them
      // on. With texture alpha 1 and vertex alpha going from 0 to 1, just the flag changes, and a
      // later 0 leaves the states on for the texture.
      if (value != 0 && c.vertex_alpha() == 0) {
        if (c.texture_alpha() == 0) SetAlphaStates(g, 1);
        c.vertex_alpha() = 1;
      } else if (value == 0 && c.vertex_alpha() != 0) {
        if (c.texture_alpha() == 0) SetAlphaStates(g, 0);
        c.vertex_alpha() = 0;
      }
      return 1;
    case kErsFogEnable:
      SetWantedRenderState(g, kRsFogEnable, value);
      return 1;
    case kErsFogColour:
      SetWantedRenderState(g, kRsFogColour, value);
      return 1;
    case kErsFogType: {
      SetCached(g, c.fog_type(), value, kRsFogMode, kFogTypeTable);
      // Outside a camera update there is no camera to take the distances from.
      const u32 camera = g.Load<u32>(kCurrentCamera);
      // This stands outside the cached write on purpose: setting linear fog again with the same
      // code still picks up the distances of the camera current now.
      if (value == kFogTypeLinear && camera != 0) {
        const Camera cam = g[Guest<Camera>{camera}];
        // State words carry the bits of a float, so a distance of 1.0 is stored as 0x3F800000. A
        // numeric conversion would store 1 instead.
        SetWantedRenderState(g, kRsFogStart, std::bit_cast<u32>(f32{cam.further_distance()}));
        SetWantedRenderState(g, kRsFogEnd, std::bit_cast<u32>(f32{cam.far_clip()}));
      }
      return 1;
    }
    case kErsFogDensity:
      // The value is the guest address of the density, not the density itself. RenderStateGet
      // returns the float's bits, so its answer cannot be passed back in here.
      SetWantedRenderState(g, kRsFogDensity, g.Load<u32>(value));
      return 1;
    case kErsUnsupported19:
      return 0;
    case kErsCullMode:
      return CullModeSet(g, value);
    default:
      return SetUnnamed(g, UnnamedHandler(g, state), value);
  }
}

u32 RenderStateGet(Env& g, u32 state, u32 out) {
  const DeviceStateCaches c = StateCachesOf(g);
  switch (state) {
    case kErsTextureRaster:
      g.Store<u32>(out, c.stage0_raster());
      return 1;
    case kErsAddressUV:
      // One answer can stand for both axes only while they agree; otherwise the call returns 0 and
      // leaves the out word alone.
      if (c.address_u() != c.address_v()) return 0;
      g.Store<u32>(out, c.address_u());
      return 1;
    case kErsAddressU:
      g.Store<u32>(out, c.address_u());
      return 1;
    case kErsAddressV:
      g.Store<u32>(out, c.address_v());
      return 1;
    case kErsDepthTest:
      g.Store<u32>(out, c.depth_test());
      return 1;
    case kErsShadeMode:
      g.Store<u32>(out, c.shade());
      return 1;
    case kErsDepthWrite:
      g.Store<u32>(out, Wanted(g, kRsZWriteEnable));
      return 1;
    case kErsFilter:
      g.Store<u32>(out, c.filter());
      return 1;
    case kErsSourceBlend:
      g.Store<u32>(out, c.source_blend());
      return 1;
    case kErsDestinationBlend:
      g.Store<u32>(out, c.destination_blend());
      return 1;
    case kErsVertexAlpha:
      g.Store<u32>(out, c.vertex_alpha());
      return 1;
    case kErsFogEnable:
      g.Store<u32>(out, Wanted(g, kRsFogEnable));
      return 1;
    case kErsFogColour:
      g.Store<u32>(out, Wanted(g, kRsFogColour));
      return 1;
    case kErsFogType:
      g.Store<u32>(out, c.fog_type());
      return 1;
    case kErsFogDensity:
      g.Store<u32>(out, Wanted(g, kRsFogDensity));
      return 1;
    case kErsUnsupported19:
      return 0;
    case kErsCullMode:
      g.Store<u32>(out, c.cull());
      return 1;
    default:
      return GetUnnamed(g, UnnamedHandler(g, state), out);
  }
}

// Takes a device state number and reads the wanted copy, so a value set since the last flush is
// already visible.
u32 DeviceRenderStateGet(Env& g, u32 state, u32 out) {
  g.Store<u32>(out, Wanted(g, state));
  return 1;
}

u32 DeviceTextureStageStateGet(Env& g, u32 stage, u32 state, u32 out) {
  g.Store<u32>(out, WantedStage(g, stage, state));
  return 1;
}

u32 DeviceTextureGet(Env& g, u32 stage, u32 out) {
  g.Store<u32>(out, g.Load<u32>(kWantedStageTextures + 4 * stage));
  return 1;
}

// Writes the wanted and current copies before sending, so the next flush finds them equal and does
// not send the state again.
void DeviceRenderStateSetNow(Env& g, u32 state, u32 value) {
  SetWantedRenderState(g, state, value);
  g.Store<u32>(CurrentRenderState(state), value);
  SendRender(g, state, value);
}

void DeviceTextureStageStateSetNow(Env& g, u32 stage, u32 state, u32 value) {
  SetWantedStageState(g, stage, state, value);
  g.Store<u32>(CurrentStageState(stage, state), value);
  SendStage(g, stage, state, value);
}

// Sends without touching the wanted or current copy. If they differ, the next flush still sends
// the wanted value.
void DeviceRenderStateSend(Env& g, u32 state, u32 value) {
  SendRender(g, state, value);
}

// The state comes before the stage here, the reverse of SendStage, so the two arguments are
// swapped on the way through.
void DeviceTextureStageStateSend(Env& g, u32 state, u32 stage, u32 value) {
  SendStage(g, stage, state, value);
}

void DeviceStatesFlush(Env& g) {
  // A bound pixel shader makes every stage count as in use, even one whose colour operation is
  // disabled.
  const bool pixel_shader = StateCachesOf(g).pixel_shader() != 0;
  for (u32 k = 0; k < kDeviceRenderStateCount; ++k) {
    const u32 wanted = Wanted(g, k);
    // Unchanged states cost one comparison and no device work. The current copy is updated only
    // after a send, so it records what the device was last told.
    if (wanted == g.Load<u32>(CurrentRenderState(k))) continue;
    SendRender(g, k, wanted);
    g.Store<u32>(CurrentRenderState(k), wanted);
  }
  for (u32 s = 0; s < kDeviceStageCount; ++s) {
    // A disabled stage keeps its other differences. If its address mode changes while it is off,
    // wanted and current stay unequal, and the first flush after it is enabled sends the mode.
    if (WantedStage(g, s, kTssColourOp) != kStageDisable || pixel_shader) {
      for (u32 k = 0; k < kDeviceStageStateCount; ++k) {
        const u32 wanted = WantedStage(g, s, k);
        if (wanted == g.Load<u32>(CurrentStageState(s, k))) continue;
        SendStage(g, s, k, wanted);
        g.Store<u32>(CurrentStageState(s, k), wanted);
      }
    } else if (g.Load<u32>(CurrentStageState(s, kTssColourOp)) != kStageDisable) {
      // A disabled stage: only its colour operation goes, the rest waits for it.
      OrDirty(g, kStageTextureDirty);
      g.Store<u32>(d3d::kGuestStageStates + 128 * s + kStageColourOpOffset, kStageDisable);
      g.Store<u32>(CurrentStageState(s, kTssColourOp), kStageDisable);
    }
  }
  // Textures have their own pair of copies and are compared for every stage, including disabled
  // ones.
  for (u32 s = 0; s < kDeviceStageCount; ++s) {
    const u32 wanted = g.Load<u32>(kWantedStageTextures + 4 * s);
    if (wanted == g.Load<u32>(kCurrentStageTextures + 4 * s)) continue;
    g.Store<u32>(kCurrentStageTextures + 4 * s, wanted);
    g.Call(sym::game::SdkDeviceSetTexture, s, wanted);
  }
}

namespace {

// The method is stored beside the state because the reset builds the register command itself
// instead of looking it up in the library's table.
struct SimpleDefault {
  u32 state, method, value;
};
// State 57 starts at 0x203, the "less or equal" comparison, which matches the depth test being
// cached as on.
constexpr SimpleDefault kSimpleDefaults[] = {
    {57, 0x354, 0x203},      {58, 0x33C, 0x204},  {59, 0x304, 0},          {60, 0x300, 0},
    {61, 0x340, 0},          {62, 0x344, 0x302},  {63, 0x348, 0x303},      {64, 0x35C, 1},
    {65, 0x310, 1},          {66, 0x37C, 0x1D01}, {67, 0x358, 0x01010101}, {68, 0x374, 0x1E00},
    {69, 0x378, 0x1E00},     {70, 0x364, 0x207},  {71, 0x368, 0},          {72, 0x36C, 0xFFFFFFFF},
    {73, 0x360, 0xFFFFFFFF}, {74, 0x350, 0x8006}, {75, 0x34C, 0},          {76, 0x9F8, 4},
    {77, 0x384, 0},          {78, 0x388, 0},      {79, 0x330, 0},          {80, 0x334, 0},
};
constexpr u32 kOneWordHeader = 0x40000;
constexpr u32 kOne = 0x3F800000;  // 1.0f

struct StateValue {
  u32 state, value;
};
constexpr StateValue kDeferredDefaults[] = {
    {81, 0},  {92, 0},     {93, 3},           {94, 0},       {95, kOne},    {96, kOne}, {97, 0},
    {98, 0},  {99, 0},     {100, 0},          {101, 0},      {102, 0},      {103, 0},   {104, 0},
    {105, 1}, {106, 2},    {107, 1},          {108, 2},      {109, 0},      {110, 0},   {111, 0},
    {112, 0}, {113, 0},    {114, 0},          {115, 0},      {116, kOne},   {117, 0},   {118, 0},
    {119, 0}, {120, kOne}, {121, kOne},       {122, kOne},   {123, kOne},   {124, 0},   {125, kOne},
    {126, 1}, {137, 0},    {138, 0xFFFFFFFF}, {139, 0x1B02}, {140, 0x1B02}, {141, 0},   {142, 0},
};
// These three call their setters straight from the table; the reset writes the wanted and current
// copies itself.
constexpr StateValue kDirectDefaults[] = {{143, 1}, {144, 0}, {145, 0x1E00}};
// The numbering skips 158. States that no list or loop of the reset covers, such as 56 and 158,
// keep the wanted and current values they had.
constexpr StateValue kLateDefaults[] = {
    {146, 0x901},      {147, 0x900}, {148, 0}, {149, 0},     {150, 0},    {151, 0}, {152, 1},
    {153, 0xFFFFFFFF}, {154, 0},     {155, 0}, {156, 0x200}, {157, kOne}, {159, 1}, {160, 0},
    {161, 1},          {162, 1},     {163, 0}, {164, 0},     {165, 0},
};

// Stage defaults 0-21; stages 1-3 differ in the colour and alpha operations.
constexpr u32 kStageDefaults[22] = {1, 1, 1, 2, 2, 0, 0, 0, 1, 0, 0,
                                    0, 2, 1, 0, 1, 2, 1, 0, 1, 1, 0};
constexpr u32 kStageDefaultDirtyBits = 0xC00;
// The calls are made in this order, with 25 ahead of 24.
constexpr u32 kSingleStageOrder[] = {22, 23, 25, 24, 26, 27};
constexpr u32 kBorderColourDefault = 0xFF000000;

// The library's copy is not included, so each caller has to write it or make a call for it when
// the device must know the value.
void WriteBoth(Env& g, u32 state, u32 value) {
  SetWantedRenderState(g, state, value);
  g.Store<u32>(CurrentRenderState(state), value);
}
// Writes all three copies but tells the library nothing: the caller must also set the dirty bits
// or make the matching call.
void WriteStageAll(Env& g, u32 stage, u32 state, u32 value) {
  SetWantedStageState(g, stage, state, value);
  g.Store<u32>(CurrentStageState(stage, state), value);
  g.Store<u32>(LibraryStageState(stage, state), value);
}

}  // namespace

// The caches and the device defaults have to agree. Blend codes 5 and 6 go with the values 0x302
// and 0x303 given to states 62 and 63; if they did not match, SetCached would take a first request
// for code 5 as already done and skip a write the device needs.
void DeviceStatesReset(Env& g) {
  const DeviceStateCaches c = StateCachesOf(g);
  c.depth_test() = 1;
  c.fog_type() = 1;
  c.shade() = 2;
  c.stage0_raster() = 0;
  c.filter() = 2;
  c.stage0_tss8() = 1;
  c.address_u() = 1;
  c.address_v() = 1;
  c.source_blend() = 5;
  c.destination_blend() = 6;
  c.vertex_alpha() = 0;
  c.texture_alpha() = 0;
  c.cull() = 2;
  c.vertex_shader() = 0;
  // Called directly, not through the cached setter, which would skip the call whenever the cache
  // already held 0.
  g.Call(sym::game::SdkDeviceSetVertexShader, 0u);
  c.pixel_shader() = 0;
  g.Call(sym::game::SdkDeviceSetPixelShader, 0u);
  // States 0 to 55 are just recorded as 0 in both copies and nothing is sent, so a later flush
  // sends one only once its wanted value is no longer 0.
  for (u32 k = 0; k <= 55; ++k) WriteBoth(g, k, 0);
  for (const SimpleDefault& d : kSimpleDefaults) {
    WriteBoth(g, d.state, d.value);
    g.Store<u32>(d3d::kGuestRenderStates + 4 * d.state, d.value);
    // Header and method are joined into one command: for state 57 this is 0x40000 | 0x354 =
    // 0x40354.
    g.Call(sym::game::SdkDeviceSetGpuRegister, kOneWordHeader | d.method, d.value);
  }
  for (const StateValue& d : kDeferredDefaults) DeviceRenderStateSetNow(g, d.state, d.value);
  for (const StateValue& d : kDirectDefaults) {
    WriteBoth(g, d.state, d.value);
    g.Call(kSingleSetters[d.state - kFirstSingleState], d.value);
  }
  for (const StateValue& d : kLateDefaults) DeviceRenderStateSetNow(g, d.state, d.value);
  for (u32 s = 0; s < kDeviceStageCount; ++s) {
    for (u32 k = 0; k < kFirstDirtyTableStageState; ++k) WriteStageAll(g, s, k, kStageDefaults[k]);
    OrDirty(g, 1u << s);
    for (u32 k = kFirstDirtyTableStageState; k < kFirstSingleStageState; ++k) {
      // Stage 0 starts with working colour and alpha operations and the later stages start
      // disabled, so a flush without a pixel shader skips most of their states.
      const bool operation = k == kTssColourOp || k == kTssAlphaOp;
      WriteStageAll(g, s, k, operation && s != 0 ? kStageDisable : kStageDefaults[k]);
    }
    OrDirty(g, kStageDefaultDirtyBits);
    for (u32 k : kSingleStageOrder) {
      WriteStageAll(g, s, k, 0);
      g.Call(sym::game::SdkDeviceSetTextureStageStates22To27, s, k, 0u);
    }
    WriteStageAll(g, s, kTssCoordinateIndex, 0);
    g.Call(sym::game::SdkDeviceSetTextureStageState28, s, 0u);
    WriteStageAll(g, s, kTssBorderColour, kBorderColourDefault);
    g.Call(sym::game::SdkDeviceSetTextureStageState29, s, kBorderColourDefault);
    WriteStageAll(g, s, 30, 0);
    g.Call(sym::game::SdkDeviceSetTextureStageState30, s, 0u);
  }
  for (u32 s = 0; s < kDeviceStageCount; ++s) {
    // The call is unconditional because the copies may not match what the device holds; setting
    // both to 0 afterwards makes them match again.
    g.Call(sym::game::SdkDeviceSetTexture, s, 0u);
    g.Store<u32>(kWantedStageTextures + 4 * s, 0);
    g.Store<u32>(kCurrentStageTextures + 4 * s, 0);
  }
}

// Unpacks the texture's mode word into filter and address modes, applies them to the stage, then
// binds its raster. With modes 0x3102 and three sample levels, the filter is 0x02 | 8 = 0x0A, the
// U mode is 1 and the V mode is 3.
u32 TextureSetForStage(Env& g, u32 texture, u32 stage) {
  if (texture == 0) {
    if (stage != 0) {
      g.Store<u32>(kWantedStageTextures + 4 * stage, 0);
    } else if (StateCachesOf(g).stage0_raster() != 0) {
      ForgetStage0(g);
    }
    return 1;
  }
  const Texture t = g[Guest<Texture>{texture}];
  const u32 raster = t.raster();
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster);
  // The count is a signed byte: 0xFF reads as -1, which is below 2 and so leaves the mip bit out
  // of the filter.
  const s8 levels = static_cast<s8>(u8{x.sample_levels()});
  const u32 modes = t.modes();
  const u32 filter = levels >= 2 ? (modes & 0xFF) | 8 : modes & 0xFF;
  const u32 u = (modes >> 8) & 0xF;
  const u32 v = (modes >> 12) & 0xF;
  const u32 tss8 = static_cast<u32>(s32{levels});
  // The caches describe stage 0 alone, so the other stages write their states each time and leave
  // it to the flush to drop the unchanged ones.
  if (stage != 0) {
    SetWantedStageState(g, stage, kTssAddressU, Word(g, kAddressModeTable, u));
    SetWantedStageState(g, stage, kTssAddressV, Word(g, kAddressModeTable, v));
    WriteFilter(g, stage, filter);
    SetWantedStageState(g, stage, kTssSampleLevels, tss8);
  } else {
    const DeviceStateCaches c = StateCachesOf(g);
    if (c.address_u() != u) {
      SetWantedStageState(g, 0, kTssAddressU, Word(g, kAddressModeTable, u));
      c.address_u() = u;
    }
    if (c.address_v() != v) {
      SetWantedStageState(g, 0, kTssAddressV, Word(g, kAddressModeTable, v));
      c.address_v() = v;
    }
    if (c.filter() != filter) {
      WriteFilter(g, 0, filter);
      c.filter() = filter;
    }
    // The cache is a single byte, so the low byte is compared while the full sign-extended word
    // goes to the stage state.
    if (c.stage0_tss8() != static_cast<u8>(tss8)) {
      SetWantedStageState(g, 0, kTssSampleLevels, tss8);
      c.stage0_tss8() = static_cast<u8>(tss8);
    }
  }
  StageRasterSet(g, stage, raster);
  return 1;
}

// A raster's alpha affects blending on stage 0 only; for the other stages just the texture and
// palette change.
void StageRasterSet(Env& g, u32 stage, u32 raster) {
  if (stage != 0) {
    if (raster == 0) {
      g.Store<u32>(kWantedStageTextures + 4 * stage, 0);
      return;
    }
    const RasterDeviceExt x = RasterDeviceExtOf(g, raster);
    g.Store<u32>(kWantedStageTextures + 4 * stage, x.resource());
    BindPalette(g, stage, x);
    return;
  }
  const DeviceStateCaches c = StateCachesOf(g);
  // Setting the same raster again does nothing at all, so its palette is not sent a second time
  // either.
  if (raster == c.stage0_raster()) return;
  if (raster == 0) {
    ForgetStage0(g);
    return;
  }
  const RasterDeviceExt x = RasterDeviceExtOf(g, raster);
  g.Store<u32>(kWantedStageTextures, x.resource());
  BindPalette(g, 0, x);
  // A raster without alpha drops whatever the previous one turned on. One with alpha turns the
  // states on unless vertex alpha already has, and sets the flag so that ForgetTextureAlpha can
  // undo it later.
  if (x.has_alpha() == 0) {
    ForgetTextureAlpha(g);
  } else if (c.texture_alpha() == 0) {
    if (c.vertex_alpha() == 0) SetAlphaStates(g, 1);
    c.texture_alpha() = 1;
  }
  c.stage0_raster() = raster;
}

u32 Stage0RasterSet(Env& g, u32 raster) {
  StageRasterSet(g, 0, raster);
  return 1;
}

void Stage0RasterForget(Env& g, u32 raster) {
  // Raster 0 has to be ruled out first, since an empty stage 0 also holds 0 and would match it. A
  // raster that is not bound on stage 0 is left alone.
  if (raster == 0 || raster != StateCachesOf(g).stage0_raster()) return;
  ForgetStage0(g);
}

// The table is indexed by the engine's code, and that code, not the device mode, goes into the
// caches. RenderStateGet and TextureSetForStage both compare codes.
u32 StageAddressSetUV(Env& g, u32 stage, u32 code) {
  const u32 mode = Word(g, kAddressModeTable, code);
  SetWantedStageState(g, stage, kTssAddressU, mode);
  SetWantedStageState(g, stage, kTssAddressV, mode);
  if (stage == 0) {
    StateCachesOf(g).address_u() = code;
    StateCachesOf(g).address_v() = code;
  }
  return 1;
}

u32 StageAddressSetU(Env& g, u32 stage, u32 code) {
  SetWantedStageState(g, stage, kTssAddressU, Word(g, kAddressModeTable, code));
  if (stage == 0) StateCachesOf(g).address_u() = code;
  return 1;
}

u32 StageAddressSetV(Env& g, u32 stage, u32 code) {
  SetWantedStageState(g, stage, kTssAddressV, Word(g, kAddressModeTable, code));
  if (stage == 0) StateCachesOf(g).address_v() = code;
  return 1;
}

// Writes the three filters without checking the cache first, then records the code so that
// TextureSetForStage can skip an equal one.
u32 StageFilterSet(Env& g, u32 stage, u32 filter) {
  WriteFilter(g, stage, filter);
  if (stage == 0) StateCachesOf(g).filter() = filter;
  return 1;
}

u32 SrcBlendSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).source_blend(), code, kRsSrcBlend, kBlendTable);
}
// Shares its conversion table with SrcBlendSet but has its own cache, so the same code can be set
// for both.
u32 DestBlendSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).destination_blend(), code, kRsDestBlend, kBlendTable);
}
u32 ShadeModeSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).shade(), code, kRsShadeMode, kShadeModeTable);
}
u32 CullModeSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).cull(), code, kRsCullMode, kCullModeTable);
}
u32 StencilFailSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).stencil_fail(), code, kRsStencilFail, kStencilOpTable);
}
// The three stencil operations use one table and differ in their cache and device state;
// StencilFuncSet has a table of its own.
u32 StencilDepthFailSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).stencil_depth_fail(), code, kRsStencilDepthFail,
                   kStencilOpTable);
}
u32 StencilPassSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).stencil_pass(), code, kRsStencilPass, kStencilOpTable);
}
u32 StencilFuncSet(Env& g, u32 code) {
  return SetCached(g, StateCachesOf(g).stencil_func(), code, kRsStencilFunc, kStencilFuncTable);
}

// The shader reaches the library at once, not at the flush, and a handle that is already set costs
// no call. Setting a shader past this function would leave the cache out of date, and a later
// request could be skipped wrongly.
u32 DeviceSetVertexShaderCached(Env& g, u32 handle) {
  const DeviceStateCaches c = StateCachesOf(g);
  if (c.vertex_shader() != handle) {
    c.vertex_shader() = handle;
    g.Call(sym::game::SdkDeviceSetVertexShader, handle);
  }
  return 1;
}

// The handle cached here is also what DeviceStatesFlush reads to decide whether disabled stages
// are sent in full.
u32 DeviceSetPixelShaderCached(Env& g, u32 handle) {
  const DeviceStateCaches c = StateCachesOf(g);
  if (c.pixel_shader() != handle) {
    c.pixel_shader() = handle;
    g.Call(sym::game::SdkDeviceSetPixelShader, handle);
  }
  return 1;
}

// Answers from the cache without asking the library, so it reports the last handle set through the
// cached setter or the reset.
u32 DeviceVertexShaderCurrent(Env& g) {
  return StateCachesOf(g).vertex_shader();
}
u32 DevicePixelShaderCurrent(Env& g) {
  return StateCachesOf(g).pixel_shader();
}

namespace {

// Ties each function to its guest symbol and calling convention. Register rows name one register
// per argument, as in "esi edi" for a state and a value, so changing the arguments of such a
// function means changing its row too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RenderStateSet),
    QV_SYMBOL_ROW(Cdecl, game::RenderStateGet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRenderStateGet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceTextureStageStateGet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceTextureGet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRenderStateSetNow),
    QV_SYMBOL_ROW(Cdecl, game::DeviceTextureStageStateSetNow),
    QV_SYMBOL_ROW(Regcall, game::DeviceRenderStateSend, "esi edi"),
    QV_SYMBOL_ROW(Regcall, game::DeviceTextureStageStateSend, "eax ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStatesFlush),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStatesReset),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetForStage),
    QV_SYMBOL_ROW(Regcall, game::StageRasterSet, "eax ecx"),
    QV_SYMBOL_ROW(Cdecl, game::Stage0RasterSet),
    QV_SYMBOL_ROW(Cdecl, game::Stage0RasterForget),
    QV_SYMBOL_ROW(Regcall, game::StageAddressSetUV, "eax edx"),
    QV_SYMBOL_ROW(Regcall, game::StageAddressSetU, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::StageAddressSetV, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::StageFilterSet, "eax edx"),
    QV_SYMBOL_ROW(Regcall, game::SrcBlendSet, "eax"),
    QV_SYMBOL_ROW(Regcall, game::DestBlendSet, "eax"),
    QV_SYMBOL_ROW(Regcall, game::ShadeModeSet, "eax"),
    QV_SYMBOL_ROW(Regcall, game::CullModeSet, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::StencilFailSet),
    QV_SYMBOL_ROW(Cdecl, game::StencilDepthFailSet),
    QV_SYMBOL_ROW(Cdecl, game::StencilPassSet),
    QV_SYMBOL_ROW(Cdecl, game::StencilFuncSet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceSetVertexShaderCached),
    QV_SYMBOL_ROW(Cdecl, game::DeviceSetPixelShaderCached),
    QV_SYMBOL_ROW(Cdecl, game::DeviceVertexShaderCurrent),
    QV_SYMBOL_ROW(Cdecl, game::DevicePixelShaderCurrent),
};

}  // namespace
}  // namespace qv::game

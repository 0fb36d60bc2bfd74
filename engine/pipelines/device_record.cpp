/*
 * Handles a graphics device's life on behalf of a guest program: one request dispatcher turns
 * numbered requests into opening, starting, stopping and closing the device, and answers queries
 * about video modes, the sub-device and the function table. State lives in guest memory, read and
 * written through DeviceGlobalsOf, so the helpers share it without passing it around. Opening has
 * to come first, because it clears those globals and then fills in the mode and depth settings
 * that starting copies into the present parameters. Results are 1 for success and 0 for refusal or
 * failure.
 */
#include "engine/pipelines/device_record.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// (adapter, mode, out display mode)
// (adapter, device type, window, behaviour flags, present parameters, out device)

constexpr u32 kDeviceTypeHardware = 1;
constexpr u32 kBehaviourHardwareVertices = 0x40;
constexpr u32 kSwapEffectDiscard = 1;
constexpr u32 kDefaultMultisample = 0x11;
constexpr u32 kDefaultDepthFormat = 0x2A;
constexpr u32 kFlushToZero = 0x8000;
constexpr u32 kFirstFormatWithBits = 3;
constexpr u32 kLastFormatWithBits = 30;

// Four formats count as 32 bits and every other value, zero included, falls back to 16. For
// example 0x2A gives 32, which agrees with the depth_bits that DeviceOpen sets beside its default
// format.
u32 DepthBitsOf(u32 format) {
  return format == 0x2A || format == 0x2B || format == 0x2E || format == 0x2F ? 32 : 16;
}

// The position in this array is the slot number in the caller's table, so entries must not be
// reordered or dropped. Slots 0 and 22 hold the stub that returns 0. The values are guest
// addresses, not host function pointers.
constexpr u32 kStandardAddresses[kStandardFunctionCount] = {
    sym::game::DeviceStandardFunctionFalse.address,
    sym::game::DeviceCameraBeginUpdate.address,
    sym::game::DevicePixelFromRgba.address,
    sym::game::DeviceRgbaFromPixel.address,
    sym::game::DeviceRasterCreate.address,
    sym::game::DeviceRasterDestroy.address,
    sym::game::DeviceImageFromRaster.address,
    sym::game::DeviceRasterFromImage.address,
    sym::game::DeviceTextureSetRaster.address,
    sym::game::DeviceRasterFormatForImage.address,
    sym::game::DeviceCameraEndUpdate.address,
    sym::game::DeviceSetRasterContext.address,
    sym::game::DeviceRasterSubRaster.address,
    sym::game::DeviceRasterClearRect.address,
    sym::game::DeviceRasterClear.address,
    sym::game::DeviceRasterLock.address,
    sym::game::DeviceRasterUnlock.address,
    sym::game::DeviceRasterRender.address,
    sym::game::DeviceRasterRenderScaled.address,
    sym::game::DeviceRasterRenderFast.address,
    sym::game::DeviceRasterShow.address,
    sym::game::DeviceCameraClear.address,
    sym::game::DeviceStandardFunctionFalse.address,
    sym::game::DeviceRasterLockPalette.address,
    sym::game::DeviceRasterUnlockPalette.address,
    sym::game::DeviceNativeTextureSize.address,
    sym::game::DeviceNativeTextureRead.address,
    sym::game::DeviceNativeTextureWrite.address,
    sym::game::DeviceRasterMipLevelCount.address,
};

// With a mode count of 4, index 3 passes and 4 fails. An index of 0xFFFFFFFF reads as -1 and is
// refused by the signed test. Before DeviceOpen has found any modes the count it cleared is 0, so
// every index is refused.
bool ModeInRange(const Env& g, u32 index) {
  return static_cast<s32>(index) >= 0 && index < DeviceGlobalsOf(g).mode_count();
}

// Changes the globals only; a device picks the mode up when DeviceStart next copies it. The index
// is not checked here, so the request path goes through ModeInRange first.
u32 SelectMode(Env& g, u32 index) {
  const DeviceGlobals d = DeviceGlobalsOf(g);
  g.Call(sym::game::SdkEnumAdapterModes, 0u, index, d.mode().Address());
  d.mode_bits() = DisplayFormatBits(g, d.mode().format());
  d.mode_index() = index;
  d.mode_selected() = 1;
  return 1;
}

// Queries the mode into temporary guest stack space, so asking about a mode leaves the selected
// one untouched. The caller's block at out receives four words: width, height, bits and a constant
// 1.
u32 ModeInfo(Env& g, u32 out, u32 index) {
  if (!ModeInRange(g, index)) return 0;
  StackLocal local(g, DisplayMode::kSize);
  g.Call(sym::game::SdkEnumAdapterModes, 0u, index, local.Address());
  const DisplayMode mode = g[Guest<DisplayMode>{local.Address()}];
  const u32 width = mode.width();
  const u32 height = mode.height();
  const u32 format = mode.format();
  // The three values are already in host variables, so the guest stack space can be given back
  // before the results are stored.
  local.Release();
  g.Store<u32>(out, width);
  g.Store<u32>(out + 4, height);
  g.Store<u32>(out + 8, DisplayFormatBits(g, format));
  g.Store<u32>(out + 12, 1);
  return 1;
}

u32 DeviceName(Env& g, u32 out, u32 index) {
  if (index != 0) {
    RaiseError(g, kBaseModule, kErrorDeviceRefused, {kRequestSubDeviceName});
    return 0;
  }
  g.Call(EngineStrings(g).copy(), out, DeviceGlobalsOf(g).name().Address());
  return 1;
}

}  // namespace

u32 DeviceRecordGet(Env&) {
  return kDeviceRecordImage;
}

u32 DeviceSystemRequest(Env& g, u32 request, u32 out, u32 in, u32 integer) {
  const DeviceGlobals d = DeviceGlobalsOf(g);
  switch (request) {
    case kRequestOpen:
      return DeviceOpen(g, in);
    case kRequestClose:
      return DeviceClose(g);
    case kRequestStart:
      return DeviceStart(g);
    case kRequestStop:
      return DeviceStop(g);
    case kRequestDeviceRecord:
      // The caller gets its own copy of the record, while for in just the word itself is kept, not
      // a copy of whatever it refers to.
      CopyGuest(g, out, DeviceRecordGet(g), DeviceRecord::kSize);
      g.Store<u32>(kDeviceMemoryFunctions, in);
      g.Call(sym::game::DeviceRasterPluginRegister);
      return 1;
    case kRequestVideoModeCount:
      g.Store<u32>(out, d.mode_count());
      return 1;
    case kRequestVideoModeInfo:
      return ModeInfo(g, out, integer);
    case kRequestSelectVideoMode:
      return ModeInRange(g, integer) ? SelectMode(g, integer) : 0;
    case kRequestSetValue8:
      return 1;
    case kRequestCurrentVideoMode:
      g.Store<u32>(out, d.mode_index());
      return 1;
    case kRequestStandardFunctions:
      return DeviceStandardFunctionsFill(g, out, integer);
    case kRequestQuery12:
      g.Store<u32>(out, kDeviceQuery12Answer);
      return 1;
    case kRequestSubDeviceCount:
      g.Store<u32>(out, 1);
      return 1;
    case kRequestSubDeviceName:
      return DeviceName(g, out, integer);
    case kRequestCurrentSubDevice:
      g.Store<u32>(out, 0);
      return 1;
    // Index 0 is the sole sub-device, in line with the count of 1 and the current index of 0
    // reported above, so selecting it changes nothing.
    case kRequestSelectSubDevice:
      return integer == 0 ? 1 : 0;
    case kRequestStarted:
      // The device's shaders off, the shadow's handles left as they are.
      g.Call(sym::game::SdkDeviceSetVertexShader, 0u);
      g.Call(sym::game::SdkDeviceSetPixelShader, 0u);
      return 0;
    case kRequestStopping:
      return 1;
    default:  // 9, 19 and 20 or above
      return 0;
  }
}

u32 DeviceOpen(Env& g, u32 in) {
  const DeviceGlobals d = DeviceGlobalsOf(g);
  // Clearing comes before everything else so that nothing from an earlier open survives. If no
  // adapter is found, the early return leaves the mode count at 0 and later mode requests are
  // refused.
  for (u32 i = 0; i < DeviceGlobals::kSize; i += 4) g.Store<u32>(kDeviceGlobals.address + i, 0);
  d.adapter_count() = g.Call(sym::game::SdkGetAdapterCount);
  if (d.adapter_count() == 0) return 0;
  g.Call(EngineStrings(g).copy(), d.name().Address(), kDeviceNameText);
  d.mode_count() = g.Call(sym::game::SdkGetAdapterModeCount, 0u);
  SelectMode(g, 0);
  // The argument is the address of a word that holds the parameter block's address. A null at
  // either level selects the defaults below.
  const u32 block = in != 0 ? g.Load<u32>(in) : 0;
  if (block == 0) {
    d.multisample_type() = kDefaultMultisample;
    d.depth_format() = kDefaultDepthFormat;
    d.present_flags() = 0;
    d.refresh_rate() = 0;
    d.depth_bits() = 32;
  } else {
    const DeviceOpenParams p = g[Guest<DeviceOpenParams>{block}];
    d.multisample_type() = u32{p.multisample_type()};
    d.depth_format() = u32{p.depth_format()};
    d.present_flags() = u32{p.present_flags()};
    d.refresh_rate() = u32{p.refresh_rate()};
    d.depth_bits() = DepthBitsOf(d.depth_format());
  }
  // Makes SSE arithmetic turn denormal results into zero. The bit is ORed in so that the other
  // MXCSR settings stay as they were, and it is reached only when an adapter was found.
  g.ctx.mxcsr |= kFlushToZero;
  return 1;
}

u32 DeviceStart(Env& g) {
  const DeviceGlobals d = DeviceGlobalsOf(g);
  const DevicePresentParams p = PresentParamsOf(g);
  // Must run before the assignments below, or it would wipe those that land at offset 24 or
  // higher. Fields not assigned afterwards in that range go to the device creation call as zero.
  for (u32 at = 24; at < DevicePresentParams::kSize; at += 4) {
    g.Store<u32>(kDevicePresentParams + at, 0);
  }
  p.width() = u32{d.mode().width()};
  p.height() = u32{d.mode().height()};
  p.format() = u32{d.mode().format()};
  p.back_buffer_count() = 1;
  p.multisample_type() = u32{d.multisample_type()};
  p.depth_format() = u32{d.depth_format()};
  p.swap_effect() = kSwapEffectDiscard;
  p.auto_depth_stencil() = 1;
  p.flags() = u32{d.present_flags()};
  p.refresh_rate() = u32{d.refresh_rate()};
  p.interval() = kIntervalImmediate;
  // A nonzero result means failure. The start then ends before any surface is fetched or any
  // device state reset.
  if (g.Call(sym::game::SdkDirect3DCreateDevice, 0u, kDeviceTypeHardware, 0u,
             kBehaviourHardwareVertices, kDevicePresentParams, d.device().Address()) != 0) {
    return 0;
  }
  // The getter hands out a reference, which is released at once. The global therefore keeps a
  // borrowed address that relies on the device holding the surface; the depth surface below is
  // treated the same way.
  d.back_buffer() = g.Call(sym::game::SdkDeviceGetRenderTarget);
  g.Call(sym::game::SdkResourceRelease, u32{d.back_buffer()});
  d.auto_depth_surface() = g.Call(sym::game::SdkDeviceGetDepthStencilSurface);
  g.Call(sym::game::SdkResourceRelease, u32{d.auto_depth_surface()});
  DeviceStatesReset(g);
  return 1;
}

u32 DeviceStop(Env& g) {
  g.Call(sym::game::SdkDeviceRelease);
  DeviceGlobalsOf(g).device() = 0;
  return 1;
}

u32 DeviceClose(Env& g) {
  // The table's free clears its word, so a second close or a swizzle after the next open
  // never reaches the freed block.
  if (g.Load<u32>(kBitSpreadTable) != 0) g.Call(sym::game::BitSpreadTableFree);
  return 1;
}

// The whole table is first filled with the stub, then overwritten with the real entries, so a
// caller asking for more slots than are known still gets callable addresses. A count of 2 writes
// the stub at table + 0 and DeviceCameraBeginUpdate at table + 4, and a count of 0 writes nothing.
u32 DeviceStandardFunctionsFill(Env& g, u32 table, u32 count) {
  const u32 no = sym::game::DeviceStandardFunctionFalse.address;
  for (u32 i = 0; i < count; ++i) g.Store<u32>(table + 4 * i, no);
  for (u32 i = 0; i < kStandardFunctionCount && i < count; ++i) {
    g.Store<u32>(table + 4 * i, kStandardAddresses[i]);
  }
  return 1;
}

u32 DeviceStandardFunctionFalse(Env&, u32, u32, u32) {
  return 0;
}

// The byte table starts at format 3, so format 3 reads offset 0 and format 30 reads offset 27.
// Formats outside that range yield 0 without touching the table.
u32 DisplayFormatBits(Env& g, u32 format) {
  if (format < kFirstFormatWithBits || format > kLastFormatWithBits) return 0;
  return g.Load<u8>(kDisplayFormatBitsTable + format - kFirstFormatWithBits);
}

u32 DerefOrNull(Env& g, u32 address) {
  return address != 0 ? g.Load<u32>(address) : 0;
}

namespace {

// Each Regcall row names one register per argument after Env, two for DeviceStandardFunctionsFill
// and one for the others, so a changed signature needs its row changed too.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceRecordGet),
    QV_SYMBOL_ROW(Cdecl, game::DeviceSystemRequest),
    QV_SYMBOL_ROW(Regcall, game::DeviceOpen, "eax"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStart),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStop),
    QV_SYMBOL_ROW(Cdecl, game::DeviceClose),
    QV_SYMBOL_ROW(Regcall, game::DeviceStandardFunctionsFill, "ebx esi"),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStandardFunctionFalse),
    QV_SYMBOL_ROW(Regcall, game::DisplayFormatBits, "eax"),
    QV_SYMBOL_ROW(Regcall, game::DerefOrNull, "eax"),
};

}  // namespace
}  // namespace qv::game

/*
 * Passes PC-style device, texture and sound calls on to the console library, dropping some
 * arguments and adding fixed ones. Depending on the call, the caller gets the library's own value,
 * a plain 0, or a status that Created derives from the object it stores at an out address. The row
 * table at the end binds each forwarder as stdcall, so its parameter list also decides how many
 * words are popped.
 */
#include "game/shell/console_wrappers.h"

#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kTextureDepth = 1;
constexpr u32 kTextureResourceType = 3;

// Stores the handle before testing it, so a failed creation leaves 0 at `out` and not a stale
// value. For 0x600000 the answer is 0; for 0 it is kOutOfMemory.
u32 Created(Env& g, u32 object, u32 out) {
  g.Store<u32>(out, object);
  return object != 0 ? 0 : kOutOfMemory;
}

}  // namespace

u32 DevicePresent(Env& g, u32, u32, u32, u32) {
  g.Call(sym::game::SdkDeviceSwap, 0);
  return 0;
}

u32 DeviceClear(Env& g, u32 count, u32 rects, u32 flags, u32 colour, f32 z, u32 stencil) {
  g.Call(sym::game::SdkDeviceClear, count, rects, flags, colour, z, stencil);
  return 0;
}

u32 DeviceUpdateOverlay(Env& g, u32 surface, u32 source, u32 destination, u32 key_enable, u32 key) {
  g.Call(sym::game::SdkDeviceUpdateOverlay, surface, source, destination, key_enable, key);
  return 0;
}

u32 DeviceOverlaySwitch(Env& g, u32 enable) {
  g.Call(sym::game::SdkDeviceEnableOverlay, enable);
  return 0;
}

u32 DeviceWaitVerticalBlank(Env& g) {
  return g.Call(sym::game::SdkDeviceBlockUntilVerticalBlank);
}

u32 DeviceAddRef(Env& g) {
  return g.Call(sym::game::SdkDeviceAddRef);
}

u32 DeviceCreateTexture(Env& g, u32 width, u32 height, u32 levels, u32 usage, u32 format, u32,
                        u32 out) {
  // The library wants a depth and a resource type that the PC call lacks. A 64 by 32 request with
  // 1 level, usage 0 and format 0x12 goes out as 64, 32, 1, 1, 0, 0x12, 3.
  const u32 texture = g.Call(sym::game::SdkDeviceCreateTexture, width, height, kTextureDepth,
                             levels, usage, format, kTextureResourceType);
  return Created(g, texture, out);
}

u32 TextureGetSurfaceLevel(Env& g, u32 texture, u32 level, u32 out) {
  return Created(g, g.Call(sym::game::SdkTextureGetSurfaceLevel, texture, level), out);
}

u32 TextureLockRect(Env& g, u32 texture, u32 level, u32 locked, u32 rect, u32 flags) {
  g.Call(sym::game::SdkTextureLockRect, texture, level, locked, rect, flags);
  return 0;
}

u32 TextureUnlockRect(Env& g, u32 texture, u32 level) {
  TextureUnlockNothing(g, texture, level);
  return 0;
}

// Has a row of its own below: it pops two words and, being void, gives no result.
void TextureUnlockNothing(Env&, u32, u32) {}

u32 ResourceRelease(Env& g, u32 resource) {
  return g.Call(sym::game::SdkResourceRelease, resource);
}

// The first word is unused but must stay in the signature, because stdcall pops it with the other
// two.
u32 Direct3DSetBufferSizes(Env& g, u32, u32 size, u32 kick_off_size) {
  g.Call(sym::game::SdkSetPushBufferSize, size, kick_off_size);
  return 0;
}

u32 SoundAddRef(Env& g, u32 sound) {
  return g.Call(sym::game::SdkSoundAddRef, sound);
}

u32 SoundRelease(Env& g, u32 sound) {
  return g.Call(sym::game::SdkSoundRelease, sound);
}

u32 SoundGetTime(Env& g, u32 sound, u32 time) {
  return g.Call(sym::game::SdkSoundGetTime, sound, time);
}

u32 StreamPause(Env& g, u32 stream, u32 mode) {
  return g.Call(sym::game::SdkStreamPause, stream, mode);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Stdcall, game::DevicePresent),
    QV_SYMBOL_ROW(Stdcall, game::DeviceClear),
    QV_SYMBOL_ROW(Stdcall, game::DeviceUpdateOverlay),
    QV_SYMBOL_ROW(Stdcall, game::DeviceOverlaySwitch),
    QV_SYMBOL_ROW(Stdcall, game::DeviceWaitVerticalBlank),
    QV_SYMBOL_ROW(Stdcall, game::DeviceAddRef),
    QV_SYMBOL_ROW(Stdcall, game::DeviceCreateTexture),
    QV_SYMBOL_ROW(Stdcall, game::TextureGetSurfaceLevel),
    QV_SYMBOL_ROW(Stdcall, game::TextureLockRect),
    QV_SYMBOL_ROW(Stdcall, game::TextureUnlockRect),
    QV_SYMBOL_ROW(Stdcall, game::TextureUnlockNothing),
    QV_SYMBOL_ROW(Stdcall, game::ResourceRelease),
    QV_SYMBOL_ROW(Stdcall, game::Direct3DSetBufferSizes),
    QV_SYMBOL_ROW(Stdcall, game::SoundAddRef),
    QV_SYMBOL_ROW(Stdcall, game::SoundRelease),
    QV_SYMBOL_ROW(Stdcall, game::SoundGetTime),
    QV_SYMBOL_ROW(Stdcall, game::StreamPause),
};

}  // namespace
}  // namespace qv::game

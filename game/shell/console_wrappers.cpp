#include "game/shell/console_wrappers.h"

#include "engine/symbols.h"

namespace qv::game {
namespace {

template <class Signature>
consteval GuestFn<Signature, Convention::kStdcall> Sdk(std::string_view name) {
  return {SymbolAddress(name)};
}

constexpr auto kSwap = Sdk<u32(u32)>("game::SdkDeviceSwap");
constexpr auto kClear = Sdk<u32(u32, u32, u32, u32, f32, u32)>("game::SdkDeviceClear");
constexpr auto kUpdateOverlay = Sdk<u32(u32, u32, u32, u32, u32)>("game::SdkDeviceUpdateOverlay");
constexpr auto kEnableOverlay = Sdk<u32(u32)>("game::SdkDeviceEnableOverlay");
constexpr auto kBlockUntilVerticalBlank = Sdk<u32()>("game::SdkDeviceBlockUntilVerticalBlank");
constexpr auto kDeviceAddRef = Sdk<u32()>("game::SdkDeviceAddRef");
constexpr auto kCreateTexture =
    Sdk<u32(u32, u32, u32, u32, u32, u32, u32)>("game::SdkDeviceCreateTexture");
constexpr auto kGetSurfaceLevel = Sdk<u32(u32, u32)>("game::SdkTextureGetSurfaceLevel");
constexpr auto kLockRect = Sdk<u32(u32, u32, u32, u32, u32)>("game::SdkTextureLockRect");
constexpr auto kResourceRelease = Sdk<u32(u32)>("game::SdkResourceRelease");
constexpr auto kSetPushBufferSize = Sdk<void(u32, u32)>("game::SdkSetPushBufferSize");
constexpr auto kSoundAddRef = Sdk<u32(u32)>("game::SdkSoundAddRef");
constexpr auto kSoundRelease = Sdk<u32(u32)>("game::SdkSoundRelease");
constexpr auto kSoundGetTime = Sdk<u32(u32, u32)>("game::SdkSoundGetTime");
constexpr auto kStreamPause = Sdk<u32(u32, u32)>("game::SdkStreamPause");

constexpr u32 kTextureDepth = 1;
constexpr u32 kTextureResourceType = 3;

u32 Created(Env& g, u32 object, u32 out) {
  g.Store<u32>(out, object);
  return object != 0 ? 0 : kOutOfMemory;
}

}  // namespace

u32 DevicePresent(Env& g, u32, u32, u32, u32) {
  g.Call(kSwap, 0);
  return 0;
}

u32 DeviceClear(Env& g, u32 count, u32 rects, u32 flags, u32 colour, f32 z, u32 stencil) {
  g.Call(kClear, count, rects, flags, colour, z, stencil);
  return 0;
}

u32 DeviceUpdateOverlay(Env& g, u32 surface, u32 source, u32 destination, u32 key_enable, u32 key) {
  g.Call(kUpdateOverlay, surface, source, destination, key_enable, key);
  return 0;
}

u32 DeviceOverlaySwitch(Env& g, u32 enable) {
  g.Call(kEnableOverlay, enable);
  return 0;
}

u32 DeviceWaitVerticalBlank(Env& g) {
  return g.Call(kBlockUntilVerticalBlank);
}

u32 DeviceAddRef(Env& g) {
  return g.Call(kDeviceAddRef);
}

u32 DeviceCreateTexture(Env& g, u32 width, u32 height, u32 levels, u32 usage, u32 format, u32,
                        u32 out) {
  const u32 texture = g.Call(kCreateTexture, width, height, kTextureDepth, levels, usage, format,
                             kTextureResourceType);
  return Created(g, texture, out);
}

u32 TextureGetSurfaceLevel(Env& g, u32 texture, u32 level, u32 out) {
  return Created(g, g.Call(kGetSurfaceLevel, texture, level), out);
}

u32 TextureLockRect(Env& g, u32 texture, u32 level, u32 locked, u32 rect, u32 flags) {
  g.Call(kLockRect, texture, level, locked, rect, flags);
  return 0;
}

u32 TextureUnlockRect(Env& g, u32 texture, u32 level) {
  TextureUnlockNothing(g, texture, level);
  return 0;
}

void TextureUnlockNothing(Env&, u32, u32) {}

u32 ResourceRelease(Env& g, u32 resource) {
  return g.Call(kResourceRelease, resource);
}

u32 Direct3DSetBufferSizes(Env& g, u32, u32 size, u32 kick_off_size) {
  g.Call(kSetPushBufferSize, size, kick_off_size);
  return 0;
}

u32 SoundAddRef(Env& g, u32 sound) {
  return g.Call(kSoundAddRef, sound);
}

u32 SoundRelease(Env& g, u32 sound) {
  return g.Call(kSoundRelease, sound);
}

u32 SoundGetTime(Env& g, u32 sound, u32 time) {
  return g.Call(kSoundGetTime, sound, time);
}

u32 StreamPause(Env& g, u32 stream, u32 mode) {
  return g.Call(kStreamPause, stream, mode);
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

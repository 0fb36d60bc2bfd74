#pragma once
// The game's own thin forwarders to the console's Direct3D and DirectSound entries, in the
// shape of the PC interfaces it was written against: each removes its own arguments.

#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kOutOfMemory = 0x8007000E;

// Swaps with flag 0; the four PC-style arguments are ignored.
u32 DevicePresent(Env& g, u32 source, u32 destination, u32 window, u32 dirty);
u32 DeviceClear(Env& g, u32 count, u32 rects, u32 flags, u32 colour, f32 z, u32 stencil);
u32 DeviceUpdateOverlay(Env& g, u32 surface, u32 source, u32 destination, u32 key_enable, u32 key);
u32 DeviceOverlaySwitch(Env& g, u32 enable);
// Whatever the library call leaves in eax.
u32 DeviceWaitVerticalBlank(Env& g);
u32 DeviceAddRef(Env& g);
// Stores the texture (or 0) at `out`; the pool is not the console's concern.
u32 DeviceCreateTexture(Env& g, u32 width, u32 height, u32 levels, u32 usage, u32 format, u32 pool,
                        u32 out);
u32 TextureGetSurfaceLevel(Env& g, u32 texture, u32 level, u32 out);
u32 TextureLockRect(Env& g, u32 texture, u32 level, u32 locked, u32 rect, u32 flags);
u32 TextureUnlockRect(Env& g, u32 texture, u32 level);
void TextureUnlockNothing(Env& g, u32 texture, u32 level);
u32 ResourceRelease(Env& g, u32 resource);
u32 Direct3DSetBufferSizes(Env& g, u32 ignored, u32 size, u32 kick_off_size);
u32 SoundAddRef(Env& g, u32 sound);
u32 SoundRelease(Env& g, u32 sound);
// Writes the sound clock in 100 ns units to the s64 at `time`.
u32 SoundGetTime(Env& g, u32 sound, u32 time);
// Mode 0 plays, 1 pauses, 2 holds for a synchronised start.
u32 StreamPause(Env& g, u32 stream, u32 mode);

}  // namespace qv::game

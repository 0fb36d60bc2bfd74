#pragma once
// The overlay picture: one fixed picture of the game image drawn over a camera's output
// in a rectangle placed at a start, middle or end of each axis by a position code and
// sized to a fraction of the raster's width; an engine plugin that makes the picture's
// raster when the engine opens and a camera plugin that hooks every camera's begin- and
// end-update, with a per-camera switch.

#include "runtime/guest.h"

namespace qv::game {

// The engine plugin data: the picture's raster, the position code and the rectangle.
struct OverlayImageGlobals : GuestRecord<24> {
  auto raster() const { return Field<u32, 0x00>(); }
  auto position() const { return Field<s32, 0x04>(); }
  auto x() const { return Field<s32, 0x08>(); }
  auto y() const { return Field<s32, 0x0C>(); }
  auto width() const { return Field<s32, 0x10>(); }
  auto height() const { return Field<s32, 0x14>(); }
  u32 RectAddress() const { return Address() + 0x08; }
};

// The camera plugin data: the switch and the camera's own update functions.
struct CameraOverlay : GuestRecord<16> {
  auto enabled() const { return Field<u32, 0x00>(); }
  auto end_update() const { return Field<GuestFn<u32(u32)>, 0x04>(); }
  auto begin_update() const { return Field<GuestFn<u32(u32)>, 0x08>(); }
};

constexpr u32 kOverlayPlugin = 0x10A;
constexpr s32 kOverlayDefaultPosition = 8;

u32 OverlayImageAttach(Env& g);
u32 OverlayImageOpen(Env& g, u32 object, u32 offset, u32 size);
u32 OverlayImageClose(Env& g, u32 object, u32 offset, u32 size);
u32 CameraOverlayConstruct(Env& g, u32 camera, u32 offset, u32 size);
u32 CameraOverlayDestruct(Env& g, u32 camera, u32 offset, u32 size);
u32 CameraOverlayCopy(u32 destination, u32 source, u32 offset, u32 size);
u32 CameraOverlayBeginUpdate(Env& g, u32 camera);
u32 CameraOverlayEndUpdate(Env& g, u32 camera);
u32 OverlayImageGetRect(Env& g);
s32 OverlayImageGetPosition(Env& g);
u32 OverlayImageSetPosition(Env& g, s32 position);
u32 CameraGetOverlayEnabled(Env& g, u32 camera);
u32 CameraSetOverlayEnabled(Env& g, u32 camera, u32 enabled);

}  // namespace qv::game

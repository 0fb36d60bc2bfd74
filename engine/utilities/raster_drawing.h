#pragma once
// The device's standard functions that draw one raster onto the raster context and clear
// it: a render target is drawn on with a textured screen quad and cleared through the
// device over a viewport, a depth buffer cleared through the device, and a raster in
// memory filled in place.

#include "runtime/guest.h"

namespace qv::game {

// The standard functions, (out, in-out, in) -> result.
u32 DeviceSetRasterContext(Env& g, u32 out, u32 raster, u32 in);
u32 DeviceRasterClearRect(Env& g, u32 out, u32 rectangle, u32 value);
u32 DeviceRasterClear(Env& g, u32 out, u32 in_out, u32 value);
u32 DeviceRasterRender(Env& g, u32 raster, u32 point, u32 in);
u32 DeviceRasterRenderScaled(Env& g, u32 raster, u32 rectangle, u32 in);
u32 DeviceRasterRenderFast(Env& g, u32 raster, u32 point, u32 in);

// Register calls: the source raster in ecx (and the position in edx, the scaled flag in
// ebx for the quad).
u32 RasterDrawDispatch(Env& g, u32 source, u32 position, u32 scaled, u32 blend);
void RasterDrawQuad(Env& g, u32 source, u32 position, u32 scaled, u32 blend);
u32 RasterClearArea(Env& g, u32 rectangle, u32 value);

// The clear's raster kinds and the draw's answers, as the image's tables give them.
enum RasterClearKind : u8 { kClearRenderTarget = 0, kClearDepth = 1, kClearMemory = 2 };
enum RasterDrawKind : u8 { kRasterDraw = 0, kRasterIgnore = 1, kRasterRefuse = 2 };

}  // namespace qv::game

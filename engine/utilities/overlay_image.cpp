/*
 * Draws one stored picture over camera output by way of two plugin records, one on the engine and
 * one on each camera. Attaching registers both, opening turns the picture into a raster, and
 * constructing a camera record swaps the camera's update functions for hooks. The begin hook works
 * out the rectangle and the end hook draws it where the camera's switch is on. The rectangle lives
 * in the shared engine record, so a camera's end must follow its own begin before another camera
 * begins.
 */
#include "engine/utilities/overlay_image.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/device_layer.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

constexpr s32 kRasterTypeTexture = 4;
constexpr u32 kMargin = 5;
constexpr u32 kTriangleFan2D = 5;
constexpr u32 kErrorBadPosition = 0x80000003;

// Both offsets must be non-negative, so a refused camera plugin counts as not attached even when
// the engine plugin was accepted.
bool Attached(const Env& g) {
  return g.Load<s32>(kOverlayEngineOffset) >= 0 && g.Load<s32>(kOverlayCameraOffset) >= 0;
}
OverlayImageGlobals Globals(const Env& g) {
  return g[Guest<OverlayImageGlobals>{kEngineGlobals + g.Load<u32>(kOverlayEngineOffset)}];
}
CameraOverlay OverlayOf(const Env& g, u32 camera) {
  return g[Guest<CameraOverlay>{camera + g.Load<u32>(kOverlayCameraOffset)}];
}

// A 32-bit image of the size with pixels of its own; 0 when either step failed.
u32 NewImage(Env& g, s32 width, s32 height) {
  const u32 image = g.Call(sym::game::ImageCreate, width, height, 32);
  if (image == 0) return 0;
  if (g.Call(sym::game::ImageAllocatePixels, image) == 0) {
    g.Call(sym::game::ImageDestroy, image);
    return 0;
  }
  return image;
}

// The picture as the device wants it: the image itself when the sizes agree, else a
// 32-bit copy scaled to the device's size; 0 after a failed step, with the images made so
// far destroyed.
u32 FitPicture(Env& g, u32 image, s32 w, s32 h) {
  // The caller gives up its handle and goes on with the returned one, since on a size mismatch the
  // passed image is destroyed on success and failure alike.
  const Image picture = g[Guest<Image>{image}];
  const s32 width = picture.width(), height = picture.height();
  if (w == width && h == height) return image;
  if (picture.depth() == 8) {
    const u32 wide = NewImage(g, width, height);
    if (wide == 0) {
      g.Call(sym::game::ImageDestroy, image);
      return 0;
    }
    g.Call(sym::game::ImageCopy, wide, image);
    g.Call(sym::game::ImageDestroy, image);
    image = wide;
  }
  const u32 scaled = NewImage(g, w, h);
  if (scaled == 0) {
    g.Call(sym::game::ImageDestroy, image);
    return 0;
  }
  g.Call(sym::game::ImageResampleInto, scaled, image);
  g.Call(sym::game::ImageDestroy, image);
  return scaled;
}

// One of the three places along an axis, as the image's case byte for the code picks it; in
// 32-bit words that wrap, as the guest's are (a shape of no window truncates to the
// indefinite integer).
s32 Place(Env& g, u32 cases, s32 position, s32 origin, s32 extent, s32 size) {
  // Codes start at 1, so code 1 reads the first case byte; OverlayImageSetPosition keeps the code
  // within 1 to 9.
  const u8 kind = g.Load<u8>(cases + static_cast<u32>(position - 1));
  const u32 start = static_cast<u32>(origin);
  // An extent of 640 and a size of 160 leave 480, which puts the end place at 475 and the middle
  // at 240 for an origin of 0.
  const u32 room = static_cast<u32>(extent) - static_cast<u32>(size);
  if (kind == 0) return static_cast<s32>(start + kMargin);
  if (kind == 1) return static_cast<s32>(start + room - kMargin);
  // The division is signed, so a room that wrapped below zero halves to a negative number and not
  // to a large positive one.
  const s32 half = cpu::Divide<s32>(g.ctx, g.mem, static_cast<s32>(room), 2, 0).quotient;
  return static_cast<s32>(start + static_cast<u32>(half));
}

}  // namespace

u32 OverlayImageAttach(Env& g) {
  const s32 engine = g.Call(
      sym::game::EngineRegisterPlugin, static_cast<s32>(OverlayImageGlobals::kSize), kOverlayPlugin,
      sym::game::OverlayImageOpen.address, sym::game::OverlayImageClose.address);
  // Stored before the test, so a refusal leaves a negative offset behind and Attached answers
  // false.
  g.Store<s32>(kOverlayEngineOffset, engine);
  if (engine < 0) return 0;
  const s32 camera =
      g.Call(sym::game::CameraRegisterPlugin, static_cast<s32>(CameraOverlay::kSize),
             kOverlayPlugin, sym::game::CameraOverlayConstruct.address,
             sym::game::CameraOverlayDestruct.address, sym::game::CameraOverlayCopy.address);
  g.Store<s32>(kOverlayCameraOffset, camera);
  return camera >= 0 ? 1 : 0;
}

// Wraps the stored picture in an image, fits it to the device's format, gamma-corrects it and
// fills a raster from it. The engine record is written last, so a failed step returns 0 with the
// record unchanged.
u32 OverlayImageOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const s32 width = g.Load<s32>(kOverlayPictureWidth);
  const s32 height = g.Load<s32>(kOverlayPictureHeight);
  u32 image = g.Call(sym::game::ImageCreate, width, height, 32);
  if (image == 0) return 0;
  // The picture's pixels stay in the image: the record does not own them.
  g[Guest<Image>{image}].stride() = static_cast<s32>(static_cast<u32>(width) * 4);
  g[Guest<Image>{image}].pixels() = kOverlayPixels;
  StackLocal found(g, 16);
  const u32 at = found.Address();
  g.Call(sym::game::ImageFindRasterFormat, image, kRasterTypeTexture, at, at + 4, at + 8, at + 12);
  const s32 w = g.Load<s32>(at), h = g.Load<s32>(at + 4), depth = g.Load<s32>(at + 8);
  const u32 format = g.Load<u32>(at + 12);
  found.Release();
  image = FitPicture(g, image, w, h);
  if (image == 0) return 0;
  g.Call(sym::game::ImageGammaCorrect, image);
  const u32 raster = g.Call(sym::game::RasterCreate, w, h, depth, format);
  if (raster == 0) {
    g.Call(sym::game::ImageDestroy, image);
    return 0;
  }
  g.Call(sym::game::RasterFromImage, raster, image);
  g.Call(sym::game::ImageDestroy, image);
  // The record is found through the stored offset, not the offset argument, so the registration
  // has to be stored before this runs.
  const OverlayImageGlobals globals = Globals(g);
  globals.raster() = raster;
  globals.position() = kOverlayDefaultPosition;
  return object;
}

// Clearing the field makes a second close do nothing and reduces both camera hooks to calls of the
// camera's own functions.
u32 OverlayImageClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  const OverlayImageGlobals globals = Globals(g);
  if (globals.raster() != 0) {
    g.Call(sym::game::RasterDestroy, globals.raster());
    globals.raster() = 0;
  }
  return object;
}

// Saves the camera's two update functions and then puts the hooks in their place. It has to run
// once per camera: a second run would save the hooks themselves, which would then call themselves
// without end.
u32 CameraOverlayConstruct(Env& g, u32 camera, u32 offset, u32 /*size*/) {
  const Camera c = g[Guest<Camera>{camera}];
  const CameraOverlay o = g[Guest<CameraOverlay>{camera + offset}];
  o.begin_update() = GuestFn<u32(u32)>(c.begin_update());
  o.end_update() = GuestFn<u32(u32)>(c.end_update());
  c.begin_update() = sym::game::CameraOverlayBeginUpdate;
  c.end_update() = sym::game::CameraOverlayEndUpdate;
  o.enabled() = 0;
  return camera;
}

// The hooks and saved functions stay in place, so later updates still reach the camera's own
// functions and just draw no picture.
u32 CameraOverlayDestruct(Env& g, u32 camera, u32 offset, u32 /*size*/) {
  g[Guest<CameraOverlay>{camera + offset}].enabled() = 0;
  return camera;
}

u32 CameraOverlayCopy(u32 /*destination*/, u32 /*source*/, u32 /*offset*/, u32 /*size*/) {
  return 0;
}

// Lays out the rectangle whether or not the camera's switch is on, then returns the result of the
// saved begin-update, which is called even without a raster.
u32 CameraOverlayBeginUpdate(Env& g, u32 camera) {
  const OverlayImageGlobals globals = Globals(g);
  if (globals.raster() != 0) {
    const Camera c = g[Guest<Camera>{camera}];
    const Raster r = g[Guest<Raster>{c.raster()}];
    const s32 width = r.width(), height = r.height();
    const s32 ox = r.x_offset(), oy = r.y_offset();
    // The picture's shape on this view, in single precision at every step.
    const f32 across = f32{c.window_x()} * static_cast<f32>(height);
    const f32 down = f32{c.window_y()} * g.Load<f32>(kOverlayShapeFactor) * static_cast<f32>(width);
    // Height per unit of width: a 640 x 480 raster, a window of 1 x 0.75 and a shape factor of 1
    // make both products 480, so k is 1.
    const f32 k = across / down;
    const Real fraction = Load(g, g.Load<f32>(kOverlayWidthFraction.address));
    s32 w = cpu::TruncateToInt<s32>((Real(g.ctx, width) * fraction).value());
    s32 h = cpu::TruncateToInt<s32>((Load(g, k) * Real(g.ctx, w)).value());
    // Leaves 5 at top and bottom. With a height of 480 and k of 4, a width of 160 asks for 640, so
    // h becomes 470 and w is worked back to 117.
    if (h > height - 10) {
      h = height - 10;
      w = cpu::TruncateToInt<s32>((Real(g.ctx, h) / Load(g, k)).value());
    }
    const s32 position = globals.position();
    globals.x() = Place(g, kOverlayHorizontalCases, position, ox, width, w);
    globals.y() = Place(g, kOverlayVerticalCases, position, oy, height, h);
    globals.width() = w;
    globals.height() = h;
  }
  return g.Call(OverlayOf(g, camera).begin_update(), camera);
}

// Draws the quad before the saved end-update, while the camera's update is still open, and puts
// back the render states it changed for it.
u32 CameraOverlayEndUpdate(Env& g, u32 camera) {
  const OverlayImageGlobals globals = Globals(g);
  const CameraOverlay overlay = OverlayOf(g, camera);
  // The test for positive sizes also drops a shapeless picture: at a start place its x and y can
  // still be 5, and the negative height alone stops it.
  if (globals.raster() != 0 && overlay.enabled() != 0 && globals.x() > 0 && globals.y() > 0 &&
      globals.width() > 0 && globals.height() > 0) {
    const Camera c = g[Guest<Camera>{camera}];
    const f32 rhw = g.Load<f32>(kFloatOne.address) / f32{c.near_clip()};
    const f32 z = g.Call(sym::game::Screen2DNearZ);
    // U and V addressing are saved apart, although one combined state sets them below, because
    // they may differ beforehand.
    constexpr u32 kSaved[] = {
        kErsDepthTest,     kErsDepthWrite, kErsVertexAlpha, kErsSourceBlend, kErsDestinationBlend,
        kErsTextureRaster, kErsFilter,     kErsCullMode,    kErsAddressU,    kErsAddressV};
    constexpr u32 kSavedCount = sizeof kSaved / sizeof kSaved[0];
    StackLocal local(g, 4 * kSavedCount + 4 * ScreenVertex::kSize);
    const u32 saved = local.Address();
    const u32 vertices = saved + 4 * kSavedCount;
    for (u32 i = 0; i < kSavedCount; ++i) {
      g.Call(sym::game::EngineGetRenderState, kSaved[i], saved + 4 * i);
    }
    auto set = [&](u32 state, u32 value) { g.Call(sym::game::EngineSetRenderState, state, value); };
    set(kErsDepthTest, 0);
    set(kErsDepthWrite, 0);
    set(kErsVertexAlpha, 0);
    set(kErsSourceBlend, 5);
    set(kErsDestinationBlend, 6);
    set(kErsTextureRaster, globals.raster());
    set(kErsFilter, 2);
    set(kErsCullMode, 1);
    set(kErsAddressUV, 1);
    const s32 x0 = globals.x(), y0 = globals.y();
    const s32 x1 = x0 + s32{globals.width()}, y1 = y0 + s32{globals.height()};
    // The corners run top left, bottom left, bottom right, top right, so a fan from the first
    // makes two triangles that cover the rectangle.
    const struct {
      s32 x, y;
      f32 u, v;
    } corners[4] = {
        {x0, y0, 0.0f, 0.0f}, {x0, y1, 0.0f, 1.0f}, {x1, y1, 1.0f, 1.0f}, {x1, y0, 1.0f, 0.0f}};
    for (u32 i = 0; i < 4; ++i) {
      const ScreenVertex v = g[Guest<ScreenVertex>{vertices + ScreenVertex::kSize * i}];
      v.x() = static_cast<f32>(corners[i].x);
      v.y() = static_cast<f32>(corners[i].y);
      v.z() = z;
      v.reciprocal_depth() = rhw;
      v.colour() = 0xFFFFFFFF;
      v.u() = corners[i].u;
      v.v() = corners[i].v;
    }
    g.Call(sym::game::Draw2DPrimitive, kTriangleFan2D, vertices, 4);
    // Has to come after the draw and before the stack block with the saved words is released.
    for (u32 i = 0; i < kSavedCount; ++i) set(kSaved[i], g.Load<u32>(saved + 4 * i));
    local.Release();
  }
  return g.Call(overlay.end_update(), camera);
}

// Gives the address of the live rectangle, not a copy, so the next begin-update changes what the
// caller sees there.
u32 OverlayImageGetRect(Env& g) {
  return Attached(g) ? Globals(g).RectAddress() : 0;
}

s32 OverlayImageGetPosition(Env& g) {
  return Attached(g) ? s32{Globals(g).position()} : 0;
}

// The new code takes effect at the next begin-update, where the rectangle is placed. Without
// attachment the call gives 0 and raises no error.
u32 OverlayImageSetPosition(Env& g, s32 position) {
  if (!Attached(g)) return 0;
  // One unsigned compare covers both ends: 9 becomes 8 and passes, 10 becomes 9 and fails, 0 wraps
  // to 0xFFFFFFFF and fails.
  if (static_cast<u32>(position) - 1 > 8) {
    RaiseError(g, kOverlayPlugin, kErrorBadPosition,
               {kOverlayPositionText, static_cast<u32>(position)});
    return 0;
  }
  Globals(g).position() = position;
  return 1;
}

u32 CameraGetOverlayEnabled(Env& g, u32 camera) {
  return Attached(g) ? u32{OverlayOf(g, camera).enabled()} : 0;
}

// Returns the former switch value. A 0 can also mean that the plugin is not attached, and then
// nothing was stored.
u32 CameraSetOverlayEnabled(Env& g, u32 camera, u32 enabled) {
  if (!Attached(g)) return 0;
  const CameraOverlay o = OverlayOf(g, camera);
  const u32 old = o.enabled();
  o.enabled() = enabled;
  return old;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::OverlayImageAttach),
    QV_SYMBOL_ROW(Cdecl, game::OverlayImageOpen),
    QV_SYMBOL_ROW(Cdecl, game::OverlayImageClose),
    QV_SYMBOL_ROW(Cdecl, game::CameraOverlayConstruct),
    QV_SYMBOL_ROW(Cdecl, game::CameraOverlayDestruct),
    QV_SYMBOL_ROW(Cdecl, game::CameraOverlayCopy),
    QV_SYMBOL_ROW(Cdecl, game::CameraOverlayBeginUpdate),
    QV_SYMBOL_ROW(Cdecl, game::CameraOverlayEndUpdate),
    QV_SYMBOL_ROW(Cdecl, game::OverlayImageGetRect),
    QV_SYMBOL_ROW(Cdecl, game::OverlayImageGetPosition),
    QV_SYMBOL_ROW(Cdecl, game::OverlayImageSetPosition),
    QV_SYMBOL_ROW(Cdecl, game::CameraGetOverlayEnabled),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetOverlayEnabled),
};

}  // namespace
}  // namespace qv::game

/*
 * Works on camera, frame, raster and image records in guest memory, calling the engine's routines
 * by symbol. Creating and resizing both build rasters and share a teardown step that skips empty
 * slots, so a half-built camera can be taken apart. Resizing also keeps two rectangles in guest
 * memory: a default size, captured while either side is zero, and a fallback for callers that pass
 * none. Moves and rotations act on the camera's frame, through vectors placed in temporary guest
 * stack space.
 */
#include "game/shell/camera_helpers.h"

#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace draw;

constexpr u32 kColourKind = 2;
constexpr u32 kDepthKind = 1;
constexpr u32 kPlainKind = 0;
constexpr u32 kPictureSide = 16;
constexpr u32 kPictureDepth = 32;
// Bytes per row: 16 pixels of 32 bits, so 16 * 4 = 64.
constexpr u32 kPictureStride = 64;
constexpr u32 kImageStride = 16;
constexpr u32 kImagePixels = 20;
constexpr u32 kModeFullScreen = 1;

struct Rect : GuestRecord<16> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto w() const { return Field<s32, 8>(); }
  auto h() const { return Field<s32, 12>(); }
};
struct ModeInfo : GuestRecord<16> {
  auto width() const { return Field<s32, 0>(); }
  auto height() const { return Field<s32, 4>(); }
  auto flags() const { return Field<u32, 12>(); }
};

void Fill(Rect r, s32 w, s32 h) {
  r.x() = 0;
  r.y() = 0;
  r.w() = w;
  r.h() = h;
}

// Takes the address of the slot, not the raster, so the slot can be zeroed after the destroy; a
// second pass over it then does nothing.
void DestroyIfSet(Env& g, u32 at) {
  if (const u32 raster = g.Load<u32>(at); raster != 0) {
    g.Call(sym::game::RasterDestroy, raster);
    g.Store<u32>(at, 0);
  }
}

// Rotation about the frame's own row at `axis`, around the pivot (the frame's position
// when none is given).
void RotateAboutRow(Env& g, Guest<Camera> camera, u32 pivot, f32 angle, u32 axis) {
  const u32 frame_of = g[camera].frame().Get().address;
  const u32 matrix = frame_of + Frame::kModelling;
  GuestFrame frame(g, 0, 24);
  const u32 back = frame.Local(28, 24);
  const u32 there = back + 12;
  // Copied before the first translate, because the default pivot is the frame's own position row,
  // which that call may change.
  const V3 p = LoadV3(g, pivot != 0 ? pivot : matrix + Matrix::kPosition);
  StoreV3(g, back, p);
  const f64 k = g[kNegatingFactor];
  const auto scaled = [&](f32 v) { return static_cast<f32>(cpu::ApplyPrecision(g.ctx, v * k)); };
  StoreV3(g, there, {scaled(p.x), scaled(p.y), scaled(p.z)});
  // Order matters: shift the pivot to the origin, rotate, then shift back by the copy. With pivot
  // (4, 5, 6) and a factor of -1 the first shift is (-4, -5, -6).
  g.Call(sym::game::FrameTranslate, frame_of, there, u32{kCombinePost});
  g.Call(sym::game::MatrixRotate, matrix, matrix + axis, angle, u32{kCombinePost});
  g.Call(sym::game::FrameTranslate, frame_of, back, u32{kCombinePost});
}

}  // namespace

u32 CameraCreateWithRasters(Env& g, u32 width, u32 height, u32 with_depth) {
  const Guest<Camera> camera{g.Call(sym::game::CameraCreate)};
  if (!camera) return 0;
  const Camera c = g[camera];
  const u32 frame = g.Call(sym::game::FrameCreate);
  g.Call(sym::game::ObjectSetFrame, camera.address, frame);
  const u32 colour = g.Call(sym::game::RasterCreate, width, height, 0u, kColourKind);
  c.raster() = colour;
  // A non-zero marker that lets the check below pass when no depth raster is wanted; it is not
  // stored in the camera.
  u32 depth = 1;
  if (with_depth != 0) {
    depth = g.Call(sym::game::RasterCreate, width, height, 0u, kDepthKind);
    c.second_raster() = depth;
  }
  // One check after all the attempts. Whatever was made is already held by the camera, so the
  // destroy call releases that and skips the zeros.
  if (frame != 0 && colour != 0 && depth != 0) return camera.address;
  CameraDestroyWithRasters(g, camera);
  return 0;
}

void CameraDestroyWithRasters(Env& g, Guest<Camera> camera) {
  if (!camera) return;
  const Camera c = g[camera];
  if (const u32 frame = c.frame().Get().address; frame != 0) {
    // The camera lets go of its frame first, so it does not point at a destroyed one.
    g.Call(sym::game::ObjectSetFrame, camera.address, 0u);
    g.Call(sym::game::FrameDestroy, frame);
  }
  DestroyIfSet(g, c.raster().Address());
  DestroyIfSet(g, c.second_raster().Address());
  g.Call(sym::game::CameraDestroy, camera.address);
}

void CameraResize(Env& g, Guest<Camera> camera, u32 rectangle, f32 size, f32 aspect) {
  if (!camera) return;
  const Camera c = g[camera];
  const Rect fallback = g[Guest<Rect>{kCameraFallbackRect}];
  const Rect defaults = g[Guest<Rect>{kCameraDefaultRect}];
  // Read from the raster held on entry and before the early return, so even a zero-area request
  // sets it. Later calls keep it while both sides are non-zero.
  if (defaults.w() == 0 || defaults.h() == 0) {
    Fill(defaults, RasterWidthOf(g, camera.address), RasterHeightOf(g, camera.address));
  }
  GuestFrame frame(g, 0, 24);
  const u32 info_at = frame.Local(28, 24);
  const u32 window = info_at + 16;
  g.Call(sym::game::VideoModeInfo, info_at, g.Call(sym::game::VideoModeCurrent));
  const ModeInfo info = g[Guest<ModeInfo>{info_at}];
  if (rectangle == 0) {
    // Has to come before the rasters are destroyed, since the size is that of the current one.
    Fill(fallback, RasterWidthOf(g, camera.address), RasterHeightOf(g, camera.address));
    rectangle = kCameraFallbackRect;
  }
  const Rect r = g[Guest<Rect>{rectangle}];
  const bool full_screen = (info.flags() & kModeFullScreen) != 0;
  // Writes into the caller's rectangle (or the fallback), so the caller sees the mode's size and a
  // (0, 0) origin afterwards.
  if (full_screen) Fill(r, info.width(), info.height());
  // Nothing has been destroyed yet, so the camera keeps its old rasters.
  if (r.w() <= 0 || r.h() <= 0) return;
  DestroyIfSet(g, c.raster().Address());
  DestroyIfSet(g, c.second_raster().Address());
  const u32 w = static_cast<u32>(s32{r.w()});
  const u32 h = static_cast<u32>(s32{r.h()});
  const u32 colour = g.Call(sym::game::RasterCreate, w, h, 0u, kColourKind);
  const u32 depth = g.Call(sym::game::RasterCreate, w, h, 0u, kDepthKind);
  if (colour != 0 && depth != 0) {
    c.raster() = colour;
    c.second_raster() = depth;
    const auto p = [&](f64 v) { return static_cast<f32>(cpu::ApplyPrecision(g.ctx, v)); };
    f32 window_w = size;
    f32 window_h = size;
    if (full_screen) {
      window_h = p(f64{size} / aspect);
    } else {
      // The new raster is already attached, so these are the new sides. The longer side gets
      // `size` and the other shrinks in proportion: size 2 at 640 x 480 gives 2 x 1.5, at 300 x
      // 600 it gives 1 x 2.
      const f64 cw = RasterWidthOf(g, camera.address);
      const f64 ch = RasterHeightOf(g, camera.address);
      if (ch < cw) {
        window_h = p(cpu::ApplyPrecision(g.ctx, size * ch) / cw);
      } else {
        window_w = p(cpu::ApplyPrecision(g.ctx, size * cw) / ch);
      }
    }
    g.Store<f32>(window, window_w);
    g.Store<f32>(window + 4, window_h);
    g.Call(sym::game::CameraSetViewWindow, camera.address, window);
    return;
  }
  if (colour != 0) g.Call(sym::game::RasterDestroy, colour);
  if (depth != 0) g.Call(sym::game::RasterDestroy, depth);
  // Only the sides are replaced; x and y stay, and the caller's rectangle now reports the default
  // size.
  r.w() = s32{defaults.w()};
  r.h() = s32{defaults.h()};
  const u32 dw = static_cast<u32>(s32{r.w()});
  const u32 dh = static_cast<u32>(s32{r.h()});
  c.raster() = g.Call(sym::game::RasterCreate, dw, dh, 0u, kColourKind);
  c.second_raster() = g.Call(sym::game::RasterCreate, dw, dh, 0u, kDepthKind);
}

void CameraMove(Env& g, Guest<Camera> camera, u32 offset) {
  const u32 frame_of = g[camera].frame().Get().address;
  const u32 matrix = frame_of + Frame::kModelling;
  const V3 r = LoadV3(g, matrix + Matrix::kRight);
  const V3 u = LoadV3(g, matrix + Matrix::kUp);
  const V3 a = LoadV3(g, matrix + Matrix::kAt);
  const V3 d = LoadV3(g, offset);
  const auto p = [&](f64 v) { return cpu::ApplyPrecision(g.ctx, v); };
  // One component of d.x * right + d.y * up + d.z * at, with the precision step after each product
  // and sum. Right (0, 0, 1), up (0, 1, 0), at (-1, 0, 0) and offset (1, 2, 3) give (-3, 2, 1).
  const auto along = [&](f32 rx, f32 ux, f32 ax) {
    return static_cast<f32>(p(p(p(f64{rx} * d.x) + p(f64{ux} * d.y)) + p(f64{ax} * d.z)));
  };
  GuestFrame frame(g, 0, 12);
  const u32 world = frame.Local(16, 12);
  StoreV3(g, world, {along(r.x, u.x, a.x), along(r.y, u.y, a.y), along(r.z, u.z, a.z)});
  g.Call(sym::game::FrameTranslate, frame_of, world, u32{kCombinePost});
}

void CameraTilt(Env& g, Guest<Camera> camera, u32 pivot, f32 angle) {
  RotateAboutRow(g, camera, pivot, angle, Matrix::kRight);
}
void CameraTurn(Env& g, Guest<Camera> camera, u32 pivot, f32 angle) {
  RotateAboutRow(g, camera, pivot, angle, Matrix::kUp);
}
void CameraRoll(Env& g, Guest<Camera> camera, u32 pivot, f32 angle) {
  RotateAboutRow(g, camera, pivot, angle, Matrix::kAt);
}

u32 CreatePictureRaster(Env& g) {
  const u32 image = g.Call(sym::game::ImageCreate, kPictureSide, kPictureSide, kPictureDepth);
  if (image == 0) return 0;
  g.Store<u32>(image + kImageStride, kPictureStride);
  // The image is pointed at the built-in picture. Both fields must be set before the image is
  // handed to RasterFromImage.
  g.Store<u32>(image + kImagePixels, kBuiltinPicture);
  const u32 raster = g.Call(sym::game::RasterCreate, kPictureSide, kPictureSide, 0u, kPlainKind);
  if (raster != 0) g.Call(sym::game::RasterFromImage, raster, image);
  // Reached whether or not the raster was made, so the image does not outlive this call.
  g.Call(sym::game::ImageDestroy, image);
  return raster;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraCreateWithRasters),
    QV_SYMBOL_ROW(Cdecl, game::CameraDestroyWithRasters),
    QV_SYMBOL_ROW(Cdecl, game::CameraResize),
    QV_SYMBOL_ROW(Cdecl, game::CameraMove),
    QV_SYMBOL_ROW(Cdecl, game::CameraTilt),
    QV_SYMBOL_ROW(Cdecl, game::CameraTurn),
    QV_SYMBOL_ROW(Cdecl, game::CameraRoll),
    QV_SYMBOL_ROW(Cdecl, game::CreatePictureRaster),
};

}  // namespace
}  // namespace qv::game

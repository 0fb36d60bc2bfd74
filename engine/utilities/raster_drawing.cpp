/*
 * Clears the current raster context and draws other rasters onto it. DeviceSetRasterContext stores
 * the context in a guest global, which the later calls read, so it must be set first. Clears meet
 * in RasterClearArea, which picks the device or a memory fill by the context's type. Draws meet in
 * RasterDrawDispatch, where a table indexed by context and source type decides whether
 * RasterDrawQuad runs. The quad changes shared render states and puts back the ones it saved.
 */
#include "engine/utilities/raster_drawing.h"

#include "d3d/library_data.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/transforms/engine_float.h"
#include "engine/utilities/device_layer.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Types 0 to 5 have table entries. A type must be compared with this before it is used as an
// index.
constexpr u32 kRasterTypes = 6;
constexpr u8 kRasterLockedForWrite = 0x04;  // state flags
constexpr u32 kLockWrite = 9;
constexpr u32 kErrorNotCarriedOut = 2;
constexpr u32 kErrorBadDepth = 0x8000000C;
constexpr u32 kErrorBadRasterType = 0x8000000D;
constexpr u32 kClearColour = 0xF0;
constexpr u32 kClearDepthFlag = 0x01;
constexpr u32 kQuadList = 8;
constexpr u32 kQuadFormat = 0x104;
constexpr u32 kQuadStride = 24;

Raster Context(const Env& g) {
  return g[Guest<Raster>{g.Load<u32>(kRasterContext)}];
}

// The viewport record lives on the guest stack because the device call takes a guest address; it
// is released after the call.
void SetViewport(Env& g, u32 x, u32 y, u32 width, u32 height) {
  StackLocal local(g, d3d::GuestViewport::kSize);
  const d3d::GuestViewport v = g[Guest<d3d::GuestViewport>{local.Address()}];
  v.x() = x;
  v.y() = y;
  v.width() = width;
  v.height() = height;
  v.min_z() = 0.0f;
  v.max_z() = 1.0f;
  g.Call(sym::game::SdkDeviceSetViewport, local.Address());
  local.Release();
}

// The count is 64 bits wide, as height times stride can exceed 32 bits.
void Fill(const Env& g, u32 at, u64 bytes, u8 value) {
  for (u64 i = 0; i < bytes; ++i) g.Store<u8>(at + static_cast<u32>(i), value);
}

// Fills a whole memory raster with the value by its depth.
u32 ClearMemory(Env& g, const Raster x, const RasterRect q, u32 value) {
  // A raster that is part of another, or a rectangle smaller than the raster, is refused before
  // the lock, so this path has nothing to undo.
  if (x.parent() != x.Address() || q.x() != 0 || q.y() != 0 || q.width() != x.width() ||
      q.height() != x.height()) {
    RaiseError(g, kBaseModule, kErrorNotCarriedOut);
    return 0;
  }
  // A raster already locked for writing is filled through its current pixel pointer and stays
  // locked; locking and unlocking here would end the caller's lock.
  const bool lock = (x.state_flags() & kRasterLockedForWrite) == 0;
  u32 pixels = x.pixels();
  if (lock) {
    pixels = g.Call(sym::game::RasterLock, x.Address(), 0, kLockWrite);
    // Nothing to fill: the lock has reported why.
    if (pixels == 0) return 0;
  }
  const u32 height = static_cast<u32>(s32{x.height()});
  const u32 width = static_cast<u32>(s32{x.width()});
  const u32 stride = static_cast<u32>(s32{x.stride()});
  const u64 bytes = u64{height} * stride;
  const s32 depth = x.depth();
  // Zero comes first because it needs no pixel size: it fills the whole stride at any depth, even
  // one refused below.
  if (value == 0) {
    Fill(g, pixels, bytes, 0);
  } else if (depth == 4 || depth == 8) {
    // The low byte goes into every byte of each row, padding included.
    Fill(g, pixels, bytes, static_cast<u8>(value));
  } else if (depth == 16 || depth == 32) {
    // Only the pixels are written, so row padding is kept: width 5 at depth 16 with stride 12
    // writes 10 bytes and leaves 2.
    for (u32 row = 0; row < height; ++row) {
      const u32 line = pixels + row * stride;
      for (u32 i = 0; i < width; ++i) {
        if (depth == 16) {
          g.Store<u16>(line + 2 * i, static_cast<u16>(value));
        } else {
          g.Store<u32>(line + 4 * i, value);
        }
      }
    }
  } else {
    // The error is raised, but control goes on to the unlock and the result is still 1.
    RaiseError(g, kBaseModule, kErrorBadDepth);
  }
  if (lock) g.Call(sym::game::RasterUnlock, x.Address());
  return 1;
}

}  // namespace

u32 DeviceSetRasterContext(Env& g, u32 /*out*/, u32 raster, u32 /*in*/) {
  g.Store<u32>(kRasterContext, raster);
  return 1;
}

u32 DeviceRasterClearRect(Env& g, u32 /*out*/, u32 rectangle, u32 value) {
  return RasterClearArea(g, rectangle, value);
}

// Clears the whole context. The rectangle starts at 0, 0 because RasterClearArea adds the raster's
// own offset for device clears, and ClearMemory accepts nothing but a full rectangle at the
// origin.
u32 DeviceRasterClear(Env& g, u32 /*out*/, u32 /*in_out*/, u32 value) {
  StackLocal local(g, RasterRect::kSize);
  const RasterRect q = g[Guest<RasterRect>{local.Address()}];
  const Raster x = Context(g);
  q.x() = 0;
  q.y() = 0;
  q.width() = s32{x.width()};
  q.height() = s32{x.height()};
  const u32 result = RasterClearArea(g, local.Address(), value);
  local.Release();
  return result;
}

// The point needs just two words: without scaling, the width and height after it are not read.
u32 DeviceRasterRender(Env& g, u32 raster, u32 point, u32 /*in*/) {
  return RasterDrawDispatch(g, raster, point, 0, 1);
}

u32 DeviceRasterRenderScaled(Env& g, u32 raster, u32 rectangle, u32 /*in*/) {
  return RasterDrawDispatch(g, raster, rectangle, 1, 1);
}

u32 DeviceRasterRenderFast(Env& g, u32 raster, u32 point, u32 /*in*/) {
  return RasterDrawDispatch(g, raster, point, 0, 0);
}

u32 RasterClearArea(Env& g, u32 rectangle, u32 value) {
  const Raster x = Context(g);
  const RasterRect q = g[Guest<RasterRect>{rectangle}];
  const u8 type = x.type();
  // A type outside the table becomes 0xFF, which matches no kind and ends in the error below.
  const u8 kind = type < kRasterTypes ? g.Load<u8>(kRasterClearKinds + type) : 0xFF;
  if (kind == kClearRenderTarget || kind == kClearDepth) {
    // With no rectangles passed, the device clears the viewport, so the viewport carries the area:
    // offset 30 and rectangle x 5 give 35. It is not put back afterwards.
    SetViewport(g, static_cast<u32>(s32{x.x_offset()} + s32{q.x()}),
                static_cast<u32>(s32{x.y_offset()} + s32{q.y()}), static_cast<u32>(s32{q.width()}),
                static_cast<u32>(s32{q.height()}));
    if (kind == kClearRenderTarget) {
      g.Call(sym::game::SdkDeviceClear, 0, 0, kClearColour, value, 1.0f, 0);
    } else {
      // The caller's value is not used for a depth buffer; it is cleared to 1.0, the far end of
      // the range.
      g.Call(sym::game::SdkDeviceClear, 0, 0, kClearDepthFlag, 0, 1.0f, 0);
    }
    return 1;
  }
  if (kind == kClearMemory) return ClearMemory(g, x, q, value);
  RaiseError(g, kBaseModule, kErrorBadRasterType);
  return 0;
}

u32 RasterDrawDispatch(Env& g, u32 source, u32 position, u32 scaled, u32 blend) {
  const u8 source_type = g[Guest<Raster>{source}].type();
  // An unknown source type counts as done with nothing drawn, while an unknown context type is
  // refused below.
  if (source_type >= kRasterTypes) return 1;
  const u8 context_type = Context(g).type();
  // One row of six per context type: context 2 with source 4 reads entry 16.
  const u8 kind = context_type < kRasterTypes
                      ? g.Load<u8>(kRasterDrawKinds + kRasterTypes * context_type + source_type)
                      : u8{kRasterRefuse};
  if (kind == kRasterDraw) {
    RasterDrawQuad(g, source, position, scaled, blend);
    return 1;
  }
  if (kind == kRasterIgnore) return 1;
  RaiseError(g, kBaseModule, kErrorNotCarriedOut);
  return 0;
}

void RasterDrawQuad(Env& g, u32 source, u32 position, u32 scaled, u32 blend) {
  const Raster x = Context(g);
  const Raster s = g[Guest<Raster>{source}];
  // The texture belongs to the parent; the source's offset and size select a part of it.
  const Raster t = g[Guest<Raster>{s.parent()}];
  const RasterRect p = g[Guest<RasterRect>{position}];
  const s32 w = scaled != 0 ? s32{p.width()} : s32{s.width()};
  const s32 h = scaled != 0 ? s32{p.height()} : s32{s.height()};
  const s32 x0 = s32{x.x_offset()} + s32{p.x()};
  const s32 y0 = s32{x.y_offset()} + s32{p.y()};
  // Added as unsigned so that an overflow wraps, which signed addition in C++ does not define.
  const s32 x1 = static_cast<s32>(static_cast<u32>(x0) + static_cast<u32>(w));
  const s32 y1 = static_cast<s32>(static_cast<u32>(y0) + static_cast<u32>(h));

  const s32 su = s.x_offset(), sv = s.y_offset();
  // Sources of type 0 get texel positions moved by the image's offset; others get fractions of the
  // parent's size. Offset 16 and width 64 in a parent 128 wide give 16 / 128 = 0.125 and 80 / 128
  // = 0.625.
  auto coordinate = [&](s32 texels, s32 whole) {
    const Real value = Real(g.ctx, static_cast<double>(texels));
    if (s.type() != 0) return (value / Real(g.ctx, static_cast<double>(whole))).Single();
    return (value + Load(g, g.Load<f32>(kRasterTexelOffset))).Single();
  };
  const f32 left = coordinate(su, t.width());
  const f32 right = coordinate(su + s32{s.width()}, t.width());
  const f32 top = coordinate(sv, t.height());
  const f32 bottom = coordinate(sv + s32{s.height()}, t.height());
  // The corners go round the edge: top left, bottom left, bottom right, top right. Another order
  // would cross the quad.
  const struct {
    s32 x, y;
    f32 u, v;
  } corners[4] = {
      {x0, y0, left, top}, {x0, y1, left, bottom}, {x1, y1, right, bottom}, {x1, y0, right, top}};
  // Only position and texture coordinates are written. The floats at 8 and 12 keep what the block
  // already holds.
  for (u32 i = 0; i < 4; ++i) {
    const u32 at = kQuadVertexBlock + kQuadStride * i;
    g.Store<f32>(at + 0, static_cast<f32>(corners[i].x));
    g.Store<f32>(at + 4, static_cast<f32>(corners[i].y));
    g.Store<f32>(at + 16, corners[i].u);
    g.Store<f32>(at + 20, corners[i].v);
  }

  SetViewport(g, static_cast<u32>(s32{x.x_offset()}), static_cast<u32>(s32{x.y_offset()}),
              static_cast<u32>(s32{x.width()}), static_cast<u32>(s32{x.height()}));
  SetWantedRenderState(g, kRsLighting, 0);
  g.Call(sym::game::DeviceSetVertexShaderCached, kQuadFormat);
  g.Call(sym::game::DeviceSetPixelShaderCached, 0);

  // The order matters to the restore, which uses positions: the first six go back through
  // RenderStateSet, the seventh is the texture raster, and the last two are the address modes. All
  // are read before the first is changed.
  constexpr u32 kSaved[] = {kErsDepthTest,     kErsSourceBlend, kErsDestinationBlend,
                            kErsVertexAlpha,   kErsFogEnable,   kErsFilter,
                            kErsTextureRaster, kErsAddressU,    kErsAddressV};
  constexpr u32 kSavedCount = sizeof kSaved / sizeof kSaved[0];
  StackLocal saved(g, 4 * kSavedCount);
  for (u32 i = 0; i < kSavedCount; ++i)
    g.Call(sym::game::RenderStateGet, kSaved[i], saved.Address() + 4 * i);
  auto set = [&](u32 state, u32 value) { g.Call(sym::game::RenderStateSet, state, value); };
  set(kErsDepthTest, 0);
  set(kErsSourceBlend, blend != 0 ? 5 : 2);
  set(kErsDestinationBlend, blend != 0 ? 6 : 1);
  set(kErsVertexAlpha, 0);
  set(kErsFogEnable, 0);
  set(kErsFilter, scaled != 0 ? 2 : 1);
  set(kErsAddressUV, 3);
  SetWantedStageState(g, 0, kTssColourOp, kStageSelectArg1);
  SetWantedStageState(g, 0, kTssColourArg1, kArgTexture);
  if (blend != 0) {
    SetWantedStageState(g, 0, kTssAlphaOp, kStageSelectArg1);
    SetWantedStageState(g, 0, kTssAlphaArg1, kArgTexture);
  } else {
    // The alpha argument is left as it was, since the stage's alpha is disabled.
    SetWantedStageState(g, 0, kTssAlphaOp, kStageDisable);
  }
  g.Call(sym::game::Stage0RasterSet, t.Address());

  g.Call(sym::game::DeviceDrawVerticesUP, kQuadList, 4, kQuadVertexBlock, kQuadStride);

  auto saved_value = [&](u32 i) { return g.Load<u32>(saved.Address() + 4 * i); };
  for (u32 i = 0; i < 6; ++i) set(kSaved[i], saved_value(i));
  // The raster goes back through the call that set it. U and V are restored one by one, because
  // the joint state set above could not bring back two different modes.
  g.Call(sym::game::Stage0RasterSet, saved_value(6));
  set(kErsAddressU, saved_value(7));
  set(kErsAddressV, saved_value(8));
  saved.Release();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceSetRasterContext),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterClearRect),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterClear),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterRender),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterRenderScaled),
    QV_SYMBOL_ROW(Cdecl, game::DeviceRasterRenderFast),
    QV_SYMBOL_ROW(Regcall, game::RasterDrawDispatch, "ecx"),
    QV_SYMBOL_ROW(Regcall, game::RasterDrawQuad, "ecx edx ebx"),
    QV_SYMBOL_ROW(Cdecl, game::RasterClearArea),
};

}  // namespace
}  // namespace qv::game

#pragma once
// Where drawing lands: the colour and depth targets, the viewport, the scissors and the
// screen-space offset, and the two operations that write a target without drawing.

#include <cstdint>

#include "runtime/guest.h"

namespace qv::d3d {

// The game's rectangle as the scissors and clears take it.
struct GuestRect : GuestRecord<16> {
  auto x1() const { return Field<s32, 0>(); }
  auto y1() const { return Field<s32, 4>(); }
  auto x2() const { return Field<s32, 8>(); }
  auto y2() const { return Field<s32, 12>(); }
};

// Colour 0 keeps the current target; depth 0 means none. References are added before the
// old ones are released; the viewport becomes the whole colour target. The caller holds
// the device lock.
void SetRenderTargetImpl(Env& g, u32 color, u32 depth);

// The record's viewport into the library's guest copy.
void WriteGuestViewport(const Env& g);

u32 hle_D3DDevice_SetRenderTarget(Env& g, u32 color, u32 depth);
u32 hle_D3DDevice_SetRenderTargetEx(Env& g, u32 color, u32 depth, u32 ignored);
u32 hle_D3DDevice_SetViewport(Env& g, u32 viewport);
u32 hle_D3DDevice_SetScissors(Env& g, u32 count, u32 exclusive, u32 rects);
u32 hle_D3DDevice_SetScreenSpaceOffset(Env& g, f32 x, f32 y);
u32 hle_D3DDevice_Clear(Env& g, u32 count, u32 rects, u32 flags, u32 color, f32 z, u32 stencil);
u32 hle_D3DDevice_CopyRects(Env& g, u32 source, u32 source_rects, u32 count, u32 destination,
                            u32 dest_points);

// Test hook: the once-per-run lines unsaid.
void ResetTargetsForTest();

}  // namespace qv::d3d

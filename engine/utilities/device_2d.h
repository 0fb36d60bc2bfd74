#pragma once
// The device's 2-D immediate-mode functions, which the device record's 2-D words hold:
// a line, a triangle, a primitive and an indexed primitive of pre-transformed vertices,
// drawn after a shared set-up of stage 0 by the bound raster; and three small helpers of
// the device record, two that do nothing and a truncating float conversion.

#include "runtime/guest.h"

namespace qv::game {

u32 Device2DDrawLine(Env& g, u32 vertices, u32 count, u32 a, u32 b);
u32 Device2DDrawTriangle(Env& g, u32 vertices, u32 count, u32 a, u32 b, u32 c);
u32 Device2DDrawPrimitive(Env& g, u32 type, u32 vertices, u32 count);
u32 Device2DDrawIndexedPrimitive(Env& g, u32 type, u32 vertices, u32 count, u32 indices,
                                 u32 index_count);
void Device2DSetup(Env& g);
void DeviceCallbackEmptyA();
void DeviceCallbackEmptyB();
s32 FloatToIntTruncate(f32 value);

}  // namespace qv::game

#pragma once
// The debug text printer: strings of the built-in font drawn into the current camera's
// raster as screen-space quads, batched in two buffers of 1,024 characters that are drawn
// when full, when the font raster changes or on a flush, or drawn at once with buffers of
// their own.

#include "engine/fonts/image_data.h"
#include "engine/pipelines/vertex_records.h"
#include "runtime/guest.h"

namespace qv::game {

struct DebugTextState : GuestRecord<20> {
  auto is_open() const { return Field<u32, 0>(); }
  auto raster() const { return Field<u32, 4>(); }  // what the pending batch samples
  auto count() const { return Field<s32, 8>(); }
  auto vertices() const { return Field<u32, 12>(); }
  auto indices() const { return Field<u32, 16>(); }
};

constexpr u32 kDebugTextBatchQuads = 1024;
constexpr u32 kDebugTextQuadVertexBytes = 4 * ScreenVertex::kSize;
constexpr u32 kDebugTextQuadIndexBytes = 6 * 2;

inline DebugTextState DebugTextBlock(const Env& g) {
  return g[Guest<DebugTextState>{kDebugTextState}];
}

u32 DebugTextOpen(Env& g);
void DebugTextClose(Env& g);
u32 DebugTextPrint(Env& g, u32 raster, u32 string, s32 x, s32 y, u32 skip);
u32 DebugTextFlush(Env& g);
u32 DebugTextDraw(Env& g, u32 raster, u32 string, s32 x, s32 y);
u32 DebugTextDrawImmediate(Env& g, u32 string, u32 raster, s32 x, s32 y);
s32 DebugTextBuildQuads(Env& g, u32 raster, s32 y, u32 string, s32 n, s32 x, u32 vertices,
                        u32 indices, s32 base, u32 skip);

}  // namespace qv::game

/*
 * Turns strings into textured screen quads, one for each visible character, and draws them with
 * the engine's 2-D indexed primitive. DebugTextPrint appends quads to a batch kept in the shared
 * DebugTextState, and DebugTextFlush draws and empties it; both depend on DebugTextOpen having
 * allocated the buffers. DebugTextDrawImmediate bypasses the batch with temporary buffers. Both
 * paths meet in DebugTextBuildQuads, which clips and maps the characters, and in DrawQuads, which
 * leaves the render states it changes as it found them.
 */
#include "engine/fonts/debug_text.h"

#include <iterator>

#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/debug_font.h"
#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"

namespace qv::game {
namespace {

constexpr u32 kVertexBufferBytes = kDebugTextBatchQuads * kDebugTextQuadVertexBytes;
constexpr u32 kIndexBufferBytes = kDebugTextBatchQuads * kDebugTextQuadIndexBytes;
// 1024 quads of 4 vertices at 28 bytes are 114,688 bytes; 1024 quads of 6 two-byte indices are
// 12,288.
static_assert(kVertexBufferBytes == 0x1C000 && kIndexBufferBytes == 0x3000);
constexpr u32 kTriangleList = 3;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u64 kLargestBlock = 0x7FFFFFFF;

// The engine render states the printer saves, in the order it saves and restores them,
// and the values it sets, in the order it sets them (the texture raster in between).
constexpr u32 kSavedStates[7] = {6, 8, 10, 11, 1, 9, 20};
constexpr u32 kTextureRasterState = 1;
struct StateValue {
  u32 state, value;
};
constexpr StateValue kSetBefore[3] = {{6, 0}, {8, 0}, {9, 1}};
constexpr StateValue kSetAfter[3] = {{10, 5}, {11, 6}, {20, 1}};

u32 Length(Env& g, u32 string) {
  return g.Call(EngineStrings(g).length(), string);
}

// Saves the states, sets the printer's, draws the quads and restores what was saved.
void DrawQuads(Env& g, u32 raster, u32 vertices, u32 indices, u32 quads) {
  // One word for each saved state, in table order; the restore loop reads them back by the same
  // index.
  StackLocal saved(g, 4 * std::size(kSavedStates));
  for (u32 i = 0; i < std::size(kSavedStates); ++i) {
    g.Call(sym::game::EngineGetRenderState, kSavedStates[i], saved.Address() + 4 * i);
  }
  for (const StateValue& s : kSetBefore) g.Call(sym::game::EngineSetRenderState, s.state, s.value);
  g.Call(sym::game::EngineSetRenderState, kTextureRasterState, raster);
  for (const StateValue& s : kSetAfter) g.Call(sym::game::EngineSetRenderState, s.state, s.value);
  // A quad has 4 vertices but 6 indices, since its two triangles share a diagonal: two characters
  // draw 8 vertices and 12 indices.
  g.Call(sym::game::Draw2DIndexedPrimitive, kTriangleList, vertices, 4 * quads, indices, 6 * quads);
  for (u32 i = 0; i < std::size(kSavedStates); ++i) {
    g.Call(sym::game::EngineSetRenderState, kSavedStates[i], g.Load<u32>(saved.Address() + 4 * i));
  }
  saved.Release();
}

s32 FontColumns(Env& g) {
  StackLocal local(g, DebugFontInfo::kSize + 4);
  const Guest<DebugFontInfo> info{local.Address()};
  DebugFontGetInfo(g, info, local.Address() + DebugFontInfo::kSize);
  const s32 columns = g[info].columns();
  local.Release();
  return columns;
}

void WriteVertex(const ScreenVertex& v, s32 x, s32 y, f32 z, f32 rhw, f32 u, f32 tv) {
  v.x() = static_cast<f32>(x);
  v.y() = static_cast<f32>(y);
  v.z() = z;
  v.reciprocal_depth() = rhw;
  v.colour() = kWhite;
  v.u() = u;
  v.v() = tv;
}

}  // namespace

s32 DebugTextBuildQuads(Env& g, u32 raster, s32 y, u32 string, s32 n, s32 x, u32 vertices,
                        u32 indices, s32 base, u32 skip) {
  const u32 columns = static_cast<u32>(FontColumns(g));
  const f32 one = g.Load<f32>(kFloatOne.address);
  const Raster font = g[Guest<Raster>{raster}];
  const f32 tu = one / static_cast<f32>(s32{font.width()});
  const f32 tv = one / static_cast<f32>(s32{font.height()});
  // Texture coordinates are moved by half a texel so that they hit texel centres. On a sheet 128
  // wide, texel 45 becomes 45.5 / 128.
  const f32 half = g.Load<f32>(kFloatHalf.address);
  const f32 hu = half * tu;
  const f32 hv = half * tv;
  const Camera camera = g[Guest<Camera>{g.Load<u32>(kCurrentCamera)}];
  const Raster target = g[Guest<Raster>{camera.raster()}];
  const s32 width = target.width();
  const s32 height = target.height();
  const f32 z = g.Call(sym::game::Screen2DNearZ);
  const f32 rhw = one / f32{camera.near_clip()};
  // A skip flag of 0 clears the shared skip character itself, so later calls with another flag no
  // longer skip it either. This happens even when n is 0.
  if (skip == 0) g.Store<u8>(kDebugTextSkipChar, 0);
  if (n == 0) return 0;
  const u32 function = sym::game::DebugTextBuildQuads.address;
  s32 pen = x;
  s32 quads = 0;
  // The pen moves 8 pixels for each character, also for skipped and off-screen ones, so the rest
  // of the line keeps its place. The unsigned arithmetic lets extreme positions wrap without
  // signed overflow.
  for (s32 i = 0; i < n; ++i, pen = static_cast<s32>(static_cast<u32>(pen) + 8)) {
    const u8 ch = g.Load<u8>(string + static_cast<u32>(i));
    if (ch == g.Load<u8>(kDebugTextSkipChar)) continue;
    s32 left = pen;
    s32 right = static_cast<s32>(static_cast<u32>(pen) + 8);
    s32 top = y;
    s32 bottom = static_cast<s32>(static_cast<u32>(y) + 14);
    // Wholly off-screen characters are dropped here, so the clipping below deals with quads that
    // overlap the target. They do not raise quads, which keeps the output buffers free of gaps.
    if (top >= height || bottom <= 0 || left >= width || right <= 0) continue;
    // Space is cell 0. 'A' is 65, so cell 33; with 14 columns that is row 2, column 5, and its
    // texels start at 45 across and 30 down.
    const u32 glyph = static_cast<u32>(static_cast<s32>(static_cast<s8>(ch))) - 32;
    const auto cell = cpu::Divide<u32>(g.ctx, g.mem, glyph, columns, function);
    s32 tex_left = static_cast<s32>(9 * cell.remainder);
    s32 tex_top = static_cast<s32>(15 * cell.quotient);
    s32 tex_right = tex_left + 8;
    s32 tex_bottom = tex_top + 14;
    // The top is cut before the bottom because the bottom's texel is measured from the adjusted
    // top. At y -5 the quad spans 0 to 9 and starts 5 texels lower in the cell.
    if (top < 0) {
      tex_top -= top;
      top = 0;
    }
    // The last usable coordinate is height - 1, so a quad that just touches the edge is cut too.
    // With height 480 and y 479 both ends become 479, a quad of zero height that is still emitted.
    if (bottom >= height) {
      tex_bottom = tex_top + (height - 1 - top);
      bottom = height - 1;
    }
    if (left < 0) {
      tex_left -= left;
      left = 0;
    }
    // As with the bottom, the right texel follows the already clipped left. With width 640 and x
    // 636 the quad ends at 639 and shows 3 texels.
    if (right >= width) {
      tex_right = tex_left + (width - 1 - left);
      right = width - 1;
    }
    const u32 at = vertices + kDebugTextQuadVertexBytes * static_cast<u32>(quads);
    const auto u_of = [&](s32 t) { return tu * static_cast<f32>(t) + hu; };
    const auto v_of = [&](s32 t) { return tv * static_cast<f32>(t) + hv; };
    WriteVertex(g[Guest<ScreenVertex>{at}], left, top, z, rhw, u_of(tex_left), v_of(tex_top));
    WriteVertex(g[Guest<ScreenVertex>{at + 28}], left, bottom, z, rhw, u_of(tex_left),
                v_of(tex_bottom));
    WriteVertex(g[Guest<ScreenVertex>{at + 56}], right, bottom, z, rhw, u_of(tex_right),
                v_of(tex_bottom));
    WriteVertex(g[Guest<ScreenVertex>{at + 84}], right, top, z, rhw, u_of(tex_right),
                v_of(tex_top));
    const u16 b = static_cast<u16>(static_cast<u32>(base) + 4 * static_cast<u32>(quads));
    // The vertices run top left, bottom left, bottom right, top right. The triangles 0-1-2 and
    // 0-2-3 share the diagonal from the first to the third.
    const u16 order[6] = {b, static_cast<u16>(b + 1), static_cast<u16>(b + 2),
                          b, static_cast<u16>(b + 2), static_cast<u16>(b + 3)};
    const u32 index_at = indices + kDebugTextQuadIndexBytes * static_cast<u32>(quads);
    for (u32 k = 0; k < 6; ++k) g.Store<u16>(index_at + 2 * k, order[k]);
    ++quads;
  }
  return quads;
}

u32 DebugTextOpen(Env& g) {
  const DebugTextState s = DebugTextBlock(g);
  const MemoryFunctions memory = EngineMemory(g);
  s.vertices() = g.Call(memory.allocate(), kVertexBufferBytes);
  if (s.vertices() == 0) return 0;
  s.indices() = g.Call(memory.allocate(), kIndexBufferBytes);
  // Both buffers or neither: the first is freed and its field cleared, and is_open is not set.
  if (s.indices() == 0) {
    g.Call(memory.free(), u32{s.vertices()});
    s.vertices() = 0;
    return 0;
  }
  s.count() = 0;
  s.is_open() = 1;
  return 1;
}

// Pending quads are dropped, not drawn, while count and raster keep their values. Clearing is_open
// is what stops later flushes from using the freed buffers.
void DebugTextClose(Env& g) {
  const DebugTextState s = DebugTextBlock(g);
  const MemoryFunctions memory = EngineMemory(g);
  g.Call(memory.free(), u32{s.vertices()});
  s.vertices() = 0;
  g.Call(memory.free(), u32{s.indices()});
  s.indices() = 0;
  s.is_open() = 0;
}

u32 DebugTextFlush(Env& g) {
  const DebugTextState s = DebugTextBlock(g);
  // Closed, the batch buffers are gone: nothing is drawn from them.
  if (s.is_open() == 0) return 1;
  const s32 count = s.count();
  if (count > 0) {
    DrawQuads(g, s.raster(), s.vertices(), s.indices(), static_cast<u32>(count));
  }
  // Cleared after the draw, which still needs both values. With raster 0 the next print can take
  // any font without a flush.
  s.raster() = 0;
  s.count() = 0;
  return 1;
}

u32 DebugTextPrint(Env& g, u32 raster, u32 string, s32 x, s32 y, u32 skip) {
  const DebugTextState s = DebugTextBlock(g);
  if (s.is_open() == 0) return 0;
  if (Length(g, string) == 0) return 0;
  FontColumns(g);
  // A batch is drawn with a single texture, so a change of font draws what is waiting first.
  if (s.raster() != 0 && s.raster() != raster) DebugTextFlush(g);
  s.raster() = raster;
  s32 n = static_cast<s32>(Length(g, string));
  for (;;) {
    const s32 count = s.count();
    const u32 at = static_cast<u32>(count);
    // Room is counted in characters, before it is known how many will give quads. With 1000 quads
    // pending and 30 characters to print, 24 are built and flushed and 6 go into the fresh batch.
    const s32 space = static_cast<s32>(kDebugTextBatchQuads) - count;
    const auto build = [&](s32 characters) {
      s.count() = count + DebugTextBuildQuads(g, raster, y, string, characters, x,
                                              s.vertices() + kDebugTextQuadVertexBytes * at,
                                              s.indices() + kDebugTextQuadIndexBytes * at,
                                              static_cast<s32>(4 * at), skip);
    };
    // The comparison is strict, so a string that exactly fills the room is drawn at once. The
    // batch is therefore never left full, and space is at least 1 on the next print.
    if (n < space) {
      build(n);
      break;
    }
    build(space);
    DebugTextFlush(g);
    x = static_cast<s32>(static_cast<u32>(x) + 8 * static_cast<u32>(space));
    string += static_cast<u32>(space);
    // The flush has set the raster to 0, so it is named again for the remainder.
    s.raster() = raster;
    n = static_cast<s32>(Length(g, string));
    if (n == 0) break;
  }
  // Nothing was left pending, so the batch must not go on claiming the font.
  if (s.count() == 0) s.raster() = 0;
  return raster;
}

u32 DebugTextDrawImmediate(Env& g, u32 string, u32 raster, s32 x, s32 y) {
  const u32 n = Length(g, string);
  if (n == 0) return raster;
  // Computed in 64 bits so that a long string cannot wrap to a small size and pass the check
  // below.
  const u64 vertex_bytes = u64{n} * kDebugTextQuadVertexBytes;
  const u64 index_bytes = u64{n} * kDebugTextQuadIndexBytes;
  const MemoryFunctions memory = EngineMemory(g);
  u32 vertices = 0;
  u32 indices = 0;
  // Sizes past 31 bits fail as the allocator would.
  if (vertex_bytes <= kLargestBlock && index_bytes <= kLargestBlock) {
    vertices = g.Call(memory.allocate(), static_cast<u32>(vertex_bytes));
    indices = g.Call(memory.allocate(), static_cast<u32>(index_bytes));
  }
  // Frees whichever buffer was obtained, since one allocation may succeed and the other fail.
  const auto release = [&] {
    if (vertices != 0) g.Call(memory.free(), vertices);
    if (indices != 0) g.Call(memory.free(), indices);
  };
  if (vertices == 0 || indices == 0) {
    release();
    RaiseError(g, kDebugFontModule, kErrorOutOfMemory);
    return 0;
  }
  const s32 quads =
      DebugTextBuildQuads(g, raster, y, string, static_cast<s32>(n), x, vertices, indices, 0, 0);
  // No character was visible: the result is 0, unlike the empty string above, which returns the
  // raster.
  if (quads <= 0) {
    release();
    return 0;
  }
  DrawQuads(g, raster, vertices, indices, static_cast<u32>(quads));
  release();
  return raster;
}

u32 DebugTextDraw(Env& g, u32 raster, u32 string, s32 x, s32 y) {
  return DebugTextDrawImmediate(g, string, raster, x, y);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DebugTextOpen),
    QV_SYMBOL_ROW(Cdecl, game::DebugTextClose),
    QV_SYMBOL_ROW(Cdecl, game::DebugTextPrint),
    QV_SYMBOL_ROW(Cdecl, game::DebugTextFlush),
    QV_SYMBOL_ROW(Cdecl, game::DebugTextDraw),
    QV_SYMBOL_ROW(Regcall, game::DebugTextDrawImmediate, "eax"),
    QV_SYMBOL_ROW(Regcall, game::DebugTextBuildQuads, "eax ebx"),
};

}  // namespace
}  // namespace qv::game

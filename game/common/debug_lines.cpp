/*
 * Draws wireframe outlines and screen rectangles by writing vertices into a temporary guest frame
 * and handing them to the engine through guest calls. Box, line and quad outlines share one
 * routine and differ in their points and edge lists. The screen rectangle takes pixel corners,
 * which the raster variant first computes from the current camera's raster. The two raster passes
 * only attach rasters to a camera and set render states inside its update bracket.
 */
#include "game/common/debug_lines.h"

#include <span>

#include "engine/core/image_data.h"
#include "game/common/box_corners.h"
#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

using namespace draw;

constexpr u32 kLineList = 1;
constexpr u32 kTriangleStrip = 4;
constexpr u32 kLineFlags = 2;
constexpr u8 kDefaultLineColour[4] = {196, 196, 0, 255};
// Each pair is one line; the last pair joins point 3 to point 0 and closes the outline.
constexpr u16 kQuadEdges[8] = {0, 1, 1, 2, 2, 3, 3, 0};

// Reads four bytes as red, green, blue, alpha and packs them with alpha on top: 10, 20, 30, 40
// becomes 0x280A141E. A zero address selects the default colour.
u32 PackColour(const Env& g, u32 colour) {
  u8 rgba[4];
  for (u32 i = 0; i < 4; ++i)
    rgba[i] = colour != 0 ? g.Load<u8>(colour + i) : kDefaultLineColour[i];
  return u32{rgba[3]} << 24 | u32{rgba[0]} << 16 | u32{rgba[1]} << 8 | rgba[2];
}

// The outlines' shared frame: the vertices written by `place`, drawn as a line list,
// indexed when `edges` is not empty.
template <class Place>
void DrawOutline(Env& g, u32 count, u32 colour, u32 matrix, std::span<const u16> edges,
                 Place place) {
  const u32 vertex_bytes = count * Immediate3DVertex::kSize;
  const u32 index_bytes = static_cast<u32>(edges.size()) * 2;
  // One block holds the vertices first and the indices straight after them, since the engine calls
  // need guest addresses for both.
  GuestFrame frame(g, 0, vertex_bytes + index_bytes);
  const u32 vertices = frame.Local(4 + vertex_bytes + index_bytes, vertex_bytes + index_bytes);
  const u32 indices = vertices + vertex_bytes;
  const u32 packed = PackColour(g, colour);
  for (u32 i = 0; i < count; ++i) {
    const Immediate3DVertex v =
        g[Guest<Immediate3DVertex>{vertices + i * Immediate3DVertex::kSize}];
    const V3 p = place(i);
    v.x() = p.x;
    v.y() = p.y;
    v.z() = p.z;
    v.colour() = packed;
  }
  for (u32 i = 0; i < edges.size(); ++i) g.Store<u16>(indices + 2 * i, edges[i]);
  SetState(g, 7, 1);
  SetState(g, 1, 0);
  // When the transform refuses, neither draw nor end is called, but state 7 must still be set back
  // below.
  if (g.Call(sym::game::Immediate3DTransform, vertices, count, matrix, kLineFlags) != 0) {
    if (edges.empty()) {
      g.Call(sym::game::Immediate3DDraw, kLineList);
    } else {
      g.Call(sym::game::Immediate3DDrawIndexed, kLineList, indices, static_cast<u32>(edges.size()));
    }
    g.Call(sym::game::Immediate3DEnd);
  }
  SetState(g, 7, 2);
}

// The update bracket of the raster passes: the states set with nothing drawn.
void StatesInUpdate(Env& g, Guest<Camera> camera, std::span<const u32> states) {
  if (g.Call(sym::game::CameraBeginUpdate, camera.address) == 0) return;
  for (u32 i = 0; i + 1 < states.size(); i += 2) SetState(g, states[i], states[i + 1]);
  g.Call(sym::game::CameraEndUpdate, camera.address);
}

}  // namespace

// The box stores its high corner first and its low corner 12 bytes later. The bits of i choose per
// axis, so corner 5 is high x, low y, high z, the numbering kBoxEdges relies on.
u32 DrawBoxOutline(Env& g, u32 box, u32 matrix, u32 colour) {
  if (box == 0) return 0;
  const V3 hi = LoadV3(g, box);
  const V3 lo = LoadV3(g, box + 12);
  DrawOutline(g, 8, colour, matrix, kBoxEdges, [&](u32 i) {
    return V3{(i & 1) != 0 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y, (i & 4) != 0 ? hi.z : lo.z};
  });
  return 1;
}

// An empty edge list selects the draw without indices, as two vertices already make one line.
u32 DrawLine3D(Env& g, u32 from, u32 to, u32 colour, u32 matrix) {
  DrawOutline(g, 2, colour, matrix, {}, [&](u32 i) { return LoadV3(g, i == 0 ? from : to); });
  return 1;
}

u32 DrawQuadOutline(Env& g, u32 points, u32 colour, u32 matrix) {
  DrawOutline(g, 4, colour, matrix, kQuadEdges, [&](u32 i) { return LoadV3(g, points + 12 * i); });
  return 1;
}

u32 DrawScreenQuad(Env& g, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, f32 rhw, f32 uv_origin) {
  // Texture coordinates span one unit from the origin, with that unit loaded from the image.
  const f32 far = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{uv_origin} + g[kFloatOne]));
  // Strip order: the first three corners form one triangle, the last three the other, sharing the
  // diagonal.
  const f32 corners[4][4] = {{x0, y0, uv_origin, uv_origin},
                             {x0, y1, uv_origin, far},
                             {x1, y0, far, uv_origin},
                             {x1, y1, far, far}};
  constexpr u32 kBytes = 4 * kScreenVertexSize;
  GuestFrame frame(g, 0, kBytes);
  const u32 vertices = frame.Local(4 + kBytes, kBytes);
  for (u32 i = 0; i < 4; ++i) {
    const ScreenVertex v = g[Guest<ScreenVertex>{vertices + i * kScreenVertexSize}];
    v.x() = corners[i][0];
    v.y() = corners[i][1];
    v.z() = z;
    v.reciprocal_depth() = rhw;
    v.colour() = 0xFFFFFFFF;
    v.u() = corners[i][2];
    v.v() = corners[i][3];
  }
  g.Call(sym::game::Draw2DPrimitive, kTriangleStrip, vertices, 4u);
  return 1;
}

// The rectangle holds fractions of the camera's raster, so 0.25 on a width of 640 gives x 160. The
// raster is handed back to the caller.
u32 DrawRasterToScreen(Env& g, u32 raster, u32 rectangle) {
  const u32 camera = g.Load<u32>(kEngineGlobals);
  const f64 w = RasterWidthOf(g, camera);
  const f64 h = RasterHeightOf(g, camera);
  const f32 rhw = static_cast<f32>(
      cpu::ApplyPrecision(g.ctx, f64{g[kFloatOne]} / f32{g[Guest<Camera>{camera}].near_clip()}));
  SetState(g, 11, 1);
  SetState(g, 10, 2);
  SetState(g, 9, 2);
  SetState(g, 1, raster);
  const auto scaled = [&](f64 by, u32 i) {
    return static_cast<f32>(cpu::ApplyPrecision(g.ctx, by * g.Load<f32>(rectangle + 4 * i)));
  };
  const f32 x0 = scaled(w, 0), y0 = scaled(h, 1), x1 = scaled(w, 2), y1 = scaled(h, 3);
  const f32 z = static_cast<f32>(g.Call(sym::game::Screen2DNearZ));
  DrawScreenQuad(g, x0, y0, x1, y1, z, rhw, 0.0f);
  // These are fixed values, not the ones found on entry; states 9 and 1 stay as set above.
  SetState(g, 11, 6);
  SetState(g, 10, 5);
  return raster;
}

// The target is attached before the update begins and detached afterwards, even if the update was
// refused.
u32 CameraRasterPass(Env& g, u32 target, u32 texture, Guest<Camera> camera) {
  const Camera c = g[camera];
  c.raster() = target;
  const u32 states[] = {10, 2, 11, 1, 6, 0, 9, 2, 1, texture, 6, 1, 10, 5, 11, 6};
  StatesInUpdate(g, camera, states);
  c.raster() = 0;
  return 1;
}

// Each pass targets raster_b with raster_a in state 1, then swaps the two. The second bracket
// builds on states left by the first. With zero passes the camera's raster is still cleared.
u32 CameraRasterPassLoop(Env& g, u32 raster_a, u32 raster_b, Guest<Camera> camera, u32 passes) {
  const Camera c = g[camera];
  for (u32 i = 0; i < passes; ++i) {
    c.raster() = raster_b;
    const u32 first[] = {10, 2, 11, 1, 6, 0, 9, 2, 1, raster_a};
    StatesInUpdate(g, camera, first);
    c.raster() = raster_a;
    const u32 second[] = {1, raster_b, 6, 1, 10, 5, 11, 6};
    StatesInUpdate(g, camera, second);
  }
  c.raster() = 0;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DrawBoxOutline),       QV_SYMBOL_ROW(Cdecl, game::DrawLine3D),
    QV_SYMBOL_ROW(Cdecl, game::DrawQuadOutline),      QV_SYMBOL_ROW(Cdecl, game::DrawScreenQuad),
    QV_SYMBOL_ROW(Cdecl, game::DrawRasterToScreen),   QV_SYMBOL_ROW(Cdecl, game::CameraRasterPass),
    QV_SYMBOL_ROW(Cdecl, game::CameraRasterPassLoop),
};

}  // namespace
}  // namespace qv::game

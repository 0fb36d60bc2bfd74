/*
 * Converts between 2-D user space and the camera's raster by sending points and vectors through
 * the matrices kept in the 2-D module block. Raster sizes become lengths on the view plane, scaled
 * by the view size and a depth, and the camera-to-user matrix turns those into user units; the
 * visibility test goes the opposite way. Set2DViewRect builds on Get2DPixelGrid to change the
 * current matrix and then invalidates what was derived from it. The squared tolerance is computed
 * on demand and kept behind a valid flag.
 */
#include "engine/fonts/view_2d.h"

#include <cmath>

#include "engine/core/guest_locals.h"
#include "engine/fonts/camera_2d.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/path_build.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

struct Xyz {
  f32 x, y, z;
};

// The depth of the pixel grid, the visibility test and the whole-view path.
f32 GridDepth(const Env& g) {
  // A parallel camera's view has one size at every depth, so its factor is 1; otherwise the view
  // grows with the block's depth.
  return Parallel2DCamera(g) ? 1.0f : f32{Module2DBlock(g).depth()};
}

// count points or vectors through a matrix with the engine's transform, on the guest
// stack.
template <size_t N>
std::array<Xyz, N> Transform(Env& g, GuestFn<u32(u32, u32, u32, u32)> fn,
                             const std::array<Xyz, N>& in, u32 matrix) {
  StackLocal local(g, N * Vec3::kSize);
  const u32 at = local.Address();
  for (size_t i = 0; i < N; ++i) {
    const Vec3 v = g[Guest<Vec3>{at + static_cast<u32>(i) * Vec3::kSize}];
    v.x() = in[i].x;
    v.y() = in[i].y;
    v.z() = in[i].z;
  }
  // Input and output share one guest address, so the results overwrite the inputs and must be read
  // back before the stack space is released.
  g.Call(fn, at, at, static_cast<u32>(N), matrix);
  std::array<Xyz, N> out;
  for (size_t i = 0; i < N; ++i) {
    const Vec3 v = g[Guest<Vec3>{at + static_cast<u32>(i) * Vec3::kSize}];
    out[i] = {v.x(), v.y(), v.z()};
  }
  local.Release();
  return out;
}

Xyz TransformOne(Env& g, GuestFn<u32(u32, u32, u32, u32)> fn, Xyz in, u32 matrix) {
  return Transform<1>(g, fn, {in}, matrix)[0];
}

void StorePair(const Env& g, u32 at, f32 x, f32 y) {
  g.Store<f32>(at, x);
  g.Store<f32>(at + 4, y);
}

}  // namespace

u32 Get2DPixelGrid(Env& g, u32 x_step, u32 y_step, u32 origin) {
  const f32 z = GridDepth(g);
  // Called for its effect: it brings from_camera up to date after a matrix change, so it has to
  // precede the reads below.
  Get2DToWorldMatrix(g);
  const Module2D m = Module2DBlock(g);
  const u32 from = m.from_camera().address;
  const f32 w2 = m.view_width2(), h2 = m.view_height2();
  // Camera x runs against user x, hence the minus. A view 2 wide over 640 pixels at depth 1 gives
  // -0.003125 here.
  const Xyz x =
      TransformOne(g, sym::game::Vec3TransformVectors, {-(z * w2 / m.raster_width()), 0, 0}, from);
  StorePair(g, x_step, x.x, x.y);
  const Xyz y =
      TransformOne(g, sym::game::Vec3TransformVectors, {0, z * h2 / m.raster_height(), 0}, from);
  StorePair(g, y_step, y.x, y.y);
  // The origin is a position, so it takes the point transform, which adds the matrix's
  // translation; the steps must not have it.
  const Xyz o = TransformOne(g, sym::game::Vec3TransformPoints,
                             {Half2D(g) * (z * w2), FarCorner2D(g) * (z * h2), 0}, from);
  StorePair(g, origin, o.x, o.y);
  return 1;
}

// For 320 by 240 at (100, 50) on a 640 by 480 raster, fx and fy are 2: a unit then spans two
// pixels and the grid's origin reads (100, 50). Both w and h are divisors and must not be zero.
u32 Set2DViewRect(Env& g, f32 x, f32 y, f32 w, f32 h) {
  StackLocal local(g, 24);
  const u32 steps = local.Address();
  Get2DPixelGrid(g, steps, steps + 8, steps + 16);
  // Moves user zero to the raster origin. The steps fetched above stay valid, since a translation
  // leaves vectors alone.
  WithStackVector(g, sym::game::MatrixTranslate, CurrentMatrix(g).address, g.Load<f32>(steps + 16),
                  g.Load<f32>(steps + 20), 0.0f, kActsFirst);
  const Module2D m = Module2DBlock(g);
  const f32 fx = m.raster_width() / w;
  const f32 fy = m.raster_height() / h;
  InvalidateCtmCaches(g);
  const f32 xx = g.Load<f32>(steps) * fx, xy = g.Load<f32>(steps + 4) * fx;
  const f32 yx = g.Load<f32>(steps + 8) * fy, yy = g.Load<f32>(steps + 12) * fy;
  local.Release();
  // Only lengths go into the scale, so a rotation already in the matrix is kept.
  const f32 len_x = std::sqrt(xx * xx + xy * xy);
  const f32 len_y = std::sqrt(yx * yx + yy * yy);
  WithStackVector(g, sym::game::MatrixScale, CurrentMatrix(g).address, len_x, len_y, 1.0f,
                  kActsFirst);
  WithStackVector(g, sym::game::MatrixTranslate, CurrentMatrix(g).address, -x, -y, 0.0f,
                  kActsFirst);
  const auto rect = m.view_rect();
  rect[0] = x;
  rect[1] = y;
  rect[2] = w;
  rect[3] = h;
  InvalidateCtmCaches(g);
  return 1;
}

u32 View2DGetRect(Env& g, u32 x, u32 y, u32 w, u32 h) {
  const auto rect = Module2DBlock(g).view_rect();
  g.Store<f32>(x, rect[0]);
  g.Store<f32>(y, rect[1]);
  g.Store<f32>(w, rect[2]);
  g.Store<f32>(h, rect[3]);
  return 1;
}

u32 SetFlatness(Env& g, f32 pixels) {
  // The negated comparison refuses a NaN as well as zero and negative values, leaving the cache
  // untouched.
  if (!(pixels > Zero2D(g))) return 0;
  const Module2D m = Module2DBlock(g);
  m.flatness() = pixels;
  m.flatness_valid() = 0;
  return 1;
}

f32 GetFlatnessSquared(Env& g) {
  const Module2D m = Module2DBlock(g);
  if (m.flatness_valid() == 1) return m.flatness_squared();
  Get2DToWorldMatrix(g);
  // The block's depth is used directly, with a parallel camera too, unlike in GridDepth.
  const f32 along =
      f32{m.flatness()} * (f32{m.view_width2()} / f32{m.raster_width()}) * f32{m.depth()};
  const Xyz v =
      TransformOne(g, sym::game::Vec3TransformVectors, {along, 0, 0}, m.from_camera().address);
  const f32 squared = v.x * v.x + v.y * v.y + v.z * v.z;
  m.flatness_squared() = squared;
  m.flatness_valid() = 1;
  return squared;
}

// Each corner gets one bit per view edge it lies beyond, and the rectangle is refused only if all
// four share a bit. The comparisons are strict, so touching an edge counts as visible, and so can
// a rectangle that passes diagonally outside a view corner.
u32 Rect2DVisible(Env& g, f32 x, f32 y, f32 w, f32 h) {
  const u32 world = Get2DToWorldMatrix(g).address;
  const std::array<Xyz, 4> corners =
      Transform<4>(g, sym::game::Vec3TransformPoints,
                   {Xyz{x, y, 0}, Xyz{x + w, y, 0}, Xyz{x + w, y + h, 0}, Xyz{x, y + h, 0}}, world);
  const Module2D m = Module2DBlock(g);
  const f32 z = GridDepth(g);
  const f32 a = z * f32{m.view_width2()}, b = z * f32{m.view_height2()};
  const f32 low_k = FarCorner2D(g), high_k = Half2D(g);
  const f32 left = low_k * a, right = high_k * a, low = low_k * b, high = high_k * b;
  u32 all = 0xF;
  for (const Xyz& c : corners) {
    u32 code = 0;
    if (c.x < left) code |= 1;
    if (c.x > right) code |= 2;
    if (c.y < low) code |= 4;
    if (c.y > high) code |= 8;
    all &= code;
  }
  return all != 0 ? 0 : 1;
}

u32 PathSetToView(Env& g, Guest<Path> path) {
  const f32 z = GridDepth(g);
  const Module2D m = Module2DBlock(g);
  const f32 a = f32{m.view_width2()} * z, b = f32{m.view_height2()} * z;
  const f32 low_k = FarCorner2D(g), high_k = Half2D(g);
  const u32 from = GetCameraTo2DMatrix(g).address;
  const std::array<Xyz, 4> q =
      Transform<4>(g, sym::game::Vec3TransformPoints,
                   {Xyz{low_k * a, low_k * b, 0}, Xyz{low_k * a, high_k * b, 0},
                    Xyz{high_k * a, high_k * b, 0}, Xyz{high_k * a, low_k * b, 0}},
                   from);
  // The old contents go only now, after the corners are known; they run round the view in order,
  // so the closed path does not cross itself.
  PathReset(g, path);
  PathMoveTo(g, path, q[0].x, q[0].y);
  for (u32 i = 1; i < 4; ++i) PathLineTo(g, path, q[i].x, q[i].y);
  PathClose(g, path);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Get2DPixelGrid),     QV_SYMBOL_ROW(Cdecl, game::Set2DViewRect),
    QV_SYMBOL_ROW(Cdecl, game::View2DGetRect),      QV_SYMBOL_ROW(Cdecl, game::SetFlatness),
    QV_SYMBOL_ROW(Cdecl, game::GetFlatnessSquared), QV_SYMBOL_ROW(Cdecl, game::Rect2DVisible),
    QV_SYMBOL_ROW(Cdecl, game::PathSetToView),
};

}  // namespace
}  // namespace qv::game

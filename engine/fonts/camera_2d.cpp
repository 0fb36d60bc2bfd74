/*
 * Keeps the 2-D camera in the module block and derives from it the matrices between 2-D user
 * space, camera space and world space. Setting a camera or a depth only clears matrices_valid; the
 * next matrix request rebuilds the camera pair from the current matrix. A newly set camera has its
 * end-update function swapped for a forwarder, which hands calls on to the saved one.
 */
#include "engine/fonts/camera_2d.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/module_2d.h"
#include "engine/pictures/raster.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr u32 kForwarder = sym::game::Camera2DEndUpdateForwarder.address;

// Works on a stack copy, so the current matrix itself stays unscaled. The steps act last, in this
// order: scale by the depth, scale by the shorter view side with x negated, then move the origin
// to a corner.
void RefreshCameraMatrices(Env& g) {
  const Module2D m = Module2DBlock(g);
  const f32 z = Parallel2DCamera(g) ? Unit2D(g) : f32{m.depth()};
  StackLocal local(g, Matrix::kSize);
  const u32 l = local.Address();
  CopyGuest(g, l, CurrentMatrix(g).address, Matrix::kSize);
  WithStackVector(g, sym::game::MatrixScale, l, z, z, 1.0f, kActsLast);
  const f32 w2 = m.view_width2();
  const f32 h2 = m.view_height2();
  const f32 s = w2 < h2 ? w2 : h2;
  WithStackVector(g, sym::game::MatrixScale, l, -s, s, 1.0f, kActsLast);
  const f32 k = Half2D(g);
  WithStackVector(g, sym::game::MatrixTranslate, l, k * z * w2, -(k * z * h2), 0.0f, kActsLast);
  CopyGuest(g, m.to_camera().address, l, Matrix::kSize);
  g.Call(sym::game::MatrixInvert, m.from_camera().address, l);
  m.matrices_valid() = 1;
  local.Release();
}

}  // namespace

bool Parallel2DCamera(const Env& g) {
  const Guest<Camera> camera = Module2DBlock(g).camera2d();
  return camera && g[camera].projection() == kParallel;
}

GuestFn<u32(u32)> Camera2DEndUpdateForwarder(Env& g, u32 /*camera*/) {
  return {Module2DBlock(g).saved_end_update()};
}

u32 Set2DCamera(Env& g, Guest<Camera> camera) {
  const Module2D m = Module2DBlock(g);
  // Zero drops the camera but keeps the view sizes, so later matrices still use those of the last
  // camera.
  if (!camera) {
    m.camera2d() = Guest<Camera>{};
    return 0;
  }
  const Camera c = g[camera];
  const u32 raster = c.raster();
  if (!raster) return 0;
  const Raster r = g[Guest<Raster>{raster}];
  m.raster_width() = static_cast<f32>(s32{r.width()});
  m.raster_height() = static_cast<f32>(s32{r.height()});
  m.view_width2() = 2.0f * f32{c.window_x()};
  m.view_height2() = 2.0f * f32{c.window_y()};
  const u32 end_update = c.end_update().Get().address;
  // The forwarder must not be saved as its own target, or it would go on to itself without end.
  // The comparison with camera2d also has to come before camera2d is overwritten below.
  if (end_update != kForwarder && camera != m.camera2d()) {
    m.saved_end_update() = end_update;
    c.end_update() = GuestFn<u32(u32)>{kForwarder};
  }
  m.camera2d() = camera;
  m.matrices_valid() = 0;
  return 1;
}

Guest<Camera> Get2DCamera(Env& g) {
  return Module2DBlock(g).camera2d();
}

u32 SetPositiveFloatParam(Env& g, f32 value) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(value > Zero2D(g))) return 0;
  const Module2D m = Module2DBlock(g);
  m.depth() = value;
  m.matrices_valid() = 0;
  return 1;
}

u32 Set2DTransformFlags(Env& g, u32 flags) {
  Module2DBlock(g).transform_flags() = flags;
  return 1;
}

Guest<Matrix> Get2DToWorldMatrix(Env& g) {
  const Module2D m = Module2DBlock(g);
  if (m.matrices_valid() == 0) RefreshCameraMatrices(g);
  const Guest<Camera> camera = m.camera2d();
  if (camera) {
    // Fetched at each call because the camera's frame can move without clearing matrices_valid.
    const u32 world = g.Call(sym::game::FrameGetWorldMatrix, g[camera].frame().Get().address);
    g.Call(sym::game::MatrixMultiply, m.to_world().address, m.to_camera().address, world);
  } else {
    CopyGuest(g, m.to_world().address, m.to_camera().address, Matrix::kSize);
  }
  return m.to_world();
}

Guest<Matrix> GetCameraTo2DMatrix(Env& g) {
  // Called for its refresh of the cached pair; the world matrix it returns is not needed.
  Get2DToWorldMatrix(g);
  return Module2DBlock(g).from_camera();
}

u32 Is2DMirrored(Env& g) {
  const Guest<Matrix> m = Get2DToWorldMatrix(g);
  const Vec3 right = g[MatrixRow(m, 0)];
  const Vec3 up = g[MatrixRow(m, 1)];
  // The determinant of the x and y axes: rows (-1.5, 0) and (0, 1.5) give -2.25, hence mirrored.
  const f32 d = f32{right.x()} * f32{up.y()} - f32{right.y()} * f32{up.x()};
  return d < Zero2D(g) ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Forward, game::Camera2DEndUpdateForwarder),
    QV_SYMBOL_ROW(Cdecl, game::Set2DCamera),
    QV_SYMBOL_ROW(Cdecl, game::Get2DCamera),
    QV_SYMBOL_ROW(Cdecl, game::SetPositiveFloatParam),
    QV_SYMBOL_ROW(Cdecl, game::Set2DTransformFlags),
    QV_SYMBOL_ROW(Cdecl, game::Get2DToWorldMatrix),
    QV_SYMBOL_ROW(Cdecl, game::GetCameraTo2DMatrix),
    QV_SYMBOL_ROW(Cdecl, game::Is2DMirrored),
};

}  // namespace
}  // namespace qv::game

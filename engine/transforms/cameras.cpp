/*
 * Creates cameras in guest memory from a fixed pool and derives their view state from a few
 * parameters. Setters store a parameter and mark the camera's frame dirty, so the view matrix,
 * corners, planes and box follow at the next frame sync; the depth mapping is recomputed at once
 * where it depends on the parameter. The update bracket goes through hooks stored in the camera,
 * whose defaults call the device and track the current camera. The module must be opened before a
 * camera is created.
 */
#include "engine/transforms/cameras.h"

#include <bit>
#include <cmath>

#include "engine/core/device.h"
#include "engine/core/device_calls.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/transforms/vectors.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kRegistry{kCameraRegistry};
// (raster, device argument, flags) -> the raster or NULL.
constexpr u32 kNearClipDefault = 0x3D4CCCCD;  // 0.05
constexpr f32 kFarClipDefault = 10.0f;
constexpr f32 kFurtherDistanceDefault = 5.0f;
// The device's standard functions of the update bracket and of clearing.
constexpr u32 kBeginUpdateSlot = 1;
constexpr u32 kEndUpdateSlot = 10;
constexpr u32 kClearSlot = 21;

// The block lies at the offset that CameraModuleOpen stored, so this holds only once that has run.
CameraModule Module(const Env& g) {
  return g[Guest<CameraModule>{kEngineGlobals + g.Load<u32>(kCameraModuleOffset)}];
}

Real ImageReal(const Env& g, u32 address) {
  return Load(g, g.Load<f32>(address));
}

void MarkFrameDirty(Env& g, Guest<Camera> camera) {
  const Guest<Frame> frame = g[camera].frame();
  if (frame) FrameMarkDirty(g, frame);
}

// The signs (s, t) of corner i along right and up.
constexpr double kCornerS[4] = {1, -1, -1, 1};
constexpr double kCornerT[4] = {1, 1, -1, -1};

Vec3Value Sub(const Vec3Value& a, const Vec3Value& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3Value Neg(const Vec3Value& v) {
  return {-v.x, -v.y, -v.z};
}

// The sign bytes come from the normal as read back in single precision, so they agree with the
// stored floats. The sign bit decides, not a comparison with zero: (0.0, -0.0, 1.0) gives 1, 0, 1.
void StorePlane(Env& g, Guest<FrustumPlane> plane, const Vec3Value& normal, Real distance) {
  const FrustumPlane p = g[plane];
  StoreVec3(g, p.normal(), normal);
  p.distance() = distance.Single();
  const Vec3 stored = g[p.normal()];
  const f32 components[3] = {stored.x(), stored.y(), stored.z()};
  for (u32 i = 0; i < 3; ++i) p.positive()[i] = std::signbit(components[i]) ? 0 : 1;
}

// Plane i's normal as stored, to be negated for its opposite plane.
Vec3Value PlaneNormal(Env& g, Guest<Camera> camera, u32 i) {
  return LoadVec3(g, g[g[camera].planes().At(i)].normal());
}

// For a point at q from the frame position and at depth z along the at axis, x becomes dx * (q .
// right) + z * mx + centre - mx. In perspective mx includes the centre, so it survives a division
// by z; in a parallel view the translation alone adds it. The offset contributes dx * ox * (1 -
// z), so it has no effect at depth 1.
void ViewMatrix(Env& g, Guest<Camera> camera, const MatrixValue& f, bool perspective) {
  const Camera c = g[camera];
  const Real k = ImageReal(g, kCameraWindowScale);
  const Real centre = ImageReal(g, kCameraScreenCentre);
  const Real dx = k * Load(g, c.inverse_window_x());
  const Real dy = k * Load(g, c.inverse_window_y());
  const Real ox = Load(g, c.offset_x());
  const Real oy = Load(g, c.offset_y());
  const Real mx = perspective ? centre - dx * ox : -(dx * ox);
  const Real my = perspective ? centre + dy * oy : dy * oy;
  const Vec3Value x = f.right * dx + f.at * mx;
  const Vec3Value y = f.up * dy + f.at * my;
  const Vec3Value& z = f.at;
  MatrixValue view{{x.x, y.x, z.x},
                   {x.y, y.y, z.y},
                   {x.z, y.z, z.z},
                   {centre - (Dot(f.position, x) + mx), centre - (Dot(f.position, y) + my),
                    -Dot(f.position, f.at)}};
  StoreMatrix(g, c.view(), view);
  g[c.view()].flags() = 0;
  MatrixUpdateTypeFlags(g, c.view(), {});
}

void ViewVolume(Env& g, Guest<Camera> camera, Guest<Matrix> world, const MatrixValue& f,
                bool perspective) {
  const Camera c = g[camera];
  const Real w = Load(g, c.window_x());
  const Real h = Load(g, c.window_y());
  const Real ox = Load(g, c.offset_x());
  const Real oy = Load(g, c.offset_y());
  const Real n = Load(g, c.near_clip());
  const Real far = Load(g, c.far_clip());
  const Guest<Vec3> corners = c.corners();
  if (perspective) {
    // The window stays at depth 1 and the offset moves the eye by e. With unit frame axes, towards
    // advances 1 along the at axis, so scaling it by a clip distance puts the corner at that
    // depth.
    const Vec3Value e = f.right * -ox + f.up * oy;
    const Vec3Value eye = f.position + e;
    for (u32 i = 0; i < 4; ++i) {
      const Vec3Value d = f.at + f.right * (w * kCornerS[i]) + f.up * (h * kCornerT[i]);
      const Vec3Value towards = Sub(d, e);
      StoreVec3(g, corners.At(i), eye + towards * n);
      StoreVec3(g, corners.At(4 + i), eye + towards * far);
    }
  } else {
    for (u32 i = 0; i < 4; ++i) {
      const Real sx = w * kCornerS[i];
      const Real ty = h * kCornerT[i];
      // These are in the frame's own axes. The shift vanishes at depth 1: with ox = 0.5, near 0.05
      // shifts x by -0.475 and far 10 by 4.5.
      StoreVec3(g, corners.At(i), {-ox * (1.0 - n) + sx, oy * (1.0 - n) + ty, n});
      StoreVec3(g, corners.At(4 + i), {-ox * (1.0 - far) + sx, oy * (1.0 - far) + ty, far});
    }
    // Takes the corners to world space in place, which the planes below rely on. The inner call
    // gives the function that the outer one runs with the same arguments.
    g.Call(
        Vec3TransformPoints(g, corners.address, corners.address, kCameraCornerCount, world.address),
        corners.address, corners.address, kCameraCornerCount, world.address);
  }
  const auto nc = [&](u32 i) { return LoadVec3(g, corners.At(i)); };
  const auto fc = [&](u32 i) { return LoadVec3(g, corners.At(4 + i)); };
  const Guest<FrustumPlane> planes = c.planes();
  StorePlane(g, planes.At(kFarPlane), f.at, Dot(f.at, fc(0)));
  const Vec3Value back = Neg(f.at);
  StorePlane(g, planes.At(kNearPlane), back, Dot(back, nc(0)));
  // Corners 1 and 2 are on the left (s = -1), 0 and 1 at the top (t = 1). Swapping the factors of
  // a cross product would turn the normal inwards and invert CameraTestSphere for that side.
  const Vec3Value left = Unit(Cross(Sub(nc(1), fc(1)), Sub(fc(2), fc(1))));
  StorePlane(g, planes.At(kLeftPlane), left, Dot(left, nc(1)));
  const Vec3Value top = Unit(Cross(Sub(fc(0), fc(1)), Sub(nc(1), fc(1))));
  StorePlane(g, planes.At(kTopPlane), top, Dot(top, nc(1)));
  // Opposite sides of a parallel view share a direction, so right and bottom negate the stored
  // left and top normals, which must be written first. Perspective sides converge and need their
  // own cross products.
  const Vec3Value right = perspective ? Unit(Cross(Sub(nc(3), fc(3)), Sub(fc(0), fc(3))))
                                      : Neg(PlaneNormal(g, camera, kLeftPlane));
  StorePlane(g, planes.At(kRightPlane), right, Dot(right, nc(3)));
  const Vec3Value bottom = perspective ? Unit(Cross(Sub(fc(2), fc(3)), Sub(nc(3), fc(3))))
                                       : Neg(PlaneNormal(g, camera, kTopPlane));
  StorePlane(g, planes.At(kBottomPlane), bottom, Dot(bottom, nc(3)));
}

Guest<Camera> Finish(Guest<Camera> camera, u32 device_result) {
  return device_result != 0 ? camera : Guest<Camera>{};
}

}  // namespace

u32 CameraModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  g.Store<u32>(kCameraModuleOffset, offset);
  const CameraModule block = Module(g);
  // The item size is read from the registry once, here, so the pool fits the plugins registered up
  // to this moment.
  block.pool() = FixedPoolCreate(g, static_cast<u32>(s32{g[kRegistry].object_size()}),
                                 kCamerasPerBlock, kCameraAlignment);
  if (!block.pool().Get()) return 0;
  g.Store<u32>(kCameraModuleCount, g.Load<u32>(kCameraModuleCount) + 1);
  return globals;
}

u32 CameraModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const CameraModule block = Module(g);
  if (block.pool().Get()) FixedPoolDestroy(g, block.pool());
  block.pool() = Guest<FixedPool>{};
  g.Store<u32>(kCameraModuleCount, g.Load<u32>(kCameraModuleCount) - 1);
  return globals;
}

// Returns null when the pool gives no memory. The view matrix, planes, corners and box are not
// filled until the first CameraSyncToFrame.
Guest<Camera> CameraCreate(Env& g) {
  const Guest<Camera> camera{g.Call(EngineMemory(g).pool_allocate(), Module(g).pool())};
  if (!camera) return camera;
  const Camera c = g[camera];
  c.kind() = kCameraKind;
  c.subkind() = 0;
  c.flags() = 0;
  c.private_flags() = 0;
  c.frame() = Guest<Frame>{};
  c.sync() = sym::game::CameraSyncToFrame;
  c.projection() = kPerspective;
  c.begin_update() = sym::game::CameraBeginUpdateDefault;
  c.end_update() = sym::game::CameraEndUpdateDefault;
  g[c.view()].flags() = 0;
  c.raster() = 0;
  c.second_raster() = 0;
  c.window_x() = 1.0f;
  c.window_y() = 1.0f;
  c.inverse_window_x() = 1.0f;
  c.inverse_window_y() = 1.0f;
  c.offset_x() = 0.0f;
  c.offset_y() = 0.0f;
  c.near_clip() = std::bit_cast<f32>(kNearClipDefault);
  c.far_clip() = kFarClipDefault;
  c.further_distance() = kFurtherDistanceDefault;
  // Reads the projection and clip distances, so it follows their defaults. Plugin constructors run
  // last and find the fields above set.
  CameraUpdateZTransform(g, camera);
  PluginsConstruct(g, kRegistry, camera.address);
  return camera;
}

// Plugin destructors run first, while the camera is whole and still on its frame. The unlink
// precedes the free so that the frame keeps no link to freed memory.
u32 CameraDestroy(Env& g, Guest<Camera> camera) {
  PluginsDestruct(g, kRegistry, camera.address);
  ObjectUnlinkFromFrame(g, Guest<FramedObject>{camera.address});
  g.Call(EngineMemory(g).pool_free(), Module(g).pool(), camera.address);
  return 1;
}

// The copy joins the same frame and takes the same raster values, but its sync hook stays the
// default from CameraCreate.
Guest<Camera> CameraClone(Env& g, Guest<Camera> camera) {
  const Guest<Camera> copy = CameraCreate(g);
  if (!copy) return copy;
  const Camera s = g[camera];
  const Camera c = g[copy];
  ObjectSetFrame(g, Guest<FramedObject>{copy.address}, s.frame());
  c.begin_update() = s.begin_update().Get();
  c.end_update() = s.end_update().Get();
  CopyGuest(g, copy.address + kCameraParameterOffset, camera.address + kCameraParameterOffset,
            4 * kCameraParameterWords);
  c.raster() = u32{s.raster()};
  c.second_raster() = u32{s.second_raster()};
  c.projection() = u32{s.projection()};
  // Depth scale and offset lie just past the copied bytes 104 to 139, so they are derived again
  // from the copied parameters.
  CameraUpdateZTransform(g, copy);
  PluginsCopy(g, kRegistry, copy.address, camera.address);
  return copy;
}

u32 CameraBeginUpdate(Env& g, Guest<Camera> camera) {
  return g.Call(g[camera].begin_update(), camera.address);
}

u32 CameraEndUpdate(Env& g, Guest<Camera> camera) {
  return g.Call(g[camera].end_update(), camera.address);
}

// ViewMatrix multiplies by the inverses, so they must change together with the window: a size of 2
// stores 0.5. Sizes must not be zero.
Guest<Camera> CameraSetViewWindow(Env& g, Guest<Camera> camera, Guest<FloatPair> window) {
  const Camera c = g[camera];
  const FloatPair w = g[window];
  const Real x = Load(g, w.x());
  const Real y = Load(g, w.y());
  c.window_x() = x.Single();
  c.window_y() = y.Single();
  c.inverse_window_x() = (1.0 / x).Single();
  c.inverse_window_y() = (1.0 / y).Single();
  MarkFrameDirty(g, camera);
  return camera;
}

Guest<Camera> CameraSetViewOffset(Env& g, Guest<Camera> camera, Guest<FloatPair> offset) {
  const Camera c = g[camera];
  c.offset_x() = f32{g[offset].x()};
  c.offset_y() = f32{g[offset].y()};
  MarkFrameDirty(g, camera);
  return camera;
}

Guest<Camera> CameraSetNearClip(Env& g, Guest<Camera> camera, f32 distance) {
  g[camera].near_clip() = distance;
  CameraUpdateZTransform(g, camera);
  MarkFrameDirty(g, camera);
  return camera;
}

Guest<Camera> CameraSetFarClip(Env& g, Guest<Camera> camera, f32 distance) {
  g[camera].far_clip() = distance;
  CameraUpdateZTransform(g, camera);
  MarkFrameDirty(g, camera);
  return camera;
}

// Any other kind raises an error and returns null, leaving the projection unchanged.
Guest<Camera> CameraSetProjection(Env& g, Guest<Camera> camera, u32 kind) {
  if (kind != kPerspective && kind != kParallel) {
    RaiseError(g, kBaseModule, kErrorBadProjection);
    return {};
  }
  g[camera].projection() = kind;
  MarkFrameDirty(g, camera);
  CameraUpdateZTransform(g, camera);
  return camera;
}

// s is the centre's signed distance from the plane, positive outside. With radius 1, s = 1.5 ends
// the test as outside, 0.5 marks a crossing and -2 changes nothing. The loop goes on after a
// crossing because a later plane can still rule the sphere out. Touching at s = 1 counts as
// crossing, at s = -1 as inside.
u32 CameraTestSphere(Env& g, Guest<Camera> camera, Guest<Sphere> sphere) {
  const Vec3Value centre = LoadVec3(g, g[sphere].centre());
  const Real radius = Load(g, g[sphere].radius());
  u32 result = kSphereInside;
  for (u32 i = 0; i < kCameraPlaneCount; ++i) {
    const FrustumPlane plane = g[g[camera].planes().At(i)];
    const Real s = Dot(LoadVec3(g, plane.normal()), centre) - Load(g, plane.distance());
    if (s.value() > radius.value()) return kSphereOutside;
    if (s.value() > -radius.value()) result = kSphereCrossing;
  }
  return result;
}

Guest<Camera> CameraClear(Env& g, Guest<Camera> camera, u32 colour, u32 mode) {
  return Finish(
      camera, g.Call(EngineStandardFunctions(g).slot()[kClearSlot], camera.address, colour, mode));
}

Guest<Camera> CameraShowRaster(Env& g, Guest<Camera> camera, u32 device_argument, u32 flags) {
  return Finish(camera,
                g.Call(sym::game::RasterShow, u32{g[camera].raster()}, device_argument, flags));
}

s32 CameraRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                         PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kRegistry, size, id, constructor, destructor, copy);
}

s32 CameraGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kRegistry, id);
}

u32 CameraStubTrue() {
  return 1;
}

// The camera must be on a frame whose world matrix is current. The box comes last because it spans
// the corners ViewVolume writes.
Guest<Camera> CameraSyncToFrame(Env& g, Guest<Camera> camera) {
  const Camera c = g[camera];
  const Guest<Matrix> world = g[c.frame().Get()].world();
  const MatrixValue f = LoadMatrix(g, world);
  const bool perspective = c.projection() == kPerspective;
  ViewMatrix(g, camera, f, perspective);
  ViewVolume(g, camera, world, f, perspective);
  BoxFromPoints(g, c.box(), c.corners(), kCameraCornerCount);
  return camera;
}

// Fits a line, offset + scale * v, from near to far screen depth, where v is 1 / depth in
// perspective and the depth itself in a parallel view. Perspective with near 1, far 2, screen
// depths 0 to 1, no margin and an image factor of 0.5 gives a = 1, b = 0.5, scale = -2 and offset
// = 0.5 * (1 + 3) = 2, so 0 at near and 1 at far. The clip distances must differ, and in
// perspective be non-zero.
void CameraUpdateZTransform(Env& g, Guest<Camera> camera) {
  const Camera c = g[camera];
  const Real zn = Load(g, Screen2DNearZ(g));
  const Real zf = Load(g, Screen2DFarZ(g));
  const Real margin = ImageReal(g, kCameraDepthMargin) * (zf - zn);
  const Real n = Load(g, c.near_clip());
  const Real f = Load(g, c.far_clip());
  const bool perspective = c.projection() == kPerspective;
  const Real a = perspective ? 1.0 / n : n;
  const Real b = perspective ? 1.0 / f : f;
  const Real scale = ((zf - margin) - (zn + margin)) / (b - a);
  c.depth_scale() = scale.Single();
  c.depth_offset() = (ImageReal(g, kCameraScreenCentre) * ((zf + zn) - (a + b) * scale)).Single();
}

// Frames are synced before the device call so that pending parameter changes reach the view matrix
// first. Returns null when the device answers 0.
Guest<Camera> CameraBeginUpdateDefault(Env& g, Guest<Camera> camera) {
  g.Store<u32>(kCurrentCamera, camera.address);
  FramesSyncAllDirty(g);
  const u32 accepted =
      g.Call(EngineStandardFunctions(g).slot()[kBeginUpdateSlot], 0, camera.address, 0);
  if (accepted == 0) return {};
  CameraBeginUpdateTail();
  return camera;
}

// The current camera is cleared only after the device accepts; a refusal returns null and leaves
// it set.
Guest<Camera> CameraEndUpdateDefault(Env& g, Guest<Camera> camera) {
  const u32 accepted =
      g.Call(EngineStandardFunctions(g).slot()[kEndUpdateSlot], 0, camera.address, 0);
  if (accepted == 0) return {};
  g.Store<u32>(kCurrentCamera, 0);
  return camera;
}

void CameraBeginUpdateTail() {}

namespace {

// The default hooks that CameraCreate stores by symbol are among these rows.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::CameraModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::CameraCreate),
    QV_SYMBOL_ROW(Cdecl, game::CameraDestroy),
    QV_SYMBOL_ROW(Cdecl, game::CameraClone),
    QV_SYMBOL_ROW(Cdecl, game::CameraBeginUpdate),
    QV_SYMBOL_ROW(Cdecl, game::CameraEndUpdate),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetViewWindow),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetViewOffset),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetNearClip),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetFarClip),
    QV_SYMBOL_ROW(Cdecl, game::CameraSetProjection),
    QV_SYMBOL_ROW(Cdecl, game::CameraTestSphere),
    QV_SYMBOL_ROW(Cdecl, game::CameraClear),
    QV_SYMBOL_ROW(Cdecl, game::CameraShowRaster),
    QV_SYMBOL_ROW(Cdecl, game::CameraRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::CameraGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::CameraStubTrue),
    QV_SYMBOL_ROW(Cdecl, game::CameraSyncToFrame),
    QV_SYMBOL_ROW(Cdecl, game::CameraUpdateZTransform),
    QV_SYMBOL_ROW(Cdecl, game::CameraBeginUpdateDefault),
    QV_SYMBOL_ROW(Cdecl, game::CameraEndUpdateDefault),
    QV_SYMBOL_ROW(Cdecl, game::CameraBeginUpdateTail),
};

}  // namespace
}  // namespace qv::game

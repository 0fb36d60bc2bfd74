#pragma once
// Cameras: objects placed on frames that look along the frame's at axis through a view
// window, with their view matrix, view volume (planes, corners and box) and depth mapping
// derived whenever the hierarchy is synchronised, the sphere test against the volume, and
// the begin- and end-update bracket, clear and show calls that go to the device.

#include "engine/core/image_data.h"
#include "engine/pipelines/bounding_boxes.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

// One plane of the view volume: a unit normal pointing out of it, normal . p on the plane,
// and a byte per normal component that is 1 when its sign bit is clear.
struct FrustumPlane : GuestRecord<20> {
  Guest<Vec3> normal() const { return {Address()}; }
  auto distance() const { return Field<f32, 12>(); }
  auto positive() const { return Field<u8[3], 16>(); }
};

enum CameraProjection : u32 { kPerspective = 1, kParallel = 2 };
enum CameraPlaneIndex : u32 {
  kFarPlane,
  kNearPlane,
  kLeftPlane,
  kTopPlane,
  kRightPlane,
  kBottomPlane
};
constexpr u32 kCameraPlaneCount = 6;
constexpr u32 kCameraCornerCount = 8;  // the four near corners, then the four far ones

struct Camera : GuestRecord<392> {
  auto kind() const { return Field<u8, 0>(); }
  auto subkind() const { return Field<u8, 1>(); }
  auto flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto frame() const { return Field<Guest<Frame>, 4>(); }
  auto sync() const { return Field<GuestFn<u32(u32)>, 16>(); }
  auto projection() const { return Field<u32, 20>(); }
  auto begin_update() const { return Field<GuestFn<u32(u32)>, 24>(); }
  auto end_update() const { return Field<GuestFn<u32(u32)>, 28>(); }
  Guest<Matrix> view() const { return {Address() + 32}; }
  auto raster() const { return Field<u32, 96>(); }
  auto second_raster() const { return Field<u32, 100>(); }
  auto window_x() const { return Field<f32, 104>(); }
  auto window_y() const { return Field<f32, 108>(); }
  auto inverse_window_x() const { return Field<f32, 112>(); }
  auto inverse_window_y() const { return Field<f32, 116>(); }
  auto offset_x() const { return Field<f32, 120>(); }
  auto offset_y() const { return Field<f32, 124>(); }
  auto near_clip() const { return Field<f32, 128>(); }
  auto far_clip() const { return Field<f32, 132>(); }
  auto further_distance() const { return Field<f32, 136>(); }
  auto depth_scale() const { return Field<f32, 140>(); }
  auto depth_offset() const { return Field<f32, 144>(); }
  auto world_stamp() const { return Field<u16, 148>(); }
  Guest<FrustumPlane> planes() const { return {Address() + 152}; }
  Guest<Box> box() const { return {Address() + 272}; }
  Guest<Vec3> corners() const { return {Address() + 296}; }
};
constexpr u8 kCameraKind = 4;
// The nine words from the view window to the further distance that a clone copies.
constexpr u32 kCameraParameterOffset = 104;
constexpr u32 kCameraParameterWords = 9;

struct CameraModule : GuestRecord<4> {
  auto pool() const { return Field<Guest<FixedPool>, 0>(); }
};
constexpr u32 kCameraPlugin = 0x405;
constexpr u32 kCamerasPerBlock = 4;
constexpr s32 kCameraAlignment = 16;

constexpr u32 kCameraBaseSize = 392;
static_assert(kCameraBaseSize == Camera::kSize);

constexpr u32 kErrorBadProjection = 0x80000003;

// The sphere test's answers.
constexpr u32 kSphereOutside = 0;
constexpr u32 kSphereCrossing = 1;
constexpr u32 kSphereInside = 2;

struct FloatPair : GuestRecord<8> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
};

u32 CameraModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 CameraModuleClose(Env& g, u32 globals, u32 offset, u32 size);
Guest<Camera> CameraCreate(Env& g);
u32 CameraDestroy(Env& g, Guest<Camera> camera);
Guest<Camera> CameraClone(Env& g, Guest<Camera> camera);
u32 CameraBeginUpdate(Env& g, Guest<Camera> camera);
u32 CameraEndUpdate(Env& g, Guest<Camera> camera);
Guest<Camera> CameraSetViewWindow(Env& g, Guest<Camera> camera, Guest<FloatPair> window);
Guest<Camera> CameraSetViewOffset(Env& g, Guest<Camera> camera, Guest<FloatPair> offset);
Guest<Camera> CameraSetNearClip(Env& g, Guest<Camera> camera, f32 distance);
Guest<Camera> CameraSetFarClip(Env& g, Guest<Camera> camera, f32 distance);
Guest<Camera> CameraSetProjection(Env& g, Guest<Camera> camera, u32 kind);
u32 CameraTestSphere(Env& g, Guest<Camera> camera, Guest<Sphere> sphere);
// colour: four bytes R, G, B, A; the mode bits go to the device unchanged.
Guest<Camera> CameraClear(Env& g, Guest<Camera> camera, u32 colour, u32 mode);
Guest<Camera> CameraShowRaster(Env& g, Guest<Camera> camera, u32 device_argument, u32 flags);
s32 CameraRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                         PluginConstructor destructor, PluginCopyFn copy);
s32 CameraGetPluginOffset(Env& g, u32 id);
u32 CameraStubTrue();
Guest<Camera> CameraSyncToFrame(Env& g, Guest<Camera> camera);
void CameraUpdateZTransform(Env& g, Guest<Camera> camera);
Guest<Camera> CameraBeginUpdateDefault(Env& g, Guest<Camera> camera);
Guest<Camera> CameraEndUpdateDefault(Env& g, Guest<Camera> camera);
// The device layer's hook after an accepted begin-update: nothing in this build.
void CameraBeginUpdateTail();

}  // namespace qv::game

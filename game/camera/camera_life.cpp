/*
 * Creates, configures and frees the engine camera that a scene draws through, and keeps its state
 * in the one record that CameraStateRecord gives. Scene setup makes the camera for the current
 * world and stores it in the controller; on the way it gets a frame, a colour raster and a depth
 * raster, and the record is filled. The record must hold the camera before configuring or
 * destroying, as both take it from there. The setters change the engine camera and then the
 * record's copy, and the controller's setters pass on to them, while updating and clearing go by
 * the controller's own camera word.
 */
#include "game/camera/camera_life.h"

#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/bodies/level_render_states.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kColourRasterFlags = 2;
constexpr u32 kDepthRasterFlags = 1;
constexpr s32 kUnsetMode = -1;
constexpr s32 kSubjectMode = 1;
constexpr f32 kDefaultDistance = 200.0f;
constexpr f32 kDefaultYaw = 270.0f;
// The engine's near clip when the settings' one is unusable.
constexpr f32 kFallbackNearClip = 10.0f;
constexpr f64 kLongerWindowSide = 0.75;
constexpr u32 kClearColourBytes = 4;

Camera EngineCamera(Env& g, u32 camera) {
  return g[Guest<Camera>{camera}];
}

// Writes the record alone and makes no engine call. CameraConfigure runs it first, so its values
// stand where nothing there writes others; a mode of -1 marks that none has been chosen.
void ConfigureDefaults(Env& g, const CameraState& s) {
  s.projection() = kPerspectiveLens;
  const CameraFrame f = g[s.frame()];
  f.distance() = 0.0f;
  f.yaw() = 0.0f;
  f.pitch() = 0.0f;
  s.view_offset_x() = 0.0f;
  s.view_offset_y() = 0.0f;
  s.window_width() = 0.0f;
  s.window_height() = 0.0f;
  s.mode() = kUnsetMode;
  s.orbit() = -1;
  const CameraLens lens = g[s.lens()];
  lens.near_clip() = 0.0f;
  lens.far_clip() = 0.0f;
  s.path_id() = 0;
  s.path_parameter() = 0.0f;
  GuestMemset(g, s.goal().address, 0, CameraFrame::kSize);
  SetMatrixIdentity(g, s.path_matrix());
  s.hold() = 1;
  s.pending_yaw() = 0.0f;
}

u32 ClearWith(Env& g, Guest<CameraController> self, u32 mode) {
  GuestFrame locals(g, self.address, kClearColourBytes);
  // CameraClear takes the colour by address, so it needs a place in guest memory. The colour is 0
  // unless the word at kRenderColourApplied is nonzero.
  const u32 colour = locals.Local(kClearColourBytes + 4, kClearColourBytes);
  g.Store<u32>(colour,
               g.Load<u32>(kRenderColourApplied) != 0 ? u32{g[kLevelRenderStates].colour()} : 0u);
  const u32 camera = g[self].camera();
  return g.Call(sym::game::CameraClear, camera, colour, mode) != 0 ? 1 : 0;
}

}  // namespace

u32 CameraCreateForWorld(Env& g, u32 world, u32 settings) {
  if (world == 0) return 0;
  const CameraState s = CameraStateRecord(g);
  const u32 camera = g.Call(sym::game::CameraCreate);
  // Stored before the frame and rasters are made, so that when one of them fails
  // CameraStateDestroy finds the half-built camera and frees what it has.
  s.camera() = camera;
  s.world() = world;
  if (camera != 0) {
    const Camera c = EngineCamera(g, camera);
    g.Call(sym::game::ObjectSetFrame, camera, g.Call(sym::game::FrameCreate));
    c.raster() = g.Call(sym::game::RasterCreate, kCameraRasterWidth, kCameraRasterHeight, u32{0},
                        kColourRasterFlags);
    c.second_raster() = g.Call(sym::game::RasterCreate, kCameraRasterWidth, kCameraRasterHeight,
                               u32{0}, kDepthRasterFlags);
    if (Guest<Frame>(c.frame()).address != 0 && c.raster() != 0 && c.second_raster() != 0) {
      CameraConfigure(g, settings);
      g.Call(sym::game::CameraSetWorldParameter, world, camera);
      return camera;
    }
  }
  CameraStateDestroy(g);
  return 0;
}

void CameraConfigure(Env& g, u32 settings) {
  const CameraState s = CameraStateRecord(g);
  const u32 camera = s.camera();
  if (camera == 0) return;
  ConfigureDefaults(g, s);
  const CameraFrame f = g[s.frame()];
  if (settings == 0) {
    s.projection() = kPerspectiveLens;
    s.mode() = 0;
    s.orbit() = 0;
    s.selection() = 0;
    f.distance() = kDefaultDistance;
    f.yaw() = kDefaultYaw;
    f.pitch() = 0.0f;
    g.Call(sym::game::CameraLookAt, f.Address() + CameraFrame::kLookAt, u32{0});
  } else {
    const CameraSettings from = g[Guest<CameraSettings>{settings}];
    const CameraLens lens = g[from.lens()];
    const f32 far_clip = lens.far_clip();
    const f32 near_clip = lens.near_clip();
    g.Call(sym::game::CameraSetFarClip, camera, far_clip);
    // An unordered comparison fails both tests and takes the fallback too.
    const bool usable = f32{g[kFloatZero]} < near_clip && near_clip < far_clip;
    // Usable means 0 < near < far: 5 with a far clip of 1000 is passed on, while 0, or 50 with a
    // far clip of 40, is replaced by 10.
    g.Call(sym::game::CameraSetNearClip, camera, usable ? near_clip : kFallbackNearClip);
    GuestMemcpy(g, s.settings().address, settings, CameraSettings::kSize);
    // Tested after the copy, when a mode still at -1 means the settings brought none.
    if (s.mode() == kUnsetMode) s.mode() = kSubjectMode;
    s.orbit() = 1;
    s.selection() = 0;
    s.pending_yaw() = 0.0f;
    g.Call(sym::game::CameraLookAt, from.frame().address + CameraFrame::kLookAt, u32{0});
  }
  s.configured() = 1;
}

void CameraStateDestroy(Env& g) {
  const CameraState s = CameraStateRecord(g);
  const u32 camera = s.camera();
  const u32 world = s.world();
  // Both words are needed, the world for freeing the visible sectors. The camera word is cleared
  // at the end, so a second call returns here.
  if (camera == 0 || world == 0) return;
  g.Call(sym::game::CameraFreeVisibleSectors, world, camera);
  const Camera c = EngineCamera(g, camera);
  const Guest<Frame> held = c.frame();
  const u32 frame = held.address;
  if (frame != 0) {
    // The address was read beforehand, as the camera is given a null frame here. Detaching first
    // keeps the camera from pointing at a destroyed frame.
    g.Call(sym::game::ObjectSetFrame, camera, u32{0});
    g.Call(sym::game::FrameDestroy, frame);
  }
  if (c.raster() != 0) {
    g.Call(sym::game::RasterDestroy, u32{c.raster()});
    // Zeroed so that the camera no longer names a destroyed raster when CameraDestroy receives it.
    c.raster() = 0;
  }
  if (c.second_raster() != 0) {
    g.Call(sym::game::RasterDestroy, u32{c.second_raster()});
    c.second_raster() = 0;
  }
  g.Call(sym::game::CameraDestroy, camera);
  s.camera() = 0;
}

// Gives 0 and changes nothing when there is no camera. The distance is passed on as it is: the
// comparison of near with far belongs to CameraConfigure.
u32 CameraStateSetNearClip(Env& g, f32 distance) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return 0;
  g.Call(sym::game::CameraSetNearClip, u32{s.camera()}, distance);
  g[s.lens()].near_clip() = distance;
  return 1;
}

u32 CameraStateSetFarClip(Env& g, f32 distance) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return 0;
  g.Call(sym::game::CameraSetFarClip, u32{s.camera()}, distance);
  g[s.lens()].far_clip() = distance;
  return 1;
}

u32 CameraStateSetProjection(Env& g, u32 kind) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return 0;
  g.Call(sym::game::CameraSetProjection, u32{s.camera()}, kind);
  s.projection() = static_cast<s32>(kind);
  return 1;
}

// pair is the address of two floats, width at +0 and height at +4; a null one gives 0.
u32 CameraStateSetViewWindow(Env& g, u32 pair) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0 || pair == 0) return 0;
  g.Call(sym::game::CameraSetViewWindow, u32{s.camera()}, pair);
  s.window_width() = g.Load<f32>(pair);
  s.window_height() = g.Load<f32>(pair + 4);
  return 1;
}

// The controller is not used: the setting goes to the camera in the shared record, whichever
// controller is passed.
u32 CameraControllerSetNearClip(Env& g, Guest<CameraController>, f32 distance) {
  return CameraStateSetNearClip(g, distance);
}

u32 CameraControllerSetFarClip(Env& g, Guest<CameraController>, f32 distance) {
  return CameraStateSetFarClip(g, distance);
}

u32 CameraControllerSetProjection(Env& g, Guest<CameraController>, u32 kind) {
  return CameraStateSetProjection(g, kind);
}

u32 CameraControllerSetViewWindow(Env& g, Guest<CameraController> self, f32 width, f32 height) {
  GuestFrame locals(g, self.address, 8);
  const u32 pair = locals.Local(12, 8);
  g.Store<f32>(pair, width);
  g.Store<f32>(pair + 4, height);
  return CameraStateSetViewWindow(g, pair);
}

u32 CameraSetRasterSize(Env& g, Guest<CameraController> self, u32 width, u32 height) {
  const u32 camera = g[self].camera();
  if (camera == 0) return 0;
  const Camera c = EngineCamera(g, camera);
  const u32 colour = c.raster();
  const u32 depth = c.second_raster();
  if (colour == 0 || depth == 0) return 0;
  // Both rasters take the same size. Their size words are written in place; neither raster is made
  // anew.
  for (const u32 raster : {colour, depth}) {
    const Raster r = g[Guest<Raster>{raster}];
    r.width() = static_cast<s32>(width);
    r.height() = static_cast<s32>(height);
  }
  const Real k = Load(g, g[kCameraWindowFactor]);
  const Real w = k.Constant(static_cast<f64>(width));
  const Real h = k.Constant(static_cast<f64>(height));
  const Real side = k.Constant(kLongerWindowSide);
  Real x = side;
  Real y = side;
  // The longer side is 0.75 and the shorter is the window factor times the ratio of short to long:
  // 640 by 480 gives x 0.75 and y factor * 480 / 640. A square takes the second branch, with x
  // equal to the factor. Zero by zero keeps 0.75 for both, which avoids dividing 0 by 0.
  if (width > height) {
    y = k * h / w;
  } else if (width != 0 || height != 0) {
    x = k * w / h;
  }
  CameraControllerSetViewWindow(g, self, x.Single(), y.Single());
  return 1;
}

u32 CameraControllerBeginUpdate(Env& g, Guest<CameraController> self) {
  const u32 camera = g[self].camera();
  return g.Call(sym::game::CameraBeginUpdate, camera) != 0 ? 1 : 0;
}

u32 CameraControllerEndUpdate(Env& g, Guest<CameraController> self) {
  const u32 camera = g[self].camera();
  return g.Call(sym::game::CameraEndUpdate, camera) != 0 ? 1 : 0;
}

u32 CameraClearMode1(Env& g, Guest<CameraController> self) {
  return ClearWith(g, self, 1);
}

u32 CameraClearMode2(Env& g, Guest<CameraController> self) {
  return ClearWith(g, self, 2);
}

u32 CameraSceneSetup(Env& g, Guest<CameraController> self) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  const CameraController c = g[self];
  // Null settings select the constant defaults, which include mode 0, so CameraSetMode1 has to
  // come after. A failed creation stores 0; the zone list is still reset and the mode call made
  // before that 0 is returned.
  c.camera() = CameraCreateForWorld(g, world, 0);
  CameraZoneListReset(g, self);
  g.Call(sym::game::CameraSetMode1, self.address);
  return c.camera();
}

void CameraControllerDestroy(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  // Sets the class's own vtable first, as a C++ destructor does. Without a camera word the shared
  // record is left alone.
  c.vtable() = kCameraControllerVtable.address;
  if (c.camera() != 0) CameraStateDestroy(g);
}

u32 CameraControllerDelete(Env& g, Guest<CameraController> self, u32 flags) {
  CameraControllerDestroy(g, self);
  // Bit 0 of flags asks for the memory to be freed, so 0 or 2 just runs the destructor. The
  // address is returned even after the free, when it no longer names an object.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 CameraControllerDeleteCopy(Env& g, Guest<CameraController> self, u32 flags) {
  return CameraControllerDelete(g, self, flags);
}

namespace {

// Functions that take the controller are registered as Thiscall and the others as Cdecl; a wrong
// convention would misread the arguments.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraCreateForWorld),
    QV_SYMBOL_ROW(Cdecl, game::CameraConfigure),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateDestroy),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetNearClip),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetFarClip),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetProjection),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetViewWindow),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerSetNearClip),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerSetFarClip),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerSetProjection),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerSetViewWindow),
    QV_SYMBOL_ROW(Thiscall, game::CameraSetRasterSize),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerBeginUpdate),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerEndUpdate),
    QV_SYMBOL_ROW(Thiscall, game::CameraClearMode1),
    QV_SYMBOL_ROW(Thiscall, game::CameraClearMode2),
    QV_SYMBOL_ROW(Thiscall, game::CameraSceneSetup),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerDestroy),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerDelete),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerDeleteCopy),
};

}  // namespace
}  // namespace qv::game

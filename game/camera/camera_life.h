#pragma once
// The life of the game's one engine camera: its creation for a world with a frame and two
// rasters, the configuration of the state from defaults or a settings record, its end,
// the lens setters that change one engine setting and record it, and the controller's
// wrappers through which the game draws a frame with it.

#include "game/camera/camera_state.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kCameraRasterWidth = 640;
inline constexpr u32 kCameraRasterHeight = 480;

// The camera, or 0 after taking apart what was made.
u32 CameraCreateForWorld(Env& g, u32 world, u32 settings);
void CameraConfigure(Env& g, u32 settings);
// Acts only with both a camera and a world; the world word stays.
void CameraStateDestroy(Env& g);
u32 CameraStateSetNearClip(Env& g, f32 distance);
u32 CameraStateSetFarClip(Env& g, f32 distance);
u32 CameraStateSetProjection(Env& g, u32 kind);
// pair: {width, height}.
u32 CameraStateSetViewWindow(Env& g, u32 pair);

u32 CameraControllerSetNearClip(Env& g, Guest<CameraController> self, f32 distance);
u32 CameraControllerSetFarClip(Env& g, Guest<CameraController> self, f32 distance);
u32 CameraControllerSetProjection(Env& g, Guest<CameraController> self, u32 kind);
u32 CameraControllerSetViewWindow(Env& g, Guest<CameraController> self, f32 width, f32 height);
// Both rasters take the size; the view window keeps the longer side at 0.75.
u32 CameraSetRasterSize(Env& g, Guest<CameraController> self, u32 width, u32 height);
u32 CameraControllerBeginUpdate(Env& g, Guest<CameraController> self);
u32 CameraControllerEndUpdate(Env& g, Guest<CameraController> self);
u32 CameraClearMode1(Env& g, Guest<CameraController> self);
u32 CameraClearMode2(Env& g, Guest<CameraController> self);
// The camera for the current world in mode 1 around the controller's subject, zones
// forgotten; the camera or 0.
u32 CameraSceneSetup(Env& g, Guest<CameraController> self);
// Tests the controller's camera word but ends the camera the state holds.
void CameraControllerDestroy(Env& g, Guest<CameraController> self);
u32 CameraControllerDelete(Env& g, Guest<CameraController> self, u32 flags);
u32 CameraControllerDeleteCopy(Env& g, Guest<CameraController> self, u32 flags);

}  // namespace qv::game

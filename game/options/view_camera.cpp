/*
 * Chooses the camera for 2-D drawing and resizes cameras' rasters. SelectViewCamera calls
 * Set2DCamera first and then records the same camera in kViewCamera through SetViewCamera, which
 * only stores. FrontEndCameraSize uses neither: it writes the raster sizes itself and passes a
 * view window built in a guest frame.
 */
#include "game/options/view_camera.h"

#include "engine/pictures/raster.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kFrameObjectWord = 4;
constexpr u32 kWindowBytes = 8;

}  // namespace

void SelectViewCamera(Env& g, u32) {
  const Guest<WorldRoot> world = CurrentWorldRoot(g);
  if (world.address == 0) {
    const u32 own = g.Load<u32>(kFrontEndCameraWord);
    g.Call(sym::game::Set2DCamera, own);
    SetViewCamera(g, own);
    return;
  }
  const Guest<CameraController> holder = g[world].camera_holder();
  const u32 camera = EngineCameraOf(g, holder).address;
  // The comparison is with the recorded camera, so a camera stored through SetViewCamera
  // beforehand counts as already announced.
  if (camera != g[kViewCamera]) {
    g.Call(sym::game::Set2DCamera, camera);
    SetViewCamera(g, camera);
  }
  // The size comes from the front-end camera's raster even while the world's camera is the one in
  // use.
  const Camera own = g[Guest<Camera>{g.Load<u32>(kFrontEndCameraWord)}];
  const Raster screen = g[Guest<Raster>{own.raster()}];
  g.Call(sym::game::CameraSetRasterSize, holder.address, static_cast<u32>(s32{screen.width()}),
         static_cast<u32>(s32{screen.height()}));
}

void SetViewCamera(Env& g, u32 camera) {
  g[kViewCamera] = camera;
}

u32 FrontEndCameraSize(Env& g, Guest<Camera> self, u32 width, u32 height) {
  if (self.address == 0) return 0;
  const Camera c = g[self];
  // Both rasters are checked before the first write, so a refusal leaves neither half resized.
  if (c.raster() == 0 || c.second_raster() == 0) return 0;
  for (const u32 at : {u32{c.raster()}, u32{c.second_raster()}}) {
    const Raster r = g[Guest<Raster>{at}];
    r.width() = static_cast<s32>(width);
    r.height() = static_cast<s32>(height);
  }
  GuestFrame frame(g, 0, kWindowBytes);
  // Room for two f32, at +0 and +4; the place passed is 4 + 8 = 12.
  const u32 window = frame.Local(kFrameObjectWord + kWindowBytes, kWindowBytes);
  g.Store<f32>(window, 1.0f);
  g.Store<f32>(window + 4, 1.0f);
  g.Call(sym::game::CameraSetViewWindow, self.address, window);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::SelectViewCamera),
    QV_SYMBOL_ROW(Cdecl, game::SetViewCamera),
    QV_SYMBOL_ROW(Thiscall, game::FrontEndCameraSize),
};

}  // namespace
}  // namespace qv::game

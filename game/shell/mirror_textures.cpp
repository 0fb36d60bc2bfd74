/*
 * Renders the world as seen from below a mirror surface into a 256 x 256 texture. Creation builds
 * two rasters, a frame, a camera and a texture, and puts a default surface into the state; each
 * render then places the camera anew from the main camera and the surface before drawing. The
 * state's camera field is the sign of a usable mirror: placing, rendering and destroying do
 * nothing while it is 0. The texture and the camera share the colour raster, which decides the
 * order in which destruction takes them apart.
 */
#include "game/shell/mirror_textures.h"

#include "engine/pictures/textures.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kMirrorSize = 256;
constexpr u32 kColourRaster = 5;
constexpr u32 kDepthRaster = 1;
// Holds only until the first placement, which sets the near clip to the eye's height above the
// surface.
constexpr f32 kNearClip = 0.1f;
constexpr f32 kFarClip = 10000.0f;
// Default width and height of the surface, in world units, until the state is given others.
constexpr f32 kSurfaceSize = 100.0f;
constexpr u32 kClearColourAndDepth = 3;
constexpr u8 kFilterLinear = 2;

struct V3 {
  f32 x, y, z;
};
V3 Read(Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
void Write(Env& g, u32 at, V3 v) {
  g.Store<f32>(at, v.x);
  g.Store<f32>(at + 4, v.y);
  g.Store<f32>(at + 8, v.z);
}
f32 Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The matrices here are written directly in guest memory, so the engine has to be told afterwards:
// the matrix that its values changed, and its frame that what derives from it is out of date.
void Changed(Env& g, u32 matrix, u32 frame) {
  g.Call(sym::game::MatrixMarkChanged, matrix);
  g.Call(sym::game::FrameMarkDirty, frame);
}

}  // namespace

// Each failed step up to the camera destroys what was made before it, newest first. The three
// earliest failures return without writing the state, so its camera field has to be 0 on entry for
// the other functions to see that there is no mirror.
void MirrorTextureCreate(Env& g, Guest<TextureEffectTable> self, u32 state) {
  const MirrorState m = g[Guest<MirrorState>{state}];
  const u32 colour = g.Call(sym::game::RasterCreate, kMirrorSize, kMirrorSize, 0u, kColourRaster);
  if (colour == 0) return;
  const u32 depth = g.Call(sym::game::RasterCreate, kMirrorSize, kMirrorSize, 0u, kDepthRaster);
  if (depth == 0) {
    g.Call(sym::game::RasterDestroy, colour);
    return;
  }
  const u32 frame = g.Call(sym::game::FrameCreate);
  if (frame == 0) {
    g.Call(sym::game::RasterDestroy, depth);
    g.Call(sym::game::RasterDestroy, colour);
    return;
  }
  const Guest<Camera> camera{g.Call(sym::game::CameraCreate)};
  // Stored before the check, so a failed camera leaves 0 in the state.
  m.camera() = camera;
  if (!camera) {
    g.Call(sym::game::FrameDestroy, frame);
    g.Call(sym::game::RasterDestroy, depth);
    g.Call(sym::game::RasterDestroy, colour);
    return;
  }
  const Camera c = g[camera];
  // From here the camera holds both rasters, and MirrorTextureDestroy finds them through it.
  c.raster() = colour;
  c.second_raster() = depth;
  // The frame has to be attached before the placement below, which reaches it through the camera.
  g.Call(sym::game::ObjectSetFrame, camera.address, frame);
  g.Call(sym::game::CameraSetNearClip, camera.address, kNearClip);
  g.Call(sym::game::CameraSetFarClip, camera.address, kFarClip);
  g.Call(sym::game::CameraSetViewWindow, camera.address,
         g[CurrentEngineCamera(g)].window_x().Address());
  g.Call(sym::game::CameraSetWorldParameter, CurrentEngineWorldUnchecked(g).address,
         camera.address);
  const u32 texture = g.Call(sym::game::TextureCreate, colour);
  // A texture that could not be made is kept as 0 and the mirror stays; destruction then skips the
  // texture.
  m.texture() = texture;
  if (texture != 0) g[Guest<Texture>{texture}].filter() = kFilterLinear;
  m.width() = kSurfaceSize;
  m.height() = kSurfaceSize;
  m.centre_x() = 0.0f;
  m.centre_y() = 0.0f;
  m.centre_z() = 0.0f;
  const u32 q = state + kMirrorMatrix;
  // Zeroing and three ones on the diagonal give identity axes and a position of 0.
  GuestMemset(g, q, 0, 64);
  g.Store<f32>(q + Matrix::kRight, 1.0f);
  g.Store<f32>(q + Matrix::kUp + 4, 1.0f);
  g.Store<f32>(q + Matrix::kAt + 8, 1.0f);
  g[Guest<Matrix>{q}].flags() = kMatrixTypeBits;
  // Comes last because it reads the camera, the surface's size, centre and axes set above.
  MirrorCameraPlace(g, self, state);
}

// Puts the eye at the main camera's mirrored position and fits the view window to the surface as
// seen from there. The main camera must not be at the surface's height, since the window and
// offset are divided by the difference.
void MirrorCameraPlace(Env& g, Guest<TextureEffectTable> self, u32 state) {
  const MirrorState m = g[Guest<MirrorState>{state}];
  const Guest<Camera> camera = m.camera();
  if (!camera) return;
  const u32 frame = g[camera].frame().Get().address;
  const u32 t = frame + Frame::kModelling;
  const u32 main = g[CurrentEngineCamera(g)].frame().Get().address + Frame::kModelling;
  const u32 q = state + kMirrorMatrix;
  // Both factors are read from the image on each call. With k1 = 2 the height below is a true
  // reflection: surface at 2 and eye at 10 give 2 * 2 - 10 = -6. The window uses k1 to halve the
  // surface's size.
  const f32 k1 = g.Load<f32>(kGridPitchMargin.address);
  const f32 k2 = g.Load<f32>(kFloatOne.address);
  const V3 p{m.centre_x(), m.centre_y(), m.centre_z()};

  GuestMemcpy(g, t, main, 64);
  Changed(g, t, frame);
  const V3 position = Read(g, main + Matrix::kPosition);
  g.Store<f32>(t + Matrix::kPosition + 4, k1 * p.y - position.y);
  g.Store<f32>(t + Matrix::kAt + 4, -g.Load<f32>(main + Matrix::kAt + 4));
  g.Store<f32>(t + Matrix::kUp, -g.Load<f32>(main + Matrix::kUp));
  Changed(g, t, frame);

  // Height of the main eye above the surface, and so the mirrored eye's distance below it: 10 - 2
  // = 8.
  const f32 d = position.y - p.y;
  // The two setters take guest addresses, so their pairs of floats are built in a guest stack
  // frame.
  const GuestFrame locals(g, self.address, 16);
  const u32 window = locals.Local(12, 8);
  const u32 offset = locals.Local(20, 8);
  // Half the surface's width over its distance, scaled by k2: with k1 = 2, k2 = 1, width 100 and d
  // = 8 this is 50 / 8 = 6.25.
  g.Store<f32>(window, k2 * (m.width() / k1) / d);
  g.Store<f32>(window + 4, k2 * (m.height() / k1) / d);
  g.Call(sym::game::CameraSetViewWindow, camera.address, window);
  const V3 v{position.x - p.x, position.y - p.y, position.z - p.z};
  // The view is slid sideways by how far the main eye is from the centre along the surface's axes.
  // With k2 = 1, identity axes, v = (2, 8, 5) and d = 8, the offsets are -0.25 and 1.
  const f32 offset_x = k2 * -Dot(Read(g, q + Matrix::kRight), v) / d;
  const f32 offset_y = k2 * Dot(Read(g, q + Matrix::kUp), v) / d;
  g.Store<f32>(offset, offset_x);
  g.Store<f32>(offset + 4, offset_y);
  g.Call(sym::game::CameraSetViewOffset, camera.address, offset);
  // Cuts away what is nearer to the mirrored eye than the surface, measured along the view axis.
  g.Call(sym::game::CameraSetNearClip, camera.address, d);

  // All three axes now come from the surface, so the main camera's orientation has no part in the
  // final view; only its position does.
  Write(g, t + Matrix::kAt, Read(g, q + Matrix::kAt));
  Write(g, t + Matrix::kUp, Read(g, q + Matrix::kUp));
  Write(g, t + Matrix::kRight, Read(g, q + Matrix::kRight));
  g.Store<f32>(t + Matrix::kPosition, g.Load<f32>(t + Matrix::kPosition) - offset_x);
  g.Store<f32>(t + Matrix::kPosition + 8, g.Load<f32>(t + Matrix::kPosition + 8) - offset_y);
  // The writes since the last mark need one of their own.
  Changed(g, t, frame);
}

// The placement runs on every render, so the image follows the main camera and any change to the
// surface.
void MirrorTextureRender(Env& g, Guest<TextureEffectTable> self, u32 state) {
  const Guest<Camera> camera = g[Guest<MirrorState>{state}].camera();
  if (!camera) return;
  MirrorCameraPlace(g, self, state);
  g.Call(sym::game::CameraClear, camera.address, kMirrorClearColour, kClearColourAndDepth);
  // An update that did not begin must not be drawn into or ended.
  if (g.Call(sym::game::CameraBeginUpdate, camera.address) == 0) return;
  if (g.Call(sym::game::WorldRender, CurrentEngineWorldUnchecked(g).address) != 0)
    g.Call(sym::game::CameraEndUpdate, camera.address);
}

// Takes the mirror apart from the outside in. The state is not written, so it has to be created
// anew before it is used again.
void MirrorTextureDestroy(Env& g, Guest<TextureEffectTable>, u32 state) {
  const MirrorState m = g[Guest<MirrorState>{state}];
  const Guest<Camera> camera = m.camera();
  if (!camera) return;
  const Camera c = g[camera];
  g.Call(sym::game::CameraFreeVisibleSectors, CurrentEngineWorldUnchecked(g).address,
         camera.address);
  // Read before the detaching below clears the camera's link to it.
  const u32 frame = c.frame().Get().address;
  g.Call(sym::game::ObjectSetFrame, camera.address, 0u);
  g.Call(sym::game::FrameDestroy, frame);
  const u32 colour = c.raster();
  const u32 depth = c.second_raster();
  // The camera's links are cleared first, so that it holds no destroyed raster when it is itself
  // destroyed.
  c.raster() = 0;
  c.second_raster() = 0;
  g.Call(sym::game::RasterDestroy, colour);
  g.Call(sym::game::RasterDestroy, depth);
  g.Call(sym::game::CameraDestroy, camera.address);
  if (const u32 texture = m.texture(); texture != 0) {
    // The colour raster is already gone, so the texture has to let go of it before its release
    // could destroy it a second time.
    g.Call(sym::game::TextureSetRaster, texture, 0u);
    g.Call(sym::game::TextureRelease, texture);
  }
}

namespace {

// Binds the functions to their symbols with the effect table as the thiscall object; a function
// called by symbol needs its row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::MirrorTextureCreate),
    QV_SYMBOL_ROW(Thiscall, game::MirrorCameraPlace),
    QV_SYMBOL_ROW(Thiscall, game::MirrorTextureRender),
    QV_SYMBOL_ROW(Thiscall, game::MirrorTextureDestroy),
};

}  // namespace
}  // namespace qv::game

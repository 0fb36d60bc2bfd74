/*
 * Small guest services, written as functions that reach guest memory through g.Load, g.Store and
 * typed views, and guest routines through g.Call. Several come in pairs where one entry merely
 * forwards to the other, so a change of behaviour belongs in the function that does the work.
 * Strings built by NormalizePath are released through ReleaseIfSet. InstallTextureReadHook has to
 * run before TextureReadHook can fall back, because it saves the pointer that TextureReadHook
 * loads. The table at the end registers each function under its calling convention.
 */
#include "game/shell/shell_utilities.h"

#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/shell/app_state.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u8 kBackslash = '\\';
constexpr u32 kImageDepth = 32;

}  // namespace

u32 GetTimeMs(Env& g) {
  return ReadTickCount(g);
}
u32 ReadTickCount(Env& g) {
  return g.Call(sym::game::SdkGetTickCount);
}

u32 GetPathSeparator(Env& g) {
  return PathSeparatorByte(g);
}
u32 PathSeparatorByte(Env&) {
  return kBackslash;
}

u32 NormalizePath(Env& g, u32 path) {
  return NormalizePathBuild(g, path);
}

u32 NormalizePathBuild(Env& g, u32 path) {
  const u32 prefix_length = GuestStrlen(g, kDataFolderPrefix);
  // An upper bound: the prefix is counted even when the path already starts with it, and 1 covers
  // the terminator. A prefix of 8 characters and a path of 10 ask for 19 bytes.
  const u32 size = GuestStrlen(g, path) + prefix_length + 1;
  const u32 result = g.Call(EngineMemory(g).allocate(), size);
  if (result == 0) return 0;
  u32 rest = path;
  // A single pass in this fixed order, so each character is dropped at most once and only when its
  // turn comes. "./a" loses both marks, "..\x" keeps its second dot, and ":/x" keeps the slash
  // because the slash test came before the colon was passed.
  for (const u8 skipped : {u8{'.'}, u8{'/'}, kBackslash, u8{':'}}) {
    if (g.Load<u8>(rest) == skipped) ++rest;
  }
  // The comparison sees the path before its slashes are turned and matches case exactly. An empty
  // prefix has length 0, so it matches any path.
  if (GuestStrncmp(g, rest, kDataFolderPrefix, prefix_length) != 0) {
    GuestStrcpy(g, result, kDataFolderPrefix);
  } else {
    // The new block starts as an empty string, since GuestStrcat needs a terminator to append
    // after.
    g.Store<u8>(result, 0);
  }
  GuestStrcat(g, result, rest);
  // Runs over the joined string, so forward slashes in the prefix are turned as well.
  for (u32 at = result; g.Load<u8>(at) != 0; ++at) {
    if (g.Load<u8>(at) == '/') g.Store<u8>(at, kBackslash);
  }
  return result;
}

void ReleaseIfSet(Env& g, u32 block) {
  if (block != 0) g.Call(EngineMemory(g).free(), block);
}
void ReleaseIfSetCopy(Env& g, u32 block) {
  ReleaseIfSet(g, block);
}

u32 PresentCamera(Env& g, u32 camera) {
  return ShowCameraRaster(g, camera);
}
u32 ShowCameraRaster(Env& g, u32 camera) {
  return g.Call(sym::game::CameraShowRaster, camera, 0, 1);
}

u32 CameraRasterImage(Env& g, u32 camera) {
  const u32 raster = g[Guest<Camera>{camera}].raster();
  if (raster == 0) return 0;
  const Raster r = g[Guest<Raster>{raster}];
  const u32 image = g.Call(sym::game::ImageCreate, static_cast<u32>(s32{r.width()}),
                           static_cast<u32>(s32{r.height()}), kImageDepth);
  if (image == 0) return 0;
  // The image needs its pixel storage before the raster is copied into it, so these two calls keep
  // this order. The image then belongs to the caller.
  g.Call(sym::game::ImageAllocatePixels, image);
  g.Call(sym::game::ImageFromRaster, image, raster);
  return image;
}

void CallbackEmptyRoutine(Env& g, u32) {
  EmptyRoutine11C71(g);
}
void CallbackEmpty115B9(Env& g, u32 argument) {
  EmptyRoutine115B9(g, argument);
}
void EmptyRoutine115B9(Env&, u32) {}
void CallbackEmpty12568(Env& g, u32 argument) {
  EmptyRoutine12568(g, argument);
}
void EmptyRoutine12568(Env&, u32) {}
u32 CallbackReturnOne(Env& g, u32) {
  return ReturnOne1420F(g);
}
u32 ReturnOne1420F(Env&) {
  return 1;
}
u32 CallbackCameraRasterImage(Env& g, u32 camera) {
  return CameraRasterImage(g, camera);
}

// The reader gets the name alone; mask_name matters only to the saved hook, which runs when the
// reader gives 0.
u32 TextureReadHook(Env& g, u32 name, u32 mask_name) {
  const u32 texture = g.Call(sym::game::TextureReadDdsFile, name);
  if (texture != 0) return texture;
  const GuestFn<u32(u32, u32)> previous{g.Load<u32>(kSavedTextureReadHook)};
  return g.Call(previous, name, mask_name);
}

u32 InstallTextureReadHook(Env& g) {
  // The current hook is saved before it is replaced. In the other order the saved pointer would be
  // TextureReadHook itself, and its fallback would call itself without end.
  g.Store<u32>(kSavedTextureReadHook, g.Call(sym::game::TextureGetReadHook));
  g.Call(sym::game::TextureSetReadHook, sym::game::TextureReadHook.address);
  return 1;
}

u32 ObjectGetModel12E05(Env& g, Guest<Object> self) {
  return g[self].model();
}
u32 ClearMember1(Env& g, Guest<TextureEffectTable> self) {
  g[self].first() = 0;
  return 1;
}
u32 ClearMember1Entry(Env& g, Guest<TextureEffectTable> self) {
  return ClearMember1(g, self);
}
u32 SceneAdvanceClock(Env& g, Guest<WorldRoot> self, u32 milliseconds) {
  // A view over the guest record, so the assignments below write guest memory. The old time is
  // saved before the sum overwrites it: 1000 advanced by 16 leaves 1000 and 1016. The sum wraps at
  // 32 bits.
  const WorldRoot scene = g[self];
  scene.previous_time() = u32{scene.time()};
  scene.time() = scene.time() + milliseconds;
  return self.address;
}
u32 ReturnZeroHook(Env&) {
  return 0;
}

namespace {

// The convention in a row has to match how guest callers pass arguments; the functions that take a
// self are the Thiscall ones.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GetTimeMs),
    QV_SYMBOL_ROW(Cdecl, game::ReadTickCount),
    QV_SYMBOL_ROW(Cdecl, game::GetPathSeparator),
    QV_SYMBOL_ROW(Cdecl, game::PathSeparatorByte),
    QV_SYMBOL_ROW(Cdecl, game::NormalizePath),
    QV_SYMBOL_ROW(Cdecl, game::NormalizePathBuild),
    QV_SYMBOL_ROW(Cdecl, game::ReleaseIfSet),
    QV_SYMBOL_ROW(Cdecl, game::ReleaseIfSetCopy),
    QV_SYMBOL_ROW(Cdecl, game::PresentCamera),
    QV_SYMBOL_ROW(Cdecl, game::ShowCameraRaster),
    QV_SYMBOL_ROW(Cdecl, game::CameraRasterImage),
    QV_SYMBOL_ROW(Cdecl, game::CallbackEmptyRoutine),
    QV_SYMBOL_ROW(Cdecl, game::CallbackEmpty115B9),
    QV_SYMBOL_ROW(Cdecl, game::EmptyRoutine115B9),
    QV_SYMBOL_ROW(Cdecl, game::CallbackEmpty12568),
    QV_SYMBOL_ROW(Cdecl, game::EmptyRoutine12568),
    QV_SYMBOL_ROW(Cdecl, game::CallbackReturnOne),
    QV_SYMBOL_ROW(Cdecl, game::ReturnOne1420F),
    QV_SYMBOL_ROW(Cdecl, game::CallbackCameraRasterImage),
    QV_SYMBOL_ROW(Cdecl, game::TextureReadHook),
    QV_SYMBOL_ROW(Cdecl, game::InstallTextureReadHook),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetModel12E05),
    QV_SYMBOL_ROW(Thiscall, game::ClearMember1),
    QV_SYMBOL_ROW(Thiscall, game::ClearMember1Entry),
    QV_SYMBOL_ROW(Thiscall, game::SceneAdvanceClock),
    QV_SYMBOL_ROW(Cdecl, game::ReturnZeroHook),
};

}  // namespace
}  // namespace qv::game

#pragma once
// The small services all game code calls: the millisecond clock, the path separator, the
// path normaliser and the release of its strings, the camera's present, the game's texture
// read hook, a few small methods, and the fixed callbacks the image's tables hold.

#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/shell/image_data.h"
#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

// Milliseconds since the console started; compare times as unsigned differences.
u32 GetTimeMs(Env& g);
u32 ReadTickCount(Env& g);
// The separator `\` in the low byte.
u32 GetPathSeparator(Env& g);
u32 PathSeparatorByte(Env& g);
// A new block from the engine's allocate hook holding the data-folder path of `path`, or 0.
u32 NormalizePath(Env& g, u32 path);
u32 NormalizePathBuild(Env& g, u32 path);
// Gives a non-zero block back through the engine's free hook.
void ReleaseIfSet(Env& g, u32 block);
void ReleaseIfSetCopy(Env& g, u32 block);
// Shows the raster the camera rendered into: the camera, or 0.
u32 PresentCamera(Env& g, u32 camera);
u32 ShowCameraRaster(Env& g, u32 camera);
// A 32-bit image of the camera's raster, or 0.
u32 CameraRasterImage(Env& g, u32 camera);

// The fixed callbacks and the routines they call.
void CallbackEmptyRoutine(Env& g, u32 argument);
void CallbackEmpty115B9(Env& g, u32 argument);
void EmptyRoutine115B9(Env& g, u32 argument);
void CallbackEmpty12568(Env& g, u32 argument);
void EmptyRoutine12568(Env& g, u32 argument);
u32 CallbackReturnOne(Env& g, u32 argument);
u32 ReturnOne1420F(Env& g);
u32 CallbackCameraRasterImage(Env& g, u32 camera);

// The engine's read-by-name texture hook while the game runs: the image reader first, then
// the hook it displaced.
u32 TextureReadHook(Env& g, u32 name, u32 mask_name);
u32 InstallTextureReadHook(Env& g);

// Small methods.
u32 ObjectGetModel12E05(Env& g, Guest<Object> self);
// The level's texture-effect table is the one object these clear: its first entry.
u32 ClearMember1(Env& g, Guest<TextureEffectTable> self);
u32 ClearMember1Entry(Env& g, Guest<TextureEffectTable> self);
// The scene clock: the previous time := this frame's, this frame's += milliseconds.
u32 SceneAdvanceClock(Env& g, Guest<WorldRoot> self, u32 milliseconds);
// No memory-function record: 0.
u32 ReturnZeroHook(Env& g);

}  // namespace qv::game

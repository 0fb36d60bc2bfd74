/*
 * Loads, places, destroys and animates whole models by calling the engine at its guest addresses.
 * Work on parts goes through a walk whose callback takes one data word; VisitWithWord keeps that
 * word in guest memory, where it carries an argument in, a result out, or both. A hierarchy
 * animation instead uses the record found from the model, which must be attached to the parts
 * before the animation is set and the matrices are updated. Null models and names are caught by
 * asserts, while a missing stream, chunk or record gives 0 or another route.
 */
#include "game/objects/model_utilities.h"

#include <bit>

#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kModelChunk = 16;
constexpr u32 kHierarchyChunk = 27;
// Byte offsets into the caller's transform record, each the start of a three-float vector.
constexpr u32 kTransformPosition = 16;
constexpr u32 kTransformScale = 28;
constexpr u32 kPostMultiply = 2;
constexpr u32 kRecordAnimating = 0x3000;

}  // namespace

u32 VisitWithWord(Env& g, u32 model, u32 callback, u32 value) {
  GuestFrame locals(g, model, 4);
  // The callback receives an address, so the word has to lie in guest memory and not in a C++
  // local.
  const u32 word = locals.Local(8, 4);
  g.Store<u32>(word, value);
  VisitParts(g, model, callback, word);
  return g.Load<u32>(word);
}

// Gives 0 and leaves out_record unwritten when there is no stream, model chunk, model or frame.
u32 ModelLoadPlaced(Env& g, u32 stream, u32 world, u32 transform, u32 out_record, u32 add) {
  if (stream == 0) return 0;
  u32 model = 0;
  if (g.Call(sym::game::StreamFindChunk, stream, kModelChunk, 0u, 0u) != 0) {
    model = g.Call(sym::game::ModelStreamRead, stream);
  }
  if (model == 0) return 0;
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  if (frame == 0) return 0;
  if (transform != 0) {
    // The scale replaces the frame's matrix, so it must come first; run second, it would wipe out
    // the translation. The translation is combined afterwards and is not scaled: scale 2 with
    // position 5 ends at 5, not 10.
    g.Call(sym::game::FrameScale, frame, transform + kTransformScale, u32{kCombineReplace});
    g.Call(sym::game::FrameTranslate, frame, transform + kTransformPosition, kPostMultiply);
  }
  g.Store<u32>(out_record, g.Call(sym::game::ModelMakeAnimState, model));
  if (world != 0 && add != 0) g.Call(sym::game::WorldAddModel, world, model);
  return model;
}

u32 ModelDestroyInWorld(Env& g, u32 model, u32 world) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  // The world must let go of the model while it still exists.
  if (world != 0) g.Call(sym::game::WorldRemoveModel, world, model);
  return g.Call(sym::game::ModelDestroy, model);
}

u32 LoadHierarchyAnimationByName(Env& g, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  const u32 stream = g.Load<u32>(kSharedOpenStream);
  // An open stream without the chunk is no failure; the animation is then loaded by its path.
  if (stream != 0 && g.Call(sym::game::StreamFindChunk, stream, kHierarchyChunk, 0u, 0u) != 0) {
    return g.Call(sym::game::AnimationStreamRead, stream);
  }
  const u32 path = g.Call(sym::game::NormalizePath, name);
  const u32 animation = g.Call(sym::game::AnimationLoad, path);
  // The normalised path belongs to this call and is released once the load has used it.
  g.Call(sym::game::ReleaseIfSet, path);
  return animation;
}

u32 ModelStartHierarchyAnimation(Env& g, u32 model, u32 animation) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestAssert(g, animation != 0, 0, 0, 0, 0);
  const u32 record = g.Call(sym::game::FrameFindPluginWord, model);
  if (record == 0) return 0;
  VisitParts(g, model, sym::game::PartAttachAnimationRecord.address, record);
  // The bits are set before the animation is, and they stay set when that step gives 0.
  g.Store<u32>(record, g.Load<u32>(record) | kRecordAnimating);
  if (g.Call(sym::game::SkeletonSetAnimation, record, animation) == 0) return 0;
  g.Call(sym::game::AnimationRecordPrepare, record);
  g.Call(sym::game::SkeletonUpdateMatrices, record);
  return 1;
}

u32 ModelStartKeyTableAnimation(Env& g, u32 model, u32 key_table) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestAssert(g, key_table != 0, 0, 0, 0, 0);
  VisitWithWord(g, model, sym::game::PartStartKeyTable.address, key_table);
  return 1;
}

void ModelAdvanceKeyTable(Env& g, u32 model, f32 delta) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  // With a limit of 0.01, a delta of 0.005 returns here and 0.02 goes on to the parts.
  if (g.Call(sym::game::FloatSumGreater, delta, 0.0f, f32{g[kClipPoseLimit]}) != 0) return;
  // The float travels as its bit pattern, which the callback reads back as a float. A numeric
  // conversion would turn 0.02 into 0.
  VisitWithWord(g, model, sym::game::PartAdvanceKeyTable.address, std::bit_cast<u32>(delta));
}

void ModelAdvancePartInterpolators(Env& g, u32 model, f32 delta) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  VisitWithWord(g, model, sym::game::PartAdvanceInterpolator.address, std::bit_cast<u32>(delta));
}

u32 ModelCountParts14093(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  return VisitWithWord(g, model, sym::game::PartCountCallback.address, 0);
}

u32 ModelPartQueryMode(Env& g, u32 model, u32) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  // The word starts at 1 and a part without a skin clears it, so a model with no parts answers 1.
  return VisitWithWord(g, model, sym::game::PartRequireExtension.address, 1);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ModelLoadPlaced),
    QV_SYMBOL_ROW(Cdecl, game::ModelDestroyInWorld),
    QV_SYMBOL_ROW(Cdecl, game::LoadHierarchyAnimationByName),
    QV_SYMBOL_ROW(Cdecl, game::ModelStartHierarchyAnimation),
    QV_SYMBOL_ROW(Cdecl, game::ModelStartKeyTableAnimation),
    QV_SYMBOL_ROW(Cdecl, game::ModelAdvanceKeyTable),
    QV_SYMBOL_ROW(Cdecl, game::ModelAdvancePartInterpolators),
    QV_SYMBOL_ROW(Cdecl, game::ModelCountParts14093),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartQueryMode),
};

}  // namespace
}  // namespace qv::game

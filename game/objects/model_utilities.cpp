#include "game/objects/model_utilities.h"

#include <bit>

#include "engine/symbols.h"
#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32(u32, u32, u32, u32)> kStreamFindChunk{SymbolAddress("game::StreamFindChunk")};
constexpr GuestFn<u32(u32)> kModelStreamRead{SymbolAddress("game::ModelStreamRead")};
constexpr GuestFn<u32(u32, u32, u32)> kFrameScale{SymbolAddress("game::FrameScale")};
constexpr GuestFn<u32(u32, u32, u32)> kFrameTranslate{SymbolAddress("game::FrameTranslate")};
constexpr GuestFn<u32(u32)> kBuildAnimationRecord{SymbolAddress("game::ModelMakeAnimState")};
constexpr GuestFn<u32(u32, u32)> kWorldAddModel{SymbolAddress("game::WorldAddModel")};
constexpr GuestFn<u32(u32, u32)> kWorldRemoveModel{SymbolAddress("game::WorldRemoveModel")};
constexpr GuestFn<u32(u32)> kModelDestroy{SymbolAddress("game::ModelDestroy")};
constexpr GuestFn<u32(u32)> kReadAnimation{SymbolAddress("game::AnimationStreamRead")};
constexpr GuestFn<u32(u32)> kLoadAnimationFile{SymbolAddress("game::AnimationLoad")};
constexpr GuestFn<u32(u32)> kNormalizePath{SymbolAddress("game::NormalizePath")};
constexpr GuestFn<void(u32)> kReleaseIfSet{SymbolAddress("game::ReleaseIfSet")};
constexpr GuestFn<u32(u32)> kFindAnimationRecord{SymbolAddress("game::FrameFindPluginWord")};
constexpr GuestFn<u32(u32, u32)> kInterpolatorRestart{SymbolAddress("game::SkeletonSetAnimation")};
constexpr GuestFn<u32(u32)> kAnimationRecordPrepare{SymbolAddress("game::AnimationRecordPrepare")};
constexpr GuestFn<u32(u32)> kUpdateMatrices{SymbolAddress("game::SkeletonUpdateMatrices")};
constexpr GuestFn<u32(f32, f32, f32)> kFloatSumGreater{SymbolAddress("game::FloatSumGreater")};

constexpr u32 kModelChunk = 16;
constexpr u32 kHierarchyChunk = 27;
constexpr u32 kTransformPosition = 16;
constexpr u32 kTransformScale = 28;
constexpr u32 kReplace = 0;
constexpr u32 kPostMultiply = 2;
constexpr u32 kRecordAnimating = 0x3000;

}  // namespace

u32 VisitWithWord(Env& g, u32 model, u32 callback, u32 value) {
  GuestFrame locals(g, model, 4);
  const u32 word = locals.Local(8, 4);
  g.Store<u32>(word, value);
  VisitParts(g, model, callback, word);
  return g.Load<u32>(word);
}

u32 ModelLoadPlaced(Env& g, u32 stream, u32 world, u32 transform, u32 out_record, u32 add) {
  if (stream == 0) return 0;
  u32 model = 0;
  if (g.Call(kStreamFindChunk, stream, kModelChunk, 0u, 0u) != 0) {
    model = g.Call(kModelStreamRead, stream);
  }
  if (model == 0) return 0;
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  if (frame == 0) return 0;
  if (transform != 0) {
    g.Call(kFrameScale, frame, transform + kTransformScale, kReplace);
    g.Call(kFrameTranslate, frame, transform + kTransformPosition, kPostMultiply);
  }
  g.Store<u32>(out_record, g.Call(kBuildAnimationRecord, model));
  if (world != 0 && add != 0) g.Call(kWorldAddModel, world, model);
  return model;
}

u32 ModelDestroyInWorld(Env& g, u32 model, u32 world) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  if (world != 0) g.Call(kWorldRemoveModel, world, model);
  return g.Call(kModelDestroy, model);
}

u32 LoadHierarchyAnimationByName(Env& g, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  const u32 stream = g.Load<u32>(kSharedOpenStream);
  if (stream != 0 && g.Call(kStreamFindChunk, stream, kHierarchyChunk, 0u, 0u) != 0) {
    return g.Call(kReadAnimation, stream);
  }
  const u32 path = g.Call(kNormalizePath, name);
  const u32 animation = g.Call(kLoadAnimationFile, path);
  g.Call(kReleaseIfSet, path);
  return animation;
}

u32 ModelStartHierarchyAnimation(Env& g, u32 model, u32 animation) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestAssert(g, animation != 0, 0, 0, 0, 0);
  const u32 record = g.Call(kFindAnimationRecord, model);
  if (record == 0) return 0;
  VisitParts(g, model, SymbolAddress("game::PartAttachAnimationRecord"), record);
  g.Store<u32>(record, g.Load<u32>(record) | kRecordAnimating);
  if (g.Call(kInterpolatorRestart, record, animation) == 0) return 0;
  g.Call(kAnimationRecordPrepare, record);
  g.Call(kUpdateMatrices, record);
  return 1;
}

u32 ModelStartKeyTableAnimation(Env& g, u32 model, u32 key_table) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestAssert(g, key_table != 0, 0, 0, 0, 0);
  VisitWithWord(g, model, SymbolAddress("game::PartStartKeyTable"), key_table);
  return 1;
}

void ModelAdvanceKeyTable(Env& g, u32 model, f32 delta) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  if (g.Call(kFloatSumGreater, delta, 0.0f, f32{g[kClipPoseLimit]}) != 0) return;
  VisitWithWord(g, model, SymbolAddress("game::PartAdvanceKeyTable"), std::bit_cast<u32>(delta));
}

void ModelAdvancePartInterpolators(Env& g, u32 model, f32 delta) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  VisitWithWord(g, model, SymbolAddress("game::PartAdvanceInterpolator"),
                std::bit_cast<u32>(delta));
}

u32 ModelCountParts14093(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  return VisitWithWord(g, model, SymbolAddress("game::PartCountCallback"), 0);
}

u32 ModelPartQueryMode(Env& g, u32 model, u32) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  return VisitWithWord(g, model, SymbolAddress("game::PartRequireExtension"), 1);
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

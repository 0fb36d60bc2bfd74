/*
 * Saves a world record to a level file by handing its members, one after another, to their own
 * writers on a single stream, and replaces the record's copy of the name once the stream is
 * closed. The other routines stand apart from that record: a begin, update and end sequence that
 * signs a block, a pause switch guarded by a stored flag, and a plain read of one screen word.
 */
#include "game/frontend/level_file.h"

#include "engine/core/streams.h"
#include "game/frontend/image_data.h"
#include "game/levels/level_run.h"
#include "symbols/engine/core.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/frontend.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kLevelValue = 4096;
constexpr u32 kNoSignatureHandle = 0xFFFFFFFF;
constexpr u32 kPauseCommand = 3;

// A member the record lacks (its block refused at loading) writes nothing.
template <auto& Write>
void WriteMember(Env& g, u32 member, u32 stream) {
  if (member != 0) g.Call(Write, member, stream);
}

}  // namespace

u32 SceneWriteNamed(Env& g, Guest<WorldRoot> self, u32 name) {
  const WorldRoot w = g[self];
  // Opened for writing: the image's read access would lose every chunk and still give 1.
  const u32 stream = g.Call(sym::game::StreamOpen, u32{kStreamFileName}, u32{kStreamWrite}, name);
  if (stream == 0) return 0;
  // Set only after the open has succeeded, so a failed save leaves the record as it was, and
  // before the write, which takes the value from the record's own address.
  w.level_version() = kLevelValue;
  g.Call(sym::game::StreamWritePlain, stream, w.level_version().Address(), 4u);
  // This sequence is the file's layout and must match what loading expects. It is not the record's
  // order: the holder at +20 goes first, the object table at +12 fourth.
  WriteMember<sym::game::WorldHolderWrite>(g, w.world_holder().Get().address, stream);
  WriteMember<sym::game::CameraControllerStreamWrite>(g, w.camera_holder().Get().address, stream);
  WriteMember<sym::game::LightListWrite>(g, w.light_list().Get().address, stream);
  WriteMember<sym::game::ObjectTableWrite>(g, w.object_table().Get().address, stream);
  WriteMember<sym::game::LevelObjectsStreamWrite>(g, w.level_objects().Get().address, stream);
  WriteMember<sym::game::EntryListWrite>(g, w.path_list().Get().address, stream);
  WriteMember<sym::game::TextureEffectStreamWrite>(g, w.model_trees().Get().address, stream);
  WriteMember<sym::game::ChildListWrite>(g, w.child_list_owner().Get().address, stream);
  g.Call(sym::game::StreamClose, stream, 0u);
  // The old copy is released before the new one is kept, since keeping overwrites the pointer to
  // it.
  LevelRunReleasePath(g, self);
  LevelRunKeepPath(g, self, name);
  return 1;
}

u8 ComputeSaveSignature(Env& g, u32 data, u32 size, u32 signature) {
  const u32 handle = g.Call(sym::game::SdkXCalculateSignatureBegin, 0u);
  if (handle == kNoSignatureHandle) return 0;
  g.Call(sym::game::SdkXCalculateSignatureUpdate, handle, data, size);
  g.Call(sym::game::SdkXCalculateSignatureEnd, handle, signature);
  return 1;
}

void SetAudioPaused(Env& g, u32 flag) {
  const u32 paused = g[kAudioPausedFlag];
  // Any nonzero flag asks for a pause, but the command carries 1 or 0, not the flag itself. A
  // stored value other than 0 or 1 matches neither branch and stays.
  if (flag != 0 && paused == 0) {
    g.Call(sym::game::PostAudioCommand, kPauseCommand, 1u, 0u, 0u);
    g[kAudioPausedFlag] = 1;
  } else if (flag == 0 && paused == 1) {
    g.Call(sym::game::PostAudioCommand, kPauseCommand, 0u, 0u, 0u);
    g[kAudioPausedFlag] = 0;
  }
}

u32 GetMember2(Env& g, Guest<FrontEndScreen> self) {
  return g[self].entered();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::SceneWriteNamed),
    QV_SYMBOL_ROW(Cdecl, game::ComputeSaveSignature),
    QV_SYMBOL_ROW(Cdecl, game::SetAudioPaused),
    QV_SYMBOL_ROW(Thiscall, game::GetMember2),
};

}  // namespace
}  // namespace qv::game

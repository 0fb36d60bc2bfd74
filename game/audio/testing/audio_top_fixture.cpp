#include "game/audio/testing/audio_top_fixture.h"

#include <bit>

#include "game/audio/image_data.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game::testing {

// Arguments become u32 words whatever their declared type, so an s32 of -1 appears in the log as
// 0xFFFFFFFF and expectations must be written that way. The fake returns nothing, and only the
// name pointer is kept, which suits string literals.
template <class... A>
void AudioTopFixture::Logged(u32 entry, const char* name) {
  FakeAt<void(A...)>(entry, [this, name](A... args) {
    log.push_back({name, {static_cast<u32>(args)...}});
  });
}

void AudioTopFixture::SetUp() {
  GameFixture::SetUp();
  Env g = env();
  // The block is a guest address holding count words of 4 bytes. Command 19 with the words 5 and 7
  // is logged as {19, 5, 7}, while the answer callback receives 19 and {5, 7}.
  FakeAt<u32(u32, u32, u32)>(sym::game::RunAudioCommand.address,
                             [this](Env& guest, u32 command, u32 block, u32 count) {
                               std::vector<u32> words{command};
                               for (u32 i = 0; i < count; ++i)
                                 words.push_back(guest.Load<u32>(block + 4 * i));
                               // Logging takes a copy, so removing the leading command afterwards
                               // leaves the entry whole, and a callback that looks at the log
                               // already finds its own command there.
                               log.push_back({"cmd", words});
                               words.erase(words.begin());
                               return answer ? answer(command, words) : 0u;
                             });
  // Only the float at +24 of the caller's buffer is written; the rest of the frame keeps whatever
  // the caller had there.
  FakeAt<u32(u32, u32), Convention::kThiscall>(sym::game::CameraGetFrame.address,
                                               [this](Env& guest, u32, u32 out) {
                                                 guest.Store<f32>(out + 24, heading);
                                                 return out;
                                               });
  FakeAt<u32()>(sym::game::CrtRand.address, [this] {
    if (rolls.empty()) return 0u;
    const u32 r = rolls.front();
    rolls.pop_front();
    return r;
  });
  FakeAt<u32(u32, u32)>(sym::game::StopSoundHandle.address, [this](u32 set, u32 cue) {
    log.push_back({"stop handle", {set, cue}});
    return 0xFFFFFFFFu;
  });
  Logged<u32>(sym::game::SetReverbPreset.address, "reverb");
  Logged<u32>(sym::game::AudioCommandScript.address, "script");
  Logged<u32>(sym::game::SetLoopSoundState.address, "loop state");
  Logged<>(sym::game::StopSoundPoints.address, "stop points");
  Logged<>(sym::game::ClearDelayedCues.address, "clear cues");
  Logged<s32, u32>(sym::game::AddDelayedCue.address, "delayed cue");
  Logged<u32, s32>(sym::game::LoadAudioZones.address, "load zones");
  Logged<u32, s32>(sym::game::LoadSoundTriggers.address, "load triggers");
  Logged<u32, u32>(sym::game::FillAmbientSoundSources.address, "load points");
  Logged<s32, u32, u32>(sym::game::LookupSoundSet.address, "lookup");
  Logged<u32>(sym::game::UpdateAudioZone.address, "zones");
  Logged<u32>(sym::game::UpdateSoundTriggers.address, "triggers");
  Logged<>(sym::game::UpdateSoundPoints.address, "points");
  Logged<>(sym::game::UpdateDelayedCues.address, "delayed cues");
  Logged<>(sym::game::UpdateAmbientLoopFade.address, "ambient fade");
  // The music request's modes 1 to 4 in the routine's order.
  qv::testing::PlantFromLedger(g, {kMusicModeTable, kMusicModeCases, kMusicTrack.address,
                                   kAudioEnabled.address, kAudioPausedFlag.address});
  g[kAudioLevel] = 1;
  g[kScriptVoiceA] = 255;
  // The record is allocated here, but kActorPointer is not aimed at it until SetPlayer runs. The
  // listener differs: its 12 bytes, three floats, are linked at once.
  player = PlantRecord<ActorRecord>().address;
  listener = Allocate(12);
  g[kListenerPosition] = listener;
  const Guest<WorldRoot> root = PlantRecord<WorldRoot>();
  g[kWorldRootPointer] = root;
}

// The words arrive by value, so the insertion touches only the local copy. The result has the
// layout the command fake logs, which lets entries be compared with ==.
StreamCall AudioTopFixture::Cmd(u32 command, std::vector<u32> words) {
  words.insert(words.begin(), command);
  return {"cmd", words};
}

std::vector<StreamCall> AudioTopFixture::Commands() const {
  std::vector<StreamCall> commands;
  for (const StreamCall& c : log) {
    if (c.name == "cmd") commands.push_back(c);
  }
  return commands;
}

std::vector<std::string> AudioTopFixture::Names() const {
  std::vector<std::string> names;
  for (const StreamCall& c : log)
    names.push_back(c.name == "cmd" ? "cmd " + std::to_string(c.words[0]) : c.name);
  return names;
}

void AudioTopFixture::SetPlayer(f32 x, f32 y, f32 z) {
  Env g = env();
  g[kActorPointer] = Guest<ActorRecord>{player};
  const ActorRecord actor = g[Guest<ActorRecord>{player}];
  actor.position()[0] = x;
  actor.position()[1] = y;
  actor.position()[2] = z;
}

// The pointer is stored again on each call, so this also works after a test has cleared or
// redirected it.
void AudioTopFixture::SetListener(f32 x, f32 y, f32 z) {
  Env g = env();
  g[kListenerPosition] = listener;
  g.Store<f32>(listener, x);
  g.Store<f32>(listener + 4, y);
  g.Store<f32>(listener + 8, z);
}

void AudioTopFixture::SetClock(u32 time) {
  env()[CurrentWorldRoot(env())].time() = time;
}

}  // namespace qv::game::testing

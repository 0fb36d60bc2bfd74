/*
 * Carries a level's audio from loading its tables and sounds, through starting its music and
 * reverb, to shutting it down. Loading comes first, because it stores the level word that the
 * music start, the level reset and the sound set lookup read later. The two variant resets run the
 * plain reset before requesting a track of their own, so the stopping steps cannot cut that track
 * off. The music start raises the enabled flag here; the resets and the disable lower it.
 */
#include "game/audio/level_audio.h"

#include "game/audio/case_labels.h"
#include "game/audio/image_data.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kLevelAudioCommand = 6;
constexpr u32 kSegmentChannelCommand = 19;
constexpr u32 kSegmentStopCommand = 20;
constexpr u32 kSegmentSongCommand = 22;
constexpr u32 kStopAllMusicCommand = 27;

constexpr u32 kSharedLevel = 33;
constexpr u32 kSharedLevelAudio = 31;
constexpr u32 kFirstMusicLevel = 9;
// A count of levels: 9 to 29 have an entry, and level 30 is already outside.
constexpr u32 kMusicLevelSpan = 21;
constexpr u32 kFirstResetLevel = 5;
constexpr u32 kResetLevelSpan = 26;
constexpr u32 kStopScript = 1;
constexpr u32 kStopLoopState = 4;
constexpr u32 kFrontEndTrack = 2;
constexpr u32 kRareRoll = 69;
constexpr u32 kRollSpan = 100;

u32 Post(Env& g, u32 command, u32 w0 = 0) {
  return g.Call(sym::game::PostAudioCommand, command, w0, 0u, 0u);
}

void Music(Env& g, u32 track, u32 mode) {
  g.Call(sym::game::PlayMusic, track, mode, 0u);
}

void Reverb(Env& g, u32 preset) {
  g.Call(sym::game::SetReverbPreset, preset);
}

// The case the audio level picks, or none for a level outside the span.
std::optional<u32> LevelCase(Env& g, u32 first, u32 span, u32 bytes, u32 table,
                             std::span<const u32> labels) {
  return ByteTableCase(g, static_cast<u32>(s32{g[kAudioLevel]}), first, span, bytes, table, labels);
}

}  // namespace

void AudioLoadLevelSounds(Env& g, u32 level) {
  // Stored before the substitution, so later choices see 33 itself: 33 - 9 = 24 is past the 21
  // music levels and no track starts, and 33 - 5 = 28 is past the 26 reset levels, so the reset
  // takes its fallback.
  g[kAudioLevel] = static_cast<s32>(level);
  const u32 used = level == kSharedLevel ? kSharedLevelAudio : level;
  g.Call(sym::game::LoadAudioZones, kAudioZones.address, static_cast<s32>(used));
  g.Call(sym::game::LoadSoundTriggers, kSoundTriggers.address, static_cast<s32>(used));
  g.Call(sym::game::FillAmbientSoundSources, used, kSoundPoints.address);
  Post(g, kLevelAudioCommand, used);
  g.Call(sym::game::ClearDelayedCues);
  g[kNearbySoundTime] = 0;
}

void StartLevelMusic(Env& g) {
  Post(g, kSegmentSongCommand);
  Post(g, kSegmentChannelCommand);
  const auto labels = CaseLabels<kLevelMusicCaseCount>(g, kLevelMusicCases);
  const auto c =
      LevelCase(g, kFirstMusicLevel, kMusicLevelSpan, kLevelMusicBytes, kLevelMusicTable, labels);
  // A level outside the table counts as case 6, which requests no track or reverb but still
  // enables audio.
  switch (c.value_or(6)) {
    case 0:
      Music(g, 24, 1);
      break;
    case 1:
      Music(g, 5, 1);
      g[kEventMusicStopped] = 0;
      Reverb(g, 9);
      break;
    case 2:
      Music(g, 15, 1);
      Reverb(g, 17);
      break;
    case 3:
      Music(g, 36, 1);
      break;
    case 4:
      Music(g, 30, 1);
      break;
    case 5:
      Reverb(g, 10);
      break;
    case 6:
      break;
    default:  // a word the dispatcher ran
      return;
  }
  g[kAudioEnabled] = 1;
}

void ResetAudio(Env& g) {
  g.Call(sym::game::SetAudioPaused, 0u);
  Post(g, kSegmentStopCommand);
  g.Call(sym::game::StopMusic, 0u);
  g.Call(sym::game::StopSoundPoints);
  g.Call(sym::game::ClearDelayedCues);
  g.Call(sym::game::AudioCommandScript, kStopScript);
  Reverb(g, 0);
  Post(g, kStopAllMusicCommand);
  // State 4 stops the loop without a cue, where state 0 would first play the previous state's stop
  // cue.
  g.Call(sym::game::SetLoopSoundState, kStopLoopState);
  g[kAudioEnabled] = 0;
}

void ResetAudioToFrontEnd(Env& g) {
  ResetAudio(g);
  const u32 roll = g.Call(sym::game::CrtRand);
  // The remainder by 100 decides the mode: rolls of 69 and 169 both leave 69 and give mode 3,
  // while 70 gives mode 0.
  const s32 r =
      cpu::Divide<s32>(g.ctx, g.mem, s64{static_cast<s32>(roll)}, static_cast<s32>(kRollSpan),
                       sym::game::ResetAudioToFrontEnd.address)
          .remainder;
  Music(g, kFrontEndTrack, r == static_cast<s32>(kRareRoll) ? 3 : 0);
  g[kAudioEnabled] = 0;
}

void ResetAudioForLevel(Env& g) {
  ResetAudio(g);
  const auto labels = CaseLabels<kLevelResetCaseCount>(g, kLevelResetCases);
  const auto c =
      LevelCase(g, kFirstResetLevel, kResetLevelSpan, kLevelResetBytes, kLevelResetTable, labels);
  // Unlike in the music start, a level outside the table still gets a track here, that of case 1.
  switch (c.value_or(1)) {
    case 0:
      Music(g, 4, 4);
      break;
    case 1:
      Music(g, 3, 0);
      break;
    default:  // a word the dispatcher ran
      return;
  }
  g[kAudioEnabled] = 0;
}

void DisableAudio(Env& g) {
  Music(g, 0, 0);
  g[kAudioEnabled] = 0;
}

void AudioLoadRequest(Env& g, u32 name, u32 set) {
  // Passes the stored level, so level 33 asks as 33 and not as 31.
  g.Call(sym::game::LookupSoundSet, s32{g[kAudioLevel]}, name, set);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AudioLoadLevelSounds),
    QV_SYMBOL_ROW(Cdecl, game::StartLevelMusic),
    QV_SYMBOL_ROW(Cdecl, game::ResetAudio),
    QV_SYMBOL_ROW(Cdecl, game::ResetAudioToFrontEnd),
    QV_SYMBOL_ROW(Cdecl, game::ResetAudioForLevel),
    QV_SYMBOL_ROW(Cdecl, game::DisableAudio),
    QV_SYMBOL_ROW(Cdecl, game::AudioLoadRequest),
};

}  // namespace
}  // namespace qv::game

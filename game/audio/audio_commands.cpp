/*
 * Carries out a numbered audio command by looking the number up in the guest image's jump table,
 * reading six argument words from guest memory and running the case the table picks. The cases
 * mostly hand their words on to other guest routines, after scaling levels by the effects volume
 * or cutting voice handles to 16 bits. Volumes, the pause flag and the music fade live in guest
 * globals, so what one command stores decides what a later one does. A music request or a fading
 * stop stores the fade step, and the command that stops all music raises the fade flag without
 * setting a step of its own.
 */
#include "game/audio/audio_commands.h"

#include <array>

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/audio/voice_slot.h"
#include "game/common/guest_calls.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

// The cases in the order the routine lists their labels.
enum class Case : u32 {
  // The picked label's index is cast straight to this type, so a value must keep the position of
  // its label in the image's list. Several command numbers may share one case.
  kStartUp,
  kFrame,
  kZeroResult,
  kPause,
  kGlobalLoad,
  kLevelLoad,
  kSpeakerMode,
  kSilence,
  kVolume,
  kCue,
  kCueStereo,
  kCueLevels,
  kLoopSound,
  kVoiceLevels,
  kVoiceFrequency,
  kVoiceStop,
  kMusicRequest,
  kMusicStop,
  kSegmentStart,
  kSegmentStop,
  kSegmentSong,
  kListener,
  kQueueRequest,
  kVoiceLine,
  kPositioned,
  kStopAllMusic,
  kStopPlayer0,
  kMusicState,
  kExit,
};
// Catches a case added or dropped, but not two that have changed places.
static_assert(static_cast<u32>(Case::kExit) + 1 == kAudioCommandCaseCount);

constexpr u32 kLastCommand = kAudioCommandCount - 1;
constexpr s32 kFullLevel = 16383;
constexpr s32 kSettingSteps = 8;
// Cues from this sound number on pass 1 as the last word of the centre volume call, lower ones 0.
constexpr u32 kFirstSendSound = 9;
constexpr u32 kNoneWord = 0xFFFFFFFF;
constexpr u32 kLow16 = 0xFFFF;
constexpr s32 kMsPerSecond = 1000;
constexpr s64 kFramesPerSecond = 60;
constexpr u32 kStopAtOnce = 1;
constexpr u32 kMusicFormat = 1;
constexpr u32 kFadeOutMode = 3;

// Positions in the image's list of selector labels, in the same way as the command cases; the
// request's own selector reaches them only through the table.
enum Selector : u32 {
  kLoopTrack,
  kIndexedLoop,
  kTrackPair,
  kTrackTwo,
  kHeldTrack,
  kStart,
  kTrackThree
};

// What a selector settles before the request is made: the index into the music directory, the
// level to play at, and 1 to loop or 0 to play once.
struct Track {
  u32 entry;
  s32 level;
  u32 loops;
};

Guest<MusicPlayer> Player(u32 address) {
  return Guest<MusicPlayer>{address};
}

bool Player1Playing(Env& g) {
  // Only the playing state counts, so a player still priming is treated as not playing.
  return g[Player(kMusicPlayer1)].state() == kPlayerPlaying;
}

// A setting times a level over the setting's steps, in signed 32-bit arithmetic.
u32 Scaled(s32 setting, u32 level) {
  // The product is formed unsigned so that a large level wraps instead of overflowing a signed
  // type. The division is signed and drops the fraction towards zero: setting 4 with level 0x3FFF
  // gives 65532 / 8 = 8191, and with 0xFFFFFFFF gives -4 / 8 = 0.
  const s32 product = static_cast<s32>(static_cast<u32>(setting) * level);
  return static_cast<u32>(product / kSettingSteps);
}

u32 EffectsLevel(Env& g) {
  return Scaled(g[kEffectsVolume], kFullLevel);
}

// The drop a frame that fades the music level out over `ms` milliseconds. The divisor is
// formed in 64 bits, so no fade time makes it 0; a step that rounds to 0 while there is
// music to fade is 1, so that every fade ends.
s32 FadeStep(Env& g, u32 ms) {
  // A time of 0 asks for the image's default step, whatever the music level is.
  if (ms == 0) return g[kMusicFadeStepDefault];
  const s32 level = g[kMusicLevel];
  const s32 scaled = static_cast<s32>(static_cast<u32>(level) * static_cast<u32>(kMsPerSecond));
  // The time is taken as signed, so 0xFFFFFFFF is -1 ms and yields a negative step. An ordinary
  // case: level 8191 over 1500 ms is 8191000 / 90000 = 91 a frame.
  const s64 divisor = s64{static_cast<s32>(ms)} * kFramesPerSecond;
  const s32 step = static_cast<s32>(s64{scaled} / divisor);
  return step == 0 && level > 0 ? 1 : step;
}

void RequestTrack(Env& g, u32 selector, u32 index, u32 ms) {
  // The step and the auto-start flag are stored before the selector is looked at, so a request
  // with an unknown selector still changes both.
  g[kMusicFadeStep] = FadeStep(g, ms);
  g[kMusicAutoStart] = 1;
  if (selector >= kMusicSelectorCount) return;
  std::array<u32, kMusicSelectorCount> labels;
  for (u32 i = 0; i < kMusicSelectorCount; ++i)
    labels[i] = g.Load<u32>(kMusicSelectorCases + 4 * i);
  Track track;
  switch (JumpTableCase(g, kMusicSelectorTable, selector, labels)) {
    case kLoopTrack:
      track = {0, 0x29FF, 1};
      break;
    case kIndexedLoop:
      track = {index, 0x2900, 1};
      break;
    case kTrackPair:
      // Index 0 takes entry 1, index 1 takes entry 51 and any other index takes entry 52.
      track = {index == 0 ? 1u : index == 1 ? 51u : 52u, 0x1FFF, 0};
      break;
    case kTrackTwo:
      track = {2, 0x1FFF, 0};
      break;
    case kHeldTrack:
      // Takes back the 1 stored above, so this track is requested with auto-start off.
      g[kMusicAutoStart] = 0;
      track = {index, 0x3F00, 0};
      break;
    case kTrackThree:
      track = {3, 0x1FFF, 0};
      break;
    case kStart:
      // Leaves here because this selector names no track, and the directory must not be read for
      // it.
      g.Call(sym::game::RequestMusicPlayerStart, kMusicPlayer1);
      return;
    default:
      return;
  }
  // A directory entry is 8 bytes, an offset and then a length, while the request wants a start and
  // an end. Offset 0x9000 with length 0x109 is requested as 0x9000 to 0x9109.
  const u32 at = kMusicDirectory + 8 * track.entry;
  const s32 offset = g.Load<s32>(at);
  const s32 length = g.Load<s32>(at + 4);
  g.Call(sym::game::RequestMusic, kMusicFile.address, offset,
         static_cast<s32>(static_cast<u32>(offset) + static_cast<u32>(length)), kMusicFormat,
         track.loops, track.level, kFadeOutMode);
}

// Only the exact value 1 stops player 1 at once; any other value starts a fade and leaves the
// player running.
void StopOrFadeMusic(Env& g, u32 immediate, u32 ms) {
  if (immediate == kStopAtOnce) {
    g.Call(sym::game::StopMusicPlayer, kMusicPlayer1);
  } else {
    g[kMusicFadeStep] = FadeStep(g, ms);
    g[kMusicFadeOut] = 1;
  }
  // Dropped on both paths, so that a start still waiting cannot bring music back after the stop.
  g[kMusicStartPending] = 0;
}

void SetVolume(Env& g, u32 which, u32 value, u32 preview) {
  if (which != 0) {
    g[kMusicVolume] = static_cast<s32>(value);
    // The new volume is stored first. With player 1 not playing, that is all that happens and no
    // voice is touched.
    if (Player1Playing(g)) ApplyMusicLevel(g);
    return;
  }
  g[kEffectsVolume] = static_cast<s32>(value);
  g[kEffectLevel] = static_cast<u16>(Scaled(static_cast<s32>(value), kFullLevel));
  // The stream routine gets the raw setting, not the scaled level stored above.
  g.Call(sym::game::SetStreamLevel, static_cast<s32>(value));
  if (preview != 0) {
    // Must follow the store of the new setting, since the level is worked out from the global: the
    // preview is heard at the new volume.
    const u32 level = EffectsLevel(g);
    g.Call(sym::game::PlaySoundStereo, 1u, level, level);
  }
}

// The first word is tested first: all ones starts a new sound, and only then does all ones in the
// second word mean stop. Otherwise the voice is moved. A handle word such as 0x50044 names voice
// 0x44.
u32 Positioned(Env& g, const std::array<u32, 6>& w) {
  const auto at = [&](u32 i) { return static_cast<s32>(w[i]); };
  if (w[0] == kNoneWord)
    return g.Call(sym::game::StartPositionedSound, w[1], at(2), at(3), at(4), w[5]);
  const u32 voice = w[0] & kLow16;
  if (w[1] == kNoneWord) {
    // The voice is silenced before it is stopped, and the result is all ones whatever the stop
    // returns.
    g.Call(sym::game::SetVoiceVolume, voice, 0u, 0u);
    g.Call(sym::game::StopVoice, voice);
    return kNoneWord;
  }
  return g.Call(sym::game::MovePositionedSound, voice, at(2), at(3), at(4), w[5]);
}

}  // namespace

u32 AudioZeroResult(Env&) {
  return 0;
}

void AudioIdleHook(Env&) {}

// The count is ignored: six words are read for any command that gets as far as the block, so 24
// bytes must be readable there.
u32 RunAudioCommand(Env& g, u32 command, u32 block, u32) {
  if (command > kLastCommand) return 0;
  std::array<u32, kAudioCommandCaseCount> labels;
  for (u32 i = 0; i < kAudioCommandCaseCount; ++i)
    labels[i] = g.Load<u32>(kAudioCommandCases + 4 * i);
  const u32 picked = JumpTableCase(g, kAudioCommandTable, command, labels);
  // Both outcomes leave before the block is read.
  if (picked == kJumpedAway || picked == static_cast<u32>(Case::kExit)) return 0;
  std::array<u32, 6> w;
  for (u32 i = 0; i < w.size(); ++i) w[i] = g.Load<u32>(block + 4 * i);
  const s32 effects = g[kEffectsVolume];
  switch (static_cast<Case>(picked)) {
    case Case::kStartUp:
      return g.Call(sym::game::AudioStartUp);
    case Case::kFrame:
      g.Call(sym::game::RunAudioFrame);
      return 0;
    case Case::kZeroResult:
      return AudioZeroResult(g);
    case Case::kPause:
      // Repeating the current pause state makes no call to the voices.
      if (static_cast<s32>(w[0]) != g[kAudioPaused]) {
        g[kAudioPaused] = static_cast<s32>(w[0]);
        g.Call(sym::game::PauseAllVoices, w[0]);
      }
      return 0;
    case Case::kGlobalLoad:
      return g.Call(sym::game::LoadGlobalAudio);
    case Case::kLevelLoad:
      g.Call(sym::game::StopSegmentVoices);
      g.Call(sym::game::LoadLevelAudio, w[0]);
      g[kLevelAudioActive] = 1;
      return 0;
    case Case::kSpeakerMode:
      g.Call(sym::game::SetSpeakerMode, w[0]);
      // The music level is applied again after the mode change, and only while player 1 plays.
      if (Player1Playing(g)) ApplyMusicLevel(g);
      return 0;
    case Case::kSilence:
      g.Call(sym::game::SilenceAllVoices);
      g.Call(sym::game::FlushSoundRequests);
      return 0;
    case Case::kVolume:
      SetVolume(g, w[0], w[1], w[2]);
      return 0;
    case Case::kCue: {
      const u32 level = EffectsLevel(g);
      const u32 voice = g.Call(sym::game::PlaySoundStereo, w[0], level, level);
      // With no voice to be had, the handle must not reach the volume call.
      if (voice != kNoVoice)
        g.Call(sym::game::SetVoiceVolumeCentre, voice, level, w[0] >= kFirstSendSound ? 1u : 0u);
      return 0;
    }
    case Case::kCueStereo:
      g.Call(sym::game::PlaySoundStereo, w[0], Scaled(effects, w[1]), Scaled(effects, w[2]));
      return 0;
    case Case::kCueLevels:
      g.Call(sym::game::PlaySoundLevels, w[0], Scaled(effects, w[1]), Scaled(effects, w[2]),
             Scaled(effects, w[3]), Scaled(effects, w[4]));
      return 0;
    case Case::kLoopSound: {
      // The handle may come back with stray upper bits; 0xBEEF0042 is used and returned as 0x42.
      const u32 voice = g.Call(sym::game::AllocVoice, 0u, 0u) & kLow16;
      g.Call(sym::game::LoadSoundIntoVoice, voice, w[0]);
      g.Call(sym::game::EnableVoiceEffectSend, voice);
      g.Call(sym::game::PlayVoice, voice, 1u);
      return voice;
    }
    case Case::kVoiceLevels:
      g.Call(sym::game::SetVoiceVolume, w[0], Scaled(effects, w[1]), Scaled(effects, w[2]));
      return 0;
    case Case::kVoiceFrequency:
      g.Call(sym::game::SetVoiceFrequency, w[0] & kLow16, w[1] & kLow16);
      return 0;
    case Case::kVoiceStop:
      g.Call(sym::game::StopVoiceBuffer, w[0]);
      g.Call(sym::game::StopAndReleaseVoice, w[0]);
      return 0;
    case Case::kMusicRequest:
      RequestTrack(g, w[0], w[1], w[2]);
      return 0;
    case Case::kMusicStop:
      StopOrFadeMusic(g, w[0], w[1]);
      return 0;
    case Case::kSegmentStart:
      g.Call(sym::game::StartSegmentChannel);
      return 0;
    case Case::kSegmentStop:
      g.Call(sym::game::StopSegmentVoices);
      return 0;
    case Case::kSegmentSong:
      g.Call(sym::game::SelectSegmentSong, w[0]);
      return 0;
    case Case::kListener:
      g.Call(sym::game::SetListener, static_cast<s32>(w[0]), static_cast<s32>(w[1]),
             static_cast<s32>(w[2]), static_cast<s32>(w[3]));
      return 0;
    case Case::kQueueRequest:
      g.Call(sym::game::QueueSoundRequest, w[0], static_cast<s32>(w[1]), static_cast<s32>(w[2]),
             static_cast<s32>(w[3]), w[4], w[5]);
      return 0;
    case Case::kVoiceLine:
      return g.Call(sym::game::PlayVoiceLineAt, w[0], static_cast<s32>(w[1]),
                    static_cast<s32>(w[2]), static_cast<s32>(w[3]), w[4], w[5]);
    case Case::kPositioned:
      return Positioned(g, w);
    case Case::kStopAllMusic:
      // Player 0 stops at once, while the music fade runs at whatever step was last stored.
      g[kLevelAudioActive] = 0;
      g.Call(sym::game::StopMusicPlayer, kMusicPlayer0);
      g[kMusicFadeOut] = 1;
      g[kMusicStartPending] = 0;
      AudioIdleHook(g);
      return 0;
    case Case::kStopPlayer0:
      g.Call(sym::game::StopMusicPlayer, kMusicPlayer0);
      return 0;
    case Case::kMusicState:
      // A music volume of 0 also answers 1, so a caller cannot tell muted from playing.
      return g[kMusicVolume] == 0 || Player1Playing(g) ? 1 : 0;
    case Case::kExit:
      break;
  }
  return 0;
}

namespace {

// Registered as cdecl, so callers must pass the four words of the command on the stack.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RunAudioCommand),
    QV_SYMBOL_ROW(Cdecl, game::AudioZeroResult),
    QV_SYMBOL_ROW(Cdecl, game::AudioIdleHook),
};

}  // namespace
}  // namespace qv::game

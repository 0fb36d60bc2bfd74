/*
 * Hands numbered audio commands to the game's dispatcher, with their argument words in a zeroed
 * block of guest stack. The cue, pitch and music routines all come down to Post, which builds the
 * block and passes back the dispatcher's result. The music routines share kMusicTrack in guest
 * memory: PlayMusic compares a request with it and then updates it, and StopMusic posts nothing
 * unless a track is recorded there. The table at the end registers the routines under their guest
 * calling conventions.
 */
#include "game/audio/audio_posting.h"

#include <array>
#include <initializer_list>

#include "game/audio/image_data.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kBlockWords = 16;
constexpr u32 kBlockBytes = 4 * kBlockWords;
constexpr u32 kBlockOffset = kBlockBytes + 4;  // ebp - 68, the locals' bottom

constexpr u32 kSpeakerModeCommand = 7;
constexpr u32 kCueCommand = 10;
constexpr u32 kFrequencyCommand = 15;
constexpr u32 kMusicCommand = 17;
constexpr u32 kMusicStopCommand = 18;
constexpr u32 kSegmentStopCommand = 20;
constexpr u32 kVoiceLineCommand = 25;
constexpr u32 kStopAllMusicCommand = 27;
// The command the stop at a level change posts with an empty block.
constexpr u32 kLevelChangeCommand = 4;

constexpr u32 kFlaggedCue = 0x2000004;
constexpr u32 kFlaggedVoiceLine = 31;
constexpr u32 kFlat = 1;
constexpr u32 kNoVoiceWord = 0xFFFFFFFF;
constexpr u32 kPitchBase = 22050;
constexpr s32 kNoTrack = -1;
// Stored as the current track, it differs from both kNoTrack and an ordinary request, so StopMusic
// posts its stop and PlayMusic takes the request for a change.
constexpr s32 kForcedTrack = 666;
constexpr u32 kStopAtOnce = 1;

// The music request's selectors by mode.
constexpr u32 kLoopSelector = 1;
constexpr u32 kHeldSelector = 4;
constexpr u32 kModeThreeSelector = 6;
// The values are positions in kMusicModeCases, not the mode argument, which counts from one: mode
// 3 gives 2, the track pair.
enum MusicMode : u32 { kModeLoop, kModeHeld, kModeTrackPair, kModeFixed };

// The command's words in a block of the routine's own frame, the words after them zero.
u32 Post(Env& g, u32 command, std::initializer_list<u32> words) {
  GuestFrame frame(g, 0, kBlockBytes);
  const u32 block = frame.Local(kBlockOffset, kBlockBytes);
  // Clearing has to come before the stores, or the words past the arguments would keep old stack
  // contents.
  GuestMemset(g, block, 0, kBlockBytes);
  u32 at = block;
  for (const u32 w : words) {
    g.Store<u32>(at, w);
    at += 4;
  }
  // The last argument counts words, not bytes. The frame is still open here, so the block stays
  // reserved while the command runs.
  return g.Call(sym::game::RunAudioCommand, command, block, static_cast<u32>(words.size()));
}

void Cue(Env& g, u32 cue) {
  PostAudioCommand(g, kCueCommand, cue, 0, 0);
}

}  // namespace

u32 PostAudioCommand(Env& g, u32 command, u32 w0, u32 w1, u32 w2) {
  return Post(g, command, {w0, w1, w2});
}

u32 PostAudioCommand5(Env& g, u32 command, u32 w0, u32 w1, u32 w2, u32 w3, u32 w4) {
  return Post(g, command, {w0, w1, w2, w3, w4});
}

u32 PostAudioCommand6(Env& g, u32 command, u32 w0, u32 w1, u32 w2, u32 w3, u32 w4, u32 w5) {
  return Post(g, command, {w0, w1, w2, w3, w4, w5});
}

// The second argument is part of the guest signature and has no effect on the posted words.
void PlaySoundCue(Env& g, u32 cue, u32) {
  Cue(g, cue);
}

void PlaySoundCue0(Env& g, u32) {
  Cue(g, 0);
}

void PlaySoundCue1(Env& g, u32) {
  Cue(g, 1);
}

void PlaySoundCue2(Env& g) {
  Cue(g, 2);
}

void PlaySoundCue4(Env& g) {
  Cue(g, 4);
}

void PlaySoundCue6(Env& g) {
  Cue(g, 6);
}

void PlaySoundCueFlagged(Env& g) {
  Cue(g, kFlaggedCue);
  PostAudioCommand6(g, kVoiceLineCommand, kFlaggedVoiceLine, 0, 0, 0, 0, kFlat);
}

void PlaySoundCueFlaggedB(Env& g) {
  PlaySoundCueFlagged(g);
}

void PostAudioCommand7(Env& g, u32 value) {
  PostAudioCommand(g, kSpeakerModeCommand, value, 0, 0);
}

// voice_word is the guest address of a voice number, not the number itself. The offset is added
// modulo 2^32, so -50 gives 22050 - 50 = 22000. The result is 1 whether or not a command was
// posted.
u32 SetSoundPitch(Env& g, u32 voice_word, u32 offset) {
  if (g[kAudioEnabled] != 0) {
    const u32 voice = g.Load<u32>(voice_word);
    if (voice != kNoVoiceWord)
      PostAudioCommand(g, kFrequencyCommand, voice, kPitchBase + offset, 0);
  }
  return 1;
}

void PlayMusic(Env& g, u32 track, u32 mode, u32 fade) {
  const auto t = static_cast<s32>(track);
  // Mode and fade are not compared, so the current track asked for in another mode posts nothing.
  if (g[kMusicTrack] == t) return;
  // The old track is stopped with the fade of the new request.
  if (g[kMusicTrack] != kNoTrack) PostAudioCommand(g, kMusicStopCommand, 0, fade, 0);
  g[kMusicTrack] = t;
  u32 selector = track;
  u32 index = 0;
  // Mode 0 wraps to 0xFFFFFFFF and fails the range check like a mode past the table. The track
  // itself is then the selector: track 9 with fade 5 posts {9, 0, 5}.
  const u32 at = mode - 1;
  if (at < kMusicModeCount) {
    std::array<u32, kMusicModeCount> labels;
    for (u32 i = 0; i < kMusicModeCount; ++i) labels[i] = g.Load<u32>(kMusicModeCases + 4 * i);
    switch (JumpTableCase(g, kMusicModeTable, at, labels)) {
      case kModeLoop:
        selector = kLoopSelector;
        index = track;
        break;
      case kModeHeld:
        selector = kHeldSelector;
        index = track;
        break;
      case kModeTrackPair:
        // The low bit of the random number picks index 1 or 2, and the track stays the selector:
        // 0x4001 gives 2.
        index = 1 + (g.Call(sym::game::CrtRand) & 1);
        break;
      case kModeFixed:
        selector = kModeThreeSelector;
        break;
      default:  // a word the dispatcher ran
        return;
    }
  }
  PostAudioCommand(g, kMusicCommand, selector, index, fade);
}

void StopMusic(Env& g, u32 fade) {
  if (g[kMusicTrack] == kNoTrack) return;
  // A fade of 1 is a switch, not a length: it posts {1, 0, 0}, while other values go in the second
  // word, as {0, fade, 0}.
  if (fade == kStopAtOnce) {
    PostAudioCommand(g, kMusicStopCommand, kStopAtOnce, 0, 0);
  } else {
    PostAudioCommand(g, kMusicStopCommand, 0, fade, 0);
  }
  g[kMusicTrack] = kNoTrack;
}

void StopMusicNow(Env& g) {
  StopMusic(g, 0);
}

void StopMusicAndSoundPoints(Env& g) {
  StopMusic(g, 0);
  g.Call(sym::game::StopSoundPoints);
}

// Commands 4 and 27 go out regardless of the track; the music stop between them needs a current
// one.
void AudioStopAndPost(Env& g) {
  PostAudioCommand(g, kLevelChangeCommand, 0, 0, 0);
  StopMusic(g, kStopAtOnce);
  PostAudioCommand(g, kStopAllMusicCommand, 0, 0, 0);
}

void AudioMovieStart(Env& g) {
  // The marker gets StopMusic past its check for no track, so the stop is posted even when no
  // music was current. StopMusic then leaves kNoTrack behind.
  g[kMusicTrack] = kForcedTrack;
  PostAudioCommand(g, kSegmentStopCommand, 0, 0, 0);
  StopMusic(g, kStopAtOnce);
  // From here on SetSoundPitch posts nothing until the flag is set again.
  g[kAudioEnabled] = 0;
}

namespace {

// PlaySoundCue0 and PlaySoundCue1 are thiscall, so their unread argument comes in ecx; the other
// rows are cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PostAudioCommand),
    QV_SYMBOL_ROW(Cdecl, game::PostAudioCommand5),
    QV_SYMBOL_ROW(Cdecl, game::PostAudioCommand6),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundCue),
    QV_SYMBOL_ROW(Thiscall, game::PlaySoundCue0),
    QV_SYMBOL_ROW(Thiscall, game::PlaySoundCue1),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundCue2),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundCue4),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundCue6),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundCueFlagged),
    QV_SYMBOL_ROW(Cdecl, game::PlaySoundCueFlaggedB),
    QV_SYMBOL_ROW(Cdecl, game::PostAudioCommand7),
    QV_SYMBOL_ROW(Cdecl, game::SetSoundPitch),
    QV_SYMBOL_ROW(Cdecl, game::PlayMusic),
    QV_SYMBOL_ROW(Cdecl, game::StopMusic),
    QV_SYMBOL_ROW(Cdecl, game::StopMusicNow),
    QV_SYMBOL_ROW(Cdecl, game::StopMusicAndSoundPoints),
    QV_SYMBOL_ROW(Cdecl, game::AudioStopAndPost),
    QV_SYMBOL_ROW(Cdecl, game::AudioMovieStart),
};

}  // namespace
}  // namespace qv::game

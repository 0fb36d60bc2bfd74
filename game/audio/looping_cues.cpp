/*
 * Runs loops that play until told to stop, each tracked by a voice word holding either the playing
 * voice or kNoVoice. The start, stop and level helpers test that word first, so a repeated start
 * posts nothing, nor does a stop with nothing held. Switching the ambient loop on starts it
 * silent; the fade routine must then be called repeatedly to move its level and, after a
 * switch-off, to release the voice. An action that yields a cue stops the state and script loops
 * through their ordinary entry points and leaves the ambient loop alone.
 */
#include "game/audio/looping_cues.h"

#include <algorithm>
#include <array>
#include <optional>

#include "game/audio/audio_posting.h"
#include "game/audio/case_labels.h"
#include "game/audio/image_data.h"
#include "game/audio/voice_slot.h"
#include "game/common/guest_calls.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kCueCommand = 10;
constexpr u32 kLoopCommand = 13;
constexpr u32 kLevelsCommand = 14;
constexpr u32 kStopCommand = 16;
constexpr u32 kVoiceLineCommand = 25;
constexpr u32 kStopAllMusicCommand = 27;
constexpr u32 kFull = 0xFFFF;
constexpr u32 kFlat = 1;

constexpr s32 kLoopIdle = 0;
constexpr s32 kFadingIn = 1;
constexpr s32 kFadingOut = 2;
// About a quarter of kFull. Eight steps of 2048 make 16384 and are capped here at 16383; going
// down by 150, the 109th step leaves 33 and the 110th falls below zero and ends the loop.
constexpr s32 kTopLevel = 0x3FFF;
constexpr s32 kFadeInStep = 2048;
constexpr s32 kFadeOutStep = 150;
constexpr u32 kAmbientCue = 0x1000013;

// Cues surround their loop in threes: state 2 starts with 0x1000009, loops 0x100000A and stops
// with 0x1000005 + 3 * 2 = 0x100000B.
constexpr u32 kStopCueBase = 0x1000005;
constexpr u32 kStopCueStride = 3;
constexpr u32 kLoopFrequency = 22050;
constexpr u32 kStateLoops[3] = {0x1000007, 0x100000A, 0x100000D};
// The state the resets give to stop the loop.
constexpr u32 kStopState = 4;
constexpr u32 kStopScript = 1;

constexpr s32 kScriptLevel = 6;
constexpr s32 kFinalLevel = 23;
constexpr s32 kCueMode = 6;
constexpr s32 kBonusMode = 12;
constexpr u32 kFirstAction = 19;
// The largest offset still accepted, not a count: actions 19 to 52 are looked up. Action 18 wraps
// to a huge unsigned offset and fails the same test as 53.
constexpr u32 kActionSpan = 33;

u32 Post(Env& g, u32 command, u32 w0, u32 w1 = 0, u32 w2 = 0) {
  return PostAudioCommand(g, command, w0, w1, w2);
}

void Cue(Env& g, u32 cue) {
  Post(g, kCueCommand, cue);
}

void LineFlat(Env& g, u32 line) {
  PostAudioCommand6(g, kVoiceLineCommand, line, 0, 0, 0, 0, kFlat);
}

u32 RandomBit(Env& g) {
  return g.Call(sym::game::CrtRand) & 1;
}

// A looping bank sound held in the voice word, started at full level unless one is held.
void StartHeld(Env& g, Guest<u16> voice, u32 sound) {
  if (g[voice] != kNoVoice) return;
  // Only the low half of the answer is kept: 0xABCD0025 is held as 0x25, and the level command
  // below sends that held value.
  g[voice] = static_cast<u16>(Post(g, kLoopCommand, sound));
  Post(g, kLevelsCommand, g[voice], kFull, kFull);
}

void StopHeld(Env& g, Guest<u16> voice) {
  if (g[voice] == kNoVoice) return;
  Post(g, kStopCommand, g[voice]);
  g[voice] = static_cast<u16>(kNoVoice);
}

// Level 0 mutes a loop without giving up its voice, so a later full level brings the same loop
// back.
void LevelHeld(Env& g, Guest<u16> voice, u32 level) {
  if (g[voice] != kNoVoice) Post(g, kLevelsCommand, g[voice], level, level);
}

void StopStateLoop(Env& g) {
  if (g[kLoopSoundVoice] == kNoVoice) return;
  StopHeld(g, kLoopSoundVoice);
  g[kLoopSoundFrequency] = static_cast<s32>(kLoopFrequency);
}

void StartStateLoop(Env& g, u32 sound) {
  // The start cue plays even while a voice is held, but StartHeld then does nothing: going from
  // state 2 to 3 plays state 3's cue and leaves state 2's loop running.
  Cue(g, sound - 1);
  StartHeld(g, kLoopSoundVoice, sound);
}

bool InLevel(Env& g, s32 level) {
  return g[kAudioLevel] == level;
}

// The action's cue, or none when the action changes nothing at all.
std::optional<u32> ActionCue(Env& g, u32 action) {
  const u32 at = action - kFirstAction;
  if (at > kActionSpan) return std::nullopt;
  const u32 index = g.Load<u8>(kActionCueBytes + at);
  const s32 mode = g.Load<s32>(kCurrentLevelNumber);
  const auto labels = CaseLabels<kActionCueCaseCount>(g, kActionCueCases);
  switch (JumpTableCase(g, kActionCueTable, index, labels)) {
    case 0:
      return 0x1000020;
    case 1:
    case 9:
      return 0x100001B + RandomBit(g);
    case 2:
      return 0x100001F;
    case 3:
      return 0x1000019 + RandomBit(g);
    case 4:
      return 0x1000017 + RandomBit(g);
    case 5:
      return 0x1000016;
    case 6:
      return 0x1000022;
    case 7:
      return 0x1000024;
    case 8:
      return 0x100001D;
    case 10:
      return 0x100001E;
    case 11:
      return 0x1000021;
    case 12:
      return 0x1000023;
    case 13:
      // The random bit is drawn only in mode 6; other modes take the fixed cue and leave the
      // generator untouched.
      return mode == kCueMode ? 0x2000011 + RandomBit(g) : 0x2000014;
    case 14:
      return mode == kCueMode ? 0x200000F + RandomBit(g) : 0x2000013;
    case 15:
      if (mode == kBonusMode) return 0x200003F;
      return std::nullopt;
    case 16:
      return 0x2000019 + RandomBit(g);
    default:  // the case that does nothing, and a word the dispatcher ran
      return std::nullopt;
  }
}

}  // namespace

void SetAmbientLoop(Env& g, u32 on) {
  if ((on & 0xFF) != 0) {
    // A loop still fading out keeps its voice and its level is not reset, so the fade-in rises
    // from wherever it had got to.
    if (g[kAmbientLoopVoice] == kNoVoice) {
      g[kAmbientLoopVoice] = static_cast<u16>(Post(g, kLoopCommand, kAmbientCue));
      Post(g, kLevelsCommand, g[kAmbientLoopVoice], 0, 0);
    }
    g[kAmbientLoopState] = kFadingIn;
    return;
  }
  if (g[kAmbientLoopState] != kLoopIdle) g[kAmbientLoopState] = kFadingOut;
}

void UpdateAmbientLoopFade(Env& g) {
  const s32 state = g[kAmbientLoopState];
  if (state == kFadingIn) {
    // The state stays kFadingIn at the top, so later updates keep posting the top level.
    g[kAmbientLoopLevel] = std::min(g[kAmbientLoopLevel] + kFadeInStep, kTopLevel);
    const auto level = static_cast<u32>(s32{g[kAmbientLoopLevel]});
    Post(g, kLevelsCommand, g[kAmbientLoopVoice], level, level);
  } else if (state == kFadingOut) {
    g[kAmbientLoopLevel] -= kFadeOutStep;
    if (g[kAmbientLoopLevel] >= 0) {
      const auto level = static_cast<u32>(s32{g[kAmbientLoopLevel]});
      Post(g, kLevelsCommand, g[kAmbientLoopVoice], level, level);
      return;
    }
    g[kAmbientLoopLevel] = 0;
    // Idle is set only when a voice is released; without one the state stays kFadingOut and
    // further updates hold the level at 0.
    if (g[kAmbientLoopVoice] != kNoVoice) {
      StopHeld(g, kAmbientLoopVoice);
      g[kAmbientLoopState] = kLoopIdle;
    }
  }
}

void SetLoopSoundState(Env& g, u32 state) {
  u32 stored = state;
  if (state < kLoopStateCount) {
    const auto labels = CaseLabels<kLoopStateCount>(g, kLoopStateCases);
    const u32 c = JumpTableCase(g, kLoopStateTable, state, labels);
    switch (c) {
      case 0: {
        // The stop cue belongs to the state being left, so that state is read before the new one
        // is stored at the end.
        const s32 previous = g[kLoopSoundState];
        if (previous >= 1 && previous <= 3)
          Cue(g, kStopCueBase + kStopCueStride * static_cast<u32>(previous));
        StopStateLoop(g);
        break;
      }
      case 1:
        StopStateLoop(g);
        // Stored as 0, so a following request for state 0 finds no previous loop and plays no stop
        // cue.
        stored = 0;
        break;
      case 2:
      case 3:
      case 4:
        StartStateLoop(g, kStateLoops[c - 2]);
        break;
      default:  // a word the dispatcher ran
        return;
    }
  }
  g[kLoopSoundState] = static_cast<s32>(stored);
}

void AudioCommandScript(Env& g, u32 script) {
  if (script >= kAudioScriptCount) return;
  const bool level6 = InLevel(g, kScriptLevel);
  const auto labels = CaseLabels<kAudioScriptCount>(g, kAudioScriptCases);
  switch (JumpTableCase(g, kAudioScriptTable, script, labels)) {
    case 0:
      StartHeld(g, kScriptVoiceA, 0x2000013);
      break;
    case 1:
      StopHeld(g, kScriptVoiceA);
      StopHeld(g, kScriptVoiceB);
      break;
    case 2:
      Cue(g, 0x2000015);
      LineFlat(g, 13);
      LevelHeld(g, kScriptVoiceA, 0);
      break;
    case 3:
      Cue(g, 0x2000016);
      LevelHeld(g, kScriptVoiceA, kFull);
      break;
    case 4:
      Cue(g, RandomBit(g) != 0 ? 0x2000017 : 0x2000018);
      break;
    case 5:
      StartHeld(g, kScriptVoiceB, 0x2000014);
      break;
    case 6:
      StopHeld(g, kScriptVoiceB);
      break;
    case 7:
      // The level 6 sounds sit four below the others, here 0x200000B against 0x200000F, and
      // likewise in cases 9, 10 and 11.
      StartHeld(g, kScriptVoiceA, level6 ? 0x200000B : 0x200000F);
      break;
    case 8:
    case 13:
      StopHeld(g, kScriptVoiceA);
      break;
    case 9:
      Cue(g, level6 ? 0x200000D : 0x2000011);
      LineFlat(g, 13);
      LevelHeld(g, kScriptVoiceA, 0);
      break;
    case 10:
      Cue(g, level6 ? 0x200000E : 0x2000012);
      LevelHeld(g, kScriptVoiceA, kFull);
      break;
    case 11:
      Cue(g, level6 ? 0x200000C : 0x2000010);
      break;
    case 12:
      StartHeld(g, kScriptVoiceA, InLevel(g, kFinalLevel) ? 0x2000016 : 0x200002A);
      LineFlat(g, 32);
      break;
    default:  // a word the dispatcher ran
      break;
  }
}

void PlayActionCue(Env& g, u32 action) {
  const auto cue = ActionCue(g, action);
  // No cue also means no silencing: the music and the loops play on.
  if (!cue) return;
  PlaySoundCue(g, *cue, 0);
  Post(g, kStopAllMusicCommand, 0);
  // State 4 keeps the loop's own stop cue from sounding on top of the action's cue.
  SetLoopSoundState(g, kStopState);
  AudioCommandScript(g, kStopScript);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetAmbientLoop),
    QV_SYMBOL_ROW(Cdecl, game::UpdateAmbientLoopFade),
    QV_SYMBOL_ROW(Cdecl, game::SetLoopSoundState),
    QV_SYMBOL_ROW(Cdecl, game::AudioCommandScript),
    QV_SYMBOL_ROW(Cdecl, game::PlayActionCue),
};

}  // namespace
}  // namespace qv::game

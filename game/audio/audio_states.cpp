/*
 * Turns a story state or an object's event into a fixed run of audio commands. Both entry points
 * find their case through jump tables in guest memory, so the tables decide which case a state or
 * level runs. Event cases match the object's kind, send delayed cues at once and keep the
 * immediate cue in EventCues until the end; some also run an audio state in between. Around music
 * requests the code writes kMusicTrack itself, to force a later change or to keep PlayMusic from
 * posting a stop.
 */
#include "game/audio/audio_states.h"

#include <algorithm>
#include <array>
#include <optional>

#include "game/audio/case_labels.h"
#include "game/audio/image_data.h"
#include "game/audio/listener_math.h"
#include "game/audio/voice_slot.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

constexpr u32 kCueCommand = 10;
constexpr u32 kLoopCommand = 13;
constexpr u32 kLevelsCommand = 14;
constexpr u32 kStopCommand = 16;
constexpr u32 kMusicCommand = 17;
constexpr u32 kMusicStopCommand = 18;
constexpr u32 kSegmentSongCommand = 22;
constexpr u32 kVoiceLineCommand = 25;
constexpr u32 kLoopFlagSelector = 5;
constexpr u32 kListenerLineRange = 500;
constexpr u32 kFull = 0xFFFF;
// Must equal the value PlayMusic and StopMusic test for, since it is written straight into the
// track they share.
constexpr s32 kNoTrack = -1;
constexpr s32 kForcedTrack = 666;
constexpr u32 kNoCue = 0xFFFFFFFF;

constexpr u32 kFirstEventLevel = 1;
constexpr u32 kEventLevelSpan = 30;
// With a span of 24 the range runs from 0x400024C to 0x4000263.
constexpr u32 kFirstTenKind = 0x400024C;
constexpr u32 kTenKindSpan = 24;
// With a span of 15 the range runs from 0x4000120 to 0x400012E.
constexpr u32 kFirstElevenKind = 0x4000120;
constexpr u32 kElevenKindSpan = 15;
constexpr u32 kEventCue = 0x1000012;

// The third word is fixed at zero, so a command that needs it has to call PostAudioCommand
// directly.
u32 Post(Env& g, u32 command, u32 w0 = 0, u32 w1 = 0) {
  return g.Call(sym::game::PostAudioCommand, command, w0, w1, 0u);
}

void Music(Env& g, u32 track, u32 mode, u32 fade) {
  g.Call(sym::game::PlayMusic, track, mode, fade);
}

// A music request after which any request, or stop, is posted as a change.
void MusicMarked(Env& g, u32 track, u32 mode, u32 fade) {
  Music(g, track, mode, fade);
  // Has to follow the request, because PlayMusic records the real track. With 666 stored, a second
  // request for track 9 no longer matches and goes out again.
  g[kMusicTrack] = kForcedTrack;
}

// A music request before which no stop is posted, then marked.
void MusicClearedMarked(Env& g, u32 track, u32 mode, u32 fade) {
  // PlayMusic posts its stop when a track is current, so clearing it first leaves just the new
  // request: state 14 posts {4, 49, 1500} alone.
  g[kMusicTrack] = kNoTrack;
  MusicMarked(g, track, mode, fade);
}

// Posts the music command without PlayMusic, so the current track is neither checked nor changed.
void LoopFlag(Env& g) {
  Post(g, kMusicCommand, kLoopFlagSelector);
}

// Takes the first and third floats at the listener's position, but the middle coordinate from
// kListenerHeight. Fractions are cut toward zero: 12.5 becomes 12 and -7.5 becomes -7, sent as
// 0xFFFFFFF9.
void LineAtListener(Env& g, u32 line) {
  const u32 listener = g[kListenerPosition];
  g.Call(sym::game::PostAudioCommand6, kVoiceLineCommand, line, Truncated(g.Load<f32>(listener)),
         static_cast<u32>(s32{g[kListenerHeight]}), Truncated(g.Load<f32>(listener + 8)),
         kListenerLineRange, 0u);
}

void Cue(Env& g, u32 cue) {
  g.Call(sym::game::PlaySoundCue, cue, 0u);
}

void Reverb(Env& g, u32 preset) {
  g.Call(sym::game::SetReverbPreset, preset);
}

// The music faded out over `fade`, no track current, then the state's sequence.
void FadeToState(Env& g, u32 fade, u32 state) {
  // Posted directly rather than through StopMusic, so the fade goes out even when no track is
  // current.
  Post(g, kMusicStopCommand, 0, fade);
  // Must come before the state runs, or its PlayMusic would see the old track and post a second
  // stop.
  g[kMusicTrack] = kNoTrack;
  UpdateAudioState(g, state);
}

// What an object event of a level posts: the immediate cue, and a delayed cue with its
// delay, given before the extra steps.
struct EventCues {
  // Zero is a cue in its own right, the one PlaySoundCue0 posts, so all ones stands for none.
  u32 cue = kNoCue;
  // Must be set before Later or Both is called; PlayObjectEventCues does so right after making the
  // object.
  Env* g = nullptr;
  void Later(s32 delayed, u32 delay) const { g->Call(sym::game::AddDelayedCue, delayed, delay); }
  // The delayed cue is handed over at once, while the immediate one is just stored, so it is
  // posted after whatever else the case does.
  void Both(u32 now, s32 delayed, u32 delay) {
    cue = now;
    Later(delayed, delay);
  }
};

// Case 10's sub-cases, reached through its table or straight from the level's.
void RunTenSubCase(EventCues& e, u32 sub) {
  switch (sub) {
    case 0:
      e.cue = 0x2000027;
      break;
    case 1:
      e.Both(0x2000029, 0x2000033, 3);
      break;
    case 2:
      e.Both(kEventCue, 0x2000028, 3);
      break;
    case 3:
    case 4:
      e.Both(kEventCue, 0x2000033, 800);
      break;
    case 5:
      e.Both(kEventCue, 0x2000033, 1000);
      break;
    default:  // sub-case g, and a word the dispatcher ran
      break;
  }
}

// Positions 0 and 2 are separate labels with the same effect, so both must stay listed.
void RunElevenSubCase(EventCues& e, u32 sub) {
  switch (sub) {
    case 0:
    case 2:
      e.Both(kEventCue, 0x2000033, 3);
      break;
    case 1:
      e.Both(kEventCue, 0x2000036, 2000);
      break;
    case 3:
      e.Both(kEventCue, 0x2000033, 1500);
      break;
    default:  // sub-case e, and a word the dispatcher ran
      break;
  }
}

// The case of a kind range's own table, none outside the range.
std::optional<u32> KindSubCase(Env& g, u32 kind, u32 first, u32 span, u32 table,
                               std::span<const u32> labels) {
  // The subtraction is unsigned, so one comparison covers both ends: 0x400024B wraps to
  // 0xFFFFFFFF, 0x4000263 gives 23 and is the last inside, and 0x4000264 gives 24 and is out.
  const u32 at = kind - first;
  if (at >= span) return std::nullopt;
  return JumpTableCase(g, table, at, labels);
}

void RunEventCase(Env& g, EventCues& e, u32 c, u32 kind) {
  // The switch counts from zero while the Ten and Eleven names count from one, so they belong to
  // cases 9 and 10 here. Position 11 is not listed and falls to the default.
  switch (c) {
    case 0:
      if (kind == 0x40000C4)
        e.cue = 0x2000003;
      else if (kind == 0x40000B7)
        e.cue = 0x2000001;
      break;
    case 1:
      if (kind == 0x40001D9) e.Both(kEventCue, 0x2000020, 1500);
      break;
    case 2:
      // The range covers 0x400004D and 0x400004E; 0x4000052 is a single kind apart from it.
      if ((kind >= 0x400004D && kind < 0x400004F) || kind == 0x4000052) e.cue = 0x2000022;
      break;
    case 3:
      if (kind == 0x40000C8) e.cue = 0x2000024;
      break;
    case 4:
      if (kind == 0x40000F9)
        e.Both(kEventCue, 0x2000025, 700);
      else if (kind == 0x40000FA)
        e.cue = kEventCue;
      break;
    case 5:
      if (kind != 0x400007F) break;
      e.Both(kEventCue, 0x2000026, 700);
      // Runs between the delayed cue, already sent, and the immediate cue, still waiting in e. The
      // order is delayed cue, fade, state 5's music, cue.
      FadeToState(g, 1500, 5);
      break;
    case 6:
      if (kind == 0x40001C9 || kind == 0x40001CA) e.Both(kEventCue, 0x2000018, 1000);
      break;
    case 7:
      if (kind == 0x4000073)
        e.Later(0x2000025, 2);
      else if (kind == 0x4000078)
        e.Both(kEventCue, 0x2000024, 650);
      break;
    case 8:
      // The flag lets this event through once; later ones do nothing until it is zero again.
      if (kind != 0x40000AF || g[kEventMusicStopped] != 0) break;
      FadeToState(g, 1500, 0);
      // Played here instead of being left in e.cue, which stays empty, so the final post does not
      // repeat it.
      Cue(g, 0x2000027);
      g[kEventMusicStopped] = 1;
      break;
    case 9: {
      const auto labels = CaseLabels<kEventCueTenCaseCount>(g, kEventCueTenCases);
      const auto sub = KindSubCase(g, kind, kFirstTenKind, kTenKindSpan, kEventCueTenTable, labels);
      // A kind outside the range has no sub-case and posts nothing.
      if (sub) RunTenSubCase(e, *sub);
      break;
    }
    case 10: {
      const auto labels = CaseLabels<kEventCueElevenCaseCount>(g, kEventCueElevenCases);
      const auto sub =
          KindSubCase(g, kind, kFirstElevenKind, kElevenKindSpan, kEventCueElevenTable, labels);
      if (sub) RunElevenSubCase(e, *sub);
      break;
    }
    case 12:
      if (kind == 0x4000061) FadeToState(g, 2500, 10);
      break;
    case 13:
      if (kind == 0x40003B7) e.Both(kEventCue, 0x2000024, 2000);
      break;
    case 14:
      if (kind == 0x4000012)
        e.Both(kEventCue, 0x2000030, 900);
      else if (kind == 0x40001F3 || kind == 0x4000048)
        e.Both(kEventCue, 0x200002F, 3);
      break;
    case 15:
      if (kind == 0x4000087)
        e.Both(kEventCue, 0x2000024, 300);
      else if (kind == 0x4000088)
        e.Both(kEventCue, 0x2000024, 700);
      break;
    case 16:
      if (kind == 0x4000196)
        e.Later(0x2000026, 3);
      else if (kind == 0x40001C0)
        e.Both(kEventCue, 0x2000025, 3);
      else if (kind == 0x40001BF)
        e.Both(kEventCue, 0x2000025, 160);
      break;
    case 17:
      if (kind == 0x4000119 || kind == 0x400011A) e.Both(kEventCue, 0x2000025, 700);
      break;
    case 18:
      if (kind == 0x400012D || kind == 0x400012E)
        e.Both(kEventCue, 0x2000025, 500);
      else if (kind == 0x4000132)
        e.Both(kEventCue, 0x2000024, 300);
      break;
    case 19:
      if (kind == 0x4000062)
        e.Both(kEventCue, 0x2000025, 3);
      else if (kind == 0x40000E9 || kind == 0x40000EA)
        e.cue = 0x200000F;
      break;
    default:  // case 12 (none), and a word the dispatcher ran
      break;
  }
}

}  // namespace

void UpdateAudioState(Env& g, u32 state) {
  // Has to precede the lookup, because the state indexes the table directly.
  if (state >= kAudioStateCount) return;
  const auto labels = CaseLabels<kAudioStateCaseCount>(g, kAudioStateCases);
  // The result is the position of the state's label, so several states can share a case and the
  // case numbers need not match the states.
  switch (JumpTableCase(g, kAudioStateTable, state, labels)) {
    case 0:
      MusicMarked(g, 9, 2, 0);
      break;
    case 1:
    case 6:
    case 11:
    case 15:
    case 23:
    case 27:
      LoopFlag(g);
      break;
    case 2:
      Music(g, 8, 1, 0);
      Post(g, kSegmentSongCommand, 1);
      break;
    case 3:
      LineAtListener(g, 6);
      break;
    case 4:
      Music(g, 10, 2, 300);
      LoopFlag(g);
      // Set after PlayMusic, which has just recorded track 10; LoopFlag does not touch the track.
      g[kMusicTrack] = kForcedTrack;
      break;
    case 5:
      MusicMarked(g, 25, 2, 0);
      break;
    case 7:
      Music(g, 20, 1, 0);
      Reverb(g, 12);
      break;
    case 8:
      LineAtListener(g, 3);
      break;
    case 9:
      Cue(g, 0x200001B);
      break;
    case 10:
      MusicMarked(g, 17, 2, 0);
      break;
    case 12:
    case 20:
      Music(g, 16, 1, 0);
      break;
    case 13:
      g.Call(sym::game::AddDelayedCue, s32{0x2000022}, 1200u);
      break;
    case 14:
      MusicClearedMarked(g, 49, 2, 1500);
      break;
    case 16:
      Music(g, 35, 1, 0);
      break;
    case 17:
      // The long fade is posted by hand because PlayMusic would stop the old track with the new
      // request's fade of 0. Clearing the track then keeps it from posting that second stop.
      Post(g, kMusicStopCommand, 0, 3000);
      g[kMusicTrack] = kNoTrack;
      Music(g, 30, 1, 0);
      break;
    case 18:
      MusicClearedMarked(g, 31, 2, 2000);
      break;
    case 19:
      LoopFlag(g);
      Reverb(g, 9);
      break;
    case 21:
      LineAtListener(g, 20);
      break;
    case 22:
      MusicMarked(g, 38, 2, 0);
      break;
    case 24:
      Music(g, 37, 1, 0);
      break;
    case 25:
      LineAtListener(g, 25);
      break;
    case 26:
      MusicMarked(g, 43, 2, 0);
      break;
    case 28:
      Music(g, 41, 1, 0);
      break;
    case 29:
      LineAtListener(g, 30);
      break;
    case 30:
      // A voice already held means the loop was started earlier, so the cue and the loop are not
      // posted again.
      if (g[kScriptVoiceA] != kNoVoice) break;
      Cue(g, 0x2000019);
      // The loop command answers with the voice, of which the low 16 bits are kept: 0xABCD0042 is
      // stored as 0x42. The levels command below needs that number, so it comes after.
      g[kScriptVoiceA] = static_cast<u16>(Post(g, kLoopCommand, 0x200001B));
      g.Call(sym::game::PostAudioCommand, kLevelsCommand, u32{g[kScriptVoiceA]}, kFull, kFull);
      break;
    case 31:
      if (g[kScriptVoiceA] == kNoVoice) break;
      // The voice number has to be read for the stop before the next line clears it.
      Post(g, kStopCommand, g[kScriptVoiceA]);
      // Without this state 30 would find the voice held and never start the loop again.
      g[kScriptVoiceA] = static_cast<u16>(kNoVoice);
      break;
    default:  // case 33, and a word the dispatcher ran
      break;
  }
}

void PlayObjectEventCues(Env& g, u32 kind) {
  EventCues e;
  e.g = &g;
  // Level 0 wraps to 0xFFFFFFFF and level 31 gives 30, so both miss the table and no cue is
  // posted.
  const u32 at = static_cast<u32>(s32{g[kAudioLevel]}) - kFirstEventLevel;
  if (at < kEventLevelSpan) {
    // The level's labels, then case 10's sub-cases, which a level may name directly.
    std::array<u32, kEventCueCaseCount + kEventCueTenCaseCount> labels;
    const auto cases = CaseLabels<kEventCueCaseCount>(g, kEventCueCases);
    const auto ten = CaseLabels<kEventCueTenCaseCount>(g, kEventCueTenCases);
    std::copy(cases.begin(), cases.end(), labels.begin());
    // Sub-case labels follow the level labels, so a position from kEventCueCaseCount up means that
    // the level's entry points straight at a sub-case.
    std::copy(ten.begin(), ten.end(), labels.begin() + kEventCueCaseCount);
    const u32 c = JumpTableCase(g, kEventCueTable, at, labels);
    // The dispatcher has already run the word's target, so no case is run and no cue is posted
    // here.
    if (c == kJumpedAway) return;
    if (c < kEventCueCaseCount) {
      RunEventCase(g, e, c, kind);
    } else {
      // Taking off the level labels gives the sub-case number. The kind is not looked at on this
      // path.
      RunTenSubCase(e, c - kEventCueCaseCount);
    }
  }
  // Comes last, so the cue follows the delayed cue and any fade or state the case ran.
  if (e.cue != kNoCue) Post(g, kCueCommand, e.cue);
}

namespace {

// Makes both routines callable as cdecl at their guest addresses.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::UpdateAudioState),
    QV_SYMBOL_ROW(Cdecl, game::PlayObjectEventCues),
};

}  // namespace
}  // namespace qv::game

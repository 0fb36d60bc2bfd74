/*
 * Turns a position, the listener and the current level into audio commands. UpdateSoundSource runs
 * one SoundSet: it tests the distance against the set's range, posts the commands for line, pitch
 * and cue, and returns the voice word that the caller keeps in the set for the next update. The
 * other picks choose a sound id by the current level, through byte tables in guest memory or a
 * fixed range of kinds. BodySoundCue, PlayLevelSoundAt and PlayKindSoundAt post through
 * PostSoundPosition, where a zero kAudioEnabled silences them; PlayLevelCue posts directly and
 * reads no such flag.
 */
#include "game/audio/sound_sources.h"

#include <algorithm>
#include <array>

#include "game/audio/case_labels.h"
#include "game/audio/image_data.h"
#include "game/audio/listener_math.h"
#include "game/common/float_helpers.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

constexpr u32 kCueCommand = 10;
constexpr u32 kFrequencyCommand = 15;
constexpr u32 kQueueCommand = 24;
constexpr u32 kVoiceLineCommand = 25;
constexpr u32 kPositionedCommand = 26;
// The signed form is compared with the set's fields; kNoneWord is the same bit pattern as an
// argument or result.
constexpr s32 kNone = -1;
constexpr u32 kNoneWord = 0xFFFFFFFF;

constexpr u32 kNeutralFrequency = 22050;
constexpr u32 kNearingFrequency = 25000;
constexpr u32 kLeavingFrequency = 18000;

constexpr u32 kFirstSoundLevel = 2;
// The level spans count from level 2: 29 reaches level 30, 18 reaches level 19 and 24 reaches
// level 25.
constexpr u32 kLevelSoundSpan = 29;
constexpr u32 kKindSoundSpan = 18;
constexpr u32 kLevelCueSpan = 24;
constexpr u32 kNearRange = 50;
constexpr u32 kFarRange = 75;

// The kind sound's cues and its case B range.
constexpr u32 kKindCueA = 0x2000030;
constexpr u32 kKindCue = 0x2000029;
constexpr u32 kFirstPlayKind = 0x4000002;
// Covers kinds 0x4000002 to 0x40000DF.
constexpr u32 kPlayKindSpan = 222;
constexpr std::array<u32, 7> kKindsA = {0x400002B, 0x400002E, 0x4000031, 0x40000DB,
                                        0x40000F0, 0x4000192, 0x4000193};
constexpr std::array<u32, 3> kKindsC = {0x4000016, 0x4000152, 0x400016A};
constexpr std::array<u32, 2> kKindsD = {0x4000112, 0x4000114};

// The nearby sounds: level 4's kinds, level 27's by its table.
constexpr s32 kNearbyLevelA = 4;
constexpr s32 kNearbyLevelB = 27;
constexpr u32 kFirstNearbyKindA = 0x7100027;
constexpr u32 kLastNearbyKindA = 0x7100030;
constexpr u32 kFirstNearbyKindB = 0x7100000;
constexpr u32 kNearbyKindSpanB = 27;

// The range is both the distance tested by BodySoundCue and the range posted with the sound; the
// cooldown is in units of the world clock.
struct NearbySound {
  u32 sound;
  s32 range;
  u32 cooldown;
};

template <size_t N>
bool Listed(const std::array<u32, N>& kinds, u32 kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A negative level becomes a huge word, -1 giving 0xFFFFFFFF, and so lies past the end of the
// level tables' spans.
u32 AudioLevelWord(Env& g) {
  return static_cast<u32>(s32{g[kAudioLevel]});
}

// A position is the guest address of three consecutive floats; axis 1 is the height.
f32 Axis(Env& g, u32 position, u32 axis) {
  return g.Load<f32>(position + 4 * axis);
}

// A difference truncated as it lies on the x87 stack, not stored as a float first.
u32 TruncatedDifference(Env& g, f32 at, f32 from) {
  return Truncated(cpu::ApplyPrecision(g.ctx, static_cast<f64>(at) - from));
}

// Level 4 accepts its kinds by an inclusive range, level 27 looks them up by table, and other
// levels have no nearby sound.
std::optional<NearbySound> ChooseNearbySound(Env& g, u32 kind) {
  const s32 level = g[kAudioLevel];
  if (level == kNearbyLevelA) {
    if (kind >= kFirstNearbyKindA && kind <= kLastNearbyKindA)
      return NearbySound{0x2000008, 75, 400};
    return std::nullopt;
  }
  if (level != kNearbyLevelB) return std::nullopt;
  const auto labels = CaseLabels<kNearbySoundCaseCount>(g, kNearbySoundCases);
  const auto c = ByteTableCase(g, kind, kFirstNearbyKindB, kNearbyKindSpanB, kNearbySoundBytes,
                               kNearbySoundTable, labels);
  // A kind outside the table's span has no case; 2 sends it to the silent default.
  switch (c.value_or(2)) {
    case 0:
      return NearbySound{0x2000009, 95, 400};
    case 1:
      return NearbySound{0x200000A, 40, 1000};
    default:  // nothing, and a word the dispatcher ran
      return std::nullopt;
  }
}

}  // namespace

u32 UpdateSoundSource(Env& g, Guest<SoundSet> self, u32 position) {
  if (g[kAudioEnabled] == 0 || self.address == 0) {
    if (self.address != 0) g.Call(sym::game::StopSoundHandle, self.address, 0u);
    return kNoneWord;
  }
  const SoundSet set = g[self];
  const bool held = set.held_cue() != kNone;
  // A voice left in the set does not count here: without a held cue or a cue there is nothing to
  // place.
  if (!held && set.cue() == kNone) return kNoneWord;
  const u32 listener = g[kListenerPosition];
  const bool flat = set.flat() != 0;
  // Height is added last, and only for a set that is not flat. Floating-point sums round step by
  // step, so the order x, z, y is part of the result.
  SquareSum d2_sum(g);
  d2_sum.Add(GuestDifference(g, Axis(g, position, 0), Axis(g, listener, 0)));
  d2_sum.Add(GuestDifference(g, Axis(g, position, 2), Axis(g, listener, 2)));
  if (!flat) d2_sum.Add(GuestDifference(g, Axis(g, position, 1), Axis(g, listener, 1)));
  const f32 d2 = d2_sum.Stored();
  const u32 range = set.range();
  const auto reach = static_cast<s32>(range * range);
  // Written as a negated "greater than" so that a NaN distance also counts as out of range.
  // Equality is out too: range 10 with a squared distance of 100 fails.
  if (!(static_cast<f64>(reach) > d2)) {
    // The voice gets the positioned command with none in the cue's place, and the result none
    // makes the caller drop its handle.
    if (set.voice() != kNone)
      g.Call(sym::game::PostAudioCommand6, kPositionedCommand, static_cast<u32>(s32{set.voice()}),
             kNoneWord, Truncated(Axis(g, position, 0)), Truncated(Axis(g, position, 1)),
             Truncated(Axis(g, position, 2)), range);
    return kNoneWord;
  }
  const u32 x = Truncated(Axis(g, position, 0));
  const u32 z = Truncated(Axis(g, position, 2));
  const auto height = static_cast<u32>(s32{g[kListenerHeight]});
  // Posted on each update in range, before the held and queued cues part ways, and at the
  // listener's height even when the set is not flat.
  if (set.line() != kNone)
    g.Call(sym::game::PostAudioCommand6, kVoiceLineCommand, static_cast<u32>(s32{set.line()}), x,
           height, z, range, 0u);
  const u32 y = flat ? height : Truncated(Axis(g, position, 1));
  // A queued cue yields no voice for the caller to keep, hence the result none.
  if (!held) {
    g.Call(sym::game::PostAudioCommand6, kQueueCommand, static_cast<u32>(s32{set.cue()}), x, y, z,
           range, u32{set.byte30()});
    return kNoneWord;
  }
  const auto voice = static_cast<u32>(s32{set.voice()});
  // The pitch compares this squared distance with the one kept by the last update, so word34 may
  // be overwritten only afterwards. Closeness wins over direction, and an unchanged distance
  // counts as leaving.
  if (set.variant() != 0) {
    if (set.voice() != kNone) {
      u32 frequency = kLeavingFrequency;
      if (d2 < g[kNeutralPitchReach]) {
        frequency = kNeutralFrequency;
      } else if (d2 < static_cast<f32>(u16{set.word34()})) {
        frequency = kNearingFrequency;
      }
      g.Call(sym::game::PostAudioCommand, kFrequencyCommand, voice, frequency, 0u);
    }
    // Only the low 16 bits survive: a squared distance of 90000 is kept as 24464.
    set.word34() = static_cast<u16>(Truncated(d2));
  }
  // On a first update the voice is still none; the result is the handle that later updates pass
  // here.
  return g.Call(sym::game::PostAudioCommand6, kPositionedCommand, voice,
                static_cast<u32>(s32{set.held_cue()}), x, y, z, range);
}

void PostSoundPosition(Env& g, u32 sound, u32 position, u32 range) {
  if (g[kAudioEnabled] == 0) return;
  g.Call(sym::game::PostAudioCommand6, kQueueCommand, sound, Truncated(Axis(g, position, 0)),
         Truncated(Axis(g, position, 1)), Truncated(Axis(g, position, 2)), range, 0u);
}

void PlayLevelSoundAt(Env& g, u32 position, u32 variant) {
  // One number serves twice: it selects the table set and is added to the sound id, so case 0
  // gives 0x200001E for a non-zero variant and 0x200001F for zero.
  const u32 list = variant != 0 ? 0 : 1;
  const auto labels = CaseLabels<kLevelSoundCaseCount>(g, kLevelSoundCases[list]);
  const auto c = ByteTableCase(g, AudioLevelWord(g), kFirstSoundLevel, kLevelSoundSpan,
                               kLevelSoundBytes[list], kLevelSoundTables[list], labels);
  if (!c) return;
  // The sound of variant 0 is the next id after the non-zero variant's.
  u32 sound = 0;
  u32 range = kNearRange;
  switch (*c) {
    case 0:
      sound = 0x200001E;
      break;
    case 1:
      sound = 0x2000019;
      break;
    case 2:
    case 4:
      sound = 0x2000025;
      break;
    case 3:
      sound = 0x200001D;
      break;
    case 5:
    case 8:
      sound = 0x2000023;
      break;
    // Same sound as cases 5 and 8, but carried to 75 instead of 50.
    case 6:
      sound = 0x2000023;
      range = kFarRange;
      break;
    case 7:
      sound = 0x2000026;
      break;
    default:  // a word the dispatcher ran
      return;
  }
  PostSoundPosition(g, sound + list, position, range);
}

void PlayKindSoundAt(Env& g, u32 kind, u32 position) {
  const auto labels = CaseLabels<kKindSoundCaseCount>(g, kKindSoundCases);
  const auto c = ByteTableCase(g, AudioLevelWord(g), kFirstSoundLevel, kKindSoundSpan,
                               kKindSoundBytes, kKindSoundTable, labels);
  if (!c) return;
  switch (*c) {
    case 0:
      if (Listed(kKindsA, kind)) PostSoundPosition(g, kKindCueA, position, kNearRange);
      break;
    case 1: {
      const auto play_labels = CaseLabels<kKindPlayCaseCount>(g, kKindPlayCases);
      const auto play = ByteTableCase(g, kind, kFirstPlayKind, kPlayKindSpan, kKindPlayBytes,
                                      kKindPlayTable, play_labels);
      // An empty result compares unequal to 0, so a kind outside the span stays silent like one
      // whose case is 1.
      if (play == 0u) PostSoundPosition(g, kKindCue, position, kNearRange);
      break;
    }
    case 2:
      if (Listed(kKindsC, kind)) PostSoundPosition(g, kKindCue, position, kNearRange);
      break;
    case 3:
      // Tested before either post, so the sound at the body and the one at the fixed position come
      // together or not at all.
      if (!Listed(kKindsD, kind)) break;
      PostSoundPosition(g, kKindCue, position, kFarRange);
      PostSoundPosition(g, kKindCue, kKindSoundFixedPosition, kFarRange);
      break;
    default:  // case E, and a word the dispatcher ran
      break;
  }
}

void BodySoundCue(Env& g, u32 kind, u32 position) {
  const auto chosen = ChooseNearbySound(g, kind);
  if (!chosen) return;
  const u32 listener = g[kListenerPosition];
  // Height plays no part. The differences are unsigned words, yet a negative one squares correctly
  // in wrapping arithmetic: -52 gives 2704.
  const u32 dx = TruncatedDifference(g, Axis(g, position, 0), Axis(g, listener, 0));
  const u32 dz = TruncatedDifference(g, Axis(g, position, 2), Axis(g, listener, 2));
  const auto reach = static_cast<u32>(chosen->range) * static_cast<u32>(chosen->range);
  const u32 now = g[CurrentWorldRoot(g)].time();
  // One stored time serves all kinds, so a sound from one body holds back the others. It moves on
  // only when this test passes, and the clock must exceed it, not just reach it.
  if (static_cast<s32>(dx * dx + dz * dz) < static_cast<s32>(reach) && now > g[kNearbySoundTime]) {
    PostSoundPosition(g, chosen->sound, position, static_cast<u32>(chosen->range));
    g[kNearbySoundTime] = now + chosen->cooldown;
  }
}

void PlayLevelCue(Env& g) {
  const auto labels = CaseLabels<kLevelCueCaseCount>(g, kLevelCueCases);
  const auto c = ByteTableCase(g, AudioLevelWord(g), kFirstSoundLevel, kLevelCueSpan,
                               kLevelCueBytes, kLevelCueTable, labels);
  if (!c) return;
  constexpr std::array<u32, 4> kCues = {0x2000021, 0x200002B, 0x2000040, 0x2000029};
  // The size check leaves cases from 4 on silent and keeps the index inside the array.
  if (*c < kCues.size()) g.Call(sym::game::PostAudioCommand, kCueCommand, kCues[*c], 0u, 0u);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::UpdateSoundSource), QV_SYMBOL_ROW(Cdecl, game::PostSoundPosition),
    QV_SYMBOL_ROW(Cdecl, game::PlayLevelSoundAt),  QV_SYMBOL_ROW(Cdecl, game::PlayKindSoundAt),
    QV_SYMBOL_ROW(Cdecl, game::BodySoundCue),      QV_SYMBOL_ROW(Cdecl, game::PlayLevelCue),
};

}  // namespace
}  // namespace qv::game

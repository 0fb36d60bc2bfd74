/*
 * Fills a sound set from an object's name and the level. The lookup resets the record, lets the
 * first matching rule store its values, then derives has_sound from what was stored. The order
 * matters: a rule writes just the values it gives and relies on the reset for the rest, and the
 * closing step reads the cues the rule left. Rules name their keys by number, and the texts are
 * read from guest memory during the lookup.
 */
#include "game/audio/sound_set_lookup.h"

#include "game/audio/image_data.h"
#include "game/common/guest_text.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr s32 kNone = -1;
constexpr u16 kDefaultRange = 45;
constexpr u32 kFirstResetByte = 28;
// Covers bytes 28 to 33; the word at 34 keeps whatever it held.
constexpr u32 kResetBytes = 6;
// The closing rule's keys and lengths.
constexpr u32 kSilentKeyA = 28;
constexpr u32 kSilentLengthA = 8;
constexpr u32 kSilentKeyB = 123;
constexpr u32 kSilentLengthB = 5;
constexpr u32 kPairLength = 2;
constexpr u32 kPairStart = 2;

// The order of the rows is part of the rules, since the first one that holds ends the search.
constexpr SoundSetRule kLevel1[] = {
    {{1, NameTest::kFirst, 5}, {.held = 0x2000000, .range = 60}},
    {{2, NameTest::kWhole}, {.held = 0x2000002, .range = 60}},
};
constexpr SoundSetRule kLevel30[] = {
    {{201, NameTest::kFirst, 5}, {.held = 0x2000021, .range = 60}},
    {{202, NameTest::kFirst, 4}, {.held = 0x2000022, .range = 60}},
    {{87, NameTest::kFirst, 4}, {.held = 0x2000015}},
    {{203, NameTest::kFirst, 7}, {.held = 0x2000018}},
    {{172, NameTest::kFirst, 4}, {.cue = 0x2000019}},
    {{204, NameTest::kFirst, 4}, {.cue = 0x200001A}},
    {{58, NameTest::kFirst, 4}, {.cue = 0x200001B}},
    {{205, NameTest::kFirst, 4}, {.cue = 0x200001C}},
    {{206, NameTest::kFirst, 3}, {.cue = 0x200001D}},
    {{207, NameTest::kFirst, 3}, {.cue = 0x200001E, .line = 29}},
    {{44, NameTest::kFirst, 4}, {.cue = 0x2000017}},
    {{208, NameTest::kFirst, 4}, {.cue = 0x2000016}},
    {{74, NameTest::kFirst, 3}, {.cue = 0x200001F}},
    {{209, NameTest::kFirst, 5}, {.cue = 0x200001F}},
};

// The rules of the level's group: levels 2 to 29 have none until their rows are known,
// since a partial table would match names that unknown earlier rows decide.
std::span<const SoundSetRule> RulesOfLevel(s32 level) {
  if (level == 1) return kLevel1;
  if (level == 30) return kLevel30;
  return {};
}

u32 KeyText(Env& g, u32 key) {
  // Keys count from 1, so key 201 is the table's word 200, at byte 800.
  return g.Load<u32>(kSoundSetKeyTexts + 4 * (key - 1));
}

bool Holds(Env& g, u32 name, const SoundSetTest& t) {
  const u32 key = KeyText(g, t.key);
  switch (t.test) {
    case NameTest::kFirst:
      return GuestStrncmp(g, name, key, t.length) == 0;
    case NameTest::kCharacters3To4:
      // A name of one character would put the start of the comparison past its terminator. With
      // two characters it starts on the terminator and fails to match.
      return GuestStrlen(g, name) >= kPairStart &&
             GuestStrncmp(g, name + kPairStart, key, kPairLength) == 0;
    case NameTest::kWhole:
      return GuestStrcmp(g, name, key) == 0;
    case NameTest::kFirstAnyCase:
      return GuestStrnicmp(g, name, key, t.length) == 0;
  }
  return false;
}

void Store(Env& g, const SoundSet& s, const SoundSetValues& v) {
  if (v.cue) s.cue() = *v.cue;
  if (v.held) s.held_cue() = *v.held;
  if (v.random != 0) {
    // A random rule must give held as well, since it is read here without a check. With held
    // 0x2000027 and random 7, a draw of 9 stores 0x2000029. Other rules draw nothing, so they
    // leave the random sequence alone.
    s.held_cue() = *v.held + static_cast<s32>(g.Call(sym::game::CrtRand) % v.random);
    s.variant() = 1;
  }
  if (v.line) s.line() = *v.line;
  if (v.paired) s.paired_cue() = *v.paired;
  if (v.stop) s.stop_cue() = *v.stop;
  if (v.range) s.range() = *v.range;
  if (v.offset) s.offset() = *v.offset;
  if (v.flat) s.flat() = 1;
}

}  // namespace

// A handle in voice is overwritten here, not stopped.
void ResetSoundSet(Env& g, Guest<SoundSet> set) {
  const SoundSet s = g[set];
  s.voice() = kNone;
  s.cue() = kNone;
  s.held_cue() = kNone;
  s.line() = kNone;
  s.paired_cue() = kNone;
  s.stop_cue() = kNone;
  s.range() = kDefaultRange;
  s.offset() = 0;
  for (u32 i = 0; i < kResetBytes; ++i) g.Store<u8>(set.address + kFirstResetByte + i, 0);
}

void ApplySoundSetRules(Env& g, s32 level, u32 name, Guest<SoundSet> set,
                        std::span<const SoundSetRule> rules) {
  const SoundSet s = g[set];
  for (const SoundSetRule& rule : rules) {
    const SoundSetValues* values = &rule.values;
    bool absent = false;
    for (const LevelValues& l : rule.per_level) {
      if (l.level != level) continue;
      // A level's values replace the rule's as a whole: a held cue given only by the rule is not
      // stored for that level.
      values = &l.values;
      absent = l.absent;
    }
    // A rule absent from this level is passed over and the search goes on, unlike a rule with
    // empty values, which ends it.
    if (absent || !Holds(g, name, rule.test)) continue;
    if (rule.further && Holds(g, name, *rule.further)) values = &rule.further_values;
    Store(g, s, *values);
    return;
  }
}

void CloseSoundSet(Env& g, u32 name, Guest<SoundSet> set) {
  const SoundSet s = g[set];
  // A paired or stop cue alone does not count as a sound.
  if (s.cue() != kNone || s.held_cue() != kNone || s.line() != kNone) s.has_sound() = 1;
  // Comes last so that it overrides the line above; the cues and range stay stored, and just the
  // flag is cleared.
  if (GuestStrncmp(g, name, KeyText(g, kSilentKeyA), kSilentLengthA) == 0 ||
      GuestStrncmp(g, name, KeyText(g, kSilentKeyB), kSilentLengthB) == 0)
    s.has_sound() = 0;
}

void LookupSoundSet(Env& g, s32 level, u32 name, Guest<SoundSet> set) {
  ResetSoundSet(g, set);
  ApplySoundSetRules(g, level, name, set, RulesOfLevel(level));
  CloseSoundSet(g, name, set);
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::LookupSoundSet)};

}  // namespace
}  // namespace qv::game

#pragma once
// The sound set an object or emitter gets by name for the current level: the set reset,
// then the rules of the level's group tried in order against the name with the image's
// key texts, the first that holds deciding, and the closing rule on hasSound. The rules are
// declarative rows; only the groups of levels 1 and 30 are known, the others hold none.

#include <optional>
#include <span>

#include "game/audio/sound_set.h"
#include "runtime/guest.h"

namespace qv::game {

enum class NameTest : u8 {
  kFirst,           // the first n characters (strncmp)
  kCharacters3To4,  // characters 3 and 4 against the key's first two
  kWhole,           // strcmp
  kFirstAnyCase,    // the first n characters, case-blind (_strnicmp)
};

struct SoundSetTest {
  u32 key;  // K1 to K209
  NameTest test;
  u32 length = 0;
};

// What a rule stores after the reset; what is not given is not stored, and a rule that
// stores nothing still ends the search. A random rule stores held + rand() % random and
// variant 1.
struct SoundSetValues {
  std::optional<s32> cue = {}, held = {}, line = {}, paired = {}, stop = {};
  std::optional<u16> range = {};
  std::optional<s16> offset = {};
  bool flat = false;
  u32 random = 0;
};

// A level of the group whose values differ from the rule's, or that lacks the rule.
struct LevelValues {
  s32 level;
  SoundSetValues values = {};
  bool absent = false;
};

struct SoundSetRule {
  SoundSetTest test;
  SoundSetValues values = {};
  std::span<const LevelValues> per_level = {};
  // When the further test holds too, its values apply instead.
  std::optional<SoundSetTest> further = std::nullopt;
  SoundSetValues further_values = {};
};

void ResetSoundSet(Env& g, Guest<SoundSet> set);
void ApplySoundSetRules(Env& g, s32 level, u32 name, Guest<SoundSet> set,
                        std::span<const SoundSetRule> rules);
void CloseSoundSet(Env& g, u32 name, Guest<SoundSet> set);
void LookupSoundSet(Env& g, s32 level, u32 name, Guest<SoundSet> set);

}  // namespace qv::game

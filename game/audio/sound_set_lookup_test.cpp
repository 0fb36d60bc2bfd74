// The sound-set lookup by name with planted key texts: the reset, the rules of levels 1 and
// 30, the closing rule, and the forms of the other groups' rules as test rows (nothing
// ending the search, the further test, per-level values, case-blind and character tests,
// the random held cue).

#include "game/audio/sound_set_lookup.h"

#include <deque>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"

namespace qv::game::sound_set_lookup_test {
namespace {

constexpr s32 kNone = -1;

// The defaults are the state after a reset, so an expectation written as {} means that no value
// was stored.
struct Expected {
  s32 cue = kNone, held = kNone, line = kNone, paired = kNone, stop = kNone;
  u16 range = 45;
  s16 offset = 0;
  u8 has_sound = 0, flat = 0, variant = 0;
};

// Plants the key texts, one sound set and a scripted random source, so each test decides which
// names match and what is drawn.
class SoundSetLookup : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Every key a text no test name begins with, until a test gives it one.
    for (u32 k = 1; k <= 209; ++k) Key(k, "#key" + std::to_string(k));
    set = PlantRecord<SoundSet>();
    rand = std::make_unique<testing::ScriptedRand>();
  }
  void TearDown() override {
    rand.reset();
    GameFixture::TearDown();
  }
  void Key(u32 k, const std::string& text) {
    env().Store<u32>(kSoundSetKeyTexts + 4 * (k - 1), PlantText(text));
  }
  // Fills all 36 bytes before a lookup, so a field that the reset leaves alone shows up as 0x5A
  // instead of passing as a zero.
  void Junk() {
    for (u32 i = 0; i < 36; ++i) env().Store<u8>(set.address + i, 0x5A);
  }
  void Lookup(s32 level, const std::string& name) {
    Junk();
    CallCdecl<void>(sym::game::LookupSoundSet.address, level, PlantText(name), set.address);
  }
  // Follows the same three steps as LookupSoundSet, but with the test's own rows in place of the
  // level's group.
  void Apply(s32 level, const std::string& name, std::span<const SoundSetRule> rules) {
    Junk();
    const u32 text = PlantText(name);
    Env g = env();
    ResetSoundSet(g, set);
    ApplySoundSetRules(g, level, text, set, rules);
    CloseSoundSet(g, text, set);
  }
  void Check(const Expected& e, const std::string& what) {
    const SoundSet s = env()[set];
    EXPECT_EQ(s.voice(), kNone) << what;
    EXPECT_EQ(s.cue(), e.cue) << what;
    EXPECT_EQ(s.held_cue(), e.held) << what;
    EXPECT_EQ(s.line(), e.line) << what;
    EXPECT_EQ(s.paired_cue(), e.paired) << what;
    EXPECT_EQ(s.stop_cue(), e.stop) << what;
    EXPECT_EQ(s.range(), e.range) << what;
    EXPECT_EQ(s.offset(), e.offset) << what;
    EXPECT_EQ(s.byte28(), 0) << what;
    EXPECT_EQ(s.has_sound(), e.has_sound) << what;
    EXPECT_EQ(s.byte30(), 0) << what;
    EXPECT_EQ(s.flat(), e.flat) << what;
    EXPECT_EQ(s.byte32(), 0) << what;
    EXPECT_EQ(s.variant(), e.variant) << what;
    // The two junk bytes read as one 16-bit word.
    EXPECT_EQ(s.word34(), 0x5A5A) << what;  // never reset
  }

  Guest<SoundSet> set{0};
  std::unique_ptr<testing::ScriptedRand> rand;
};

TEST_F(SoundSetLookup, TheRulesOfLevelsOneAndThirtyAndTheReset) {
  Key(1, "drone");
  Key(2, "fan");
  Key(201, "turbine");
  Key(207, "bel");
  struct Case {
    s32 level;
    std::string name;
    Expected e;
  };
  // The fan rule wants the whole name, so "fans" fails, while "droneB" passes on its first five
  // characters and "dron" is one short. "turbi" is enough for the key "turbine", since five
  // characters are compared.
  const Case cases[] = {
      {1, "droneB", {.held = 0x2000000, .range = 60, .has_sound = 1}},
      {1, "fan", {.held = 0x2000002, .range = 60, .has_sound = 1}},
      {1, "fans", {}},
      {1, "dron", {}},
      {1, "", {}},
      {30, "turbi", {.held = 0x2000021, .range = 60, .has_sound = 1}},
      {30, "bell", {.cue = 0x200001E, .line = 29, .has_sound = 1}},
      {30, "droneB", {}},
      // No other level has rules of its own known, nor any level outside 1 to 30.
      {0, "droneB", {}},
      {31, "droneB", {}},
      {32, "turbine", {}},
      {5, "droneB", {}},
  };
  for (const Case& c : cases) {
    Lookup(c.level, c.name);
    Check(c.e, std::to_string(c.level) + " " + c.name);
  }
}

// In each case a rule of the level matches first and stores its held cue and range, so the closing
// rule shows in has_sound alone.
TEST_F(SoundSetLookup, TheClosingRuleSilencesTwoPrefixes) {
  Key(1, "hushe");
  Key(28, "hushedXY");
  Key(201, "still");
  Key(123, "still");
  // Starts with all eight characters of key 28 and is silenced; the next name has seven of them
  // and keeps its sound.
  Lookup(1, "hushedXYZ");
  Check({.held = 0x2000000, .range = 60}, "K28 on 8");
  Lookup(1, "hushedX");
  Check({.held = 0x2000000, .range = 60, .has_sound = 1}, "seven of K28");
  // Keys 201 and 123 share one text here, so the same five characters choose the rule and then
  // silence it.
  Lookup(30, "stillwater");
  Check({.held = 0x2000021, .range = 60}, "K123 on 5");
}

// Rows of the forms the other groups use.
constexpr LevelValues kLevel5Only[] = {{5, {.held = 0x2000013, .range = 455}}};
constexpr LevelValues kLevel15[] = {{15, {.cue = 0x200000A, .offset = 145, .flat = true}}};
// Level 21 has the rule with nothing to store, so a match there still ends the search.
constexpr LevelValues kLevels19And21[] = {{19, {.cue = 0x2000009, .held = 0x2000006, .flat = true}},
                                          {21, {}}};
// The third value marks the rule as missing on level 22, so the search passes on to later rows.
constexpr LevelValues kNotInLevel22[] = {{22, {}, true}};
// One row for each form of rule. The second row's further test has empty values, so a name that
// passes both tests gets nothing, not even the held cue of the first test.
constexpr SoundSetRule kRows[] = {
    {{29, NameTest::kFirst, 5}, {}, kLevel5Only},
    {{40, NameTest::kFirstAnyCase, 8},
     {.held = 0x2000009, .flat = true},
     {},
     SoundSetTest{41, NameTest::kFirstAnyCase, 13},
     {}},
    {{92, NameTest::kFirst, 5}, {.held = 0x2000008, .range = 75}, kLevel15},
    {{118, NameTest::kFirst, 7}, {.cue = 0x2000009}, kLevels19And21},
    {{144, NameTest::kFirst, 6}, {.held = 0x2000016}, kNotInLevel22},
    {{64, NameTest::kFirst, 3}, {.held = 0x2000027, .range = 115, .random = 7}},
    {{50, NameTest::kCharacters3To4}, {.cue = 0x2000030}},
    // Reached only by names the rules above leave.
    {{99, NameTest::kFirst, 2}, {.cue = 0x2000031}},
};

// Keys without a text of their own here keep the fixture's "#key" texts, which no name in the
// cases begins with.
TEST_F(SoundSetLookup, TheFormsOfTheOtherGroupsRules) {
  Key(29, "crate");
  Key(40, "Lampshad");
  Key(41, "LampShadeWide");
  Key(92, "pumps");
  Key(118, "sirenAA");
  Key(144, "boiler");
  Key(64, "bir");
  Key(50, "ox");
  Key(99, "cr");  // would hold "crate01"
  Key(28, "#none");
  Key(123, "#none");
  struct Case {
    s32 level;
    std::string name;
    Expected e;
  };
  // At level 15 "pumps" loses the rule's held cue and its range of 75, since the level's values
  // replace them all and the reset's 45 remains. "LAMPSHADE" passes the first test alone,
  // "lampshadewide2" both. "ABox" has "ox" as characters 3 and 4, "ABo" ends one character early,
  // and "o" is too short to compare.
  const Case cases[] = {
      // Nothing ends the search: rule 8 is not tried.
      {2, "crate01", {}},
      {5, "crate01", {.held = 0x2000013, .range = 455, .has_sound = 1}},
      {7, "LAMPSHADE", {.held = 0x2000009, .has_sound = 1, .flat = 1}},
      {7, "lampshadewide2", {}},
      {14, "pumps", {.held = 0x2000008, .range = 75, .has_sound = 1}},
      {15, "pumps", {.cue = 0x200000A, .offset = 145, .has_sound = 1, .flat = 1}},
      {18, "sirenAA", {.cue = 0x2000009, .has_sound = 1}},
      {19, "sirenAA", {.cue = 0x2000009, .held = 0x2000006, .has_sound = 1, .flat = 1}},
      {21, "sirenAA", {}},
      {23, "boiler", {.held = 0x2000016, .has_sound = 1}},
      {22, "boiler", {}},  // no such rule: rule 8 with "bo" does not hold either
      {14, "ABox", {.cue = 0x2000030, .has_sound = 1}},
      {14, "ABo", {}},
      {14, "o", {}},
      {14, "cr", {.cue = 0x2000031, .has_sound = 1}},
  };
  for (const Case& c : cases) {
    Apply(c.level, c.name, kRows);
    Check(c.e, std::to_string(c.level) + " " + c.name);
  }
}

// With key 99 as "bo" the last row can hold "boiler", so its cue 0x2000031 proves that the search
// went past the row missing at level 22.
TEST_F(SoundSetLookup, ALevelWithoutARuleGoesOnToTheNext) {
  Key(144, "boiler");
  Key(99, "bo");
  Key(28, "#none");
  Key(123, "#none");
  Apply(22, "boiler", kRows);
  Check({.cue = 0x2000031, .has_sound = 1}, "22");
}

TEST_F(SoundSetLookup, ARandomRuleDrawsOnceAndMarksTheVariant) {
  Key(64, "bir");
  rand->values = {9, 20, 6};
  // The draws leave 2, 6 and 6 after division by 7, so the held cues are 0x2000029, 0x200002D and
  // 0x200002D.
  for (const s32 draw : {9, 20, 6}) {
    const u32 before = rand->calls;
    Apply(12, "birds", kRows);
    // One draw for each lookup: a second one would use up the next scripted value and shift the
    // random sequence.
    EXPECT_EQ(rand->calls, before + 1);
    Check({.held = 0x2000027 + draw % 7, .range = 115, .has_sound = 1, .variant = 1},
          std::to_string(draw));
  }
  Apply(12, "crow", kRows);  // no random rule holds: no draw
  EXPECT_EQ(rand->calls, 3u);
}

}  // namespace
}  // namespace qv::game::sound_set_lookup_test

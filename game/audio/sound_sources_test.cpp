// The sound sources of game objects under both precisions, the positioned cue, and the
// level picks of an event's sound through planted tables, with the posting real and the
// dispatcher faked.

#include "game/audio/sound_sources.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/audio_top_fixture.h"
#include "symbols/game/audio.h"

namespace qv::game::sound_sources_test {
namespace {

using Call = testing::StreamCall;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kHeld = 0x1000040;
constexpr u32 kVoice = 0x35;

// Starts each test from a set with no voice, cue, held cue or line and a range of 10. The listener
// stands at the origin while its separate height word is -3, so an expected -3 shows that the
// height word was used and not the position.
class SoundSources : public testing::AudioTopFixture {
 protected:
  void SetUp() override {
    AudioTopFixture::SetUp();
    env()[kAudioEnabled] = 1;
    set_at = PlantRecord<SoundSet>();
    S().voice() = -1;
    S().cue() = -1;
    S().held_cue() = -1;
    S().line() = -1;
    S().range() = 10;
    // Room for three floats, rewritten by Place.
    position = Allocate(12);
    SetListener(0, 0, 0);
    env()[kListenerHeight] = -3;
  }
  void Place(f32 x, f32 y, f32 z) {
    env().Store<f32>(position, x);
    env().Store<f32>(position + 4, y);
    env().Store<f32>(position + 8, z);
  }
  // Enters through the symbol's address with the cdecl convention, so the registered row is
  // exercised along with the function.
  u32 Update(f32 x, f32 y, f32 z) {
    Place(x, y, z);
    return CallCdecl<u32>(sym::game::UpdateSoundSource.address, set_at.address, position);
  }
  u32 Word(s32 v) { return static_cast<u32>(v); }

  // Built anew on each call; what is assigned through its accessors lands in the planted record,
  // where the code under test reads it.
  SoundSet S() { return env()[set_at]; }

  Guest<SoundSet> set_at{};
  u32 position = 0;
};

TEST_F(SoundSources, WithoutAudioOrASoundTheSourceGivesNone) {
  S().voice() = kVoice;
  S().cue() = 0x2000001;
  env()[kAudioEnabled] = 0;
  // The stop call takes the set's own address, not the voice stored in it.
  EXPECT_EQ(Update(1, 0, 0), kNone);
  EXPECT_EQ(log, (std::vector<Call>{{"stop handle", {set_at.address, 0}}}));
  log.clear();
  // A null set gives none with audio off or on, and must not reach the stop call, which the empty
  // log at the end confirms.
  EXPECT_EQ(CallCdecl<u32>(sym::game::UpdateSoundSource.address, 0u, position), kNone);
  env()[kAudioEnabled] = 1;
  EXPECT_EQ(CallCdecl<u32>(sym::game::UpdateSoundSource.address, 0u, position), kNone);
  S().cue() = -1;
  EXPECT_EQ(Update(1, 0, 0), kNone);  // no cue nor held cue, though a voice is set
  EXPECT_TRUE(log.empty());
}

TEST_F(SoundSources, TheRangeIsExclusiveAndAFlatSourceIgnoresHeight) {
  ForEachPrecision([&] {
    // The body runs once per precision and ends with a flat set and no voice, so these fields have
    // to be set again here.
    S().held_cue() = kHeld;
    S().voice() = kVoice;
    S().flat() = 0;
    // The dispatcher's answer becomes the result only in range; the updates expected to give kNone
    // show that it is not passed on otherwise.
    answer = [](u32, const std::vector<u32>&) { return kVoice; };
    log.clear();
    EXPECT_EQ(Update(6, 0, 8), kNone);  // d² 100, exactly at range
    // 36 + 0.25 + 62.41 = 98.66, just under 100; the posted coordinates are cut to 6, 0 and 7.
    EXPECT_EQ(Update(6, 0.5f, 7.9f), kVoice);
    EXPECT_EQ(Update(std::numeric_limits<f32>::quiet_NaN(), 0, 0), kNone);
    EXPECT_EQ(Commands(),
              (std::vector<Call>{
                  Cmd(26, {kVoice, kNone, 6, 0, 8, 10}), Cmd(26, {kVoice, kHeld, 6, 0, 7, 10}),
                  Cmd(26, {kVoice, kNone, 0, 0, 0, 10})}));  // NaN: the low word of the indefinite
    // Flat: directly above the listener at any height, placed at the listener's height.
    S().flat() = 1;
    log.clear();
    EXPECT_EQ(Update(0, 5000, 0), kVoice);
    // 9.9² is 98.01, so x alone nearly fills the range and a height of -800 would push it far out
    // if it counted.
    EXPECT_EQ(Update(9.9f, -800, 0), kVoice);
    EXPECT_EQ(Commands(), (std::vector<Call>{Cmd(26, {kVoice, kHeld, 0, Word(-3), 0, 10}),
                                             Cmd(26, {kVoice, kHeld, 9, Word(-3), 0, 10})}));
    // Out of range without a voice posts nothing.
    S().voice() = -1;
    log.clear();
    EXPECT_EQ(Update(11, 0, 0), kNone);
    EXPECT_TRUE(log.empty());
  });
}

TEST_F(SoundSources, InRangeTheLineIsSpokenEveryUpdateAndACueIsQueued) {
  S().line() = 9;
  S().cue() = 0x2000005;
  S().byte30() = 1;
  EXPECT_EQ(Update(2.9f, 4.5f, -1.5f), kNone);
  EXPECT_EQ(Update(2.9f, 4.5f, -1.5f), kNone);
  // The third coordinate is kNone only because -1.5 truncates to -1, the same word. The line
  // carries the height -3 while the cue carries the source's own 4.
  const std::vector<Call> once = {Cmd(25, {9, 2, Word(-3), kNone, 10, 0}),
                                  Cmd(24, {0x2000005, 2, 4, kNone, 10, 1})};
  // Two identical updates give the same pair again, with nothing held back as already posted.
  std::vector<Call> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(log, twice);
}

TEST_F(SoundSources, AMovingSourcesPitchFollowsItsDistance) {
  ForEachPrecision([&] {
    S().held_cue() = kHeld;
    S().variant() = 1;
    // A reach of 160000 keeps even the last step, 300² = 90000, in range.
    S().range() = 400;
    S().word34() = 0;
    S().voice() = -1;
    // Compared with the squared distance, so neutral pitch begins within 5 units.
    env()[kNeutralPitchReach] = 25.0f;
    answer = [](u32, const std::vector<u32>&) { return kVoice; };
    log.clear();
    // The first update starts the voice: no pitch yet, the distance kept.
    S().voice() = static_cast<s32>(Update(30, 0, 0));
    EXPECT_EQ(S().word34(), 900);
    // Each step is judged by the distance kept from the one before: 400 is below 900 and nears;
    // 400 against 400 leaves; 625 leaves; 24.01 is under the neutral reach of 25; 90000 leaves.
    // Reordering the rows changes the expected frequencies.
    const struct {
      f32 x;
      u32 frequency;
      u16 kept;
    } kSteps[] = {{20, 25000, 400},
                  {20, 18000, 400},
                  {25, 18000, 625},
                  {4.9f, 22050, 24},
                  {300, 18000, static_cast<u16>(90000 % 65536)}};
    for (const auto& s : kSteps) {
      log.clear();
      S().voice() = static_cast<s32>(Update(s.x, 0, 0));
      // Fatal on failure, since the next line indexes the list. The pitch command has to come
      // before the positioned one.
      ASSERT_EQ(Commands().size(), 2u) << s.x;
      EXPECT_EQ(Commands()[0], Cmd(15, {kVoice, s.frequency, 0})) << s.x;
      EXPECT_EQ(S().word34(), s.kept) << s.x;
    }
  });
}

TEST_F(SoundSources, ThePositionedCueWaitsForAudio) {
  env()[kAudioEnabled] = 0;
  // 1e10 is exact as a float, and its low 32 bits are 1410065408; -1.5 becomes -1, which is the
  // word kNone.
  Place(-1.5f, 2.5f, 1e10f);
  CallCdecl<void>(sym::game::PostSoundPosition.address, 0x2000003u, position, 50u);
  EXPECT_TRUE(log.empty());
  env()[kAudioEnabled] = 1;
  CallCdecl<void>(sym::game::PostSoundPosition.address, 0x2000003u, position, 50u);
  // Out of the 32-bit range the low word of the 64-bit truncation.
  EXPECT_EQ(
      log,
      (std::vector<Call>{Cmd(24, {0x2000003, kNone, 2, static_cast<u32>(10000000000ull), 50, 0})}));
}

TEST_F(SoundSources, ANearbySoundWaitsForItsCooldown) {
  Env g = env();
  testing::PlantCaseTable(g, kNearbySoundTable, kNearbySoundCases, 0x7D00, {0, 1, 2},
                          kNearbySoundCaseCount);
  // The cases repeat 0, 1, 2 over the whole span of 27 kinds.
  for (u32 k = 0; k < 27; ++k) g.Store<u8>(kNearbySoundBytes + k, static_cast<u8>(k % 3));
  // Clears the log first, so each result holds only that call's commands.
  const auto body = [&](u32 kind) {
    log.clear();
    CallCdecl<void>(sym::game::BodySoundCue.address, kind, position);
    return Commands();
  };
  g[kAudioLevel] = 4;
  SetClock(5);
  // The height of 1000 is posted but must not count towards the distance.
  Place(52.9f, 1000, -52.9f);  // 52² + 52² = 5408 < 75²
  const std::vector<Call> near = {Cmd(24, {0x2000008, 52, 1000, Word(-52), 75, 0})};
  EXPECT_EQ(body(0x7100027), near);
  // Clock 5 plus the cooldown of 400.
  EXPECT_EQ(g[kNearbySoundTime], 405u);
  EXPECT_TRUE(body(0x7100030).empty());
  SetClock(405);
  // At 405 the clock only equals the stored time, so the sound still waits; 406 is the first that
  // plays.
  EXPECT_TRUE(body(0x7100030).empty());
  SetClock(406);
  EXPECT_EQ(body(0x7100030), near);
  // The last sound set the time to 806, so at 900 the silence comes from the kind, one past level
  // 4's range, and not from the cooldown.
  SetClock(900);
  EXPECT_TRUE(body(0x7100031).empty());
  Place(53.5f, 0, 53.5f);  // 53² + 53² = 5618 still in; truncation, not rounding
  EXPECT_EQ(body(0x7100027).size(), 1u);
  SetClock(2000);
  // 54² + 54² = 5832 exceeds 5625. The clock is well past the stored 1300, which leaves distance
  // as the only cause of silence.
  Place(54, 0, 54);
  EXPECT_TRUE(body(0x7100027).empty());

  // Level 27 by its table: kind - 0x7100000 = 0 the first, 1 the second, 2 none.
  g[kAudioLevel] = 27;
  Place(10, 0, 0);
  SetClock(5000);
  EXPECT_EQ(body(0x7100000), (std::vector<Call>{Cmd(24, {0x2000009, 10, 0, 0, 95, 0})}));
  // One past the 5400 stored by the first sound. The second adds 1000, so at 9000 the cooldown
  // explains none of the silence below.
  SetClock(5401);
  EXPECT_EQ(body(0x7100001), (std::vector<Call>{Cmd(24, {0x200000A, 10, 0, 0, 40, 0})}));
  SetClock(9000);
  EXPECT_TRUE(body(0x7100002).empty());
  // One past the last kind in the table's span.
  EXPECT_TRUE(body(0x710001B).empty());
  g[kAudioLevel] = 5;
  EXPECT_TRUE(body(0x7100027).empty());
}

TEST_F(SoundSources, TheLevelSoundPicksItsCaseByLevelAndVariant) {
  Env g = env();
  for (u32 list = 0; list < 2; ++list) {
    testing::PlantCaseTable(g, kLevelSoundTables[list], kLevelSoundCases[list],
                            0x7E00 + 0x100 * list, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                            kLevelSoundCaseCount);
    // Level 2 + k gets case k % 9, so level 10 reaches case 8, and level 30, the last in the span,
    // comes round to case 1.
    for (u32 k = 0; k < 29; ++k) g.Store<u8>(kLevelSoundBytes[list] + k, static_cast<u8>(k % 9));
  }
  Place(1, 2, 3);
  const struct {
    s32 level;
    u32 sound;
    u32 range;
  } kCases[] = {{2, 0x200001E, 50},  {3, 0x2000019, 50}, {4, 0x2000025, 50}, {5, 0x200001D, 50},
                {6, 0x2000025, 50},  {7, 0x2000023, 50}, {8, 0x2000023, 75}, {9, 0x2000026, 50},
                {10, 0x2000023, 50}, {30, 0x2000019, 50}};
  for (const auto& c : kCases) {
    for (const u32 variant : {1u, 0u}) {
      log.clear();
      g[kAudioLevel] = c.level;
      CallCdecl<void>(sym::game::PlayLevelSoundAt.address, position, variant);
      // Variant 0 takes the following id with the same range.
      const u32 sound = c.sound + (variant == 0 ? 1 : 0);
      EXPECT_EQ(log, (std::vector<Call>{Cmd(24, {sound, 1, 2, 3, c.range, 0})})) << c.level;
    }
  }
  // One below the span, one above it, and a negative level that turns into a large word.
  for (const s32 level : {1, 31, -1}) {
    log.clear();
    g[kAudioLevel] = level;
    CallCdecl<void>(sym::game::PlayLevelSoundAt.address, position, 1u);
    EXPECT_TRUE(log.empty()) << level;
  }
}

TEST_F(SoundSources, TheKindSoundAndTheLevelCuePickTheirCasesByLevel) {
  Env g = env();
  // Levels 2 to 6 reach cases A to E; case B plays kinds 0x4000002 and 0x40000DF.
  testing::PlantCaseTable(g, kKindSoundTable, kKindSoundCases, 0x7F00, {0, 1, 2, 3, 4},
                          kKindSoundCaseCount);
  // Levels 7 to 19 share the silent case 4.
  for (u32 k = 0; k < 18; ++k) g.Store<u8>(kKindSoundBytes + k, static_cast<u8>(k < 5 ? k : 4));
  testing::PlantCaseTable(g, kKindPlayTable, kKindPlayCases, 0x8000, {0, 1}, kKindPlayCaseCount);
  // Only the first and last kinds of the span play, which pins both of its ends.
  for (u32 k = 0; k < 222; ++k) g.Store<u8>(kKindPlayBytes + k, k == 0 || k == 221 ? 0 : 1);
  // Gives 100, 101 and 102, which cannot be mistaken for the body's 1, 2, 3.
  for (u32 axis = 0; axis < 3; ++axis)
    g.Store<f32>(kKindSoundFixedPosition + 4 * axis, 100.0f + static_cast<f32>(axis));
  Place(1, 2, 3);
  const Call a = Cmd(24, {0x2000030, 1, 2, 3, 50, 0});
  const Call play = Cmd(24, {0x2000029, 1, 2, 3, 50, 0});
  const struct {
    s32 level;
    u32 kind;
    std::vector<Call> posted;
  } kCases[] = {
      {2, 0x400002B, {a}},
      {2, 0x4000193, {a}},
      {2, 0x4000016, {}},
      {3, 0x4000002, {play}},
      {3, 0x40000DF, {play}},
      {3, 0x4000003, {}},
      {3, 0x40000E0, {}},
      {3, 0x4000001, {}},
      {4, 0x400016A, {play}},
      {4, 0x400002B, {}},
      {5,
       0x4000114,
       {Cmd(24, {0x2000029, 1, 2, 3, 75, 0}), Cmd(24, {0x2000029, 100, 101, 102, 75, 0})}},
      {6, 0x400002B, {}},
      {20, 0x400002B, {}},
  };
  // The kinds just outside the play span, 0x4000001 and 0x40000E0, and level 20, one past the
  // level span, must all stay silent.
  for (const auto& c : kCases) {
    log.clear();
    g[kAudioLevel] = c.level;
    CallCdecl<void>(sym::game::PlayKindSoundAt.address, c.kind, position);
    EXPECT_EQ(log, c.posted) << c.level << " " << c.kind;
  }

  // The level cue: levels 2 + k reach case k % 5, the fifth posting none.
  testing::PlantCaseTable(g, kLevelCueTable, kLevelCueCases, 0x8100, {0, 1, 2, 3, 4},
                          kLevelCueCaseCount);
  // The span's last level, 25, has k = 23 and so case 3.
  for (u32 k = 0; k < 24; ++k) g.Store<u8>(kLevelCueBytes + k, static_cast<u8>(k % 5));
  const struct {
    s32 level;
    std::vector<Call> posted;
  } kCues[] = {{2, {Cmd(10, {0x2000021, 0, 0})}},
               {3, {Cmd(10, {0x200002B, 0, 0})}},
               {4, {Cmd(10, {0x2000040, 0, 0})}},
               {5, {Cmd(10, {0x2000029, 0, 0})}},
               {6, {}},
               {25, {Cmd(10, {0x2000029, 0, 0})}},
               {26, {}},
               {1, {}}};
  for (const auto& c : kCues) {
    log.clear();
    g[kAudioLevel] = c.level;
    CallCdecl<void>(sym::game::PlayLevelCue.address);
    EXPECT_EQ(log, c.posted) << c.level;
  }
}

}  // namespace
}  // namespace qv::game::sound_sources_test

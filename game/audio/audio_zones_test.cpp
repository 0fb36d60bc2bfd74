// The zone and trigger tables filled by level through planted switch tables, and the
// checks that walk them with the listener: what a change of zone posts and in which order,
// and the triggers that spend themselves only when their line starts.

#include "game/audio/audio_zones.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/audio/testing/stream_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"

namespace qv::game::audio_zones_test {
namespace {

using Call = testing::StreamCall;
// One half is exact in binary floating point, so the widened corners can be compared with plain
// equality.
constexpr f32 kMargin = 0.5f;
// The case of no set in each switch.
constexpr u32 kNoZoneSet = 23;
constexpr u32 kNoTriggerSet = 21;

// The defaulted comparison is exact on all six floats, with no tolerance.
struct Box {
  f32 min[3], max[3];
  bool operator==(const Box&) const = default;
};

// Plants the margin and switch tables in guest memory and replaces the audio functions with fakes
// that append to one shared log. Because they share it, a test can check the order of calls across
// different functions as well as their arguments.
class AudioZones : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    // Has to be set before any record is stored, because the setters read the margin at that
    // moment. Tests that want exact corners set it to 0 before they call a setter.
    g[kZoneMargin] = kMargin;
    // Levels 1 to 4 take sets 1 to 4 (3 is not known), level 5 none, the others none.
    testing::PlantCaseTable(
        g, kAudioZoneSwitch, kAudioZoneCases, 0x7400,
        {0,          1,          2,          3,          kNoZoneSet, kNoZoneSet,
         kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet,
         kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet,
         kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet,
         kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet, kNoZoneSet},
        kAudioZoneCaseCount);
    // Levels 1 to 3 take sets 1 to 3, level 4 set 4 (not known), the others none.
    testing::PlantCaseTable(g, kSoundTriggerSwitch, kSoundTriggerCases, 0x7800,
                            {0,
                             1,
                             2,
                             3,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet,
                             kNoTriggerSet},
                            kSoundTriggerCaseCount);
    FakeAt<u32(u32, u32, u32, u32)>(sym::game::PostAudioCommand.address,
                                    [this](u32 command, u32 w0, u32 w1, u32 w2) {
                                      log.push_back({"post", {command, w0, w1, w2}});
                                      return 0u;
                                    });
    // Takes the command and six words. It reads line_started when called, so a test can switch
    // between a line that starts and one that does not partway through.
    FakeAt<u32(u32, u32, u32, u32, u32, u32, u32)>(
        sym::game::PostAudioCommand6.address,
        [this](u32 command, u32 w0, u32 w1, u32 w2, u32 w3, u32 w4, u32 w5) {
          log.push_back({"post6", {command, w0, w1, w2, w3, w4, w5}});
          return line_started;
        });
    FakeAt<void(u32)>(sym::game::SetReverbPreset.address, [this](u32 preset) {
      log.push_back({"reverb", {preset}});
    });
    FakeAt<void(u32, u32, u32)>(sym::game::PlayMusic.address,
                                [this](u32 track, u32 mode, u32 fade) {
                                  log.push_back({"play", {track, mode, fade}});
                                });
    FakeAt<void(u32)>(sym::game::StopMusic.address, [this](u32 fade) {
      log.push_back({"stop", {fade}});
    });
    // Room for three floats. MoveTo overwrites the same block, and its address is what the update
    // functions receive.
    position = Allocate(12);
  }

  AudioZoneTable Zones() { return env()[kAudioZones]; }
  // The offsets are written out as numbers here and not taken from the code under test, so a
  // change in the record size or table header there makes these tests fail.
  Guest<AudioZone> ZoneAt(u32 i) { return {kAudioZones.address + 8 + 36 * i}; }
  Guest<SoundTrigger> TriggerAt(u32 i) { return {kSoundTriggers.address + 4 + 28 * i}; }
  // Works for zones and triggers alike, as both records begin with three minimums and three
  // maximums.
  Box BoxAt(u32 at) {
    Box b;
    for (u32 k = 0; k < 3; ++k) {
      b.min[k] = env().Load<f32>(at + 4 * k);
      b.max[k] = env().Load<f32>(at + 12 + 4 * k);
    }
    return b;
  }
  // Stores whole words, so the byte count must be a multiple of 4; the zone table's 368 bytes take
  // 92 stores.
  void Fill(u32 at, u32 bytes, u32 word) {
    for (u32 i = 0; i < bytes; i += 4) env().Store<u32>(at + i, word);
  }
  // Calls through the guest address rather than the C++ function, so the registration and argument
  // passing are exercised too.
  void LoadZones(s32 level) {
    CallCdecl<void>(sym::game::LoadAudioZones.address, kAudioZones.address, level);
  }
  void LoadTriggers(s32 level) {
    CallCdecl<void>(sym::game::LoadSoundTriggers.address, kSoundTriggers.address, level);
  }
  void MoveTo(f32 x, f32 y, f32 z) {
    env().Store<f32>(position, x);
    env().Store<f32>(position + 4, y);
    env().Store<f32>(position + 8, z);
  }
  void CheckZone(f32 x, f32 y, f32 z) {
    MoveTo(x, y, z);
    CallCdecl<void>(sym::game::UpdateAudioZone.address, position);
  }
  void CheckTriggers(f32 x, f32 y, f32 z) {
    MoveTo(x, y, z);
    CallCdecl<void>(sym::game::UpdateSoundTriggers.address, position);
  }
  // Takes its arguments in field order, fade before ambience, and swaps the two for the call.
  void SetZone(u32 i, s32 music, u32 fade, s32 ambience, s32 reverb, Box box) {
    CallCdecl<void>(sym::game::SetAudioZone.address, ZoneAt(i).address, music, ambience, fade,
                    reverb, box.min[0], box.min[1], box.min[2], box.max[0], box.max[1], box.max[2]);
  }

  std::vector<Call> log;
  // Nonzero by default, so a trigger is spent on its first hit unless a test sets this to 0.
  u32 line_started = 1;
  u32 position = 0;
};

// The same corners go through both setters, which must give identical boxes. The second case is
// the first with its corners exchanged and expects the same result.
TEST_F(AudioZones, TheSetterStoresInFieldOrderWithTheLowBitsAndWidensEachAxis) {
  struct Case {
    f32 corners[6];
    Box box;
  };
  const Case cases[] = {
      {{-50, 0, -65, 25, 20, 45}, {{-50.5f, -0.5f, -65.5f}, {25.5f, 20.5f, 45.5f}}},
      {{25, 20, 45, -50, 0, -65}, {{-50.5f, -0.5f, -65.5f}, {25.5f, 20.5f, 45.5f}}},
      // Equal values give twice the margin, not an empty box.
      {{7, 7, -3, 7, 7, -3}, {{6.5f, 6.5f, -3.5f}, {7.5f, 7.5f, -2.5f}}},
  };
  for (const Case& c : cases) {
    const f32* k = c.corners;
    // 0x12345 does not fit the 16-bit ambience field and must read back as 0x2345, while a reverb
    // of -1 must come back as -1. The distinct values would also expose swapped arguments.
    CallCdecl<void>(sym::game::SetAudioZone.address, ZoneAt(0).address, 12, 0x12345, 2200u, -1,
                    k[0], k[1], k[2], k[3], k[4], k[5]);
    EXPECT_TRUE(KeepsEax());
    const AudioZone z = env()[ZoneAt(0)];
    EXPECT_EQ(z.music(), 12);
    EXPECT_EQ(z.music_fade(), 2200u);
    EXPECT_EQ(z.ambience(), 0x2345);
    EXPECT_EQ(z.reverb(), -1);
    EXPECT_EQ(BoxAt(ZoneAt(0).address), c.box);
    CallCdecl<void>(sym::game::SetSoundTrigger.address, TriggerAt(0).address, 40, k[0], k[1], k[2],
                    k[3], k[4], k[5]);
    EXPECT_EQ(env()[TriggerAt(0)].line(), 40);
    EXPECT_EQ(BoxAt(TriggerAt(0).address), c.box);
  }
}

TEST_F(AudioZones, LevelsWithoutAKnownSetLeaveAllTenRecordsReset) {
  // The reset passes zero corners through the same widening as real rows, so each box runs from
  // -0.5 to 0.5 and not from 0 to 0.
  const Box origin{{-kMargin, -kMargin, -kMargin}, {kMargin, kMargin, kMargin}};
  // 0, 31 to 33 have no switch entry; 5 selects no set; 3 a set that is not known.
  for (const s32 level : {0, 31, 32, 33, 5, 3, -1}) {
    // Refilled for each level, so a field the loader failed to write would show 0x41414141 rather
    // than a value left by the previous pass.
    Fill(kAudioZones.address, 368, 0x41414141);
    LoadZones(level);
    EXPECT_EQ(Zones().count(), 0) << level;
    EXPECT_EQ(Zones().current(), -1) << level;
    for (u32 i = 0; i < 10; ++i) {
      const AudioZone z = env()[ZoneAt(i)];
      EXPECT_EQ(z.music(), -1);
      EXPECT_EQ(z.music_fade(), 0u);
      EXPECT_EQ(z.ambience(), 0);
      EXPECT_EQ(z.reverb(), 0);
      EXPECT_EQ(BoxAt(ZoneAt(i).address), origin) << level << " " << i;
    }
  }
  // The origin lies inside all ten reset boxes, so the silence shows that a count of 0 keeps them
  // from being tested.
  CheckZone(0, 0, 0);
  EXPECT_TRUE(log.empty());
}

// Loads three levels in a row into the same table without clearing it in between, so each load has
// to remove what the one before it left.
TEST_F(AudioZones, SetFourFillsRecordsZeroToFive) {
  LoadZones(4);
  EXPECT_EQ(Zones().count(), 6);
  EXPECT_EQ(Zones().current(), -1);
  const AudioZone last = env()[ZoneAt(5)];
  EXPECT_EQ(last.music(), 6);
  EXPECT_EQ(last.music_fade(), 2000u);
  EXPECT_EQ(last.ambience(), 5);
  EXPECT_EQ(last.reverb(), 9);
  // This row has its x and y corners in descending order: 1354 to 1314 and 5 to 3. The expected
  // box has them sorted and then widened, giving x from 1313.5 to 1354.5.
  EXPECT_EQ(BoxAt(ZoneAt(5).address), (Box{{1313.5f, 2.5f, -25.5f}, {1354.5f, 5.5f, 220.5f}}));
  // Record 6 is the first past the six rows of set 4 and must still hold its reset value.
  EXPECT_EQ(env()[ZoneAt(6)].music(), -1);
  LoadZones(1);
  EXPECT_EQ(Zones().count(), 4);
  EXPECT_EQ(env()[ZoneAt(3)].ambience(), 3);
  EXPECT_EQ(env()[ZoneAt(4)].music(), -1);  // nothing of set 4 survives
  LoadZones(2);
  EXPECT_EQ(Zones().count(), 7);
  EXPECT_EQ(env()[ZoneAt(3)].music_fade(), 3000u);
}

TEST_F(AudioZones, EachChangeOfZonePostsTheSongTheReverbAndTheMusicInOrder) {
  LoadZones(4);
  // Midpoints of the six boxes of set 4; the first x is (-54 + -34) / 2 = -44. That box is flat at
  // y = 13, so the point is inside only because the margin widens it to 12.5 to 13.5.
  const f32 centres[6][3] = {{-44, 13, -29},       {-39, 7.5f, -89}, {55, 9, -449},
                             {544.5f, 7, -434.5f}, {1039, 5, -419},  {1334, 4, 97.5f}};
  const u32 music[6] = {36, 36, 36, 7, 7, 6}, fade[6] = {0, 0, 0, 1500, 0, 2000},
            reverb[6] = {9, 4, 4, 3, 3, 9};
  for (u32 i = 0; i < 6; ++i) {
    // Clearing the log each time makes the expected list exactly one zone's calls. Zones 0 to 2
    // share track 36, yet each change still has to call PlayMusic again.
    log.clear();
    CheckZone(centres[i][0], centres[i][1], centres[i][2]);
    EXPECT_EQ(log, (std::vector<Call>{{"post", {22, i, 0, 0}},
                                      {"reverb", {reverb[i]}},
                                      {"play", {music[i], 1, fade[i]}}}))
        << i;
    EXPECT_EQ(Zones().current(), static_cast<s32>(i));
  }
  // The last zone entered again, and a listener in no zone, change nothing.
  log.clear();
  CheckZone(1334, 4, 97.5f);
  // This point is in no box, so zone 5 remains current and the return to it on the next check
  // makes no calls.
  CheckZone(5000, 0, 0);
  CheckZone(1334, 4, 97.5f);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Zones().current(), 5);
}

TEST_F(AudioZones, TheLaterZoneDecidesAndFacesNaNAndStopsAreKeptStrictly) {
  // Level 5 selects no set, which gives a reset table with no current zone. The count is then
  // raised by hand, since SetAudioZone does not touch it.
  LoadZones(5);
  env()[kZoneMargin] = 0;
  Zones().count() = 3;
  SetZone(0, 4, 0, 1, 2, {{0, 0, 0}, {10, 10, 10}});
  // Overlaps zone 0 between 5 and 10 on each axis. Its music of -1 must lead to StopMusic with the
  // zone's own fade, and its ambience of -2 tests the sign extension.
  SetZone(1, -1, 750, -2, 3, {{5, 5, 5}, {20, 20, 20}});
  SetZone(2, 9, 0, 3, 4, {{100, 100, 100}, {110, 110, 110}});
  CheckZone(7, 7, 7);  // in the overlap
  EXPECT_EQ(
      log, (std::vector<Call>{{"post", {22, 0xFFFFFFFE, 0, 0}}, {"reverb", {3}}, {"stop", {750}}}));
  log.clear();
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // With a margin of 0, the first two values lie exactly on the faces of zone 2, which do not
  // count as inside, and NaN fails every comparison. Zone 1 therefore stays current.
  for (const f32 x : {100.0f, 110.0f, nan}) CheckZone(x, 105, 105);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Zones().current(), 1);
  // Only zone 0 holds this point, so after the misses a real change is still noticed and posts
  // ambience 1.
  CheckZone(3, 3, 3);
  EXPECT_EQ(log.front(), (Call{"post", {22, 1, 0, 0}}));
}

TEST_F(AudioZones, TriggerTablesKeepTheirBoxesAndClearTheirLines) {
  LoadTriggers(1);
  EXPECT_EQ(env()[kSoundTriggers].count(), 5);
  EXPECT_EQ(env()[TriggerAt(4)].line(), 38);
  // Kept for the later checks: sets 2 and 3 have fewer than five rows, so record 4 should keep
  // this box through the loads that follow.
  const Box fifth = BoxAt(TriggerAt(4).address);
  EXPECT_EQ(fifth, (Box{{185.5f, 20.5f, -195.5f}, {190.5f, 30.5f, -189.5f}}));
  LoadTriggers(2);
  EXPECT_EQ(env()[kSoundTriggers].count(), 2);
  EXPECT_EQ(env()[TriggerAt(1)].line(), 40);
  // Records 2 to 4 had lines from level 1, so this shows that the loader clears beyond the rows it
  // fills.
  for (u32 i = 2; i < 8; ++i) EXPECT_EQ(env()[TriggerAt(i)].line(), -1);
  EXPECT_EQ(BoxAt(TriggerAt(4).address), fifth);
  LoadTriggers(3);
  EXPECT_EQ(env()[TriggerAt(2)].line(), 33);
  // 0 and 29 on have no entry; 4 selects a set that is not known; 5 none.
  for (const s32 level : {0, 29, 30, 33, 4, 5}) {
    LoadTriggers(level);
    EXPECT_EQ(env()[kSoundTriggers].count(), 0) << level;
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(env()[TriggerAt(i)].line(), -1);
    EXPECT_EQ(BoxAt(TriggerAt(4).address), fifth);
  }
  // The point is inside the box record 4 still holds, so a leftover box without a count and a line
  // must not speak.
  CheckTriggers(188, 25, -192);
  EXPECT_TRUE(log.empty());
}

// Covers both results of the voice command: a refused line is asked for again on each check, and
// an accepted one is asked for once.
TEST_F(AudioZones, ATriggerIsSpentOnlyWhenItsLineStarts) {
  LoadTriggers(1);
  // Trigger 34's box.
  line_started = 0;
  // Trigger 34 is flat at y = 19, so the point is inside only through the margin, between 18.5 and
  // 19.5. No other box of set 1 holds it.
  CheckTriggers(60, 19, -190);
  CheckTriggers(60, 19, -190);
  EXPECT_EQ(log, (std::vector<Call>{{"post6", {25, 34, 0, 0, 0, 0, 1}},
                                    {"post6", {25, 34, 0, 0, 0, 0, 1}}}));
  EXPECT_EQ(env()[TriggerAt(0)].line(), 34);
  log.clear();
  line_started = 1;
  // The first pass starts the line and spends the trigger; the other two passes must add nothing
  // to the log.
  for (int frame = 0; frame < 3; ++frame) CheckTriggers(60, 19, -190);
  EXPECT_EQ(log, (std::vector<Call>{{"post6", {25, 34, 0, 0, 0, 0, 1}}}));
  EXPECT_EQ(env()[TriggerAt(0)].line(), -1);
}

TEST_F(AudioZones, OfSeveralLiveTriggersOnlyTheLastPlays) {
  env()[kSoundTriggers].count() = 3;
  for (u32 i = 0; i < 3; ++i)
    CallCdecl<void>(sym::game::SetSoundTrigger.address, TriggerAt(i).address, 50 + i, 0.0f, 0.0f,
                    0.0f, 10.0f, 10.0f, 10.0f);
  env()[TriggerAt(2)].line() = -1;  // spent
  CheckTriggers(5, 5, 5);
  CheckTriggers(5, 5, 5);
  EXPECT_EQ(log, (std::vector<Call>{{"post6", {25, 51, 0, 0, 0, 0, 1}},
                                    {"post6", {25, 50, 0, 0, 0, 0, 1}}}));
}

TEST_F(AudioZones, CountsPastTheTablesAreHeldToTheirRecords) {
  env()[kZoneMargin] = 0;
  // Boxes holding the listener planted where a record past each table would lie; the
  // records inside are zero boxes, which hold nothing.
  const u32 zone_after = ZoneAt(10).address, trigger_after = TriggerAt(8).address;
  CallCdecl<void>(sym::game::SetAudioZone.address, zone_after, 4, 0, 0u, 0, -1.0f, -1.0f, -1.0f,
                  1.0f, 1.0f, 1.0f);
  // One more than the capacity. An unclamped loop would reach the planted record at index 10,
  // whose box holds the origin, and would make calls.
  Zones().count() = 11;
  // With no zone current, a hit on any index would count as a change and show up in the log.
  Zones().current() = -1;
  CheckZone(0, 0, 0);
  CallCdecl<void>(sym::game::SetSoundTrigger.address, trigger_after, 90, -1.0f, -1.0f, -1.0f, 1.0f,
                  1.0f, 1.0f);
  env()[kSoundTriggers].count() = 9;
  CheckTriggers(0, 0, 0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qv::game::audio_zones_test

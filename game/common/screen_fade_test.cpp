// The fade starts as the game logic calls them: which members each writes, and which it
// leaves for the front end's update.

#include "game/common/screen_fade.h"

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"
#include "symbols/table.h"

namespace qv::game::screen_fade_test {
namespace {

using testing::GameFixture;

// Plants and checks the fade record directly in guest memory, so each test knows every member's
// value before the call.
class ScreenFade : public GameFixture {
 protected:
  // A fade in progress whose every member shows.
  void PlantRunningFade() {
    const ScreenFadeState f = env()[kScreenFade];
    f.shown() = 1;
    f.second_level_flag() = 1;
    f.mode() = 6;
    f.status() = 1;
    f.duration() = 9;
    f.interval() = 4;
    f.steps_done() = 3;
    f.frames_in_step() = 2;
    f.elapsed() = 77;
    // The four colours differ (0x80102030 to 0x80102033), so a swapped or overwritten entry shows.
    for (u32 i = 0; i < 4; ++i) f.colours()[i] = 0x80102030 + i;
    f.second_level() = 0x44u;
  }
  // Only valid after PlantRunningFade, since it compares against the values planted there.
  void ExpectUntouchedByStarts() {
    const ScreenFadeState f = env()[kScreenFade];
    EXPECT_EQ(f.shown(), 1u);
    EXPECT_EQ(f.second_level_flag(), 1u);
    EXPECT_EQ(f.status(), 1u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(f.colours()[i], 0x80102030 + i);
    EXPECT_EQ(f.second_level(), 0x44u);
  }
};

TEST_F(ScreenFade, ScreenFadeStartMode1Mode2Mode6StoreTheirModeAndClearTheCounters) {
  struct Case {
    // The guest address of the start: calling through it also covers the registration row, not
    // just the C++ function.
    u32 entry;
    s32 mode;
    s32 duration;
    s32 interval;
    s32 stored_interval;
  };
  // Positive, zero and negative intervals are covered. 0x80000000 is the lowest s32 value, which
  // must be clamped to 0 like any other negative one.
  const Case cases[] = {
      {sym::game::ScreenFadeStartMode1.address, 1, 500, 3, 3},
      {sym::game::ScreenFadeStartMode1.address, 1, 500, -5, 0},
      {sym::game::ScreenFadeStartMode1.address, 1, 500, 0, 0},
      {sym::game::ScreenFadeStartMode2.address, 2, 250, 7, 7},
      {sym::game::ScreenFadeStartMode2.address, 2, 250, static_cast<s32>(0x80000000), 0},
      {sym::game::ScreenFadeStartMode6.address, 6, 8, 2, 2},
      {sym::game::ScreenFadeStartMode6.address, 6, 8, -1, 0},
  };
  // The fade is planted again for each case, so no case can pass on zeros that an earlier one left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << FindSymbol(c.entry)->name << " interval " << c.interval);
    PlantRunningFade();  // mode 6 running: its steps cannot resume
    CallCdecl<void>(c.entry, c.duration, c.interval);
    EXPECT_TRUE(KeepsEax());
    const ScreenFadeState f = env()[kScreenFade];
    EXPECT_EQ(f.mode(), c.mode);
    EXPECT_EQ(f.duration(), c.duration);
    EXPECT_EQ(f.interval(), c.stored_interval);
    EXPECT_EQ(f.steps_done(), 0);
    EXPECT_EQ(f.frames_in_step(), 0);
    EXPECT_EQ(f.elapsed(), 0);
    ExpectUntouchedByStarts();
  }
}

// Every planted time and counter is nonzero (9, 4, 3, 2 and 77), so each zero below must come from
// the call, and the mode has to go from 6 to 3.
TEST_F(ScreenFade, ScreenFadeHoldClearsTimesAndCounters) {
  PlantRunningFade();
  CallCdecl<void>(sym::game::ScreenFadeHold.address);
  EXPECT_TRUE(KeepsEax());
  const ScreenFadeState f = env()[kScreenFade];
  EXPECT_EQ(f.mode(), 3);
  EXPECT_EQ(f.duration(), 0);
  EXPECT_EQ(f.interval(), 0);
  EXPECT_EQ(f.steps_done(), 0);
  EXPECT_EQ(f.frames_in_step(), 0);
  EXPECT_EQ(f.elapsed(), 0);
  ExpectUntouchedByStarts();
}

}  // namespace
}  // namespace qv::game::screen_fade_test

#include "app/pacing.h"

#include <vector>

#include <gtest/gtest.h>

#include "app/testing/fake_time.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"

namespace qv::app::pacing_test {
namespace {

using testing::FakeTime;
using testing::LogCapture;

class FakeWorld final : public PacerWorld {
 public:
  bool F9Down() override { return f9; }
  bool WindowFocused() override { return focused; }
  bool GameShouldPause() override { return pause; }
  bool OnlineGame() override { return online; }
  void SetClockSpeed(uint32_t value) override { speed = value; }

  bool f9 = false;
  bool focused = true;
  bool pause = false;
  bool online = false;
  uint32_t speed = 0;
};

class PacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetForTest();
    settings::Get().frame_rate_cap = 0;
  }
  void TearDown() override { settings::ResetForTest(); }

  // The deadline of each of `frames` frames, each presented at once after the
  // previous one was let go.
  std::vector<int64_t> Deadlines(int frames) {
    std::vector<int64_t> deadlines;
    for (int i = 0; i < frames; ++i) {
      pacer_.PaceFrame();
      deadlines.push_back(pacer_.deadline());
    }
    return deadlines;
  }

  LogCapture log_;
  FakeTime time_;
  FakeWorld world_;
  FramePacer pacer_{time_, world_};
};

TEST_F(PacerTest, NoCapNoWaitWhateverTheSpeed) {
  for (bool f9 : {false, true}) {
    world_.f9 = f9;
    const int64_t before = time_.now;
    pacer_.PaceFrame();
    EXPECT_EQ(time_.now, before);
    EXPECT_EQ(pacer_.deadline(), before);
  }
  EXPECT_EQ(time_.sleeps + time_.yields + time_.timer_waits, 0);
}

TEST_F(PacerTest, CapSpacesDeadlinesByTheIntervalTimesTheSpeed) {
  struct Case {
    bool f9;
    int32_t speed_setting;
    int64_t interval;
  };
  const Case cases[] = {{false, 3, 16'666'666}, {true, 3, 5'555'555}, {true, 1, 8'333'333}};
  for (const Case& c : cases) {
    FakeTime time;
    FramePacer pacer(time, world_);
    world_.f9 = c.f9;
    settings::Get().frame_rate_cap = 60;
    settings::Get().system_fast_forward_speed = c.speed_setting;
    int64_t previous = 0;
    for (int i = 0; i < 5; ++i) {
      pacer.PaceFrame();
      if (i > 0) {
        EXPECT_EQ(pacer.deadline() - previous, c.interval) << c.speed_setting;
      }
      // Let go no earlier than the deadline, and within one yield of it.
      EXPECT_GE(time.now, pacer.deadline());
      EXPECT_LT(time.now, pacer.deadline() + time.yield_ns + 1);
      previous = pacer.deadline();
    }
  }
}

TEST_F(PacerTest, TheWaitUsesTheTimerThenSleepsThenYields) {
  settings::Get().frame_rate_cap = 60;
  pacer_.PaceFrame();
  time_.timer_waits = time_.sleeps = time_.yields = 0;
  pacer_.PaceFrame();
  EXPECT_EQ(time_.timer_waits, 1);
  // The timer leaves 250 us: no whole sleep fits above the last 2 ms.
  EXPECT_EQ(time_.sleeps, 0);
  EXPECT_GT(time_.yields, 0);

  FakeTime no_timer;
  no_timer.has_timer = false;
  FramePacer pacer(no_timer, world_);
  pacer.PaceFrame();
  no_timer.sleeps = no_timer.yields = 0;
  pacer.PaceFrame();
  EXPECT_EQ(no_timer.timer_waits, 0);
  EXPECT_EQ(no_timer.sleeps, 15);  // 16.67 ms: 1 ms sleeps while more than 2 ms remain
  EXPECT_GT(no_timer.yields, 0);
}

TEST_F(PacerTest, AStallResetsTheDeadlineAndALateFrameIsCaughtUp) {
  settings::Get().frame_rate_cap = 60;
  const int64_t interval = 16'666'666;
  std::vector<int64_t> first = Deadlines(3);

  // 10 ms late: the grid is kept and the next frames wait less.
  time_.now += 10'000'000;
  pacer_.PaceFrame();
  EXPECT_EQ(pacer_.deadline(), first.back() + interval);

  // 100 ms stall: no burst of catch-up frames, the deadline is now.
  time_.now += 100'000'000;
  const int64_t stalled = time_.now;
  pacer_.PaceFrame();
  EXPECT_EQ(pacer_.deadline(), stalled);
  pacer_.PaceFrame();
  EXPECT_EQ(pacer_.deadline(), stalled + interval);
}

TEST_F(PacerTest, FastForwardSpeedFromTheSetting) {
  struct Case {
    int32_t setting;
    uint32_t speed;
  };
  const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}, {8, 8}, {12, 8}, {-1, 8}};
  world_.f9 = true;
  for (const Case& c : cases) {
    settings::Get().system_fast_forward_speed = c.setting;
    pacer_.PaceFrame();
    EXPECT_EQ(world_.speed, c.speed) << c.setting;
    EXPECT_TRUE(pacer_.FastForwardRunning());
  }
  // Said once per process, at the first fast-forward frame.
  EXPECT_EQ(log_.Count("fast forward: 2x (sound off while it runs)\n"), 1u);
  EXPECT_EQ(log_.Count("(sound off while it runs)"), 1u);
}

TEST_F(PacerTest, FastForwardStates) {
  struct Step {
    bool toggle_setting, f9, focused, pause, online;
    uint32_t speed;
    bool running, toggle;
  };
  // speed setting 3
  const Step steps[] = {
      // Hold mode: only while F9 is down, and only in front.
      {false, false, true, false, false, 1, false, false},
      {false, true, true, false, false, 3, true, false},
      {false, false, true, false, false, 1, false, false},
      {false, true, false, false, false, 1, false, false},
      // Online and paused: wanted but not run.
      {false, true, true, false, true, 1, false, false},
      {false, true, true, true, false, 1, false, false},
      // Toggle mode: a press flips it once however long F9 is held.
      {true, false, true, false, false, 1, false, false},
      {true, true, true, false, false, 3, true, true},
      {true, true, true, false, false, 3, true, true},
      {true, false, true, false, false, 3, true, true},
      // The menu opens: speed 1, the toggle stays on; a press meanwhile is ignored.
      {true, true, true, true, false, 1, false, true},
      {true, false, true, false, false, 3, true, true},
      {true, true, true, false, false, 1, false, false},
      {true, false, true, false, false, 1, false, false},
      {true, true, true, false, false, 3, true, true},
      // The toggle setting turned off turns the toggle off: hold mode again.
      {false, false, true, false, false, 1, false, false},
      {false, true, true, false, false, 3, true, false},
  };
  settings::Get().system_fast_forward_speed = 3;
  int index = 0;
  for (const Step& s : steps) {
    settings::Get().system_fast_forward_toggle = s.toggle_setting;
    world_.f9 = s.f9;
    world_.focused = s.focused;
    world_.pause = s.pause;
    world_.online = s.online;
    pacer_.PaceFrame();
    EXPECT_EQ(world_.speed, s.speed) << "step " << index;
    EXPECT_EQ(pacer_.FastForwardRunning(), s.running) << "step " << index;
    EXPECT_EQ(pacer_.Toggle(), s.toggle) << "step " << index;
    ++index;
  }
  EXPECT_EQ(log_.Count("fast forward: on\n"), 2u);
  EXPECT_EQ(log_.Count("fast forward: off\n"), 2u);
}

TEST_F(PacerTest, TheMenusCombinationTogglesInAnyMode) {
  settings::Get().system_fast_forward_speed = 4;
  pacer_.ToggleFastForward();
  pacer_.PaceFrame();
  EXPECT_EQ(world_.speed, 4u);
  pacer_.ToggleFastForward();
  pacer_.PaceFrame();
  EXPECT_EQ(world_.speed, 1u);
  EXPECT_TRUE(log_.Has("fast forward: on\n"));
  EXPECT_TRUE(log_.Has("fast forward: off\n"));
}

TEST_F(PacerTest, FrameStatisticsAtFullDiagnosticLogging) {
  log::SetLevel(2);
  settings::Get().frame_rate_cap = 60;
  for (int i = 0; i < 70; ++i) {
    if (i == 30) time_.now += 40'000'000;  // one slow frame
    pacer_.PaceFrame();
  }
  // The first frame opens the window; a second later the line comes.
  EXPECT_EQ(log_.Count("frames: 60 in 1.01 s, slowest 56.7 ms\n"), 1u) << log_.Text();
}

}  // namespace
}  // namespace qv::app::pacing_test

// XBE_TEST_ACHIEVEMENT=first, read at the first successful read of the file.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/testing/log_capture.h"
#include "extras/achievements.h"
#include "extras/testing/note_frames.h"
#include "extras/testing/store_folder.h"
#include "platform/testing/eventually.h"
#include "runtime/kernel/clock.h"

namespace qv::achievements::achievements_env_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ThreadCount;

// Hand-over point between the detached thread and the test. The mutex guards the three values: the
// thread sets asked_ms and entered, then waits until the test sets released.
struct Sleeper {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t asked_ms = 0;
  bool entered = false;
  bool released = false;
};
// One per process and not put back between tests, so a test that expects entered or released to
// start false needs a process of its own.
Sleeper& GetSleeper() {
  static auto* sleeper = new Sleeper;  // the detached thread may still wait at exit
  return *sleeper;
}

// Stands in for the 20-s sleep: records the length asked for and blocks until released. The wait
// checks the flag first, so a release that comes before the wait begins is not lost.
void HeldSleep(uint32_t milliseconds) {
  Sleeper& s = GetSleeper();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.asked_ms = milliseconds;
  s.entered = true;
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return s.released; });
}

bool SleepEntered() {
  Sleeper& s = GetSleeper();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.entered;
}

int64_t g_now = 0;
int64_t FakeNow() {
  return g_now;
}

class TestSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfoForStartUp().achievements = {{"first", "First steps", "Walk a little."}};
    SetTestSleepForTest(&HeldSleep);
    clock::SetHostSourceForTest(&FakeNow);
  }

  testing::StoreFolder folder_;
  app::testing::LogCapture log_;
};

using AchievementsRetry = TestSwitch;

TEST_F(AchievementsRetry, TheTestSwitchEarnsItsIdAfterItsSleep) {
  Load();
  ASSERT_TRUE(qv::testing::Eventually(SleepEntered));
  EXPECT_EQ(GetSleeper().asked_ms, 20000u);
  const fs::path file = folder_ / "achievements.txt";
  // While the thread is held, Load has already written the file with an empty [unlocked], since
  // the list has an entry.
  EXPECT_NE(ReadBytes(file).find("[unlocked]\r\n\r\n[counters]"), std::string::npos);
  {
    std::lock_guard<std::mutex> lock(GetSleeper().mutex);
    GetSleeper().released = true;
  }
  GetSleeper().changed.notify_all();
  // The file and the log are read after the note appears, so the test relies on Earn queuing the
  // note after the write and the log line.
  ASSERT_TRUE(qv::testing::Eventually([] { return !QueuedNotesForTest().empty(); }));

  const std::string text = ReadBytes(file);
  std::smatch time;
  // The time comes from the running clock, so it is captured here and put back into the expected
  // text.
  ASSERT_TRUE(
      std::regex_search(text, time, std::regex("first = (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d)\r")));
  EXPECT_EQ(text,
            "; Achievements earned in this game (kept by the game; Veskara shows them).\r\n"
            "[unlocked]\r\n"
            "first = " +
                time[1].str() +
                "\r\n"
                "\r\n"
                "[counters]\r\n"
                "\r\n"
                "[list]\r\n"
                "first = First steps | Walk a little.\r\n");
  EXPECT_TRUE(log_.Has("achievements: earned \"First steps\" (first)"));

  testing::NoteFrames frames;
  frames.Frame(1.0f / 60);
  frames.Frame(0.5f);
  ASSERT_NE(frames.Note(), nullptr);
  EXPECT_EQ(frames.HeadingAlpha(), 255);
}

TEST_F(AchievementsRetry, TheTestSwitchStartsNothingWhenTheFirstReadFailed) {
  // A folder under the file's name makes the read fail.
  fs::create_directories(folder_ / "achievements.txt" / "held");
  const size_t threads = ThreadCount();
  Load();
  EXPECT_EQ(ThreadCount(), threads);

  // A later successful read starts no thread either.
  fs::remove_all(folder_ / "achievements.txt");
  // The first DrawList starts the 5-s count at 0; the second, at 6 s, is past it and reads.
  g_now = 0;
  DrawList();
  g_now = 6'000'000'000;
  DrawList();
  EXPECT_TRUE(log_.Has("achievements: 0 of 1 earned (read on a later try)"));
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_FALSE(SleepEntered());
}

}  // namespace
}  // namespace qv::achievements::achievements_env_test

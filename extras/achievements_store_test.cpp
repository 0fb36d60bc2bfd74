/*
 * Drives the store through its public functions on a real folder and checks the file's text, the
 * log lines and the queued notes. A folder placed where the file or its temporary file should be
 * makes reading, writing or moving fail on demand, and removing it lets the store recover. The
 * fixture sets the list and a fake clock before each test. That clock stands still unless a test
 * moves it, so the timed retries happen just where a test asks for them.
 */
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "boot/testing/temp_folder.h"
#include "extras/achievements.h"
#include "extras/testing/store_folder.h"
#include "runtime/kernel/clock.h"

namespace qv::achievements::achievements_store_test {
namespace {

namespace fs = std::filesystem;

// The fake clock counts nanoseconds, so adding 1 to g_now is the smallest step past a limit.
constexpr int64_t kSecond = 1'000'000'000;

int64_t g_now = 0;
int64_t FakeNow() {
  return g_now;
}

using testing::ReadBytes;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfoForStartUp().achievements = {{"first", "First steps", "Walk a little."},
                                         {"second", "Further", "Walk a lot."},
                                         {"third", "Far away", "Walk to the end."}};
    g_now = 1000 * kSecond;
    clock::SetHostSourceForTest(&FakeNow);
  }
  // The clock hook outlives the test object, so the host's clock is put back here.
  void TearDown() override { clock::SetHostSourceForTest(nullptr); }

  fs::path File() const { return folder_.File(); }
  std::string Text() const { return ReadBytes(File()); }
  // Another program holds the file: on this host a folder of that name.
  void MakeBusy() const { fs::create_directories(File() / "held"); }

  testing::StoreFolder folder_;
  app::testing::LogCapture log_{1};
};

// The whole file for the fixture's list with nothing earned and no counters; [list] is filled all
// the same.
const std::string kEmptyThree =
    "; Achievements earned in this game (kept by the game; Veskara shows them).\r\n"
    "[unlocked]\r\n\r\n[counters]\r\n\r\n[list]\r\n"
    "first = First steps | Walk a little.\r\n"
    "second = Further | Walk a lot.\r\n"
    "third = Far away | Walk to the end.\r\n";

using AchievementsStore = StoreTest;

TEST_F(AchievementsStore, WithoutAFileItLoadsEmptyAndWritesAtStartAndAtExit) {
  Load();
  EXPECT_TRUE(log_.Has("achievements: 0 of 3 earned (" + File().string() + ")"));
  EXPECT_EQ(Text(), kEmptyThree);
  // With the file gone, the text below can come only from Save, which therefore writes even when
  // nothing changed since Load.
  fs::remove(File());
  Save();
  EXPECT_EQ(Text(), kEmptyThree);
  EXPECT_FALSE(fs::exists(folder_ / "achievements.txt.new"));
}

TEST_F(AchievementsStore, EarningTwiceLogsWritesAndNotesOnce) {
  Load();
  Earn("second");
  Earn("second");
  EXPECT_EQ(log_.Count("achievements: earned \"Further\" (second)"), 1u);
  const std::vector<Note> notes = QueuedNotesForTest();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "Further");
  EXPECT_EQ(notes[0].description, "Walk a lot.");
  // No frame has drawn the note yet, so its start is still the mark below 0.
  EXPECT_EQ(notes[0].start, -1.0);
  std::smatch time;
  const std::string text = Text();
  ASSERT_TRUE(std::regex_search(
      text, time, std::regex("\r\nsecond = (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d)\r\n")));
  // Both searches must give the same position: the long text has to begin at the [unlocked]
  // heading, which makes "second" the one entry of that section. Were it absent, the left side
  // would be npos and differ.
  EXPECT_EQ(text.find("[unlocked]\r\nsecond = " + time[1].str() + "\r\n\r\n[counters]"),
            text.find("[unlocked]"));
}

TEST_F(AchievementsStore, AnUnlistedIdChangesNothing) {
  Load();
  Earn("fourth");
  Earn("First");  // ids are compared case and all
  // Forces a write, so an id wrongly taken into memory would show up in the text.
  Save();
  EXPECT_EQ(Text(), kEmptyThree);
  EXPECT_TRUE(QueuedNotesForTest().empty());
  EXPECT_FALSE(log_.Has("achievements: earned"));
}

TEST_F(AchievementsStore, WithNotesOffEarningLogsAndWritesButQueuesNoNote) {
  settings::Get().achievements_notify = false;
  Load();
  Earn("first");
  EXPECT_TRUE(log_.Has("achievements: earned \"First steps\" (first)"));
  EXPECT_NE(Text().find("\r\nfirst = "), std::string::npos);
  EXPECT_TRUE(QueuedNotesForTest().empty());
}

TEST_F(AchievementsStore, ABusyFileKeepsWhatIsEarnedAndMergesOnceItReads) {
  MakeBusy();
  const std::string warning = "achievements: could not read " + File().string() +
                              " (in use?); nothing is written until it can be read";
  Load();
  EXPECT_EQ(log_.Count(warning), 1u);
  // The summary line belongs to a successful read, so a busy file must not produce it.
  EXPECT_FALSE(log_.Has("earned ("));
  Earn("first");
  Earn("second");
  Save();
  // The calls since Load met the same busy file, yet the warning stays at one, unlike the
  // too-large file's line, which is logged at each try.
  EXPECT_EQ(log_.Count(warning), 1u);
  EXPECT_TRUE(log_.Has("achievements: earned \"First steps\" (first)"));
  // The folder is still there, so nothing was moved over it.
  EXPECT_TRUE(fs::is_directory(File()));
  EXPECT_FALSE(fs::exists(folder_ / "achievements.txt.new"));

  // Freed, holding another run's progress: the file's time stays for an id in both.
  fs::remove_all(File());
  boot::fixtures::WriteTextFile(File(),
                                "[unlocked]\nfirst = 2020-01-01 10:00\nthird = 2021-02-02 11:00\n"
                                "[counters]\nsteps = 9\n");
  // The merge by id: "first" is in both and keeps the file's 2020 time, "second" comes from
  // memory, "third" and the counter from the file.
  Save();
  const std::string text = Text();
  EXPECT_NE(text.find("[unlocked]\r\nfirst = 2020-01-01 10:00\r\nsecond = "), std::string::npos);
  EXPECT_NE(text.find("\r\nthird = 2021-02-02 11:00\r\n\r\n[counters]\r\nsteps = 9\r\n"),
            std::string::npos);
}

TEST_F(AchievementsStore, TheNextEarnMergesAFreedFile) {
  MakeBusy();
  Load();
  Earn("first");
  fs::remove_all(File());
  boot::fixtures::WriteTextFile(File(), "[unlocked]\nsecond = 2021-02-02 11:00\n");
  Earn("third");  // within 5 s of the last try: the write reads the file itself
  const std::string text = Text();
  // The result holds one id earned while the file was busy, one from the file and one earned just
  // now, in list order.
  EXPECT_NE(text.find("[unlocked]\r\nfirst = "), std::string::npos);
  EXPECT_NE(text.find("\r\nsecond = 2021-02-02 11:00\r\nthird = "), std::string::npos);
}

TEST_F(AchievementsStore, ATemporaryFileThatCannotBeMadeWarnsEachTime) {
  // A folder at the temporary name cannot be opened as a file for writing. Load, Earn and Save
  // each try, which gives the 3 warnings below.
  fs::create_directories(folder_ / "achievements.txt.new" / "x");
  Load();
  Earn("first");
  Save();
  EXPECT_EQ(
      log_.Count("achievements: could not write " + (folder_ / "achievements.txt.new").string() +
                 "; earned progress kept for the next save"),
      3u);
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(AchievementsStore, AFailedMoveWarnsOnceAndLeavesTheTemporaryFile) {
  Load();
  // Load has read the file by now, so putting a folder in its place leaves reading out of it and
  // makes only the final move fail.
  fs::remove(File());
  fs::create_directories(File() / "x");
  Earn("first");
  Earn("second");
  Save();
  // The number in the line is this host's own code for moving a file onto a folder, taken from
  // std::errc so that it need not be spelled out.
  const std::string line = "achievements: could not replace " + File().string() +
                           " (Windows error " +
                           std::to_string(static_cast<int>(std::errc::is_a_directory));
  // Three failed moves, one line. The temporary file is still rewritten each time, so it ends up
  // holding both earned ids.
  EXPECT_EQ(log_.Count("achievements: could not replace "), 1u);
  EXPECT_TRUE(log_.Has(line + "); earned progress kept for the next save")) << log_.Text();
  const std::string kept = ReadBytes(folder_ / "achievements.txt.new");
  EXPECT_NE(kept.find("\r\nfirst = "), std::string::npos);
  EXPECT_NE(kept.find("\r\nsecond = "), std::string::npos);
}

using AchievementsRetry = StoreTest;

TEST_F(AchievementsRetry, ThePageRetriesAnUnreadableFileAtMostOncePerFiveSeconds) {
  MakeBusy();
  Load();
  // Each call runs DrawList and so is itself a retry point; the checks below depend on how many
  // calls are made and when.
  const auto first_earned = [] { return DrawList().at(0).earned; };

  // The first retry point only starts the count.
  fs::remove_all(File());
  boot::fixtures::WriteTextFile(File(), "[unlocked]\nfirst = 2024-05-01 18:30\n");
  // The readable file is prepared and set aside under another name, so that it can take the
  // folder's place later in one move.
  fs::rename(File(), folder_ / "aside");
  MakeBusy();
  EXPECT_FALSE(first_earned());
  // Exactly 5 s is not enough; the try comes 1 ns later.
  g_now += 5 * kSecond;
  EXPECT_FALSE(first_earned());
  g_now += 1;
  EXPECT_FALSE(first_earned());  // tried, still busy: the next try is 5 s from this one
  // The file is readable from here on, but the failed try restarted the count, so at exactly 5 s
  // after it the page still shows nothing earned.
  fs::remove_all(File());
  fs::rename(folder_ / "aside", File());
  g_now += 5 * kSecond;
  EXPECT_FALSE(first_earned());
  const std::string before = Text();
  g_now += 1;
  const std::vector<ListRow> rows = DrawList();
  EXPECT_TRUE(rows.at(0).earned);
  EXPECT_EQ(rows.at(0).earned_text, "2024-05-01 18:30");
  EXPECT_EQ(log_.Count("achievements: 1 of 3 earned (read on a later try)"), 1u);
  EXPECT_EQ(Text(), before);  // a later read writes nothing
  // After a successful read there is nothing left to retry, however much time passes.
  g_now += 60 * kSecond;
  DrawList();
  EXPECT_EQ(log_.Count("earned (read on a later try)"), 1u);
}

}  // namespace
}  // namespace qv::achievements::achievements_store_test

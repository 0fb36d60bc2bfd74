/*
 * Checks the store file's text, place and size limit. Parsing and trimming are tested directly on
 * strings, while the writer is checked byte for byte through Load and Save on real files. The
 * fixture's tests share a temporary folder helper and a log capture; the two location tests set
 * the command line themselves and put back by hand what they changed.
 */
#include "extras/achievements_file.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/paths.h"
#include "base/testing/log_capture.h"
#include "boot/testing/temp_folder.h"
#include "extras/achievements.h"
#include "extras/testing/store_folder.h"

namespace qv::achievements::achievements_file_test {
namespace {

namespace fs = std::filesystem;

const std::vector<GameInfo::Achievement> kList = {
    {"first", "First steps", "Walk a little."},
    {"second", "Further", "Walk a lot."},
    {"third", "Far away", "Walk to the end."},
};

using testing::ReadBytes;

// Sets no achievements, so a test that needs a list assigns it before Load.
class AchievementsFile : public ::testing::Test {
 protected:
  testing::StoreFolder folder_;
  app::testing::LogCapture log_{1};
};

TEST_F(AchievementsFile, ThisGameWritesTheCommentAndThreeEmptySectionsAtExit) {
  Load();
  EXPECT_FALSE(fs::exists(folder_ / "achievements.txt"));  // nothing to list: no write at start
  // An absent file counts as read, so the exit's write happens even with nothing listed or earned.
  Save();
  EXPECT_EQ(ReadBytes(folder_ / "achievements.txt"),
            "; Achievements earned in this game (kept by the game; Veskara shows them).\r\n"
            "[unlocked]\r\n"
            "\r\n"
            "[counters]\r\n"
            "\r\n"
            "[list]\r\n");
  EXPECT_TRUE(
      log_.Has("achievements: 0 of 0 earned (" + (folder_ / "achievements.txt").string() + ")"));
}

TEST_F(AchievementsFile, AListWithEarnedAndCountersIsRewrittenInItsOrder) {
  GameInfoForStartUp().achievements = kList;
  // Out of order, with an unknown id and a comment: the rewrite follows the list.
  boot::fixtures::WriteTextFile(folder_ / "achievements.txt",
                                "; old\n[unlocked]\nthird = 2024-05-02 09:15\n"
                                "gone = 2020-01-01 00:00\nfirst = 2024-05-01 18:30\n"
                                "[counters]\nzeta = 7\nalpha = 42\n[list]\nfirst = x | y\n");
  // With a list present Load rewrites the file already; Save then writes the same contents again.
  // The counters come out as alpha, zeta because the map sorts them, while the ids follow the
  // list.
  Load();
  Save();
  EXPECT_EQ(ReadBytes(folder_ / "achievements.txt"),
            "; Achievements earned in this game (kept by the game; Veskara shows them).\r\n"
            "[unlocked]\r\n"
            "first = 2024-05-01 18:30\r\n"
            "third = 2024-05-02 09:15\r\n"
            "\r\n"
            "[counters]\r\n"
            "alpha = 42\r\n"
            "zeta = 7\r\n"
            "\r\n"
            "[list]\r\n"
            "first = First steps | Walk a little.\r\n"
            "second = Further | Walk a lot.\r\n"
            "third = Far away | Walk to the end.\r\n");
  // "gone" is not in the list and is not counted, which leaves 2.
  EXPECT_TRUE(log_.Has("achievements: 2 of 3 earned ("));
}

TEST(AchievementsFileReading, TakesWhatTheWriterWouldNotMake) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string> earned;
    std::map<std::string, uint64_t> counters;
  };
  std::vector<GameInfo::Achievement> list = kList;
  // Without a listed empty id the line "= e" would be dropped as unknown, and the empty key could
  // not be seen.
  list.push_back({"", "Nameless", "The empty id."});
  // Two counters end at 18446744073709551615 by different ways: "-1" is negated in unsigned 64-bit
  // arithmetic, which gives 2^64 - 1, and the over-long number is held at the largest value.
  const std::vector<Case> cases = {
      {"unknown ids dropped", "[unlocked]\r\nnope = 1\r\nfirst = t\r\n", {{"first", "t"}}, {}},
      {"blanks around key, equals and time",
       "[unlocked]\n \t second \t=\t 2024-05-01 18:30 \t\r\n",
       {{"second", "2024-05-01 18:30"}},
       {}},
      {"section names are exact", "[Unlocked]\nfirst = t\n[counters] \nn = 1\n", {}, {{"n", 1}}},
      {"a line without equals is skipped",
       "[unlocked]\nfirst\nsecond = s\n",
       {{"second", "s"}},
       {}},
      {"a leading equals is the empty key", "[unlocked]\n= e\n", {{"", "e"}}, {}},
      {"a later line replaces", "[unlocked]\nfirst = a\nfirst = b\n", {{"first", "b"}}, {}},
      {"values may be empty or hold equals",
       "[unlocked]\nfirst =\nthird = a = b\n",
       {{"first", ""}, {"third", "a = b"}},
       {}},
      {"lines before any section", "first = a\nn = 1\n", {}, {}},
      {"comments and other sections", "; first = a\n[list]\nfirst = a | b\n", {}, {}},
      {"counters as strtoull reads them",
       "[counters]\nletters = 12abc\nminus = -1\nnone = abc\nplus = +5\nhuge = "
       "99999999999999999999999\nspaced = 3 4",
       {},
       {{"letters", 12},
        {"minus", 18446744073709551615ull},
        {"none", 0},
        {"plus", 5},
        {"huge", 18446744073709551615ull},
        {"spaced", 3}}},
      {"a last line without LF counts", "[unlocked]\nthird = x", {{"third", "x"}}, {}},
  };
  for (const Case& c : cases) {
    StoreContents read;
    // An entry left from before must be gone afterwards, which shows that parsing replaces the
    // contents and does not merge into them.
    read.earned["stale"] = "emptied first";
    ParseStoreText(c.text, list, read);
    EXPECT_EQ(read.earned, c.earned) << c.name;
    EXPECT_EQ(read.counters, c.counters) << c.name;
  }
}

TEST(AchievementsFileReading, TrimsSpacesTabsCrAndLfOnly) {
  EXPECT_EQ(Trim(" \t\r\n a b \n\r\t "), "a b");
  // Vertical tab and form feed are blanks to isspace but not to Trim, so they stay.
  EXPECT_EQ(Trim("\v x \f"), "\v x \f");
  EXPECT_EQ(Trim(" \t "), "");
}

TEST(AchievementsFileLocation, BesideTheLogFileNamedOnTheCommandLine) {
  boot::fixtures::TempFolder folder;
  app::SetCommandLine({"QuillbyVantage", "--log", (folder / "x" / "y" / "game.log").string()});
  // The store takes the log file's folder, whether or not that folder exists yet.
  EXPECT_EQ(FilePath(), folder / "x" / "y" / "achievements.txt");
  // The folders are made for the first write.
  GameInfoForStartUp().achievements = kList;
  Load();
  EXPECT_TRUE(fs::is_regular_file(folder / "x" / "y" / "achievements.txt"));
  // No fixture cleans up here, so the list and the store are put back for whatever test runs next
  // in this process.
  GameInfoForStartUp().achievements.clear();
  ResetForTest();
}

TEST(AchievementsFileLocation, BesideTheProgramWithoutALogFile) {
  boot::fixtures::TempFolder folder;
  app::SetCommandLine({"QuillbyVantage"});
  app::SetExeFolderForTest(folder.Path());
  EXPECT_EQ(FilePath(), folder / "achievements.txt");
  // An empty path takes the override away again for later tests.
  app::SetExeFolderForTest({});
}

TEST_F(AchievementsFile, A64MiBFileIsRefusedEveryTimeAndOneByteLessIsRead) {
  GameInfoForStartUp().achievements = kList;
  const fs::path path = folder_ / "achievements.txt";
  boot::fixtures::WriteTextFile(path, "[unlocked]\nfirst = t\n");
  // Growing the file fills it with zero bytes up to 67108864, the first size that is refused.
  fs::resize_file(path, 64ull << 20);
  Load();
  Earn("second");  // tries the file again before writing
  Save();
  // Load, Earn and Save each try the file and each log the refusal, hence 3.
  EXPECT_EQ(log_.Count("achievements: reading " + path.string() +
                       " stopped early; nothing is written until it reads whole"),
            3u);
  // The unchanged size and the missing temporary file show that no write was begun.
  EXPECT_EQ(fs::file_size(path), 64ull << 20);
  EXPECT_FALSE(fs::exists(folder_ / "achievements.txt.new"));

  // At 67108863 bytes the file reads whole. The zero filler forms one last line without an equals
  // sign, which the parser skips. Save then merges "first" from the file with "second", which was
  // held in memory since the refused write.
  fs::resize_file(path, (64ull << 20) - 1);
  Save();
  EXPECT_TRUE(ReadBytes(path).starts_with(
      "; Achievements earned in this game (kept by the game; Veskara shows them).\r\n"
      "[unlocked]\r\nfirst = t\r\nsecond = "));
}

}  // namespace
}  // namespace qv::achievements::achievements_file_test

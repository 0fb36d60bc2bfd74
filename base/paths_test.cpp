/*
 * Checks how command-line arguments become absolute paths, flags and an instance number, and which
 * folders the accessors then name. Parsing tests go through Parse and look at the record it
 * returns. Accessor tests call SetCommandLine first, because the accessors take no arguments and
 * work from the process-wide record. FolderTree gives these tests an executable folder of their
 * own, so that default folders can be compared exactly and saves planted on disk at will.
 */
#include "base/paths.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::app::paths_test {
namespace {

namespace fs = std::filesystem;

// A fresh folder tree per test; ExeFolder answers `exe` inside it.
class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart, and the test name does the
    // same for tests within one process.
    root_ = fs::temp_directory_path() /
            ("qv_paths_" + std::to_string(platform::CurrentProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before TearDown may have left under the same name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "games" / "exe");
    // The executable folder lies one level down in "games", so its parent belongs to the test too;
    // the shared saves folder is planted there.
    exe_ = root_ / "games" / "exe";
    SetExeFolderForTest(exe_);
  }
  void TearDown() override {
    // The override outlives the fixture object unless it is cleared, and the ExeFolder test, which
    // has no fixture, needs the real folder.
    SetExeFolderForTest({});
    fs::remove_all(root_);
  }

  // A saves folder holding this title's saves (a folder in E/UDATA/00000000).
  static void PlantTitleSave(const fs::path& folder) {
    // The innermost folder matters: the title folder alone does not count as having saves.
    fs::create_directories(folder / "E" / "UDATA" / "00000000" / "slot");
  }

  fs::path root_;
  fs::path exe_;
};

// Puts the program name in front, so the lists in the tests hold options only.
Paths Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "QuillbyVantage");
  return ParseCommandLine(args);
}

TEST(CommandLine, PathOptionsTakeTheirValueAttachedOrFromTheNextArgument) {
  struct Case {
    std::vector<std::string> args;
    // A pointer to member lets one table check different fields of the record.
    fs::path Paths::*field;
    // Empty means that the field must stay empty, not that it resolves to the current folder.
    std::string expected;
  };
  // The last occurrence wins, whichever form it takes, so "--saves=" clears an earlier "/s". A
  // trailing "--shader-cache" likewise clears "/c". Only the first "=" separates name from value,
  // which keeps "/x/q.log=2" whole. Names need both dashes and the exact case.
  const Case cases[] = {
      {{"--game=/g/one"}, &Paths::game, "/g/one"},
      {{"--game", "/g/one"}, &Paths::game, "/g/one"},
      {{"--textures", "/t", "--textures=/u"}, &Paths::textures, "/u"},
      {{"--config=/a", "--config", "/b"}, &Paths::config, "/b"},
      {{"--saves=/s", "--saves="}, &Paths::saves, ""},
      {{"--log=/x/q.log=2"}, &Paths::log, "/x/q.log=2"},
      {{"--shader-cache", "/c", "--shader-cache"}, &Paths::shader_cache, ""},
      {{"--screenshots", "/p/../shots"}, &Paths::screenshots, "/shots"},
      {{"--Game=/g", "-game", "/g2", "game=/g3"}, &Paths::game, ""},
  };
  for (const Case& c : cases) {
    Paths paths = Parse(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    // Absolute as the host spells it ("/g" is "Z:\\g" on Windows).
    const fs::path expected = c.expected.empty() ? fs::path() : fs::absolute(c.expected);
    EXPECT_EQ(paths.*(c.field), expected) << joined;
  }

  // A value is taken even when it looks like an option.
  Paths taken = Parse({"--saves", "--log", "/l"});
  // "--log" was used up as the value of --saves, so "/l" stands alone and sets nothing.
  EXPECT_EQ(taken.saves, fs::current_path() / "--log");
  EXPECT_TRUE(taken.log.empty());
}

TEST(CommandLine, RelativePathsBecomeAbsoluteAgainstTheCurrentFolder) {
  Paths paths = Parse({"--game", "assets/../game.iso"});
  // The path is normalised as well as made absolute: "assets/.." cancels out, although nothing
  // here creates an assets folder.
  EXPECT_EQ(paths.game, fs::current_path() / "game.iso");
  EXPECT_TRUE(paths.game.is_absolute());
  // A dot names the folder itself, with no separator after it; one typed stays.
  EXPECT_EQ(Parse({"--saves", "."}).saves.native(), fs::current_path().native());
  // Plain normalisation of "hdd/.." leaves a separator at the end, which must go. Comparing
  // native() checks the exact spelling.
  EXPECT_EQ(Parse({"--saves", "hdd/.."}).saves.native(), fs::current_path().native());
  EXPECT_EQ(Parse({"--saves", "hdd/"}).saves.native(), (fs::current_path() / "hdd" / "").native());
  // For the root the last separator is the path itself and has to stay.
  EXPECT_EQ(Parse({"--saves", "/"}).saves.native(), fs::current_path().root_path().native());
}

TEST(CommandLine, InstanceIsClampedToZeroToEight) {
  struct Case {
    std::vector<std::string> args;
    int32_t expected;
  };
  // Reading skips leading spaces, accepts a sign and stops at the first character that is no
  // digit, so " +3x" gives 3 and "abc" gives 0. The twenty-digit value does not fit 64 bits and
  // must still end at 8 instead of wrapping.
  const Case cases[] = {
      {{"--instance", "1"}, 1},
      {{"--instance=2"}, 2},
      {{"--instance", "9"}, 8},
      {{"--instance", "8"}, 8},
      {{"--instance", "-3"}, 0},
      {{"--instance", "abc"}, 0},
      {{"--instance", " +3x"}, 3},
      {{"--instance"}, 0},
      {{"--instance=0"}, 0},
      {{"--instance=99999999999999999999"}, 8},
      {{"--instance=4", "--instance=5"}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.args).instance, c.expected) << c.args.back();
  }
}

TEST(CommandLine, FlagsIgnoreAttachedValuesAndNeverConsumeTheNextArgument) {
  Paths paths = Parse({"--no-dialogs=yes", "--version=1", "--any-release", "--launcher",
                       "--describe-settings", "/not/a/value"});
  EXPECT_TRUE(paths.no_dialogs);
  EXPECT_TRUE(paths.version);
  EXPECT_TRUE(paths.any_release);
  EXPECT_TRUE(paths.launcher);
  EXPECT_TRUE(paths.describe_settings);
  // An argument that belongs to no option is not taken as the game path.
  EXPECT_TRUE(paths.game.empty());

  // A near match sets nothing, and the "1" after an unknown option does not become the instance
  // number.
  Paths other = Parse({"--Version", "--no-dialog", "--relaunched", "--snapshot-dump", "1"});
  EXPECT_FALSE(other.version);
  EXPECT_FALSE(other.no_dialogs);
  EXPECT_EQ(other.instance, 0);
  EXPECT_FALSE(Parse({}).version);
}

TEST_F(FolderTree, DataFolderIsCreatedWithItsParentsAndHoldsTheDefaults) {
  fs::path data = root_ / "a" / "b" / "data";
  // Neither "a" nor "b" exists yet. The explicit --screenshots must win over the default inside
  // the data folder.
  Paths paths = Parse({"--data", data.string(), "--screenshots", "/elsewhere"});
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(paths.data, data);
  EXPECT_EQ(paths.config, data / "settings.toml");
  EXPECT_EQ(paths.log, data / "logs" / "quillby.log");
  EXPECT_EQ(paths.saves, data / "hdd");
  EXPECT_EQ(paths.shader_cache, data / "cache" / "shadercache");
  EXPECT_EQ(paths.screenshots, fs::absolute("/elsewhere"));
  EXPECT_TRUE(paths.game.empty());
  EXPECT_TRUE(paths.textures.empty());
  // Only the data folder itself is made.
  EXPECT_TRUE(fs::is_empty(data));
}

// Holds only while TIDEWRIGHT_DATA is unset, since a --data without a value falls back to the
// environment.
TEST_F(FolderTree, DataAsTheLastArgumentIsEmpty) {
  Paths paths = Parse({"--data"});
  EXPECT_TRUE(paths.data.empty());
  EXPECT_TRUE(paths.config.empty());
  EXPECT_TRUE(paths.log.empty());
}

TEST_F(FolderTree, AccessorsFollowTheDataFolderAndCreateNothing) {
  fs::path data = root_ / "data";
  SetCommandLine({"QuillbyVantage", "--data=" + data.string()});
  // Textures do not move with the data folder; they stay beside the executable.
  EXPECT_EQ(TexturesFolder(), exe_ / "textures");
  EXPECT_EQ(LogFolder(), data / "logs");
  EXPECT_EQ(ScreenshotsFolder(), data / "Screenshots");
  EXPECT_EQ(ShaderCacheFolder(), data / "cache" / "shadercache");
  EXPECT_EQ(SavesFolder(), data / "hdd");
  // Equal addresses show that callers share one record.
  EXPECT_EQ(&GetPaths(), &GetPaths());
  EXPECT_TRUE(fs::is_empty(data));
  EXPECT_TRUE(fs::is_empty(exe_));
}

TEST_F(FolderTree, AccessorsWithoutOptionsNameFoldersBesideTheExecutable) {
  SetCommandLine({"QuillbyVantage"});
  EXPECT_EQ(TexturesFolder(), exe_ / "textures");
  EXPECT_EQ(LogFolder(), exe_ / "logs");
  EXPECT_EQ(ScreenshotsFolder(), exe_ / "Screenshots");
  // Without a data folder there is no "cache" level in between.
  EXPECT_EQ(ShaderCacheFolder(), exe_ / "shadercache");
  EXPECT_EQ(SavesFolder(), exe_ / "hdd");
  EXPECT_EQ(InstanceNumber(), 0);
  EXPECT_TRUE(fs::is_empty(exe_));
}

TEST_F(FolderTree, LogFolderIsTheFolderOfTheLogFile) {
  SetCommandLine({"QuillbyVantage", "--log", (root_ / "l" / "run.log").string()});
  EXPECT_EQ(LogFolder(), root_ / "l");
}

TEST_F(FolderTree, SavesFolderChoosesBetweenSharedAndLocal) {
  SetCommandLine({"QuillbyVantage"});
  fs::path shared = root_ / "games" / "Xbox saves";
  struct Case {
    const char* name;
    // Lambdas without captures convert to these plain function pointers, which is why both folders
    // are passed in as arguments.
    void (*plant)(const fs::path& exe, const fs::path& shared);
    fs::path (*expected)(const fs::path& exe, const fs::path& shared);
  };
  // A real shared folder wins, even when empty, unless title saves exist only in a local one.
  // Without it the answer is exe/saves if that is a real folder, otherwise exe/hdd. Files and
  // symbolic links do not count as folders.
  const Case cases[] = {
    {"neither folder", [](const fs::path&, const fs::path&) {},
     [](const fs::path& exe, const fs::path&) { return exe / "hdd"; }},
    {"a local saves folder",
     [](const fs::path& exe, const fs::path&) { fs::create_directories(exe / "saves"); },
     [](const fs::path& exe, const fs::path&) { return exe / "saves"; }},
    {"an empty shared folder",
     [](const fs::path&, const fs::path& s) { fs::create_directories(s); },
     [](const fs::path&, const fs::path& s) { return s; }},
    {"shared, and saves only in local hdd",
     [](const fs::path& exe, const fs::path& s) {
       fs::create_directories(s);
       PlantTitleSave(exe / "hdd");
     },
     [](const fs::path& exe, const fs::path&) { return exe / "hdd"; }},
    {"shared and local both with saves",
     [](const fs::path& exe, const fs::path& s) {
       PlantTitleSave(s);
       PlantTitleSave(exe / "saves");
     },
     [](const fs::path&, const fs::path& s) { return s; }},
    {"local title folder holding only a file",
     [](const fs::path& exe, const fs::path& s) {
       fs::create_directories(s);
       fs::create_directories(exe / "hdd" / "E" / "UDATA" / "00000000");
       // A plain file in the title folder is no save, so the empty shared folder still wins.
       std::ofstream(exe / "hdd/E/UDATA/00000000/file").put('x');
     },
     [](const fs::path&, const fs::path& s) { return s; }},
#if !defined(_WIN32)
    // mingw's C++ library makes no symbolic links.
    {"shared is a symbolic link",
     [](const fs::path& exe, const fs::path& s) {
       // The link leads to an existing folder, so the expected "hdd" shows that the link itself is
       // judged, not its target.
       fs::create_directories(exe.parent_path() / "real saves");
       fs::create_directory_symlink(exe.parent_path() / "real saves", s);
     },
     [](const fs::path& exe, const fs::path&) { return exe / "hdd"; }},
    {"local saves is a symbolic link",
     [](const fs::path& exe, const fs::path&) {
       fs::create_directories(exe.parent_path() / "elsewhere");
       fs::create_directory_symlink(exe.parent_path() / "elsewhere", exe / "saves");
     },
     [](const fs::path& exe, const fs::path&) { return exe / "hdd"; }},
#endif
    {"shared is a file", [](const fs::path&, const fs::path& s) { std::ofstream(s).put('x'); },
     [](const fs::path& exe, const fs::path&) { return exe / "hdd"; }},
  };
  for (const Case& c : cases) {
    // Removing "games" takes the shared folder with it, so no row sees what an earlier one
    // planted. The arguments stay the same throughout, so SavesFolder has to look at the disk on
    // each call.
    fs::remove_all(root_ / "games");
    fs::create_directories(exe_);
    c.plant(exe_, shared);
    EXPECT_EQ(SavesFolder(), c.expected(exe_, shared)) << c.name;
  }
}

TEST_F(FolderTree, SavesOptionWinsAndInstanceAppendsItsNumber) {
  // This folder would be chosen if --saves were not given.
  fs::create_directories(root_ / "games" / "Xbox saves");
  SetCommandLine({"QuillbyVantage", "--instance", "2", "--saves", (root_ / "mine").string()});
  EXPECT_EQ(InstanceNumber(), 2);
  // The number is joined to the last name as text, which makes "mine2" a sibling of "mine", not a
  // folder inside it.
  EXPECT_EQ(SavesFolder(), root_ / "mine2");
}

TEST_F(FolderTree, InstanceAppendsToTheChosenFolder) {
  SetCommandLine({"QuillbyVantage", "--instance=3"});
  EXPECT_EQ(SavesFolder(), exe_ / "hdd3");
}

// Instance 1 shares its folder with instance 0, so no "hdd1" appears.
TEST_F(FolderTree, InstanceOneKeepsTheFolderName) {
  SetCommandLine({"QuillbyVantage", "--instance=1"});
  EXPECT_EQ(SavesFolder(), exe_ / "hdd");
}

TEST_F(FolderTree, HasTitleSavesNeedsAFolderInTheTitleFolder) {
  EXPECT_FALSE(HasTitleSaves(root_ / "missing"));
  fs::create_directories(root_ / "s" / "E" / "UDATA" / "00000000");
  EXPECT_FALSE(HasTitleSaves(root_ / "s"));
  // A save under another title's name must not count for this one.
  fs::create_directories(root_ / "s" / "E" / "UDATA" / "0000000a" / "slot");
  EXPECT_FALSE(HasTitleSaves(root_ / "s"));
  fs::create_directories(root_ / "s" / "E" / "UDATA" / "00000000" / "slot");
  EXPECT_TRUE(HasTitleSaves(root_ / "s"));
}

TEST(ExeFolder, IsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(ExeFolder(), platform::ExecutablePath().parent_path());
  EXPECT_TRUE(fs::is_directory(ExeFolder()));
}

}  // namespace
}  // namespace qv::app::paths_test

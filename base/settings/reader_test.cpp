/*
 * Checks the reader at two levels. The SettingsReader tests feed small files to ParseToml with a
 * schema and targets made for the test, and compare values as FormatValue prints them. The
 * SettingsLoad tests call Load against the process-wide settings, log and paths, and skip
 * themselves when the process cannot be given a config file of its own. The last test covers the
 * start without a named config, and skips if one is already set.
 */
#include "base/settings/reader.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "base/game/game_info.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "base/settings/testing/settings_test_support.h"
#include "base/settings/writer.h"

namespace qv::settings::reader_test {
namespace {

using settings::testing::ReadFile;
using settings::testing::WriteFile;

// A schema of one row per kind of value, with targets of its own.
struct Targets {
  bool flag = false;
  // The starting values are legal for their rows but differ from what the accepted cases write, so
  // a refused value shows up as the old one: number = 150 leaves 7.
  int32_t number = 7;
  float real = 1.0f;
  Text text = "x";
  int32_t numeric_choice = 60;
  int32_t word_choice = 0;
  bool bool_choice = false;
  Text text_choice = "main";
  int32_t flat = 1;
};

std::vector<Entry> SmallSchema(Targets& t) {
  // Sized up front, because row hands out references into the vector; growing it later would move
  // the elements and leave those references dangling. The rows point into t, so t has to outlive
  // the schema.
  std::vector<Entry> schema(9);
  auto row = [&](size_t i, const char* key, uint32_t type) -> Entry& {
    schema[i].section = "t";
    schema[i].key = key;
    schema[i].type = type;
    schema[i].label = key;
    schema[i].help = "";
    return schema[i];
  };
  row(0, "flag", kBool).bool_target = &t.flag;
  // The lower limit stays at the default 0, which makes the range 0 to 100 and refuses -1.
  Entry& number = row(1, "number", kInt);
  number.int_target = &t.number;
  number.upper = 100;
  Entry& real = row(2, "real", kFloat);
  real.float_target = &t.real;
  // Hundredths, so the row takes 0.05 to 3.00.
  real.lower = 5;
  real.upper = 300;
  row(3, "text", kString).text_target = &t.text;
  Entry& numeric = row(4, "numeric", kChoice);
  numeric.int_target = &t.numeric_choice;
  numeric.choices = {"30", "60", "120"};
  Entry& words = row(5, "words", kChoice);
  words.int_target = &t.word_choice;
  words.choices = {"low", "mid", "high"};
  Entry& onoff = row(6, "onoff", kChoice);
  onoff.bool_target = &t.bool_choice;
  onoff.choices = {"off", "on"};
  Entry& screen = row(7, "screen", kChoice);
  screen.text_target = &t.text_choice;
  // Only "main" is listed, which lets the DISPLAY2 case show that a text target is not held to its
  // list.
  screen.choices = {"main"};
  Entry& flat = row(8, "flat", kInt);
  flat.int_target = &t.flat;
  flat.upper = 100;
  flat.flat_key = "old_flat";
  return schema;
}

// Goes through FormatValue, so the expected texts carry its formatting: choices and strings in
// quotes, floats with two decimals.
std::string ValueOf(const std::vector<Entry>& schema, const std::string& key) {
  for (const Entry& e : schema) {
    if (key == e.key) return FormatValue(e);
  }
  return "no such row";
}

class SettingsReader : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing::ScratchFolder(); }
  std::filesystem::path folder_;
};

TEST_F(SettingsReader, AcceptsEachValueOnlyInItsOwnForm) {
  struct Case {
    const char* line;  // inside [t]
    const char* key;
    const char* after;
  };
  const Case cases[] = {
      {"flag = true", "flag", "true"},
      {"flag = 1", "flag", "false"},
      {"flag = \"true\"", "flag", "false"},
      {"number = 100", "number", "100"},
      {"number = 0", "number", "0"},
      {"number = 150", "number", "7"},
      {"number = -1", "number", "7"},
      {"number = 4294967346", "number", "7"},  // 50 beyond 32 bits: compared in 64
      {"number = 2.5", "number", "7"},
      {"number = \"50\"", "number", "7"},
      {"number = [1]", "number", "7"},
      {"real = 3.0000000001", "real", "3.00"},
      {"real = 3.01", "real", "1.00"},
      {"real = 0.05", "real", "0.05"},
      {"real = 0.0499", "real", "1.00"},
      {"real = 2", "real", "2.00"},
      {"real = inf", "real", "1.00"},
      {"real = -inf", "real", "1.00"},
      {"real = nan", "real", "1.00"},
      {"real = \"2.0\"", "real", "1.00"},
      {"text = \"\"", "text", "\"\""},
      {"text = \"Mouse1, Enter\"", "text", "\"Mouse1, Enter\""},
      {"text = 5", "text", "\"x\""},
      {"numeric = \"120\"", "numeric", "\"120\""},
      {"numeric = 30", "numeric", "\"30\""},
      {"numeric = \"45\"", "numeric", "\"60\""},
      {"numeric = true", "numeric", "\"60\""},
      {"words = \"mid\"", "words", "\"mid\""},
      {"words = \"MID\"", "words", "\"low\""},
      {"words = true", "words", "\"mid\""},
      {"words = 1", "words", "\"low\""},
      {"onoff = \"on\"", "onoff", "\"on\""},
      {"onoff = \"maybe\"", "onoff", "\"off\""},
      {"onoff = true", "onoff", "\"on\""},
      {"screen = \"DISPLAY2\"", "screen", "\"DISPLAY2\""},
      {"screen = -3", "screen", "\"-3\""},
      {"screen = \"\"", "screen", "\"main\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Fresh targets for each case, or a value accepted by one case would pass for the starting
    // value of the next.
    Targets targets;
    std::vector<Entry> schema = SmallSchema(targets);
    WriteFile(folder_ / "s.toml", std::string("[t]\n") + c.line + "\n");
    std::string error;
    ASSERT_TRUE(ParseToml(folder_ / "s.toml", schema, error));
    EXPECT_EQ(ValueOf(schema, c.key), c.after);
  }
}

TEST_F(SettingsReader, OldFlatLayoutIsReadAndAsksForARewrite) {
  struct Case {
    const char* text;
    const char* flat_after;
    bool rewrite;
  };
  const Case cases[] = {
      {"old_flat = 42\n", "42", true},
      {"old_flat = 42\n[t]\nflat = 9\n", "9", true},  // the section wins
      {"old_flat = 420\n", "1", true},                // out of range, still the old layout
      {"[old_flat]\nx = 1\n", "1", false},            // a table is no flat value
      {"[t]\nflat = 9\n", "9", false},
      {"t = 5\nflat = 9\n", "1", false},  // neither a section table nor an old key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Targets targets;
    std::vector<Entry> schema = SmallSchema(targets);
    WriteFile(folder_ / "s.toml", c.text);
    std::string error;
    // Starts as the opposite of the expected answer, so the check fails if ParseToml leaves the
    // flag unwritten, also in the cases that expect false.
    bool rewrite = !c.rewrite;
    ASSERT_TRUE(ParseToml(folder_ / "s.toml", schema, error, &rewrite));
    EXPECT_EQ(ValueOf(schema, "flat"), c.flat_after);
    EXPECT_EQ(rewrite, c.rewrite);
  }
}

TEST_F(SettingsReader, MissingFileKeepsValuesAndBrokenFilesNameTheirLine) {
  Targets targets;
  std::vector<Entry> schema = SmallSchema(targets);
  std::string error;
  bool rewrite = true;
  EXPECT_TRUE(ParseToml(folder_ / "missing.toml", schema, error, &rewrite));
  EXPECT_FALSE(rewrite);
  EXPECT_EQ(ValueOf(schema, "number"), "7");

  WriteFile(folder_ / "broken.toml", "[t]\nnumber = 5\n\n\n\n# six\nflag = \n");
  EXPECT_FALSE(ParseToml(folder_ / "broken.toml", schema, error));
  EXPECT_THAT(error, ::testing::EndsWith(" (line 7)"));
  EXPECT_EQ(ValueOf(schema, "number"), "7");  // nothing applies from a broken file
}

// The start-up read runs against one settings file per process, named on the
// command line, with dialogs off for the fatal exit.
class SettingsLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::ScratchFolder();
    // A skip in SetUp keeps the test body from running, so Load never works on a path this fixture
    // did not set.
    if (!testing::UseConfigFile(&path_)) GTEST_SKIP() << "needs a process of its own (ctest)";
    std::filesystem::create_directories(path_.parent_path());
    testing::ResetAllSettings();
    log::ResetForTest();
  }
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

TEST_F(SettingsLoad, ConfigNamingAMissingFileCreatesItWithTheDefaults) {
  EXPECT_EQ(FilePath(), path_);
  Load();
  std::vector<Entry> schema;
  BuildSchema(schema);
  // No file was there to change the record, so formatting the live settings over empty text gives
  // the expected defaults. Mode 1 is the second choice, borderless.
  EXPECT_EQ(ReadFile(path_), ApplyToml(schema, ""));
  EXPECT_EQ(Get().display_mode, 1);
}

TEST_F(SettingsLoad, FlatLayoutIsRepairedWithItsLogLine) {
  // Mixes both layouts: width and vsync stand above the first section header as old keys, while
  // brightness already has its section. The 1.5 coming back as 1.50 shows that the sectioned value
  // went through the rewrite as well.
  WriteFile(path_, "width = 1280\nvsync = false\n[graphics]\nbrightness = 1.5\n");
  ::testing::internal::CaptureStderr();
  Load();
  std::string log_text = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log_text, ::testing::HasSubstr("settings: " + path_.string() +
                                             " rewritten in sections, values kept"));
  EXPECT_EQ(Get().display_width, 1280);
  EXPECT_FALSE(Get().display_vsync);
  std::string text = ReadFile(path_);
  EXPECT_THAT(text, ::testing::StartsWith("[display]\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\nwidth = 1280\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\nvsync = false\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\nbrightness = 1.50\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\n\nwidth")));
}

TEST_F(SettingsLoad, SectionsApplyOneByOneAndTheLogLevelFollows) {
  const std::string text = "[display]\nmode = \"windowed\"\n[log]\nlevel = \"full\"\n";
  WriteFile(path_, text);
  Load();
  // "windowed" is the third word in its list, hence index 2; "full" below gives 2 the same way.
  EXPECT_EQ(Get().display_mode, 2);
  EXPECT_FLOAT_EQ(Get().graphics_brightness, 1.0f);  // no [graphics]: defaults
  EXPECT_EQ(Get().log_level, 2);
  EXPECT_EQ(log::GetLevel(), log::Level::kFullDiagnostic);
  EXPECT_EQ(ReadFile(path_), text);  // nothing to repair: not written
  // The level is shared by the whole process, so full diagnostics would otherwise stay on after
  // this test.
  log::ResetForTest();
}

// Good for the null check only: the table is a local of Load, so the pointer dangles once Load has
// returned. The value is copied out inside the hook for that reason.
const toml::table* g_seen_table = nullptr;
std::string g_seen_value;

void RememberTable(const toml::table& table) {
  g_seen_table = &table;
  g_seen_value = table["mine"]["speed"].value_or(std::string("none"));
}

TEST_F(SettingsLoad, AfterLoadHookSeesTheWholeFile) {
  // The descriptor is made mutable and only handed out as const; the test plants a hook.
  auto& info = const_cast<GameInfo&>(GetGameInfo());
  info.after_settings_load = &RememberTable;
  WriteFile(path_, "[mine]\nspeed = \"fast\"\n");
  Load();
  EXPECT_NE(g_seen_table, nullptr);
  EXPECT_EQ(g_seen_value, "fast");
  // The descriptor is shared by the process, and a hook left in place would run in later loads.
  // The checks above are EXPECTs, which do not return early, so this line is reached when they
  // fail.
  info.after_settings_load = nullptr;
}

TEST_F(SettingsLoad, AfterLoadHookGetsAnEmptyTableWithoutAFile) {
  auto& info = const_cast<GameInfo&>(GetGameInfo());
  info.after_settings_load = &RememberTable;
  // Emptied first, so that "none" can only come from a hook call made by this Load, which proves
  // the hook runs without a file too.
  g_seen_value.clear();
  Load();
  EXPECT_EQ(g_seen_value, "none");
  info.after_settings_load = nullptr;
}

TEST_F(SettingsLoad, BrokenFileEndsWithCodeFiveNamingTheLine) {
  WriteFile(path_, "[display]\nmode = \"windowed\"\n\n\n\n\nwidth = = 3\n");
  // The statement runs in a child process, so the exit does not end the test run; the pattern is
  // matched against what the child writes to stderr.
  EXPECT_EXIT(Load(), ::testing::ExitedWithCode(5),
              "Exit \\(5\\): The settings file .*settings.toml could not be read: .*\\(line 7\\)");
}

TEST(SettingsLoadBesideExecutable, MissingFileIsNotCreated) {
  app::SetCommandLine({"QuillbyVantage", "--no-dialogs"});
  if (!app::GetPaths().config.empty()) GTEST_SKIP() << "needs a process of its own (ctest)";
  std::filesystem::path folder = testing::ScratchFolder();
  app::SetExeFolderForTest(folder);
  testing::ResetAllSettings();
  EXPECT_EQ(FilePath(), folder / "settings.toml");
  Load();
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.toml"));
  EXPECT_EQ(Get().display_mode, 1);
  // Clears the override again, so that later code in this process does not look in the scratch
  // folder.
  app::SetExeFolderForTest({});
}

}  // namespace
}  // namespace qv::settings::reader_test

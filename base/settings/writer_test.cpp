/*
 * Tests the writer from single values up to files on disk. A three-row schema over local targets
 * pins the exact merged text without touching the process's record. The SettingsFile tests use the
 * real schema, whose rows point into the one record, so each starts by resetting it; they check
 * the default text, a full write and read back, and failed writes. The SettingsSave tests add the
 * process's own settings path, which can be chosen once per process, and read what is logged from
 * stderr.
 */
#include "base/settings/writer.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "base/log.h"
#include "base/settings/reader.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "base/settings/testing/settings_test_support.h"

namespace qv::settings::writer_test {
namespace {

using settings::testing::ReadFile;
using settings::testing::WriteFile;

// The schema rows below point into this struct, so it must outlive the schema built over it.
struct SmallTargets {
  int32_t x = 5;
  Text s = "hi";
  bool f = false;
};

// Two sections; a.x was "old_x" in the flat layout.
std::vector<Entry> SmallSchema(SmallTargets& t) {
  std::vector<Entry> schema(3);
  schema[0].section = "a";
  schema[0].key = "x";
  schema[0].type = kInt;
  schema[0].int_target = &t.x;
  schema[0].upper = 10;
  schema[0].flat_key = "old_x";
  schema[1].section = "a";
  schema[1].key = "s";
  schema[1].type = kString;
  schema[1].text_target = &t.s;
  schema[2].section = "b";
  schema[2].key = "f";
  schema[2].type = kBool;
  schema[2].bool_target = &t.f;
  return schema;
}

constexpr const char* kSmallPlain = "[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\n";

// Compares the whole result of ApplyToml, so order counts as well. Carried-over keys come out
// sorted, as toml::table keeps them: z then m is written as m then z. In the case with zz, the old
// x = 9 gives way to the target's 5, while zz moves behind the rows of [a].
TEST(SettingsWriter, CarriesOverWhatNoRowNames) {
  struct Case {
    const char* old_text;
    const char* new_text;
  };
  const Case cases[] = {
      {"", kSmallPlain},
      {"extra = 1\n", "extra = 1\n\n[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\n"},
      {"z = true\nm = \"q\"\n",
       "m = \"q\"\nz = true\n\n[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\n"},
      {"[a]\nzz = \"keep\"\nx = 9\n", "[a]\nx = 5\ns = \"hi\"\nzz = \"keep\"\n\n[b]\nf = false\n"},
      {"[other]\nk = 1\n\"with space\" = -2\n\"a.b\" = 3\n",
       "[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\n\n[other]\n\"a.b\" = 3\nk = 1\n"
       "\"with space\" = -2\n"},
      {"[\"odd table\"]\nv = [1, 2]\nt = { p = 1.5 }\n",
       "[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\n\n[\"odd table\"]\nt.p = 1.5\n"
       "v = [ 1, 2 ]\n"},
      {"[b.sub]\nq = 1\n", "[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\nsub.q = 1\n"},
      {"[b]\nl = [{ m = { n = 2 } }]\n",
       "[a]\nx = 5\ns = \"hi\"\n\n[b]\nf = false\nl = [ { m.n = 2 } ]\n"},
      {"old_x = 3\n", kSmallPlain},         // its value now lives in its section
      {"this is [ not toml", kSmallPlain},  // unreadable: nothing carried over
      {"b = 1\n", kSmallPlain},             // would clash with the [b] table
  };
  SmallTargets targets;
  std::vector<Entry> schema = SmallSchema(targets);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_text);
    std::string text = ApplyToml(schema, c.old_text);
    EXPECT_EQ(text, c.new_text);
    // The expected texts could themselves be wrong TOML, for instance with a key given twice, so
    // each result is parsed too.
    EXPECT_NO_THROW((void)toml::parse(text));
  }
}

// A key of three hundred dotted parts, which the reader takes at any length, is as many
// tables inside each other: written back as such it would pass the reader's limit of nested
// values, and the next start could not read its own settings file.
TEST(SettingsWriter, CarriedOverValuesReadBackTheSame) {
  std::string deep = "deep";
  for (int i = 0; i < 300; ++i) deep += ".d";
  // No row names the section x, so the whole table takes the carry-over path. It mixes numbers, a
  // date, empty and nested containers, and keys that need quotes; the tab in 'tab\tkey' is a real
  // one inside the key.
  const std::string old_text =
      "[x]\nreal = 0.1\nbig = 1e300\nneg = -7\ndate = 1979-05-27T07:32:00Z\n"
      "list = [\"a\", 2, { k = \"\\u00e9\\t\" }, [], {}]\nnested = { deeper = { n = 1 } }\n"
      "odd = { 'tab\tkey' = { \"a b\" = [1.5, { 'c.d' = true }] } }\n"
      "text = \"tab\\t quote\\\" \\u0001 \\u007f \\\\ \\u00fc\"\n" +
      deep + " = 1\n";
  SmallTargets targets;
  std::string text = ApplyToml(SmallSchema(targets), old_text);
  toml::table before = toml::parse(old_text);
  toml::table after = toml::parse(text);
  // Compared as parsed tables, because order and spelling may change: nested = { deeper = { n = 1
  // } } is written as nested.deeper.n = 1.
  EXPECT_EQ(*before["x"].as_table(), *after["x"].as_table()) << text;
}

// Control bytes and 0x7F turn into escapes with upper-case hex digits, while the two bytes of a
// UTF-8 letter pass through. As a key such a letter needs quotes, since bare keys take ASCII
// letters, digits, - and _ alone.
TEST(SettingsWriter, EscapesTextsAndKeys) {
  const std::pair<const char*, const char*> texts[] = {
      {"plain", "\"plain\""},       {"tab\there", "\"tab\\there\""},
      {"\"q\"", "\"\\\"q\\\"\""},   {"back\\slash", "\"back\\\\slash\""},
      {"\r\n", "\"\\r\\n\""},       {"\x01\x1f\x7f", "\"\\u0001\\u001F\\u007F\""},
      {"\xc3\xbc", "\"\xc3\xbc\""}, {"", "\"\""},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(JsonEscape(in), out) << in;
  const std::pair<const char*, const char*> keys[] = {{"abc-_09XZ", "abc-_09XZ"},
                                                      {"", "\"\""},
                                                      {"a b", "\"a b\""},
                                                      {"a.b", "\"a.b\""},
                                                      {"\xc3\xa9", "\"\xc3\xa9\""}};
  for (const auto& [in, out] : keys) EXPECT_EQ(FormatTomlKey(in), out) << in;
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values left by an earlier test in the same process would otherwise show up in the texts,
    // since the rows built below read the one record.
    testing::ResetAllSettings();
    log::ResetForTest();
    folder_ = testing::ScratchFolder();
    BuildSchema(schema_);
  }
  Entry& Row(const std::string& name) {
    for (Entry& e : schema_) {
      if (std::string(e.section) + "." + e.key == name) return e;
    }
    ADD_FAILURE() << name;
    return schema_.front();
  }
  std::filesystem::path folder_;
  std::vector<Entry> schema_;
};

TEST_F(SettingsFile, DefaultTextIsThisGamesGolden) {
  // Choices are quoted even when they are numbers, as in render_percent = "100", while plain
  // integers are bare and floats have two decimals. skip_intro and fps_cap show the game values
  // that ResetAllSettings sets, true and 60.
  const std::string expected =
      "[display]\nmode = \"borderless\"\nscreen = \"main\"\nrefresh = 0\nwidth = 0\nheight = 0\n"
      "vsync = true\nshow_fps = false\nrender_percent = \"100\"\n"
      "\n[graphics]\nanti_aliasing = \"0\"\nsmaa = false\nupscaler = \"0\"\n"
      "upscaler_quality = \"1\"\nframe_generation = \"off\"\nframe_generation_frames = \"2\"\n"
      "anisotropic_filtering = \"0\"\nlod_bias = 0.00\nconsole_textures = false\n"
      "sharpening = 0\nsmooth_2d = true\ncolour_look = \"original\"\nlook_strength = 100\n"
      "brightness = 1.00\nhdr = false\nhdr_paper_white = 200\nhdr_peak = 1000\n"
      "renderer = \"0\"\nwidescreen = false\nmovie_display = \"fit\"\nmovie_subtitles = true\n"
      "movie_sharpening = 75\ncutscene_audio_delay = 0\nfps_cap = \"60\"\n"
      "\n[audio]\nspeakers = \"auto\"\n"
      "\n[game]\nskip_intro = true\n"
      "\n[textures]\nreplace = true\ndump = false\n"
      "\n[input]\nvibration = 100\nstick_deadzone = 0\ntrigger_threshold = 0\n"
      "\n[network]\njoin_ip = \"\"\n"
      "\n[controls]\na = \"A\"\nb = \"B\"\nx = \"X\"\ny = \"Y\"\nblack = \"RB\"\nwhite = \"LB\"\n"
      "left_trigger = \"LT\"\nright_trigger = \"RT\"\n"
      "\n[window]\npause_unfocused = false\nmute_unfocused = false\nbackground_input = true\n"
      "\n[system]\nfast_forward_speed = 3\nfast_forward_toggle = false\n"
      "\n[log]\nlevel = \"normal\"\n"
      "\n[keyboard]\nenabled = true\nplayer = \"1\"\nmouse_aim = true\nmouse_sensitivity = 100\n"
      "mouse_invert_y = false\nmouse_menus = true\nmove_up = \"W\"\nmove_down = \"S\"\n"
      "move_left = \"A\"\nmove_right = \"D\"\nwalk = \"LAlt\"\na = \"Mouse1, Enter\"\n"
      "b = \"LCtrl, Backspace\"\nx = \"Q\"\ny = \"Mouse2\"\nblack = \"E\"\nwhite = \"Tab\"\n"
      "left_trigger = \"LShift\"\nright_trigger = \"Space, Mouse3\"\nstart = \"Esc\"\n"
      "back = \"Grave\"\nleft_stick = \"F5\"\nright_stick = \"\"\ndpad_up = \"Up\"\n"
      "dpad_down = \"Down\"\ndpad_left = \"Left\"\ndpad_right = \"Right\"\n";
  EXPECT_EQ(ApplyToml(schema_, ""), expected);
}

// Gives every row a value other than its default that the file format can hold.
void ChangeEveryRow(std::vector<Entry>& schema) {
  for (Entry& e : schema) {
    // Kept to prove at the end of the loop that the row's text changed; a row left at its default
    // would pass the read-back test without being read.
    std::string before = FormatValue(e);
    switch (e.type) {
      case kBool:
        *e.bool_target = !*e.bool_target;
        break;
      case kInt:
        *e.int_target = static_cast<int32_t>(*e.int_target == e.upper ? e.lower : e.upper);
        break;
      // Two decimals survive the two-decimal format. The row with a lower bound of -100 is
      // graphics.lod_bias, which so covers a negative number.
      case kFloat:
        *e.float_target = e.lower == -100 ? -0.35f : 1.23f;
        break;
      // Holds a tab, quotes, a control byte, a backslash and a UTF-8 letter, so the escapes have
      // to survive the reader too.
      case kString:
        *e.text_target = "tab\t \"q\" \x01 \\ \xc3\xbc, Mouse1";
        break;
      case kChoice:
        if (e.text_target != nullptr) {
          *e.text_target = "DISPLAY \"2\"";
        } else if (e.bool_target != nullptr) {
          *e.bool_target = !*e.bool_target;
        } else {
          // Takes the last choice, or the first if the last is already set. The values come from
          // ChoiceValue, as a field may hold an index or the number itself.
          size_t last = e.choices.size() - 1;
          int64_t value = ChoiceValue(e, last);
          if (value == *e.int_target) value = ChoiceValue(e, 0);
          *e.int_target = static_cast<int32_t>(value);
        }
        break;
    }
    EXPECT_NE(FormatValue(e), before) << e.section << "." << e.key;
  }
}

TEST_F(SettingsFile, EveryRowReadsBackWhatWasWritten) {
  ChangeEveryRow(schema_);
  std::vector<std::string> written;
  for (const Entry& e : schema_) written.push_back(FormatValue(e));
  ASSERT_TRUE(WriteToml(folder_ / "settings.toml", schema_));

  // The record goes back to its defaults, so just the file can bring the changed values back.
  testing::ResetAllSettings();
  std::string error;
  // Starts as true so that the false below must have been set by ParseToml.
  bool rewrite = true;
  ASSERT_TRUE(ParseToml(folder_ / "settings.toml", schema_, error, &rewrite)) << error;
  EXPECT_FALSE(rewrite);
  for (size_t i = 0; i < schema_.size(); ++i) {
    EXPECT_EQ(FormatValue(schema_[i]), written[i]) << schema_[i].section << "." << schema_[i].key;
  }
  EXPECT_FLOAT_EQ(Get().graphics_brightness, 1.23f);
  EXPECT_FLOAT_EQ(Get().graphics_lod_bias, -0.35f);
}

TEST_F(SettingsFile, NumbersAndUnmatchedChoicesAreWrittenAsTheFormatSays) {
  Get().graphics_brightness = 0.35f;
  EXPECT_EQ(FormatValue(Row("graphics.brightness")), "0.35");
  Get().graphics_brightness = 1.239f;
  EXPECT_EQ(FormatValue(Row("graphics.brightness")), "1.24");
  Get().graphics_brightness = 2.0f;
  EXPECT_EQ(FormatValue(Row("graphics.brightness")), "2.00");
  Get().graphics_lod_bias = -0.5f;
  EXPECT_EQ(FormatValue(Row("graphics.lod_bias")), "-0.50");

  // 3 is no anti-aliasing choice: written as quoted digits, which reading ignores.
  Get().graphics_anti_aliasing = 3;
  Get().display_mode = 7;
  EXPECT_EQ(FormatValue(Row("graphics.anti_aliasing")), "\"3\"");
  EXPECT_EQ(FormatValue(Row("display.mode")), "\"7\"");
  ASSERT_TRUE(WriteToml(folder_ / "settings.toml", schema_));
  // The reset sets both fields to their defaults, 0 and 1. Reading "3" and "7" must leave them so,
  // and must still count as success.
  testing::ResetAllSettings();
  std::string error;
  ASSERT_TRUE(ParseToml(folder_ / "settings.toml", schema_, error));
  EXPECT_EQ(Get().graphics_anti_aliasing, 0);
  EXPECT_EQ(Get().display_mode, 1);
}

TEST_F(SettingsFile, WriteReplacesTheFileAndKeepsWhatItDoesNotKnow) {
  std::filesystem::path path = folder_ / "new folder" / "settings.toml";
  ASSERT_TRUE(WriteToml(path, schema_));  // makes the missing folder
  std::string first = ReadFile(path);
  // Puts a key ahead of the first header and a whole table behind the last section, neither of
  // which has a row.
  WriteFile(path, "mine = 1\n" + first + "\n[launcher]\nlast = \"today\"\n");
  Get().graphics_widescreen = true;
  ASSERT_TRUE(WriteToml(path, schema_));
  std::string text = ReadFile(path);
  // The key has to stay above [display]; below it, it would be read as display.mine.
  EXPECT_THAT(text, ::testing::StartsWith("mine = 1\n\n[display]\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\nwidescreen = true\n"));
  EXPECT_THAT(text, ::testing::EndsWith("\n\n[launcher]\nlast = \"today\"\n"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "new folder" / "settings.toml.new"));
}

TEST_F(SettingsFile, FailedWritesLeaveTheOldFileAlone) {
  // A folder that cannot be made: its parent is a regular file.
  WriteFile(folder_ / "plain", "not a folder");
  // WriteToml ignores the error from making the folder; the failure appears when settings.toml.new
  // cannot be opened inside "plain".
  EXPECT_FALSE(WriteToml(folder_ / "plain" / "settings.toml", schema_));
  EXPECT_EQ(ReadFile(folder_ / "plain"), "not a folder");

  // The temporary file cannot be opened.
  std::filesystem::path path = folder_ / "settings.toml";
  WriteFile(path, "old = true\n");
  // A folder with the temporary file's name blocks the open, whatever rights the test runs with.
  std::filesystem::create_directory(folder_ / "settings.toml.new");
  EXPECT_FALSE(WriteToml(path, schema_));
  EXPECT_EQ(ReadFile(path), "old = true\n");
  std::filesystem::remove(folder_ / "settings.toml.new");

  // The move fails: the target is a folder that is not empty.
  std::filesystem::path blocked = folder_ / "blocked.toml";
  // The temporary file is written in full here, so this is the case where WriteToml has to remove
  // it again.
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_FALSE(WriteToml(blocked, schema_));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "blocked.toml.new"));
}

// Save and LogAll use the process's settings path, named on the command line.
class SettingsSave : public SettingsFile {
 protected:
  void SetUp() override {
    SettingsFile::SetUp();
    // False means that other paths were fixed earlier in this process, and Save would not use
    // path_. Skipping in SetUp keeps the test body from running.
    if (!testing::UseConfigFile(&path_)) GTEST_SKIP() << "needs a process of its own (ctest)";
  }
  std::filesystem::path path_;
};

TEST_F(SettingsSave, FailureIsAWarningSeenFromTheDetailedLevel) {
  std::filesystem::create_directories(path_.parent_path());
  WriteFile(path_, "old = true\n");
  std::filesystem::create_directory(path_.string() + ".new");
  const std::string line = "settings: could not write " + path_.string();

  ::testing::internal::CaptureStderr();
  Save();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::Not(::testing::HasSubstr(line)));
  // At the starting level the warning was held back; at level 1 the same failure has to be
  // printed.
  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  Save();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(line));
  EXPECT_EQ(ReadFile(path_), "old = true\n");

  std::filesystem::remove(path_.string() + ".new");
  Save();
  // With the way free Save works again, and the old key is carried over above the default text.
  EXPECT_EQ(ReadFile(path_), "old = true\n\n" + ApplyToml(schema_, ""));
  log::ResetForTest();
}

TEST_F(SettingsSave, LogAllPrintsThePathAndEveryLineButTheEmptyOnes) {
  ::testing::internal::CaptureStderr();
  LogAll();
  std::string log_text = ::testing::internal::GetCapturedStderr();
  // Builds the expected lines by the same rules as LogAll: the path first, then each non-empty
  // line with two spaces before it.
  std::vector<std::string> expected = {"Settings: " + path_.string()};
  std::string text = ApplyToml(schema_, "");
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end > start) expected.push_back("  " + text.substr(start, end - start));
  }
  std::vector<std::string> logged;
  for (size_t start = 0, end; start < log_text.size(); start = end + 1) {
    end = log_text.find('\n', start);
    std::string line = log_text.substr(start, end - start);
    // The time stamp takes a bracket, nine characters, a bracket and a space, 12 in all. The check
    // keeps substr within the line and fails on an entry with no text.
    ASSERT_GT(line.size(), 12u);
    logged.push_back(line.substr(12));  // after "[%9.3f] "
  }
  EXPECT_EQ(logged, expected);
}

}  // namespace
}  // namespace qv::settings::writer_test

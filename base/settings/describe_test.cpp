/*
 * Checks the settings JSON in two ways: byte for byte for a small hand-made schema, and by
 * structure for this game's own schema. JsonReader parses the text into a tree of values, which
 * lets the second test walk the rows beside the entries from BuildSchema. Both tests also use it
 * to show that the whole text is one document.
 */
#include "base/settings/describe.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/settings/schema.h"
#include "base/settings/testing/settings_test_support.h"

namespace qv::settings::describe_test {
namespace {

// A strict reader of JSON, enough to prove the document is valid and to pick
// the members of its settings out.
class JsonReader {
 public:
  // Holds its children by value, so pointers from Member stay good as long as the outermost value
  // lives unchanged. For a string, text is the decoded content; for a number, its spelling in the
  // document.
  struct Value {
    char kind = 0;  // o a s n t f z
    std::string text;
    std::vector<std::pair<std::string, Value>> members;
    std::vector<Value> items;
    // Returns the first match. The null result tells an absent member from one with an empty
    // value, which the tests need for optional members such as "min".
    const Value* Member(const std::string& name) const {
      for (const auto& [key, value] : members) {
        if (key == name) return &value;
      }
      return nullptr;
    }
  };

  // Keeps only a view, so the caller's string must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Fills the value while reading, so its content is complete only when the result is true.
  bool Read(Value& out) {
    if (!ReadValue(out)) return false;
    SkipSpace();
    // ReadValue stops after one value; without this check "{} x" would pass.
    return pos_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }
  // Consumes the character only on a match. After a failed Take(',') the same character is still
  // there for Take('}') or Take(']').
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool ReadString(std::string& out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the control
      // character test below; the cast prevents that.
      auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      // JSON requires control characters to be escaped, so a raw line break in a help text is
      // refused here.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      if (e == 'u') {
        // Checked first because the loop below indexes four characters ahead.
        if (pos_ + 4 > text_.size()) return false;
        for (int i = 0; i < 4; ++i) {
          if (!std::isxdigit(static_cast<unsigned char>(text_[pos_ + i]))) return false;
        }
        out += static_cast<char>(std::stoi(std::string(text_.substr(pos_, 4)), nullptr, 16));
        pos_ += 4;
      } else if (std::strchr("\"\\/bfnrt", e) != nullptr) {
        // The two strings run in parallel: 'n' is at index 5 in the first, and index 5 of the
        // second is the line feed.
        const char* from = "\"\\/bfnrt";
        const char* to = "\"\\/\b\f\n\r\t";
        out += to[std::strchr(from, e) - from];
      } else {
        return false;
      }
    }
    return false;
  }
  bool ReadValue(Value& out) {
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '{') {
      out.kind = 'o';
      ++pos_;
      // The empty object is handled before the loop, which demands at least one member. After a
      // comma the loop demands another, so "{\"a\": 1,}" fails in ReadString. Arrays below work
      // the same way.
      if (Take('}')) return true;
      do {
        std::string key;
        Value value;
        if (!ReadString(key) || !Take(':') || !ReadValue(value)) return false;
        out.members.emplace_back(std::move(key), std::move(value));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      out.kind = 'a';
      ++pos_;
      if (Take(']')) return true;
      do {
        Value value;
        if (!ReadValue(value)) return false;
        out.items.push_back(std::move(value));
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      out.kind = 's';
      return ReadString(out.text);
    }
    for (const char* word : {"true", "false", "null"}) {
      // substr shortens itself at the end of the text, so a cut-off word compares unequal without
      // reading past the end.
      if (text_.substr(pos_, std::strlen(word)) == word) {
        out.kind = word[0];
        pos_ += std::strlen(word);
        return true;
      }
    }
    size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                   std::strchr(".eE+-", text_[pos_]) != nullptr)) {
      ++pos_;
    }
    out.kind = 'n';
    out.text = std::string(text_.substr(start, pos_ - start));
    // A lone "-" or a number ending in a point is refused, as the last character must be a digit.
    // The length test has to come first, because back() needs a string that is not empty.
    return pos_ > start && std::isdigit(static_cast<unsigned char>(out.text.back()));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

TEST(SettingsDescription, EmptySchemaWithoutPresets) {
  // The line break after the bracket belongs to the fixed opening, so it appears even without
  // rows.
  EXPECT_EQ(DescribeJson({}, {}), "{ \"settings\": [\n] }\n");
}

TEST(SettingsDescription, RowsAndPresetsInTheFixedLayout) {
  // The entries only point to these variables, which therefore have to live until DescribeJson has
  // run.
  int32_t port = 47100;
  float scale = 1.0f;
  // An index into the choices: 2 selects "c" from a, b and c.
  int32_t mode = 2;
  Text name = "caf\xc3\xa9";
  bool on = true;
  auto row = [](const char* section, const char* key, uint32_t type, const char* label,
                const char* help) {
    Entry entry;
    entry.section = section;
    entry.key = key;
    entry.type = type;
    entry.label = label;
    entry.help = help;
    return entry;
  };
  std::vector<Entry> schema;
  schema.push_back(row("network", "port", kInt, "Port", "Both \"ends\"."));
  schema.back().int_target = &port;
  schema.back().lower = 1024;
  schema.back().upper = 65535;
  schema.push_back(row("graphics", "scale", kFloat, "Scale", "Line one\nline two"));
  schema.back().float_target = &scale;
  schema.back().lower = 5;
  schema.back().upper = 300;
  schema.push_back(row("display", "mode", kChoice, "Mode", ""));
  schema.back().int_target = &mode;
  schema.back().choices = {"a", "b", "c"};
  schema.back().choice_labels = {"A", "B", "C"};
  schema.push_back(row("display", "screen", kChoice, "Screen", "h"));
  // With a text target the stored text itself is printed, even though it is not among the choices.
  schema.back().text_target = &name;
  schema.back().choices = {"main", "x"};
  schema.back().choice_labels = {"Main"};  // fewer labels than choices: none shown
  schema.push_back(row("t", "on", kBool, "\xc3\xbc", "h"));
  schema.back().bool_target = &on;
  // The values carry their own JSON form: the number is bare and "a" brings its quotes. The names
  // are plain text, so the quotes in the second one must come out escaped.
  std::vector<GameInfo::Preset> presets = {
      {"Fast", {{"graphics.scale", "0.50"}, {"display.mode", "\"a\""}}},
      {"Quiet \"one\"", {{"t.on", "false"}}}};

  const std::string expected =
      "{ \"settings\": [\n"
      "  { \"section\": \"network\", \"key\": \"port\", \"type\": \"int\", \"default\": 47100, "
      "\"min\": 1024, \"max\": 65535, \"label\": \"Port\", \"help\": \"Both \\\"ends\\\".\" },\n"
      "  { \"section\": \"graphics\", \"key\": \"scale\", \"type\": \"float\", \"default\": 1.00, "
      "\"min\": 0.05, \"max\": 3.00, \"label\": \"Scale\", \"help\": \"Line one\\nline two\" },\n"
      "  { \"section\": \"display\", \"key\": \"mode\", \"type\": \"choice\", \"default\": \"c\", "
      "\"choices\": [\"a\", \"b\", \"c\"], \"choice_labels\": [\"A\", \"B\", \"C\"], "
      "\"label\": \"Mode\", \"help\": \"\" },\n"
      "  { \"section\": \"display\", \"key\": \"screen\", \"type\": \"choice\", "
      "\"default\": \"caf\xc3\xa9\", \"choices\": [\"main\", \"x\"], \"label\": \"Screen\", "
      "\"help\": \"h\" },\n"
      "  { \"section\": \"t\", \"key\": \"on\", \"type\": \"bool\", \"default\": true, "
      "\"label\": \"\xc3\xbc\", \"help\": \"h\" }\n"
      "],\n"
      "\"presets\": {\n"
      "  \"Fast\": { \"graphics.scale\": 0.50, \"display.mode\": \"a\" },\n"
      "  \"Quiet \\\"one\\\"\": { \"t.on\": false }\n"
      "} }\n";
  std::string text = DescribeJson(schema, presets);
  EXPECT_EQ(text, expected);
  JsonReader::Value document;
  // Shows that the expected text, compared above only as bytes, is valid JSON as well.
  EXPECT_TRUE(JsonReader(text).Read(document));
}

TEST(SettingsDescription, ThisGamesDocumentIsJsonListingEveryRow) {
  // Defaults are read from the live settings, so values left by another test would show up in the
  // document.
  testing::ResetAllSettings();
  std::string text = DescribeSettings();
  EXPECT_TRUE(log::FilePath().empty());  // the answer opens no log
  EXPECT_THAT(text, ::testing::EndsWith("\n] }\n"));

  JsonReader::Value document;
  ASSERT_TRUE(JsonReader(text).Read(document)) << text;
  const JsonReader::Value* rows = document.Member("settings");
  ASSERT_NE(rows, nullptr);
  // Without presets the member is left out altogether, not written as an empty object.
  EXPECT_EQ(document.Member("presets"), nullptr);

  std::vector<Entry> schema;
  BuildSchema(schema);
  // Stops the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(rows->items.size(), schema.size());
  for (size_t i = 0; i < schema.size(); ++i) {
    const JsonReader::Value& row = rows->items[i];
    const Entry& entry = schema[i];
    SCOPED_TRACE(std::string(entry.section) + "." + entry.key);
    ASSERT_EQ(row.kind, 'o');
    EXPECT_EQ(row.Member("section")->text, entry.section);
    EXPECT_EQ(row.Member("key")->text, entry.key);
    EXPECT_EQ(row.Member("label")->text, entry.label);
    EXPECT_EQ(row.Member("help")->text, entry.help);
    EXPECT_NE(row.Member("default"), nullptr);
    // Comparing two booleans checks both directions: limits must be present for int and float rows
    // and absent from the others.
    EXPECT_EQ(row.Member("min") != nullptr, entry.type == kInt || entry.type == kFloat);
    EXPECT_EQ(row.Member("choices") != nullptr, entry.type == kChoice);
    if (entry.type == kChoice) {
      EXPECT_EQ(row.Member("choices")->items.size(), entry.choices.size());
      // Labels must appear exactly when there is one for each choice.
      EXPECT_EQ(row.Member("choice_labels") != nullptr,
                entry.choice_labels.size() == entry.choices.size());
    }
  }
  // Spot checks of defaults in their JSON forms.
  EXPECT_THAT(text, ::testing::HasSubstr("\"key\": \"fps_cap\", \"type\": \"choice\", "
                                         "\"default\": \"60\""));
  EXPECT_THAT(text, ::testing::HasSubstr("\"key\": \"brightness\", \"type\": \"float\", "
                                         "\"default\": 1.00, \"min\": 0.50, \"max\": 2.00"));
  EXPECT_THAT(text, ::testing::HasSubstr("\"key\": \"a\", \"type\": \"string\", "
                                         "\"default\": \"Mouse1, Enter\""));
  // Four backslashes in this literal are two in the document, which stand for one in the help
  // text.
  EXPECT_THAT(text, ::testing::HasSubstr("inside textures\\\\replace;"));
}

}  // namespace
}  // namespace qv::settings::describe_test

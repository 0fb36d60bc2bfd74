/*
 * Checks the log through its real outputs: the fixture opens a file in a temporary folder, the
 * tests write lines, and FileText flushes and reads them back. The log is process-wide, so the
 * fixture resets it before and after its tests. The expectations for level 0 need XBE_LOG_ALL to
 * be unset, because the floor would otherwise lift that level to 1.
 */
#include "base/log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::log::log_test {
namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    // Process id and test name keep parallel runs and neighbouring tests out of each other's
    // folder.
    folder_ = fs::temp_directory_path() /
              ("qv_log_" + std::to_string(platform::CurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override {
    // Closes the log file before its folder is deleted, since Windows refuses to remove an open
    // file.
    ResetForTest();
    fs::remove_all(folder_);
  }

  void OpenFile(bool append = false) { Open(folder_.string(), "test", append); }

  std::string FileText() {
    // Lines below kWarn may still sit in the stream's buffer, so a read without the flush could
    // miss them.
    Flush();
    std::ifstream in(folder_ / "test.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST(LogTag, IsTheLowSixteenBitsOfFnv1aOverTheLittleEndianId) {
  // Four different bytes make the result depend on the order in which they are hashed.
  EXPECT_EQ(ThreadTag(0x12345678), 0x3365u);
  EXPECT_EQ(ThreadTag(1), 0x5764u);
  EXPECT_EQ(ThreadTag(0), 0x13f5u);
}

TEST_F(LogTest, EachLevelWritesItsSeveritiesOnly) {
  // Rows: level; columns: Debug, Info, Warn, Error, Always.
  const bool written[3][5] = {
      {false, false, false, true, true},
      {false, true, true, true, true},
      {true, true, true, true, true},
  };
  OpenFile();
  for (int level = 0; level < 3; ++level) {
    SetLevel(level);
    for (int severity = 0; severity < 5; ++severity) {
      // Level and severity form the marker's two digits, so "marker 12" is a warning at Detailed;
      // the level announcements never match one.
      Write(static_cast<Severity>(severity), "marker %d%d", level, severity);
    }
  }
  std::string text = FileText();
  for (int level = 0; level < 3; ++level) {
    for (int severity = 0; severity < 5; ++severity) {
      std::string marker = "marker " + std::to_string(level) + std::to_string(severity) + "\n";
      EXPECT_EQ(text.find(marker) != std::string::npos, written[level][severity])
          << "level " << level << " severity " << severity;
    }
  }
}

TEST_F(LogTest, NormalLinesCarryTheSecondsAndTheErrorPrefix) {
  OpenFile();
  Write(Severity::kError, "disk %s", "full");
  Write(Severity::kAlways, "header");
  std::string text = FileText();
  std::smatch match;
  std::regex line(
      R"(^\[( *[0-9]+\.[0-9]{3})\] error: disk full\n\[( *[0-9]+\.[0-9]{3})\] header\n$)");
  ASSERT_TRUE(std::regex_match(text, match, line)) << text;
  // The %9.3f field pads to nine characters, such as four blanks before 0.001.
  EXPECT_EQ(match[1].length(), 9);
  EXPECT_EQ(match[2].length(), 9);
  double seconds = std::stod(match[1].str());
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, 10.0);
}

TEST_F(LogTest, FullDiagnosticLinesNameTheSeverityAndTagTheThread) {
  OpenFile();
  SetLevel(2);
  char tag[8];
  // The tag fits in 16 bits, so four digits and the terminator take five of the eight bytes.
  std::snprintf(tag, sizeof tag, "%04x", ThreadTag(platform::CurrentThreadId()));
  uint32_t other_id = 0;
  std::thread other([&] {
    other_id = platform::CurrentThreadId();
    Write(Severity::kWarn, "from the other thread");
  });
  // After the join other_id can be read without a race.
  other.join();
  char other_tag[8];
  std::snprintf(other_tag, sizeof other_tag, "%04x", ThreadTag(other_id));

  // kAlways has no name of its own and prints as info.
  const char* names[] = {"debug", "info", "warn", "error", "info"};
  for (int severity = 0; severity < 5; ++severity) {
    Write(static_cast<Severity>(severity), "sev %d", severity);
  }
  std::string text = FileText();
  std::string prefix = R"(\[ *[0-9]+\.[0-9]{3}\] )";
  // The announcement is written after the new level is stored, so it already has the full format.
  EXPECT_TRUE(std::regex_search(text, std::regex("^" + prefix + R"(\[info\] \[t)" + tag +
                                                 R"(\] log: Full diagnostic logging\n)")))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex(prefix + R"(\[warn\] \[t)" + other_tag + R"(\] from the other thread\n)")));
  for (int severity = 0; severity < 5; ++severity) {
    std::string expected = prefix + "\\[" + names[severity] + "\\] \\[t" + tag + "\\] sev " +
                           std::to_string(severity) + "\n";
    EXPECT_TRUE(std::regex_search(text, std::regex(expected))) << severity << "\n" << text;
  }
}

TEST_F(LogTest, AnOverlongMessageIsCutAtItsBufferSize) {
  OpenFile();
  Write(Severity::kError, "%s", std::string(5000, 'x').c_str());
  std::string text = FileText();
  size_t start = text.find("error: ") + 7;
  // The 4096-byte message buffer keeps 4095 characters and a terminator; the newline is added
  // afterwards and is not cut.
  EXPECT_EQ(text.substr(start), std::string(4095, 'x') + "\n");
}

TEST_F(LogTest, LinesBeforeTheFileIsOpenReachOnlyTheErrorStream) {
  ::testing::internal::CaptureStderr();
  // No file is open yet, and the line is not kept for later.
  Write(Severity::kError, "early line");
  OpenFile();
  Write(Severity::kError, "late line");
  std::string error_stream = ::testing::internal::GetCapturedStderr();
  std::string text = FileText();
  EXPECT_NE(error_stream.find("error: early line\n"), std::string::npos);
  EXPECT_NE(error_stream.find("error: late line\n"), std::string::npos);
  EXPECT_EQ(text.find("early line"), std::string::npos);
  EXPECT_NE(text.find("late line"), std::string::npos);
  EXPECT_EQ(FilePath(), (folder_ / "test.log").string());
}

TEST_F(LogTest, AppendKeepsThePreviousProcessLinesAndAPlainStartReplacesThem) {
  OpenFile();
  Write(Severity::kError, "first run");
  Flush();
  // Closing the file and clearing the state stands in for the end of the first process.
  ResetForTest();
  OpenFile(/*append=*/true);
  Write(Severity::kError, "relaunched run");
  std::string appended = FileText();
  EXPECT_LT(appended.find("first run"), appended.find("relaunched run"));

  ResetForTest();
  OpenFile(/*append=*/false);
  Write(Severity::kError, "new run");
  std::string replaced = FileText();
  EXPECT_EQ(replaced.find("first run"), std::string::npos);
  EXPECT_NE(replaced.find("new run"), std::string::npos);
}

TEST_F(LogTest, SetLevelClampsAndAnnouncesOnlyAChange) {
  OpenFile();
  struct Case {
    int32_t requested;
    Level expected;
    const char* line;  // null: nothing written
  };
  // The order matters, as each row starts from the level the one before left: 7 clamps to 2 from 0
  // and is announced, the following 2 changes nothing.
  const Case cases[] = {
      {7, Level::kFullDiagnostic, "log: Full diagnostic logging"},
      {2, Level::kFullDiagnostic, nullptr},
      {-3, Level::kNormal, "log: Normal logging"},
      {0, Level::kNormal, nullptr},
      {1, Level::kDetailed, "log: Detailed logging"},
  };
  for (const Case& c : cases) {
    std::string before = FileText();
    SetLevel(c.requested);
    EXPECT_EQ(GetLevel(), c.expected) << c.requested;
    // The file only grows between the two reads, so the tail past the old length is what this call
    // wrote.
    std::string added = FileText().substr(before.size());
    if (c.line == nullptr) {
      EXPECT_EQ(added, "") << c.requested;
    } else {
      EXPECT_NE(added.find(std::string(c.line) + "\n"), std::string::npos) << added;
      EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    }
  }
}

TEST_F(LogTest, LevelNames) {
  EXPECT_STREQ(LevelName(Level::kNormal), "Normal");
  EXPECT_STREQ(LevelName(Level::kDetailed), "Detailed");
  EXPECT_STREQ(LevelName(Level::kFullDiagnostic), "Full diagnostic");
}

}  // namespace
}  // namespace qv::log::log_test

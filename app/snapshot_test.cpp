/*
 * Drives TakeSnapshot with a made-up clock and dump writer in a temporary folder, then judges it
 * by the files, the log text and the requests left for the frame capture. The fixture clears the
 * snapshot state before each of its tests, so numbering and the time limit start afresh. Its clock
 * moves when a test adds to g_fake_tick, and the tests call CountDownSnapshotFrame themselves in
 * place of presented frames. Other tests call the helpers directly: the summary, the table, the
 * pruning, the choice of capture folder and the --snapshot-dump mode, which reports on the test
 * process itself.
 */
#include "app/snapshot.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture_folder.h"
#include "app/window.h"
#include "base/log.h"
#include "base/paths.h"
#include "gpu/core/frame_stats.h"
#include "platform/process.h"
#include "platform/testing/fake_window_system.h"

namespace qv::app::snapshot_test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they were written, so texts compare byte for byte. A file that
// can't be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The directory iterator gives no fixed order, so the names are sorted; the tests then take index
// 0 as the oldest snapshot and the last as the newest. A missing parent throws.
std::vector<std::string> SubFolders(const fs::path& parent) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(parent)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// These two stand outside the fixture so that the replaced sources, which stay installed after a
// test, never refer to a fixture that is gone.
int64_t g_fake_tick = 0;
std::vector<std::vector<std::string>> g_dump_writers;

class SnapshotTest : public ::testing::Test {
 protected:
  // The process id and the test's name in the folder name keep parallel runs apart. The executable
  // folder is set before any snapshot is taken, because the settings are read from it and the
  // captures land below it.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv_snapshot_" + std::to_string(platform::CurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left this folder behind; old captures in it would upset
    // the folder counts.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetExeFolderForTest(folder_);
    log::Open((folder_ / "logs").string(), "test", false);
    ResetSnapshotsForTest();
    InstallSnapshotSources();
    g_fake_tick = 100000;
    g_dump_writers.clear();
    // Replaced after InstallSnapshotSources, so that its filling can't undo them. The writer only
    // records its arguments and reports success: no second process starts, and the tests look at
    // the command instead of a report.
    SnapshotSources& sources = GetSnapshotSources();
    sources.tick_ms = [] { return g_fake_tick; };
    sources.start_dump_writer = [](const fs::path&, const std::vector<std::string>& args) {
      g_dump_writers.push_back(args);
      return true;
    };
  }
  void TearDown() override {
    SetExeFolderForTest({});
    fs::remove_all(folder_);
  }

  // The flush comes first so that lines still held by the log are in the file when it is read.
  std::string LogText() {
    log::Flush();
    return ReadText(folder_ / "logs" / "test.log");
  }

  fs::path captures() const { return folder_ / "captures"; }

  fs::path folder_;
};

// Each case compares the whole line, so rounding and wording count too. In the first, 500 x 16.7 +
// 60 = 8410 ms over 501 frames gives 16.79 ms, and only the 60 ms frame exceeds twice that. With
// 19 ms at an average of 8 ms the expected count is 0 although twice the average is 16: the ratio
// alone doesn't make a hitch.
TEST(FrameTimeSummary, CountsTheNewestTenSecondsAndTheHitches) {
  struct Case {
    const char* what;
    std::vector<float> times;
    const char* line;
  };
  std::vector<float> steady(500, 16.7f);
  steady.push_back(60.0f);
  // The 5 ms frames are the oldest and must drop out. Counting back from the newest, 666 x 15 =
  // 9990 ms is still short of ten seconds and the 667th frame brings 10005 ms, so the window holds
  // 667 frames and the average stays 15.00.
  std::vector<float> long_run(1000, 5.0f);
  long_run.insert(long_run.end(), 700, 15.0f);  // 10.5 s: the window stops at 10 s
  const Case cases[] = {
      {"500 frames of 16.7 ms and one of 60 ms", steady,
       "  frame times, last 8.4 s: 501 frames, average 16.79 ms (60 fps), fastest 16.70, slowest "
       "60.00, 1% slowest over 16.70 ms, 1 hitches (over twice the average)"},
      {"30 ms at an average of 16 ms is no hitch",
       {2.0f, 30.0f, 16.0f},
       "  frame times, last 0.0 s: 3 frames, average 16.00 ms (62 fps), fastest 2.00, slowest "
       "30.00, 1% slowest over 30.00 ms, 0 hitches (over twice the average)"},
      {"19 ms at an average of 8 ms is no hitch",
       {5.0f, 19.0f, 5.0f, 3.0f},
       "  frame times, last 0.0 s: 4 frames, average 8.00 ms (125 fps), fastest 3.00, slowest "
       "19.00, 1% slowest over 19.00 ms, 0 hitches (over twice the average)"},
      {"the window ends once ten seconds are in", long_run,
       "  frame times, last 10.0 s: 667 frames, average 15.00 ms (67 fps), fastest 15.00, "
       "slowest 15.00, 1% slowest over 15.00 ms, 0 hitches (over twice the average)"},
      {"no frames, no line", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameTimeSummary(c.times), c.line) << c.what;
}

TEST_F(SnapshotTest, APressWithinASecondIsIgnoredAndEachSnapshotHasItsNumberAndFolder) {
  std::ofstream(folder_ / "settings.toml") << "[graphics]\nfps_cap = 60\n";
  TakeSnapshot();
  // 500 ms after the accepted press, so this one is ignored. The next comes 1500 ms after the
  // accepted press and counts.
  g_fake_tick += 500;
  TakeSnapshot();
  ASSERT_EQ(SubFolders(captures()).size(), 1u);
  g_fake_tick += 1000;
  TakeSnapshot();

  std::vector<std::string> folders = SubFolders(captures());
  ASSERT_EQ(folders.size(), 2u);
  std::string log_text = LogText();
  EXPECT_NE(log_text.find("==== snapshot 1 (\\ pressed) ===="), std::string::npos);
  EXPECT_NE(log_text.find("==== snapshot 2 (\\ pressed) ===="), std::string::npos);
  // The ignored press used up no number: the second folder belongs to snapshot 2.
  EXPECT_EQ(log_text.find("==== snapshot 3"), std::string::npos);
  EXPECT_NE(log_text.find("==== snapshot 2: the next frames are logged in full ===="),
            std::string::npos);
  EXPECT_NE(log_text.find("  the last 0 files the game opened (oldest first):"), std::string::npos);
  EXPECT_NE(log_text.find("trace: surfaces, for the next 20 seconds"), std::string::npos);

  for (const std::string& name : folders) {
    fs::path snapshot = captures() / name;
    EXPECT_EQ(ReadText(snapshot / "settings.toml"), "[graphics]\nfps_cap = 60\n");
    // No frame times yet: the table holds only its heading and no summary is logged.
    EXPECT_EQ(ReadText(snapshot / "frame times.csv"), "frame,ms\n");
    EXPECT_TRUE(fs::exists(snapshot / "memory (game).bin"));
    EXPECT_TRUE(fs::exists(snapshot / "memory (full).bin"));
  }
  EXPECT_EQ(log_text.find("  frame times, last"), std::string::npos);
  // One dump writer for each accepted press. Its command has the form IsSnapshotDumpCommand
  // accepts, with this process's id and a file in the snapshot's own folder.
  ASSERT_EQ(g_dump_writers.size(), 2u);
  EXPECT_EQ(g_dump_writers[1], (std::vector<std::string>{
                                   "--snapshot-dump", std::to_string(platform::CurrentProcessId()),
                                   (captures() / folders[1] / "snapshot.dmp").string()}));
  EXPECT_TRUE(FrameCaptureRequest.load());
  // The second snapshot's folder has taken the place of the first's, which nobody fetched. Taking
  // it also clears it, so the next call gives an empty path.
  EXPECT_EQ(TakePendingPicturesFolder(), captures() / folders[1]);
  EXPECT_TRUE(TakePendingPicturesFolder().empty());
  // The next frame capture goes into the snapshot's folder, the one after into a new one.
  EXPECT_EQ(gpu::NewCaptureFolder(), captures() / folders[1]);
}

TEST_F(SnapshotTest, TheStateLinesGiveTheMainWindowsClientSize) {
  // With no main window set the size is logged as 0x0; the snapshot is still taken.
  TakeSnapshot();
  EXPECT_NE(LogText().find("  window 0x0; renderer "), std::string::npos);
  testing::FakeWindowSystem windows;
  SetMainWindow(windows.CreateWindow({"main", nullptr, 0, 0, 1280, 720}));
  // Exactly 1000 ms after the last press is late enough: the second state line checked below
  // depends on this press being accepted.
  g_fake_tick += 1000;
  TakeSnapshot();
  // The fake window system ends with this test, so the main window must not go on pointing into
  // it.
  SetMainWindow(nullptr);
  EXPECT_NE(LogText().find("  window 1280x720; renderer "), std::string::npos) << LogText();
}

// The count goes 3, 2, back to 3 at the second snapshot, then 2, 1, 0, and the level returns with
// the last step. Had the second snapshot saved the level it found, that would be full logging, and
// the restore would leave it on for good.
TEST_F(SnapshotTest, FullLoggingEndsAfterThreePresentsWithTheFirstSavedLevel) {
  log::SetLevel(static_cast<int32_t>(log::Level::kDetailed));
  TakeSnapshot();
  EXPECT_EQ(log::GetLevel(), log::Level::kFullDiagnostic);
  CountDownSnapshotFrame();
  // More than the 1000 ms limit, otherwise the second press would be ignored and the count would
  // stay at 2.
  g_fake_tick += 1500;
  TakeSnapshot();  // during full logging: the level saved first stays
  EXPECT_EQ(SnapshotLogFrames.load(), 3);
  CountDownSnapshotFrame();
  CountDownSnapshotFrame();
  EXPECT_EQ(log::GetLevel(), log::Level::kFullDiagnostic);
  CountDownSnapshotFrame();
  EXPECT_EQ(log::GetLevel(), log::Level::kDetailed);
  CountDownSnapshotFrame();  // nothing left to count down
  EXPECT_EQ(SnapshotLogFrames.load(), 0);

  std::vector<std::string> lines;
  std::istringstream log_lines(LogText());
  for (std::string line; std::getline(log_lines, line);) lines.push_back(line);
  // The line count stands for "not found" and makes the ASSERT_LT below fail. The loop runs on to
  // the last match, so an earlier line with the same text, from before the snapshots, is not taken
  // for the restore.
  size_t restored = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("] log: Detailed logging") != std::string::npos) restored = i;
  }
  // Also makes sure a line follows the restored level, since the next check reads it.
  ASSERT_LT(restored + 1, lines.size());
  EXPECT_NE(lines[restored + 1].find("] ==== snapshot: full logging off again ===="),
            std::string::npos)
      << lines[restored + 1];
  // Once only: the extra countdown at zero must not announce the end a second time.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("full logging off again") != std::string::npos;
                          }),
            1);
}

// Nothing here calls PruneFullMemorySnapshots: taking the third snapshot has to remove the first
// one's full file by itself. The game memory file stays in all three folders.
TEST_F(SnapshotTest, OnlyTheTwoNewestSnapshotsKeepTheirFullMemory) {
  for (int i = 0; i < 3; ++i) {
    TakeSnapshot();
    g_fake_tick += 1500;
  }
  std::vector<std::string> folders = SubFolders(captures());
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_FALSE(fs::exists(captures() / folders[0] / "memory (full).bin"));
  EXPECT_TRUE(fs::exists(captures() / folders[1] / "memory (full).bin"));
  EXPECT_TRUE(fs::exists(captures() / folders[2] / "memory (full).bin"));
  for (const std::string& name : folders) {
    EXPECT_TRUE(fs::exists(captures() / name / "memory (game).bin"));
  }
}

// Nine old folders and the new one make ten; _001 and _002 go, leaving _003 to _009 and the new
// one, eight in all. Each old folder holds a file, so removal has to work on folders that aren't
// empty.
TEST_F(SnapshotTest, WithoutACaptureFolderSevenOldFoldersStayBesideTheNewOne) {
  for (const char* name :
       {"2020-01-01 000000_001", "2020-01-01 000000_002", "2020-01-01 000000_003",
        "2020-01-01 000000_004", "2020-01-01 000000_005", "2020-01-01 000000_006",
        "2020-01-01 000000_007", "2020-01-01 000000_008", "2020-01-01 000000_009"}) {
    fs::create_directories(captures() / name);
    std::ofstream(captures() / name / "frame times.csv") << "frame,ms\n";
  }
  // A plain file beside the folders is neither counted nor deleted.
  std::ofstream(captures() / "a file") << "kept";
  fs::path made = gpu::NewCaptureFolder();
  std::vector<std::string> folders = SubFolders(captures());
  ASSERT_EQ(folders.size(), 8u);
  EXPECT_EQ(folders[0], "2020-01-01 000000_003");
  EXPECT_EQ(captures() / folders[7], made);
  EXPECT_TRUE(fs::exists(captures() / "a file"));
}

// The folders are made out of order, so the name decides and not the time of creation.
TEST_F(SnapshotTest, PruningFullMemoryLeavesTheLastTwoHoldersInNameOrder) {
  for (const char* name : {"b", "a", "d", "c"}) {
    fs::create_directories(folder_ / name);
    std::ofstream(folder_ / name / "memory (full).bin") << "x";
    std::ofstream(folder_ / name / "memory (game).bin") << "x";
  }
  // Were this folder counted among the last two, "c" would lose its file. Only folders that hold a
  // full file take one of the two places.
  fs::create_directories(folder_ / "e");  // the newest, yet without a full file
  PruneFullMemorySnapshots(folder_);
  for (const char* name : {"a", "b"}) {
    EXPECT_FALSE(fs::exists(folder_ / name / "memory (full).bin")) << name;
  }
  for (const char* name : {"c", "d"}) {
    EXPECT_TRUE(fs::exists(folder_ / name / "memory (full).bin")) << name;
  }
  for (const char* name : {"a", "b", "c", "d"}) {
    EXPECT_TRUE(fs::exists(folder_ / name / "memory (game).bin")) << name;
  }
}

// Frames are numbered from 0 and the times rounded to three decimals: 16.6667 becomes 16.667.
TEST_F(SnapshotTest, FrameTimesTableHasOneLinePerFrame) {
  WriteFrameTimesCsv(folder_ / "frame times.csv", {16.6667f, 33.5f});
  EXPECT_EQ(ReadText(folder_ / "frame times.csv"), "frame,ms\n0,16.667\n1,33.500\n");
}

// With --data on the command line the captures go below that folder's logs, not beside the
// executable. NewCaptureFolder has already created the folder when it returns.
TEST(CaptureFolder, ItsBaseIsTheLogFolderOfTheDataFolder) {
  fs::path data = fs::temp_directory_path() /
                  ("qv_capture_data_" + std::to_string(platform::CurrentProcessId()));
  fs::remove_all(data);
  SetCommandLine({"game", "--data", data.string()});
  fs::path made = gpu::NewCaptureFolder();
  EXPECT_EQ(made.parent_path(), data / "logs" / "captures");
  EXPECT_TRUE(fs::is_directory(made));
  fs::remove_all(data);
}

TEST(CaptureFolder, TheVariableWinsThenTheMarkerFile) {
  fs::path folder =
      fs::temp_directory_path() / ("qv_capture_on_" + std::to_string(platform::CurrentProcessId()));
  fs::create_directories(folder);
  const fs::path exe = folder / "QuillbyVantage";
  // Neither variable nor marker: the empty path means no capture folder.
  EXPECT_EQ(CaptureFolderFrom(nullptr, exe), fs::path());
  EXPECT_EQ(CaptureFolderFrom("mine", exe), fs::path("mine"));
  // The marker's existence is enough; it has no content.
  std::ofstream(folder / "capture.on") << "";
  EXPECT_EQ(CaptureFolderFrom(nullptr, exe), fs::path("captures"));
  // A variable that is set but empty still wins over the marker, which exists by now, and gives an
  // empty path instead of "captures".
  EXPECT_EQ(CaptureFolderFrom("", exe), fs::path(""));
  // The executable's whole path counts: in a folder of 250 characters the program's path
  // is longer than 259, and the marker is not looked for.
  const fs::path deep = folder / std::string(250 - folder.native().size() - 1, 'd');
  // Guards the sum above: the temporary folder, one separator and the d's must come to 250.
  // Another separator and the 14 letters of the program's name make 265, over the 259 allowed.
  ASSERT_EQ(deep.native().size(), 250u);
  fs::create_directories(deep);
  std::ofstream(deep / "capture.on") << "";
  EXPECT_EQ(CaptureFolderFrom(nullptr, deep / "QuillbyVantage"), fs::path());
  fs::remove_all(folder);
}

// The program's own name counts as the first element, so the list must have exactly four, with the
// option in second place.
TEST(SnapshotDumpMode, NeedsExactlyThreeArgumentsAfterTheProgram) {
  EXPECT_TRUE(IsSnapshotDumpCommand({"game", "--snapshot-dump", "12", "f.dmp"}));
  EXPECT_FALSE(IsSnapshotDumpCommand({"game", "--snapshot-dump", "12"}));
  EXPECT_FALSE(IsSnapshotDumpCommand({"game", "--snapshot-dump"}));
  EXPECT_FALSE(IsSnapshotDumpCommand({"game", "--snapshot-dump", "12", "f.dmp", "x"}));
  EXPECT_FALSE(IsSnapshotDumpCommand({"game", "--log", "12", "f.dmp"}));
}

TEST(SnapshotDumpMode, AnUnknownProcessEndsWithOneAndAnEmptyFile) {
  fs::path file = fs::temp_directory_path() /
                  ("qv_dump_mode_" + std::to_string(platform::CurrentProcessId()) + ".dmp");
  EXPECT_EQ(RunSnapshotDump({"game", "--snapshot-dump", "999999999", file.string()}), 1);
  // ASSERT, because file_size throws for a missing file. A failed report still leaves its file
  // behind, with nothing in it.
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(RunSnapshotDump({"game", "--snapshot-dump", "not a number", file.string()}), 1);
  // The same file is used again, now for a process that surely exists, so the earlier empty file
  // must end up with content.
  EXPECT_EQ(RunSnapshotDump({"game", "--snapshot-dump",
                             std::to_string(platform::CurrentProcessId()), file.string()}),
            0);
  EXPECT_GT(fs::file_size(file), 0u);
  fs::remove(file);
}

}  // namespace
}  // namespace qv::app::snapshot_test

/*
 * Runs the present's diagnostic work on a started backend and checks the request flags, the files
 * on disk and the log lines. The fixture lends the backend flags and folders of its own and a tick
 * that moves only when a test moves it, so the half-second history interval is met exactly. The
 * service lambdas capture nothing, which is why the folders and the tick are static members that
 * SetUp resets. Pictures are written through a queue, so a test has to wait for it before it opens
 * them.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/core/screen_picture_names.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/present_fixture.h"
#include "gpu/up/image_writer.h"

namespace qv::gpu::present_diagnostics_test {
namespace {

namespace fs = std::filesystem;

// The shell's capture, snapshot and comparison services over folders of the test's own, and
// a millisecond tick the test moves.
class D3D12Diagnostics : public testing::D3D12PresentFixture {
 protected:
  void SetUp() override {
    D3D12PresentFixture::SetUp();
    capture_folder_ = files_ / "capture";
    pictures_folder_.clear();
    tick_ = 1000;
    services_.capture_request = &capture_;
    services_.new_capture_folder = [] { return capture_folder_; };
    // Hands the folder out once and leaves an empty path, so later presents write no further
    // snapshot.
    services_.take_pictures_folder = [] { return std::exchange(pictures_folder_, fs::path()); };
    services_.comparison_request = &comparison_;
    services_.texture_packs_off = &packs_off_;
    InstallD3D12Backend(services_);
  }
  bool Start() {
    if (!D3D12PresentFixture::Start()) return false;
    // The tick goes in after the start, because it is set on the running backend.
    Backend().SetPictureTickForTest([] { return tick_; });
    return true;
  }
  // A present of the colour surface, the tick moved on by half a second first.
  void PresentLater() {
    // Exactly the history interval, and the check there is a strict less-than, so a picture falls
    // due on this present.
    tick_ += 500;
    Backend().Present(&colour_);
  }
  std::string ShortName() {
    std::string name = GetGameInfo().short_name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    return name;
  }

  std::atomic<bool> capture_{false};
  std::atomic<bool> comparison_{false};
  std::atomic<bool> packs_off_{false};
  static fs::path capture_folder_;
  static fs::path pictures_folder_;
  static uint64_t tick_;
};

fs::path D3D12Diagnostics::capture_folder_;
fs::path D3D12Diagnostics::pictures_folder_;
uint64_t D3D12Diagnostics::tick_ = 0;

// The first present clears the request and opens frame.txt, the second writes the final picture
// and the log line.
TEST_F(D3D12Diagnostics, ARequestedCaptureSpansTwoPresentsAndEndsWithTheFinalPicture) {
  ASSERT_TRUE(Start());
  // The folder has to exist beforehand; the next test shows that a missing one means no capture.
  fs::create_directories(capture_folder_);
  capture_.store(true);
  PresentLater();
  EXPECT_FALSE(capture_.load());
  EXPECT_TRUE(Backend().Capturing());
  EXPECT_TRUE(fs::exists(capture_folder_ / "frame.txt"));
  EXPECT_FALSE(log_->Has("frame captured"));
  PresentLater();
  EXPECT_FALSE(Backend().Capturing());
  EXPECT_TRUE(fs::exists(capture_folder_ / "final.bmp"));
  EXPECT_EQ(log_->Count("d3d12: frame captured to "), 1u);
  // Nothing asked, nothing due: no capture.
  PresentLater();
  EXPECT_FALSE(Backend().Capturing());
}

TEST_F(D3D12Diagnostics, AFrameTextThatCannotBeOpenedMeansNoCaptureAndNoMessage) {
  ASSERT_TRUE(Start());
  // The path is not empty, so it passes the check in CaptureAtPresent and fails later, when
  // frame.txt is opened.
  capture_folder_ = files_ / "missing" / "capture";
  capture_.store(true);
  PresentLater();
  EXPECT_FALSE(Backend().Capturing());
  PresentLater();
  EXPECT_FALSE(log_->Has("frame captured"));
}

TEST_F(D3D12Diagnostics, ASnapshotWritesTheHistoryOldestFirstWithItsLine) {
  struct Case {
    int presents;
    int seconds;
    int pictures;
  };
  const Case cases[] = {{6, 3, 6}, {23, 10, 20}};
  ASSERT_TRUE(Start());
  for (const Case& c : cases) {
    // Continues from what the case before left. The first case ends with 7 pictures, its 6 and the
    // one its snapshot present added, so the second makes 16 more presents; 23 is then trimmed to
    // 20.
    for (size_t i = Backend().History().size(); i < static_cast<size_t>(c.presents); ++i) {
      PresentLater();
    }
    // Below the interval no picture is added.
    Backend().Present(&colour_);
    ASSERT_EQ(Backend().History().size(), static_cast<size_t>(c.pictures));
    const fs::path folder = files_ / ("snapshot_" + std::to_string(c.presents));
    fs::create_directories(folder);
    pictures_folder_ = folder;
    // A fresh log, so the count below covers this case alone.
    log_.emplace(1);
    // The snapshot is written before this present adds its own picture, so the count stays at
    // c.pictures.
    PresentLater();
    ASSERT_TRUE(FinishImageWrites(std::chrono::seconds(20)));
    const std::string line = "snapshot: the last " + std::to_string(c.seconds) + " seconds as " +
                             std::to_string(c.pictures) + " small pictures (before_*.png)";
    EXPECT_EQ(log_->Count(line), 1u) << log_->Text();
    // The oldest picture was taken a half second per picture before this present.
    for (int n = 1; n <= c.pictures; ++n) {
      // With 20 pictures the first is 0.5 * 20 = 10.0 seconds old and the last 0.5.
      const double before = 0.5 * (c.pictures - n + 1);
      std::vector<uint8_t> bgra;
      EXPECT_TRUE(testing::ReadPngAsBgra(folder / SnapshotPictureName(n, before), 64, 48, &bgra))
          << SnapshotPictureName(n, before);
    }
    EXPECT_FALSE(fs::exists(folder / SnapshotPictureName(c.pictures + 1, 0.0)));
  }
}

// The present that takes the request saves the picture with packs and turns them off for the next
// frame; the next present with a target saves that frame and turns them on again.
TEST_F(D3D12Diagnostics, TheComparisonPairTakesThePacksFirstAndEndsWithThePacksOn) {
  ASSERT_TRUE(Start());
  // A fixed clock makes the file names predictable and gives both pictures the same stem.
  SetScreenPictureClockForTest([] { return LocalClockTime{2026, 12, 17, 9, 5, 7, 42}; });
  comparison_.store(true);
  PresentLater();
  EXPECT_FALSE(comparison_.load());
  EXPECT_TRUE(packs_off_.load());
  EXPECT_TRUE(Backend().ComparisonPending());
  EXPECT_EQ(log_->Count("texture pack: comparison pair (F7)"), 1u);
  // A present without a target keeps the pair waiting.
  Backend().Present(nullptr);
  EXPECT_TRUE(Backend().ComparisonPending());
  PresentLater();
  SetScreenPictureClockForTest(nullptr);
  EXPECT_FALSE(Backend().ComparisonPending());
  EXPECT_FALSE(packs_off_.load());
  const std::vector<fs::path> files = Screenshots();
  const std::string stem = ShortName() + "_2026-12-17_09-05-07";
  ASSERT_EQ(files.size(), 2u);
  // The original is listed first although it was taken second, so the order of the files says
  // nothing about the order of the pictures; the log does.
  EXPECT_EQ(files[0].filename().string(), stem + "_original.png");
  EXPECT_EQ(files[1].filename().string(), stem + "_pack.png");
  // In that order: the pack's picture was logged first.
  const std::string text = log_->Text();
  EXPECT_LT(text.find("_pack.png"), text.find("_original.png"));
}

// Run with XBE_TEXTURE_SWEEP=1, read once.
class D3D12SweepSwitch : public D3D12Diagnostics {};

TEST_F(D3D12SweepSwitch, TheSweepRunsOnlyWithDumpsOnAndAtMostEveryThreeSeconds) {
  ASSERT_TRUE(Start());
  static uint64_t now_ns = 0;
  Backend().SetSweepClockForTest([] { return now_ns; });
  struct Step {
    bool dump;
    uint64_t at_ms;
    size_t lines;
  };
  // The sweep at 1000 blocks the one at 3999, 2999 ms later, and allows the one at 4000. At 9000
  // the interval has passed, so only the dump setting decides.
  const Step steps[] = {{false, 1000, 0}, {true, 1000, 1},  {true, 3999, 1},
                        {true, 4000, 2},  {false, 9000, 2}, {true, 9000, 3}};
  for (const Step& step : steps) {
    settings::Get().textures_dump = step.dump;
    now_ns = step.at_ms * 1000000;
    Backend().Present(&colour_);
    EXPECT_EQ(log_->Count("texture sweep: "), step.lines) << step.at_ms;
  }
  EXPECT_TRUE(log_->Has(" newly saved ("));
  // The settings are shared by the whole process, so the dump is turned off again for tests that
  // follow.
  settings::Get().textures_dump = false;
}

}  // namespace
}  // namespace qv::gpu::present_diagnostics_test

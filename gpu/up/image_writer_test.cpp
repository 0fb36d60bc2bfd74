/*
 * Runs the real writer thread and the direct write function in a new temporary folder for each
 * test. The thread and its queue live on from test to test, so most tests queue their jobs and
 * then wait for a marker picture queued last. Pictures are read back and compared, or looked up by
 * name, to show which jobs were written, skipped or refused.
 */
#include "gpu/up/image_writer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/up/picture_files.h"

namespace qv::gpu::image_writer_test {
namespace {

namespace fs = std::filesystem;

class ImageWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // Two random numbers in the name keep test runs at the same time out of each other's folders.
    root_ = fs::temp_directory_path() /
            ("qv-images-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Jobs are written in queue order, so once a job queued last is on disk all before it are.
  void DrainQueue() {
    // The number makes each name new, so a picture from an earlier drain cannot end the wait too
    // soon.
    const fs::path sentinel = root_ / ("sentinel-" + std::to_string(sentinels_++) + ".png");
    QueueImageWrite(sentinel, 1, 1, {0, 0, 0, 255});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(sentinel) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(fs::exists(sentinel));
  }
  // Bytes count up from the seed and wrap at 256, so seeds 1 and 100 give 3 x 2 pictures that
  // differ in every byte.
  static std::vector<uint8_t> Pixels(uint32_t w, uint32_t h, uint8_t seed) {
    std::vector<uint8_t> p(size_t{w} * h * 4);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(seed + i);
    return p;
  }
  fs::path root_;
  int sentinels_ = 0;
};

TEST_F(ImageWriter, WritesIntoNewFoldersAndNeverOverwrites) {
  const fs::path shot = root_ / "a" / "b" / "shot.png";
  const std::vector<uint8_t> first = Pixels(3, 2, 1);
  QueueImageWrite(shot, 3, 2, first);
  QueueImageWrite(shot, 3, 2, Pixels(3, 2, 100));
  const fs::path kept = root_ / "kept.png";
  // Not a PNG at all, so any write over it would show in the text read back.
  std::ofstream(kept) << "keep";
  QueueImageWrite(kept, 3, 2, Pixels(3, 2, 7));
  DrainQueue();

  PackPicture picture;
  ASSERT_TRUE(LoadPngFile(shot, picture));
  EXPECT_EQ(picture.width, 3u);
  EXPECT_EQ(picture.height, 2u);
  EXPECT_EQ(picture.levels[0], first);  // the second job found the file and was dropped
  EXPECT_FALSE(fs::exists(root_ / "a" / "b" / "shot.png.part"));
  std::string text;
  std::ifstream(kept) >> text;
  EXPECT_EQ(text, "keep");
}

TEST_F(ImageWriter, BadJobsLeaveNoFileAndAreLogged) {
  ::testing::internal::CaptureStderr();
  QueueImageWrite(root_ / "empty.png", 0, 4, {});
  // A 4 x 4 picture needs 64 bytes, and this one is a single byte short.
  QueueImageWrite(root_ / "short.png", 4, 4, std::vector<uint8_t>(63));
  // Draining before the capture ends makes sure that both failures have been logged by then.
  DrainQueue();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(root_ / "empty.png"));
  EXPECT_FALSE(fs::exists(root_ / "short.png"));
  EXPECT_NE(log.find("images: could not write " + (root_ / "empty.png").string()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("short.png"), std::string::npos) << log;
}

TEST_F(ImageWriter, ManyJobsAreAllWritten) {
  for (int i = 0; i < 300; ++i) {
    QueueImageWrite(root_ / "dump" / ("d" + std::to_string(i) + ".png"), 2, 2,
                    Pixels(2, 2, static_cast<uint8_t>(i)));
  }
  // One marker stands for all 300 jobs, because a single thread writes them in queue order.
  DrainQueue();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(fs::exists(root_ / "dump" / ("d" + std::to_string(i) + ".png"))) << i;
  }
}

TEST_F(ImageWriter, FinishingWaitsForTheLastQueuedPicture) {
  EXPECT_TRUE(FinishImageWrites(std::chrono::milliseconds(0)));  // nothing queued
  // Large enough that its encoding is still running when the wait starts.
  const fs::path last = root_ / "last.png";
  QueueImageWrite(last, 1024, 1024, Pixels(1024, 1024, 7));
  // True means the rename is done as well, since the writer clears its busy flag only after the
  // whole write.
  ASSERT_TRUE(FinishImageWrites(std::chrono::seconds(20)));
  EXPECT_TRUE(fs::exists(last));
  EXPECT_FALSE(fs::exists(root_ / "last.png.part"));
}

TEST_F(ImageWriter, AFailedRenameLeavesOnlyThePartFile) {
  // The final name is taken by a folder: the bytes stay under the name with ".part" added.
  const fs::path blocked = root_ / "shot.png";
  // The inner folder keeps the blocking folder from being empty, so the rename cannot replace it.
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(WritePngFile(blocked, 2, 2, Pixels(2, 2, 0)));
  PackPicture picture;
  // The part file must load as a complete PNG: only the rename failed, not the writing.
  EXPECT_TRUE(LoadPngFile(root_ / "shot.png.part", picture));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));

  EXPECT_TRUE(WritePngFile(root_ / "fine.png", 2, 2, Pixels(2, 2, 0)));
  EXPECT_TRUE(fs::exists(root_ / "fine.png"));
  EXPECT_FALSE(fs::exists(root_ / "fine.png.part"));
}

}  // namespace
}  // namespace qv::gpu::image_writer_test

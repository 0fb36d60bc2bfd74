/*
 * Tests the picture layout settings and the texture dump with real files. The dump tests share a
 * fixture that gives each test an empty folder, a 2 x 2 surface and a fresh set of hashes. PNGs
 * are written on another thread, so a test drains the writer before it looks at the folder.
 */
#include "gpu/core/texture_dump.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/core/movie_layout.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture.h"
#include "gpu/up/picture_files.h"
#include "gpu/up/texture_pack.h"
#include "platform/process.h"

namespace qv::gpu::texture_dump_test {
namespace {

namespace fs = std::filesystem;

TEST(PictureLayoutTest, Settings) {
  const MovieLayout fit = PictureLayout(0);
  // An eighth is cut from the top and the bottom: 4/3 divided by 0.75 is 16/9.
  EXPECT_EQ(fit.source.y, 0.125f);
  EXPECT_EQ(fit.source.height, 0.75f);
  EXPECT_EQ(fit.aspect, 16.0f / 9.0f);
  EXPECT_FALSE(fit.stretch);
  const MovieLayout zoom = PictureLayout(3);
  EXPECT_EQ(zoom.source.x, fit.source.x);
  EXPECT_EQ(zoom.source.y, fit.source.y);
  EXPECT_EQ(zoom.source.width, fit.source.width);
  EXPECT_EQ(zoom.source.height, fit.source.height);
  EXPECT_EQ(zoom.aspect, fit.aspect);
  EXPECT_EQ(zoom.stretch, fit.stretch);
  const MovieLayout stretch = PictureLayout(1);
  EXPECT_TRUE(stretch.stretch);
  EXPECT_EQ(stretch.aspect, 4.0f / 3.0f);
  EXPECT_EQ(stretch.source.y, 0.0f);
  EXPECT_EQ(stretch.source.height, 1.0f);
  // Settings without a layout of their own, the largest value included, give the full 4:3 picture.
  for (uint32_t setting : {2u, 4u, 0xFFFFFFFFu}) {
    const MovieLayout plain = PictureLayout(setting);
    EXPECT_FALSE(plain.stretch) << setting;
    EXPECT_EQ(plain.aspect, 4.0f / 3.0f) << setting;
    EXPECT_EQ(plain.source.height, 1.0f) << setting;
  }
}

class TextureDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The budget outlives a test, so lines taken by an earlier one would change the count of four
    // expected below.
    ResetTextureDumpLinesForTest();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    desc_.width = 2;
    desc_.height = 2;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The writer keeps its order: once a later file is there, the earlier ones are too.
  void DrainWriter() {
    const fs::path sentinel = folder_ / "sentinel.png";
    QueueImageWrite(sentinel, 1, 1, {0, 0, 0, 255});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline turns a stuck writer into a failed test instead of a hang.
    while (!fs::exists(sentinel) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fs::exists(sentinel));
    // A sentinel left behind would end the next drain at once and make the folder look used.
    fs::remove(sentinel);
  }

  fs::path Path(uint64_t hash) const { return folder_ / PackFileName(2, 2, hash); }

  // The process id keeps test processes that run side by side out of each other's folder.
  fs::path folder_ =
      fs::temp_directory_path() / ("qv_dump_" + std::to_string(platform::CurrentProcessId()));
  SurfaceDesc desc_;
  std::unordered_set<uint64_t> dumped_;
  // Four RGBA texels with alphas 255, 128, 0 and 4, so a writer that multiplied by alpha or
  // dropped it would show.
  std::vector<uint8_t> texels_{10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4};
};

TEST_F(TextureDumpTest, WritesThePngOncePerHash) {
  DumpTextureTo(folder_, kPackRgba8, desc_, 0x1234, texels_, dumped_);
  DrainWriter();
  PackPicture picture;
  ASSERT_TRUE(LoadPngFile(Path(0x1234), picture));
  EXPECT_EQ(picture.width, 2u);
  EXPECT_EQ(picture.height, 2u);
  ASSERT_FALSE(picture.levels.empty());
  EXPECT_EQ(picture.levels[0], texels_);

  // With the file gone, only the hash in the set can stop the second dump.
  fs::remove(Path(0x1234));
  DumpTextureTo(folder_, kPackRgba8, desc_, 0x1234, texels_, dumped_);
  DrainWriter();
  EXPECT_FALSE(fs::exists(Path(0x1234)));

  DumpTextureTo(folder_, kPackRgba8, desc_, 0x99, {}, dumped_);  // no texels: not counted
  EXPECT_EQ(dumped_.count(0x99), 0u);
}

TEST_F(TextureDumpTest, ExistingFileIsLeftAlone) {
  // The hash is new to the set here, so only the check for the file can stop the write.
  std::ofstream(Path(0x77), std::ios::binary) << "kept";
  DumpTextureTo(folder_, kPackRgba8, desc_, 0x77, texels_, dumped_);
  DrainWriter();
  std::ifstream in(Path(0x77), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "kept");
}

TEST_F(TextureDumpTest, RefusedFormatLogsFourLinesAndWritesNothing) {
  app::testing::LogCapture log(1);
  // Six different hashes get past the set, so each reaches the decode and asks for a log line.
  for (uint64_t hash = 1; hash <= 6; ++hash) {
    DumpTextureTo(folder_, kPackBc7, desc_, hash, texels_, dumped_);
  }
  DrainWriter();
  EXPECT_EQ(log.Count("is in a format a PNG does not take"), 4u);
  EXPECT_TRUE(log.Has("texture pack: " + Path(1).string() + " is in a format a PNG does not take"));
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace qv::gpu::texture_dump_test

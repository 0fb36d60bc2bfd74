/*
 * Drives the texture cache through a fixture's backend and judges it by return values, log text,
 * submit counts and pixels read back. The pack tests feed it synthetic pictures or a PNG written
 * to disk, and hand made images to ReleaseLater. The sweep test sets the present serial and the
 * last uses by hand, so no frames need to pass.
 */
#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::pack_images_test {
namespace {

// Sizes each level with the same halving and pitch functions as MakePackImage, so the picture
// passes its size check. Level i is filled with 0x40 + i.
PackPicture Picture(uint32_t format, uint32_t width, uint32_t height, uint32_t levels = 1) {
  PackPicture picture;
  picture.format = format;
  picture.width = width;
  picture.height = height;
  for (uint32_t i = 0; i < levels; ++i) {
    const uint32_t w = std::max(width >> i, 1u), h = std::max(height >> i, 1u);
    picture.levels.emplace_back(size_t{PackRowPitch(format, w)} * PackRowCount(format, h),
                                static_cast<uint8_t>(0x40 + i));
  }
  return picture;
}

class VkPackImages : public testing::VkGuestFixture {
 protected:
  // The current slot restarted: its ring is empty.
  void EmptyRing() {
    backend_->FrameCommands();
    backend_->Submit(true);
    backend_->FrameCommands();
  }
};

TEST_F(VkPackImages, FormatsAndSizesDecideWhatIsMade) {
  VkBackend& b = *backend_;
  VkPicture out;
  // Three refusals in turn: a width of 6 is not whole blocks, format 13 is not mapped, and a
  // picture without levels has nothing to upload. All return before any log line.
  EXPECT_FALSE(b.texture_cache.MakePackImage(Picture(kPackBc1, 6, 8), "six.dds", out));
  EXPECT_FALSE(b.texture_cache.MakePackImage(Picture(13, 8, 8), "other.dds", out));
  EXPECT_FALSE(b.texture_cache.MakePackImage(PackPicture{8, 8, kPackRgba8, {}}, "empty.png", out));
  EXPECT_FALSE(log_.Has("texture pack:")) << log_.Text();
  EXPECT_EQ(out.image, VK_NULL_HANDLE);

  // The levels are 8, 4, 2 and 1 wide, so the last two are smaller than a block.
  ASSERT_TRUE(b.texture_cache.MakePackImage(Picture(kPackBc1, 8, 8, 4), "eight.dds", out));
  EXPECT_EQ(out.layout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
  EXPECT_EQ(out.levels, 4u);
  EXPECT_EQ(out.width, 8u);
  EXPECT_NE(out.view, VK_NULL_HANDLE);
  EXPECT_TRUE(log_.Has("texture pack: eight.dds, 8x8, 4 levels\n")) << log_.Text();
  b.ReleaseLater(out);
}

TEST_F(VkPackImages, LevelsFitTheRingOrFailWithTheLevelMessage) {
  VkBackend& b = *backend_;
  EmptyRing();
  // Read after EmptyRing, whose own submit must not count.
  uint64_t waited = b.waited_submits;
  VkPicture out;
  // 64 MiB exactly into an empty ring: no submit.
  ASSERT_TRUE(b.texture_cache.MakePackImage(Picture(kPackRgba8, 4096, 4096), "big.png", out));
  EXPECT_EQ(b.waited_submits, waited);
  b.ReleaseLater(out);
  // Behind it in a used ring: one submit and wait in the middle of the frame.
  ASSERT_TRUE(b.texture_cache.MakePackImage(Picture(kPackRgba8, 8, 8), "small.png", out));
  b.ReleaseLater(out);
  // Read again here because the small picture followed one that filled the ring and may have
  // caused a submit itself. Its few bytes now keep the next 64 MiB from fitting without another.
  waited = b.waited_submits;
  ASSERT_TRUE(b.texture_cache.MakePackImage(Picture(kPackRgba8, 4096, 4096), "again.png", out));
  EXPECT_EQ(b.waited_submits, waited + 1);
  b.ReleaseLater(out);

  // 4100 x 4096 x 4 is 67174400 bytes, 65536 more than the 64 MiB that just fitted, so emptying
  // the ring cannot help.
  EXPECT_FALSE(b.texture_cache.MakePackImage(Picture(kPackRgba8, 4100, 4096), "huge.png", out));
  EXPECT_TRUE(
      log_.Has("texture pack: huge.png level 0 (67174400 bytes) did not fit the upload "
               "ring\n"))
      << log_.Text();
  PackPicture short_level = Picture(kPackBgra8, 16, 16, 2);
  // Level 1 is 8x8 at 4 bytes, 256 in all, and now holds 10. Level 0 has been recorded by then, so
  // this takes the path that drops a half-filled image.
  short_level.levels[1].resize(10);
  EXPECT_FALSE(b.texture_cache.MakePackImage(short_level, "short.png", out));
  EXPECT_TRUE(log_.Has("texture pack: short.png level 1 (256 bytes) did not fit the upload ring\n"))
      << log_.Text();
  // The last ReleaseLater left it empty and neither failure wrote to it.
  EXPECT_EQ(out.image, VK_NULL_HANDLE);
  // Runs the recorded copies, the dropped image's among them, before the validation errors are
  // read.
  b.Submit(true);
  EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(VkPackImages, APngOfThePackReadsBackAsItsPixels) {
  VkBackend& b = *backend_;
  // R, G, B, A bytes, a pixel's worth of each shade.
  std::vector<uint8_t> rgba;
  // Red and blue differ in every pixel but the first, so a swap would show: pixel 1 is 16, 247, 1,
  // 255.
  for (uint32_t i = 0; i < 16; ++i)
    rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8),
                             static_cast<uint8_t>(i), 255});
  const std::filesystem::path folder = data_ / "textures" / "pack";
  std::filesystem::create_directories(folder);
  const uint64_t hash = 0x0123456789ABCDEFull;
  // The name carries the hash, which is how the index finds the file again below.
  ASSERT_TRUE(WritePngFile(folder / PackFileName(4, 4, hash), 4, 4, rgba));
  PackIndex index;
  ScanTexturePack(index, data_ / "textures", "dump");
  const std::filesystem::path* path = index.Find(hash);
  ASSERT_NE(path, nullptr);
  PackPicture picture;
  ASSERT_TRUE(LoadPngFile(*path, picture));
  VkPicture out;
  ASSERT_TRUE(b.texture_cache.MakePackImage(picture, path->string().c_str(), out));
  const std::vector<uint8_t> read =
      ReadImage(out.image, &out.layout, VK_IMAGE_ASPECT_COLOR_BIT, 4, 4, 4);
  ASSERT_EQ(read.size(), rgba.size());
  // The picture's own format: the bytes are as the file holds them.
  const bool bgra = picture.format == kPackBgra8;
  for (size_t i = 0; i < 16; ++i) {
    // In a BGRA picture the first byte is blue, so pixel 1 reads back as 1, 247, 16, 255.
    EXPECT_EQ(read[i * 4 + 0], rgba[i * 4 + (bgra ? 2 : 0)]) << i;
    EXPECT_EQ(read[i * 4 + 1], rgba[i * 4 + 1]) << i;
    EXPECT_EQ(read[i * 4 + 2], rgba[i * 4 + (bgra ? 0 : 2)]) << i;
    EXPECT_EQ(read[i * 4 + 3], rgba[i * 4 + 3]) << i;
  }
  b.ReleaseLater(out);
}

TEST_F(VkPackImages, TheSweepReleasesOnlyLongUnusedTexturesOfALargeSet) {
  VkBackend& b = *backend_;
  const auto fill = [&b](size_t count) {
    b.texture_cache.TexturesForTest().clear();
    // Indexing creates the entries, keys 0 to count - 1, without pictures.
    for (size_t i = 0; i < count; ++i) b.texture_cache.TexturesForTest()[i].last_use = 600;
  };
  fill(2048);
  // A multiple of 60, and 600 + 600 < 1260 makes every entry old enough; only the size, not above
  // 2048, holds the sweep back.
  b.presented_serial = 1260;
  b.texture_cache.ReleaseUnusedTextures();
  EXPECT_EQ(b.texture_cache.TexturesForTest().size(), 2048u);

  fill(2049);
  // One unused for 601 frames with a picture, one for exactly 600.
  b.texture_cache.TexturesForTest()[0].last_use = 59;
  ASSERT_TRUE(b.texture_cache.MakePackImage(Picture(kPackRgba8, 4, 4), "old.png",
                                            b.texture_cache.TexturesForTest()[0].image));
  b.texture_cache.TexturesForTest()[1].last_use = 60;
  // Entry 0 is due, but 661 is not a multiple of 60, so nothing may happen.
  b.presented_serial = 661;
  b.texture_cache.ReleaseUnusedTextures();
  EXPECT_EQ(b.texture_cache.TexturesForTest().size(), 2049u);
  EXPECT_FALSE(log_.Has("textures unused"));
  const size_t listed = b.slots[b.current_slot].release_list.size();
  // 11 x 60: the sweep runs, 59 + 600 is below 660 and 60 + 600 is not.
  b.presented_serial = 660;
  b.texture_cache.ReleaseUnusedTextures();
  EXPECT_EQ(b.texture_cache.TexturesForTest().count(0), 0u);
  EXPECT_EQ(b.texture_cache.TexturesForTest().count(1), 1u);
  EXPECT_EQ(b.texture_cache.TexturesForTest().size(), 2048u);
  // Entry 0 had a picture in image and none in extra, so the list grows by one.
  EXPECT_EQ(b.slots[b.current_slot].release_list.size(), listed + 1);
  EXPECT_TRUE(log_.Has("vulkan: 1 textures unused for 10 s released (2048 kept)\n")) << log_.Text();
}

}  // namespace
}  // namespace qv::gpu::pack_images_test

// The splash and the texture packs share the program's one picture decoder: a BMP splash
// still reads with the pack reader linked in, and the pack reader takes nothing but PNG.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "app/splash.h"
#include "gpu/up/picture_files.h"
#include "platform/process.h"

namespace qv::gpu::picture_decoders_test {
namespace {

void AppendTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// 3 x 2 pixels, opaque, each channel its own value.
std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> rgba;
  for (uint8_t i = 0; i < 6; ++i)
    rgba.insert(rgba.end(), {uint8_t(10 * i), uint8_t(7 + i), 200, 255});
  return rgba;
}

TEST(PictureDecoders, SplashReadsBmpAndThePackReaderTakesOnlyPng) {
  const std::vector<uint8_t> rgba = Pixels();
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(stbi_write_bmp_to_func(AppendTo, &bmp, 3, 2, 4, rgba.data()));
  std::vector<uint8_t> png;
  ASSERT_TRUE(stbi_write_png_to_func(AppendTo, &png, 3, 2, 4, rgba.data(), 3 * 4));

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("qv_decoders_" + std::to_string(platform::CurrentProcessId()) + ".bmp");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  }
  app::SplashPicture splash;
  uint32_t status = 1;
  const bool read = app::ReadSplashPicture(path, splash, status);
  std::filesystem::remove(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(splash.width, 3u);
  ASSERT_EQ(splash.height, 2u);
  ASSERT_EQ(splash.bgra.size(), rgba.size());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(splash.bgra[i * 4], rgba[i * 4 + 2]) << i;
    EXPECT_EQ(splash.bgra[i * 4 + 1], rgba[i * 4 + 1]) << i;
    EXPECT_EQ(splash.bgra[i * 4 + 2], rgba[i * 4]) << i;
  }

  PackPicture picture;
  EXPECT_FALSE(DecodePng(bmp.data(), bmp.size(), picture));
  EXPECT_TRUE(picture.levels.empty());
  ASSERT_TRUE(DecodePng(png.data(), png.size(), picture));
  EXPECT_EQ(picture.levels[0], rgba);

  // The decoder linked in is ours, with no reader but PNG and BMP: a TGA, which the
  // system's full copy reads, is refused.
  std::vector<uint8_t> tga;
  ASSERT_TRUE(stbi_write_tga_to_func(AppendTo, &tga, 3, 2, 4, rgba.data()));
  int width = 0, height = 0, channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(tga.data(), static_cast<int>(tga.size()), &width,
                                           &height, &channels, 4);
  EXPECT_EQ(decoded, nullptr);
  stbi_image_free(decoded);
}

}  // namespace
}  // namespace qv::gpu::picture_decoders_test

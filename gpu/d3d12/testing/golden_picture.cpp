/*
 * Makes a picture whose every texel can be worked out from its position, and compares rendered
 * pixels with stored PNG files. Rendered rows arrive as BGRA and are turned to RGBA before they
 * meet a file. Both public comparisons end in SameAsPicture, which reports a mismatch as a test
 * failure and also returns false. They differ in the folder, and in that MatchesGolden can write
 * its file first.
 */
#include "gpu/d3d12/testing/golden_picture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"

namespace qv::gpu::testing {

std::vector<uint8_t> TestPattern(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = pixels.data() + (size_t{y} * width + x) * 4;
      // The cast keeps the low 8 bits, so the ramp starts again every 64 pixels: x = 63 gives 252
      // and x = 64 gives 0.
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 4);
      // At (8, 0) the sum is 1, odd, so red is 255; at (8, 8) it is 2 and red is 0.
      p[2] = ((x / 8 + y / 8) & 1) != 0 ? 255 : 0;
      p[3] = 255;
    }
  }
  return pixels;
}

// Rows are handed over without padding, width x 4 bytes apart. The state is set to match the
// uploaded texture, so that a later Transition starts from the right one. False means that the
// upload gave no texture.
bool UploadTestPattern(D3D12Backend& backend, uint32_t width, uint32_t height,
                       Com<ID3D12Resource>* texture, uint32_t* state) {
  const std::vector<uint8_t> pixels = TestPattern(width, height);
  *texture = backend.UploadPicture(pixels.data(), width * 4, width, height);
  *state = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
  return static_cast<bool>(*texture);
}

namespace {

// Swaps the first and third byte of each texel. Bytes after the last whole texel stay 0.
std::vector<uint8_t> Rgba(const std::vector<uint8_t>& bgra) {
  std::vector<uint8_t> rgba(bgra.size());
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    rgba[i] = bgra[i + 2];
    rgba[i + 1] = bgra[i + 1];
    rgba[i + 2] = bgra[i];
    rgba[i + 3] = bgra[i + 3];
  }
  return rgba;
}

// A file that does not load, another size or a missing level 0 counts as a mismatch. The byte
// counts are compared before the loop, which indexes both pictures alike. With a tolerance of 2,
// 100 against 102 passes and 100 against 103 fails.
bool SameAsPicture(const std::filesystem::path& golden, const std::string& name, uint32_t width,
                   uint32_t height, const std::vector<uint8_t>& rgba, int tolerance) {
  PackPicture picture;
  bool same = LoadPngFile(golden, picture) && picture.width == width && picture.height == height &&
              !picture.levels.empty() && picture.levels[0].size() == rgba.size();
  for (size_t i = 0; same && i < rgba.size(); ++i) {
    same = std::abs(int{picture.levels[0][i]} - int{rgba[i]}) <= tolerance;
  }
  if (!same) {
    const std::filesystem::path actual = std::filesystem::current_path() / (name + ".actual.png");
    WritePngFile(actual, width, height, rgba);
    ADD_FAILURE() << name << " differs from " << golden << "; the picture is in " << actual;
  }
  return same;
}

}  // namespace

// The variable counts as soon as it is set, whatever its value. After an update the comparison
// still runs, against the file just written, so the picture has to survive the way through PNG.
bool MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                   const std::vector<uint8_t>& bgra, int tolerance) {
  const std::vector<uint8_t> rgba = Rgba(bgra);
  const std::filesystem::path golden = std::filesystem::path(QV_D3D12_GOLDEN) / (name + ".png");
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr && !WritePngFile(golden, width, height, rgba)) {
    ADD_FAILURE() << "could not write " << golden;
    return false;
  }
  return SameAsPicture(golden, name, width, height, rgba, tolerance);
}

bool MatchesVulkanGolden(const std::string& name, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& bgra, int tolerance) {
  // Climbs two folders from the golden folder and down into the Vulkan one. There is no update
  // here, so a missing file is a failure.
  const std::filesystem::path golden =
      std::filesystem::path(QV_D3D12_GOLDEN) / ".." / ".." / "vulkan" / "golden" / (name + ".png");
  return SameAsPicture(golden, name, width, height, Rgba(bgra), tolerance);
}

}  // namespace qv::gpu::testing

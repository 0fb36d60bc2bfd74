/*
 * Finds the picture inside the black border of a B, G, R, A frame, decides whether it is bright
 * enough to keep, and hands an R, G, B, A copy to the image writer. Border and brightness are both
 * judged from at most 64 samples along a line, which bounds the cost for large frames. The save
 * crops first, then tests brightness, then claims the shared request under its mutex, and copies
 * pixels only after the claim succeeds.
 */
#include "gpu/core/art_picture.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/log.h"
#include "gpu/up/image_writer.h"

namespace qv::gpu {
namespace {

// Samples taken along a row or a column: enough to tell a border from a picture.
constexpr uint32_t kSamplesPerLine = 64;
constexpr double kBorderBrightness = 11.0;
constexpr double kBrightEnough = 39.0;

// Plain mean of the three colour bytes; alpha does not count. Rows must be tightly packed, width *
// 4 bytes apart.
double Brightness(const uint8_t* pixels, uint32_t width, uint32_t x, uint32_t y) {
  const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
  return (static_cast<double>(p[0]) + p[1] + p[2]) / 3.0;
}

// The i-th of the sample positions spread evenly over [first, first + length).
uint32_t SampleAt(uint32_t first, uint32_t length, uint32_t i, uint32_t count) {
  // Takes the middle of the i-th of count equal slices, in 64 bits so that the product cannot
  // overflow. Length 640 with count 64 gives 5, 15, ... 635; when count equals length, each
  // position is hit once.
  return first + static_cast<uint32_t>((uint64_t{i} * 2 + 1) * length / (uint64_t{count} * 2));
}

uint32_t SampleCount(uint32_t length) {
  return std::min(length, kSamplesPerLine);
}

// The length must not be 0, since 0 samples would give 0 / 0, a NaN; the callers rule that out
// first.
double RowBrightness(const uint8_t* pixels, uint32_t width, uint32_t y, uint32_t x0,
                     uint32_t length) {
  const uint32_t count = SampleCount(length);
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i)
    sum += Brightness(pixels, width, SampleAt(x0, length, i, count), y);
  return sum / count;
}

double ColumnBrightness(const uint8_t* pixels, uint32_t width, uint32_t x, uint32_t y0,
                        uint32_t length) {
  const uint32_t count = SampleCount(length);
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i)
    sum += Brightness(pixels, width, x, SampleAt(y0, length, i, count));
  return sum / count;
}

}  // namespace

void ArtPictureRequest::Set(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
}

std::filesystem::path ArtPictureRequest::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

// Compares and clears under one lock, so of several callers with the same path only one gets true,
// and a different path set in the meantime stays.
bool ArtPictureRequest::ClearIf(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty() || path_ != path) return false;
  path_.clear();
  return true;
}

ArtPictureRequest& ArtRequest() {
  // Never deleted, so the request stays usable while other statics are destroyed at exit.
  static ArtPictureRequest* request = new ArtPictureRequest;
  return *request;
}

ArtCrop CropBlackBorder(const uint8_t* pixels, uint32_t width, uint32_t height) {
  ArtCrop crop;
  if (pixels == nullptr || width == 0 || height == 0) return crop;
  uint32_t top = 0, bottom = height;
  while (top < bottom && RowBrightness(pixels, width, top, 0, width) <= kBorderBrightness) ++top;
  while (bottom > top && RowBrightness(pixels, width, bottom - 1, 0, width) <= kBorderBrightness)
    --bottom;
  if (top == bottom) return crop;
  // Columns are judged over the rows kept, so that bars above and below do not darken them.
  const uint32_t rows = bottom - top;
  uint32_t left = 0, right = width;
  while (left < right && ColumnBrightness(pixels, width, left, top, rows) <= kBorderBrightness)
    ++left;
  while (right > left && ColumnBrightness(pixels, width, right - 1, top, rows) <= kBorderBrightness)
    --right;
  // Rows can pass while no column does: two bright rows with a hundred dark ones between them
  // survive the row cuts, yet each column may average 11 or less.
  if (left == right) return crop;
  crop = {left, top, right - left, rows};
  return crop;
}

double SampledBrightness(const uint8_t* pixels, uint32_t width, const ArtCrop& crop) {
  if (pixels == nullptr || crop.width == 0 || crop.height == 0) return 0.0;
  const uint32_t rows = SampleCount(crop.height);
  double sum = 0.0;
  for (uint32_t i = 0; i < rows; ++i)
    sum += RowBrightness(pixels, width, SampleAt(crop.y, crop.height, i, rows), crop.x, crop.width);
  return sum / rows;
}

bool SaveArtPicture(const std::filesystem::path& path, const uint8_t* pixels, uint32_t width,
                    uint32_t height) {
  if (path.empty()) return false;
  const ArtCrop crop = CropBlackBorder(pixels, width, height);
  if (crop.width == 0 || SampledBrightness(pixels, width, crop) <= kBrightEnough) return false;
  // Claiming after the brightness test leaves the request in place for a brighter frame; claiming
  // before the copy means a second caller with the same path queues nothing.
  if (!ArtRequest().ClearIf(path)) return false;
  std::vector<uint8_t> rgba(static_cast<size_t>(crop.width) * crop.height * 4);
  for (uint32_t y = 0; y < crop.height; ++y) {
    const uint8_t* in = pixels + (static_cast<size_t>(crop.y + y) * width + crop.x) * 4;
    uint8_t* out = rgba.data() + static_cast<size_t>(y) * crop.width * 4;
    for (uint32_t x = 0; x < crop.width; ++x, in += 4, out += 4) {
      // Red and blue change places between the two byte orders.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      // A movie frame's alpha is whatever the game left in its surface: the file is opaque.
      out[3] = 0xFF;
    }
  }
  log::Write(log::Severity::kAlways, "art: %s (%ux%u)", path.string().c_str(), crop.width,
             crop.height);
  QueueImageWrite(path, crop.width, crop.height, std::move(rgba));
  return true;
}

}  // namespace qv::gpu

#pragma once
// Art pictures: a part of the runtime asks for the movie frame on screen to be kept as a
// picture file, and the renderer hands the newest movie frame over. The black border is cut
// off, and a frame too dark to be worth keeping leaves the request for a later one.

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace qv::gpu {

// The file the next art picture goes to; empty when none is wanted. Any thread.
class ArtPictureRequest {
 public:
  void Set(const std::filesystem::path& path);
  std::filesystem::path Get() const;
  // Empties the request when it still names the path; true when it did.
  bool ClearIf(const std::filesystem::path& path);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path path_;
};

ArtPictureRequest& ArtRequest();

// Crops the black border of the B, G, R, A picture (top row first) and, when what is left is
// bright enough and the request still names the path, clears the request and queues the PNG;
// true when it was queued.
bool SaveArtPicture(const std::filesystem::path& path, const uint8_t* pixels, uint32_t width,
                    uint32_t height);

// The part of a picture left inside its black border.
struct ArtCrop {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};
// Rows and columns at the edges whose sampled brightness averages 11 or less are cut; an
// all-dark picture leaves an empty crop.
ArtCrop CropBlackBorder(const uint8_t* pixels, uint32_t width, uint32_t height);
// The sampled average brightness (0 to 255) inside the crop.
double SampledBrightness(const uint8_t* pixels, uint32_t width, const ArtCrop& crop);

}  // namespace qv::gpu

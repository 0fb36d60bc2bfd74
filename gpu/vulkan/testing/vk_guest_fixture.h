#pragma once
// A started backend over a small fake guest space: surfaces by header address (the header
// lies 0x10 below its pixels), their pixels in one buffer, write counts raised by the test;
// with the read-back, upload and golden-picture helpers the picture tests share.

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "gpu/state/surface_ref.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::testing {

constexpr uint32_t kFakeGuestBase = 0x100000;
constexpr uint32_t kFakeGuestSize = 0x400000;

// The fake space's state; emptied by each fixture's set-up.
struct FakeGuest {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kFakeGuestSize);
  std::map<uint32_t, VkGuestSurface> surfaces;
  std::map<uint32_t, uint64_t> writes;
};
FakeGuest& Guest();
// The host address of a guest address inside the fake space.
uint32_t* GuestPixels(uint32_t address);
// The services over the fake space.
VkGuestServices FakeGuestServices();

// Compares B, G, R, A pixels with golden/<name>.png within the tolerance per channel;
// QV_GOLDEN_UPDATE=1 writes the golden anew. A mismatch leaves the picture beside the
// test's output.
void ExpectGolden(const char* name, const std::vector<uint32_t>& pixels, uint32_t width,
                  uint32_t height, int tolerance);
// The same against <folder>/<name>.png, for goldens kept beside tests outside gpu/.
void ExpectGoldenIn(const std::filesystem::path& folder, const char* name,
                    const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                    int tolerance);

class VkGuestFixture : public VkFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A colour or depth surface whose header lies 0x10 below its pixels.
  SurfaceRef Surface(uint32_t pixels, uint32_t width, uint32_t height, bool depth = false);
  std::vector<uint32_t> ReadColour(VkTarget& target);
  // The depth of the first pixel, whatever the depth format.
  float ReadDepth(VkTarget& target);
  // A w x h picture of the pixels, ready for sampling.
  VkPicture Source(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h);
  // The screen pass of the source over the whole target, as the internal passes draw it.
  bool DrawScreenPass(VkTarget& target, const VkPicture& source, const ScreenPassParams& params,
                      bool blend, uint32_t sampler);
};

}  // namespace qv::gpu::testing

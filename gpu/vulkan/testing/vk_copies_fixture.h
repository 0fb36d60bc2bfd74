#pragma once
// The picture fixture with the two guest services copies and read-backs add: writing guest
// bytes, and the game's rectangle copy in guest memory over the fake surfaces (32-bit pixels,
// every call noted); with helpers that paint a target and read guest rows.

#include <cstdint>
#include <vector>

#include "gpu/vulkan/testing/vk_guest_fixture.h"

namespace qv::gpu::testing {

struct FakeCopyCall {
  uint32_t source = 0, destination = 0, count = 0, rects = 0, points = 0;
};
// The guest-memory copies asked since the fixture's set-up.
std::vector<FakeCopyCall>& CopyCalls();
VkGuestServices CopiesGuestServices();

class VkCopiesFixture : public VkGuestFixture {
 protected:
  void SetUp() override;

  // Draws the w x h pixels over the whole target, point-sampled, alpha kept: the target then
  // holds GPU drawing.
  void Paint(VkTarget& target, const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h);
  // Fills the whole surface with one value, every byte of its rows and padding.
  static void Fill(uint32_t address, uint32_t width, uint32_t height, uint32_t value);
  // The surface's pixels in guest memory, width x height, read at the 32-bit pitch.
  static std::vector<uint32_t> GuestRows(uint32_t address, uint32_t width, uint32_t height);
  static void PlantRows(uint32_t address, uint32_t width, const std::vector<uint32_t>& pixels);
};

}  // namespace qv::gpu::testing

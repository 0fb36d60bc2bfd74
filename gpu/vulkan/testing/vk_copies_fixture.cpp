/*
 * Extends the fake guest services with writable memory and a rectangle copy done on the CPU. The
 * copy finds both surfaces by header address, reads its rectangles and points from the same fake
 * memory, moves the pixels there and raises the destination's write count. The set-up lets the
 * base fixture start its backend first, then installs the services again with the two additions,
 * because the base installs its own set.
 */
#include "gpu/vulkan/testing/vk_copies_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

namespace qv::gpu::testing {
namespace {

uint8_t* WritableBytes(uint32_t address, uint32_t size) {
  // The sum is taken in 64 bits so that a large size cannot wrap past the check. Four bytes at
  // 0x4FFFFC end exactly at the limit and pass; eight bytes there give null.
  if (address < kFakeGuestBase || uint64_t{address} - kFakeGuestBase + size > kFakeGuestSize)
    return nullptr;
  return Guest().memory.data() + (address - kFakeGuestBase);
}

// As the game lays its rectangles and points out.
struct Rect32 {
  uint32_t left, top, right, bottom;
};
struct Point32 {
  uint32_t x, y;
};

// An address outside the fake space yields a zeroed value: a rectangle read that way is empty and
// copies nothing, a point becomes 0, 0.
template <class T>
T Read(uint32_t address) {
  T value{};
  if (const uint8_t* bytes = WritableBytes(address, sizeof(T)))
    std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// The console's copy for 32-bit linear surfaces: rectangles clipped to both surfaces.
bool CopySurface(uint32_t source, uint32_t destination, uint32_t count, uint32_t rects,
                 uint32_t points) {
  // Noted before the lookups, so a call refused for an unknown surface is listed too.
  CopyCalls().push_back({source, destination, count, rects, points});
  const auto from = Guest().surfaces.find(source);
  const auto to = Guest().surfaces.find(destination);
  if (from == Guest().surfaces.end() || to == Guest().surfaces.end()) return false;
  // Without a count or a rectangle list there is one pass over the whole source, which uses the
  // first point at most.
  const bool whole = count == 0 || rects == 0;
  for (uint32_t i = 0; i < (whole ? 1 : count); ++i) {
    Rect32 r{0, 0, from->second.width, from->second.height};
    if (!whole) r = Read<Rect32>(rects + i * sizeof(Rect32));
    const auto [left, top, right, bottom] = r;
    Point32 at{left, top};
    if (points != 0) at = Read<Point32>(points + i * sizeof(Point32));
    const auto [x, y] = at;
    for (uint32_t row = top; row < bottom && row < from->second.height; ++row) {
      for (uint32_t column = left; column < right && column < from->second.width; ++column) {
        // With left 2 and x 10, source column 5 lands in column 13.
        const uint32_t dx = x + column - left, dy = y + row - top;
        if (dx >= to->second.width || dy >= to->second.height) continue;
        GuestPixels(destination + 0x10)[dy * (GuestPitch32(to->second.width) / 4) + dx] =
            GuestPixels(source + 0x10)[row * (GuestPitch32(from->second.width) / 4) + column];
      }
    }
  }
  // Write counts are keyed by pixel address, not header, and rise once per accepted call, however
  // many rectangles it had.
  ++Guest().writes[destination + 0x10];
  return true;
}

}  // namespace

std::vector<FakeCopyCall>& CopyCalls() {
  static std::vector<FakeCopyCall> calls;
  return calls;
}

VkGuestServices CopiesGuestServices() {
  VkGuestServices services = FakeGuestServices();
  services.writable_bytes = &WritableBytes;
  services.copy_surface = &CopySurface;
  return services;
}

void VkCopiesFixture::SetUp() {
  VkGuestFixture::SetUp();
  VkShellServices services = ShellServices();
  services.guest = CopiesGuestServices();
  InstallVulkanBackend(services);
  CopyCalls().clear();
}

void VkCopiesFixture::Paint(VkTarget& target, const std::vector<uint32_t>& pixels, uint32_t w,
                            uint32_t h) {
  VkPicture source = Source(pixels, w, h);
  ScreenPassParams params;
  MakeScreenPassParams(params, w, h, false, false);
  params.opts[1] = 1.0f;
  params.sharp[0] = 0.0f;
  EXPECT_TRUE(DrawScreenPass(target, source, params, false, 1));
  // The pass must be closed before the source goes, and the release is deferred because recorded
  // commands still refer to the picture.
  backend_->EndRendering();
  backend_->ReleaseLater(source);
}

void VkCopiesFixture::Fill(uint32_t address, uint32_t width, uint32_t height, uint32_t value) {
  uint32_t* words = GuestPixels(address);
  for (uint32_t i = 0; i < GuestPitch32(width) / 4 * height; ++i) words[i] = value;
}

std::vector<uint32_t> VkCopiesFixture::GuestRows(uint32_t address, uint32_t width,
                                                 uint32_t height) {
  std::vector<uint32_t> pixels;
  const uint32_t* words = GuestPixels(address);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels.push_back(words[y * (GuestPitch32(width) / 4) + x]);
  return pixels;
}

void VkCopiesFixture::PlantRows(uint32_t address, uint32_t width,
                                const std::vector<uint32_t>& pixels) {
  uint32_t* words = GuestPixels(address);
  // The pixels come tightly packed: at width 3, index 7 goes to row 2, column 1. Row padding keeps
  // its old bytes.
  for (size_t i = 0; i < pixels.size(); ++i)
    words[(i / width) * (GuestPitch32(width) / 4) + i % width] = pixels[i];
}

}  // namespace qv::gpu::testing

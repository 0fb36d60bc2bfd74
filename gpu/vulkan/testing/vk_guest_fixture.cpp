/*
 * Stands in for the game's memory with one buffer and two maps, and gives the backend functions
 * that read them. A test registers a surface, plants pixels and draws; the read-back helpers then
 * fetch the target's texels for comparison with plain values or a golden picture. The service
 * functions take no fixture argument, so their state is shared by the whole process and each
 * set-up empties it before the backend starts.
 */
#include "gpu/vulkan/testing/vk_guest_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gpu/shadergen/hash.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/function_table.h"

namespace qv::gpu::testing {
namespace {

const uint8_t* GuestBytes(uint32_t address, uint32_t size) {
  // The offset is widened to 64 bits before the size is added, so the sum cannot wrap; a range
  // that ends exactly at the end of the space is accepted.
  if (address < kFakeGuestBase || uint64_t{address} - kFakeGuestBase + size > kFakeGuestSize)
    return nullptr;
  return Guest().memory.data() + (address - kFakeGuestBase);
}

bool DecodeSurface(uint32_t header, VkGuestSurface* surface) {
  const auto found = Guest().surfaces.find(header);
  if (found == Guest().surfaces.end()) return false;
  *surface = found->second;
  return true;
}

uint64_t GuestHash(uint32_t address, uint32_t size) {
  const uint8_t* bytes = GuestBytes(address, size);
  // A range outside the space hashes to 0 instead of failing.
  return bytes != nullptr ? Hash64(bytes, size, kHashSeed) : 0;
}

uint64_t WriteCount(uint32_t address) {
  // Asking about an address never written adds an entry for it with count 0.
  return Guest().writes[address];
}

// The texels are handed over unconverted, rows at the 32-bit pitch with their padding. On failure
// neither output is touched.
bool ConvertSurface(uint32_t header, std::vector<uint8_t>* pixels, uint32_t* row_pitch) {
  VkGuestSurface surface;
  if (!DecodeSurface(header, &surface)) return false;
  const uint32_t pitch = GuestPitch32(surface.width);
  const uint8_t* bytes = GuestBytes(header + 0x10, pitch * surface.height);
  if (bytes == nullptr) return false;
  pixels->assign(bytes, bytes + size_t{pitch} * surface.height);
  *row_pitch = pitch;
  return true;
}

}  // namespace

FakeGuest& Guest() {
  static FakeGuest guest;
  return guest;
}

uint32_t* GuestPixels(uint32_t address) {
  // There is no range check: an address outside the fake space gives a pointer outside the buffer.
  return reinterpret_cast<uint32_t*>(Guest().memory.data() + (address - kFakeGuestBase));
}

VkGuestServices FakeGuestServices() {
  VkGuestServices services;
  services.bytes = &GuestBytes;
  services.decode_surface = &DecodeSurface;
  services.convert_surface = &ConvertSurface;
  services.write_count = &WriteCount;
  services.hash = &GuestHash;
  return services;
}

void ExpectGolden(const char* name, const std::vector<uint32_t>& pixels, uint32_t width,
                  uint32_t height, int tolerance) {
  ExpectGoldenIn(QV_VULKAN_GOLDEN, name, pixels, width, height, tolerance);
}

void ExpectGoldenIn(const std::filesystem::path& folder, const char* name,
                    const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                    int tolerance) {
  std::vector<uint8_t> rgba;
  // Each word holds alpha in its top byte and blue in its lowest, while the file wants R, G, B, A:
  // 0xFF102030 becomes 10 20 30 FF.
  for (uint32_t p : pixels)
    rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
  const std::filesystem::path golden_path = folder / (std::string(name) + ".png");
  // The variable's presence is what counts, whatever its value. The new golden is then loaded and
  // compared like an old one, which also checks that it survives the trip through the file.
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) {
    ASSERT_TRUE(WritePngFile(golden_path, width, height, rgba));
  }
  PackPicture golden;
  ASSERT_TRUE(LoadPngFile(golden_path, golden)) << golden_path;
  // Sizes are compared first, so the loop below never indexes past the golden's pixels.
  bool same = golden.width == width && golden.height == height && !golden.levels.empty() &&
              golden.levels[0].size() == rgba.size();
  // The tolerance is inclusive: with 2, a golden value of 100 accepts 98 to 102.
  for (size_t i = 0; same && i < rgba.size(); ++i)
    same = std::abs(int{golden.levels[0][i]} - int{rgba[i]}) <= tolerance;
  if (!same) {
    const std::filesystem::path actual =
        std::filesystem::current_path() / (std::string(name) + ".actual.png");
    WritePngFile(actual, width, height, rgba);
    ADD_FAILURE() << name << " differs from its golden; the picture is in " << actual;
  }
}

void VkGuestFixture::SetUp() {
  VkFixture::SetUp();
  VkShellServices services;
  services.guest = FakeGuestServices();
  // Installed before the backend starts, so that it finds the fake space from its first use.
  InstallVulkanBackend(services);
  Guest().surfaces.clear();
  Guest().writes.clear();
  // Zeroed in place: the buffer is not reallocated, so host pointers into it stay valid from test
  // to test.
  std::fill(Guest().memory.begin(), Guest().memory.end(), 0);
  ASSERT_TRUE(StartBackend()) << backend_->error;
}

void VkGuestFixture::TearDown() {
  // The backend is destroyed while the fake services are still installed; only then are they
  // swapped for empty ones.
  backend_.reset();
  InstallVulkanBackend({});
  VkFixture::TearDown();
}

SurfaceRef VkGuestFixture::Surface(uint32_t pixels, uint32_t width, uint32_t height, bool depth) {
  // The header is just a map key and nothing is written to guest memory: pixels at 0x100010 are
  // registered under 0x100000. Registering the same address again replaces the surface.
  Guest().surfaces[pixels - 0x10] = {width, height, 0, depth};
  return {pixels - 0x10, pixels, 0, 0};
}

std::vector<uint32_t> VkGuestFixture::ReadColour(VkTarget& target) {
  // Reads the drawn size, which can differ from the guest size when the target is scaled. A failed
  // read gives an empty vector.
  std::vector<uint8_t> bytes = ReadImage(target.image, &target.layout, VK_IMAGE_ASPECT_COLOR_BIT,
                                         target.drawn_width, target.drawn_height, 4);
  std::vector<uint32_t> pixels(bytes.size() / 4);
  if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return pixels;
}

float VkGuestFixture::ReadDepth(VkTarget& target) {
  std::vector<uint8_t> bytes = ReadImage(target.image, &target.layout, VK_IMAGE_ASPECT_DEPTH_BIT,
                                         target.drawn_width, target.drawn_height, 4);
  // No depth lies below 0, so -1 marks a failed read.
  if (bytes.size() < 4) return -1.0f;
  uint32_t word;
  std::memcpy(&word, bytes.data(), 4);
  // Vulkan copies 24-bit depth into the low bits of a 32-bit word and leaves the top byte
  // undefined, hence the mask. The divisor is 2^24 - 1, so 0xFFFFFF gives exactly 1. Otherwise the
  // word is taken as a 32-bit float.
  if (backend_->depth_format == VK_FORMAT_D24_UNORM_S8_UINT)
    return static_cast<float>(word & 0xFFFFFF) / 16777215.0f;
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

// The upload is recorded into the frame's commands, not submitted here, and the caller owns the
// picture and must release it.
VkPicture VkGuestFixture::Source(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
  VkBackend& b = *backend_;
  VkPicture picture;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_B8G8R8A8_UNORM;
  info.extent = {w, h, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  EXPECT_TRUE(b.MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT));
  VkDeviceSize offset = 0;
  uint8_t* room = nullptr;
  EXPECT_TRUE(b.UploadAlloc(pixels.size() * 4, 16, true, &offset, &room));
  std::memcpy(room, pixels.data(), pixels.size() * 4);
  b.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {w, h, 1};
  // The offset belongs to the current slot's upload buffer, so no submit may come between the
  // allocation and this copy.
  Vk().vkCmdCopyBufferToImage(b.FrameCommands(), b.slots[b.current_slot].upload_buffer,
                              picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  b.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return picture;
}

bool VkGuestFixture::DrawScreenPass(VkTarget& target, const VkPicture& source,
                                    const ScreenPassParams& params, bool blend, uint32_t sampler) {
  VkBackend& b = *backend_;
  if (!b.BeginRendering(&target, nullptr, false)) return false;
  VkCommandBuffer commands = b.FrameCommands();
  // The negative height turns the y axis up: for a height of 480, clip-space y of 1 lands on row 0
  // and -1 on row 480.
  const VkViewport viewport{0,
                            static_cast<float>(target.drawn_height),
                            static_cast<float>(target.drawn_width),
                            -static_cast<float>(target.drawn_height),
                            0,
                            1};
  const VkRect2D scissor{{0, 0}, {target.drawn_width, target.drawn_height}};
  Vk().vkCmdSetViewport(commands, 0, 1, &viewport);
  Vk().vkCmdSetScissor(commands, 0, 1, &scissor);
  // Rendering is left open, so the caller has to end it before copying or releasing.
  return b.ScreenPass(source.view, source.layout, params, VK_FORMAT_B8G8R8A8_UNORM, blend, sampler);
}

}  // namespace qv::gpu::testing

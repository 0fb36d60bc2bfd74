// The stage textures of a draw, tested on their own (the draw path wires them in): upload
// counts, change detection, the images read back.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/core/content_hash.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/swizzle.h"
#include "gpu/up/image_writer.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/texture_guest.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"
#include "runtime/memory.h"

namespace qv::gpu::textures_test {
namespace {

// Real guest memory for texels: committed, with the targets' fake range committed too (their
// hashes read it).
constexpr uint32_t kTexels = 0x01000000;
// 80 MiB, ending at 0x06000000. The largest texture of the tests, 67174400 bytes at an offset of
// 0x100000, has to fit in it.
constexpr uint32_t kTexelBytes = 0x05000000;
// Lies past the end of the texel range at 0x06000000, so a texture placed here has to be refused.
constexpr uint32_t kUncommitted = 0x08000000;

using testing::TextureDescs;
using testing::TexturePacksOff;

// Counts of calls, not of copied regions. They live outside the fixture because the hooks that
// raise them are plain function pointers and cannot capture it.
int buffer_copies = 0;
int image_copies = 0;
// The entry points that the hooks pass their calls on to; SetUp saves them and TearDown puts them
// back.
PFN_vkCmdCopyBufferToImage real_buffer_copy = nullptr;
PFN_vkCmdCopyImage real_image_copy = nullptr;

// Runs the texture cache against real guest memory and a real backend, with two copy commands of
// the function table replaced by counting ones. A test describes a texture with Texture, runs the
// cache with Stage, and then compares the counts, the cache entries and the pixels read back.
class VkTextures : public testing::VkGuestFixture {
 protected:
  void SetUp() override {
    // The range has to be reserved before parts of it are committed, and committed before the
    // memset below touches it.
    ASSERT_TRUE(memory::Reserve());
    ASSERT_TRUE(memory::Commit(testing::kFakeGuestBase, testing::kFakeGuestSize));
    ASSERT_TRUE(memory::Commit(kTexels, kTexelBytes));
    // Clears the first MiB alone, which holds the texels that tests read back or leave at zero on
    // purpose.
    std::memset(memory::Base() + kTexels, 0, 0x100000);
    VkGuestFixture::SetUp();
    VkShellServices services;
    services.guest = testing::FakeGuestServices();
    // The hash runs over the real guest bytes, so a texel that a test changes in memory shows up
    // in it.
    services.guest.hash = &HashGuestMemory;
    testing::UseTextureGuest(services);
    InstallVulkanBackend(services);
    buffer_copies = 0;
    image_copies = 0;
    // Saved before the table entries are replaced; taken afterwards, each hook would call itself
    // without end.
    real_buffer_copy = Vk().vkCmdCopyBufferToImage;
    real_image_copy = Vk().vkCmdCopyImage;
    // The plus sign turns the lambda into a plain function pointer, as the table needs. The call
    // is still passed on, so the images get their real contents.
    Vk().vkCmdCopyBufferToImage = +[](VkCommandBuffer c, VkBuffer b, VkImage i, VkImageLayout l,
                                      uint32_t n, const VkBufferImageCopy* r) {
      ++buffer_copies;
      real_buffer_copy(c, b, i, l, n, r);
    };
    Vk().vkCmdCopyImage = +[](VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d,
                              VkImageLayout dl, uint32_t n, const VkImageCopy* r) {
      ++image_copies;
      real_image_copy(c, s, sl, d, dl, n, r);
    };
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped at an ASSERT, when there may be no saved
    // pointer to put back.
    if (real_buffer_copy != nullptr) Vk().vkCmdCopyBufferToImage = real_buffer_copy;
    if (real_image_copy != nullptr) Vk().vkCmdCopyImage = real_image_copy;
    VkGuestFixture::TearDown();
  }

  // A texture at the header on stage 0 of the state.
  SurfaceDesc& Texture(uint32_t header, uint32_t address, uint32_t format, uint32_t w, uint32_t h,
                       uint32_t levels = 1) {
    // A header used before is overwritten completely, so a flag such as cube does not leak from
    // one texture into the next. The reference is returned so that a test can set further fields.
    SurfaceDesc& desc = TextureDescs()[header];
    desc = SurfaceDesc{};
    desc.address = address;
    desc.format = format;
    desc.width = w;
    desc.height = h;
    desc.depth = 1;
    desc.levels = levels;
    // Format 0x12 is the linear one here, with 4 bytes a texel: a width of 4100 gives a pitch of
    // 16400. The others get a pitch of 0.
    desc.linear = format == 0x12;
    desc.pitch = desc.linear ? w * 4 : 0;
    state_.textures[0] = header;
    return desc;
  }
  // Stages what the last call of Texture put on stage 0. The draw has no depth target here; a test
  // that needs one calls the cache directly.
  VkStageTexture Stage(VkTarget* colour = nullptr) {
    return backend_->texture_cache.StageTexture(state_, 0, colour, nullptr);
  }
  // Moves the frame serial and nothing else: no work is submitted or presented.
  void NextFrame() { ++backend_->presented_serial; }
  static uint8_t* At(uint32_t address) { return memory::Base() + address; }
  // Swizzled A8R8G8B8 texels of the picture (row after row) at the address.
  static void PlantSwizzled(uint32_t address, const std::vector<uint32_t>& pixels, uint32_t w,
                            uint32_t h) {
    const SwizzleMasks masks = SwizzleMasks::For(w, h, 1);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // The bits of x and y go to separate mask positions, so the OR of the two is the texel's
        // index in swizzled order; times 4 it is a byte offset.
        const uint32_t index = Deposit(x, masks.x) | Deposit(y, masks.y);
        std::memcpy(At(address + index * 4), &pixels[size_t{y} * w + x], 4);
      }
  }
  // The key is the texel address, with the palette's colour address in the upper half for a
  // paletted texture. A key that the cache does not hold makes at() throw, which fails the test.
  std::vector<uint32_t> ReadTexture(uint64_t key, uint32_t w, uint32_t h) {
    VkPicture& image = backend_->texture_cache.TexturesForTest().at(key).image;
    const std::vector<uint8_t> bytes =
        ReadImage(image.image, &image.layout, VK_IMAGE_ASPECT_COLOR_BIT, w, h, 4);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // Handed to each StageTexture call; Texture fills textures[0], and the palette test sets
  // palettes[0] itself.
  DeviceState state_;
};

// Opaque colours that differ in each channel, so swapped channels or texels show in a comparison.
// Shade 1 is 0xFF0F0301 and shade 15 is 0xFFE12D0F; up to shade 17 no channel carries into the
// next.
std::vector<uint32_t> Shades(size_t count) {
  std::vector<uint32_t> pixels;
  for (uint32_t i = 0; i < count; ++i) pixels.push_back(0xFF000000u | i * 0x0F0301u);
  return pixels;
}

TEST_F(VkTextures, ASwizzledTextureReadsBackExactlyAndIsUploadedOnlyWhenItChanges) {
  VkBackend& b = *backend_;
  const std::vector<uint32_t> pixels = Shades(16);
  PlantSwizzled(kTexels, pixels, 4, 4);
  Texture(0x500000, kTexels, 0x06, 4, 4);
  const VkStageTexture first = Stage();
  ASSERT_NE(first.view, VK_NULL_HANDLE);
  EXPECT_EQ(first.bytes.dimension, 1);
  EXPECT_EQ(first.layout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
  EXPECT_EQ(first.width, 4u);
  EXPECT_EQ(first.levels, 1u);
  // One level of one layer takes one copy call.
  EXPECT_EQ(buffer_copies, 1);
  EXPECT_EQ(ReadTexture(kTexels, 4, 4), pixels);

  // Again in the frame, and in the next frames: no upload.
  Stage();
  NextFrame();
  Stage();
  EXPECT_EQ(buffer_copies, 1);
  // Changed once between two frames: one more upload, then full hashes for 240 frames.
  At(kTexels)[0] ^= 0xFF;
  // The byte flipped above changes the content, and the write count reports the change.
  ++testing::Guest().writes[kTexels];
  NextFrame();
  Stage();
  EXPECT_EQ(buffer_copies, 2);
  const VkTexture& texture = b.texture_cache.TexturesForTest().at(kTexels);
  EXPECT_EQ(texture.upload_count, 2u);
  // The 240 frames count from the frame of the upload, as the serial has not moved since.
  EXPECT_EQ(texture.full_hash_until, b.presented_serial + 240);
  // Within those frames each check hashes the whole texture, but the content stays the same, so
  // the copy count below remains 2.
  for (int i = 0; i < 3; ++i) {
    NextFrame();
    Stage();
    EXPECT_TRUE(b.texture_cache.TexturesForTest().at(kTexels).last_hash_full);
  }
  EXPECT_EQ(buffer_copies, 2);
  EXPECT_FALSE(b.texture_cache.checked_this_draw());
  EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(VkTextures, ATextureRewrittenWithinAFrameIsCheckedOnEveryDraw) {
  VkBackend& b = *backend_;
  Texture(0x500000, kTexels, 0x06, 64, 64);
  Stage();
  EXPECT_EQ(buffer_copies, 1);
  // The write count goes up while the texels stay zero and the frame stays the same; that is
  // enough for a second upload.
  ++testing::Guest().writes[kTexels];
  Stage();
  EXPECT_EQ(buffer_copies, 2);
  EXPECT_TRUE(b.texture_cache.TexturesForTest().at(kTexels).check_every_draw);
  EXPECT_EQ(log_.Count("vulkan: texture 01000000 rewritten within a frame: checked on every draw "
                       "from now on\n"),
            1u);
  // Cleared by hand, so the next check shows that this very draw set it again, although nothing
  // was written and nothing is copied.
  b.texture_cache.set_checked_this_draw(false);
  Stage();
  EXPECT_TRUE(b.texture_cache.checked_this_draw());
  EXPECT_EQ(buffer_copies, 2);
  ++testing::Guest().writes[kTexels];
  Stage();
  EXPECT_EQ(buffer_copies, 3);
  // The third upload is a rewrite within the frame too, but the texture is already marked, so the
  // line is not logged again.
  EXPECT_EQ(log_.Count("rewritten within a frame"), 1u);
}

TEST_F(VkTextures, BlockSizesCubesAndLevelsTooLargeForTheRing) {
  VkBackend& b = *backend_;
  // DXT1 30 x 30 with five levels: one level of 32 x 32.
  Texture(0x500000, kTexels, 0x0C, 30, 30, 5);
  VkStageTexture stage = Stage();
  ASSERT_NE(stage.view, VK_NULL_HANDLE);
  // The size is rounded up to whole blocks of 4 texels: 30 becomes 32.
  EXPECT_EQ(stage.width, 32u);
  EXPECT_EQ(stage.levels, 1u);
  EXPECT_EQ(b.texture_cache.TexturesForTest().at(kTexels).image.levels, 1u);
  EXPECT_EQ(buffer_copies, 1);

  // A cube of two levels: six layers a level.
  SurfaceDesc& cube = Texture(0x500100, kTexels + 0x10000, 0x06, 8, 8, 2);
  // Set through the returned reference, since Texture has just reset the description.
  cube.cube = true;
  buffer_copies = 0;
  stage = Stage();
  ASSERT_NE(stage.view, VK_NULL_HANDLE);
  EXPECT_EQ(stage.bytes.dimension, 3);
  // One call for each face of each level: 6 * 2 = 12.
  EXPECT_EQ(buffer_copies, 12);

  // A level above 64 MiB is never uploaded; every draw tries again, four lines at most.
  Texture(0x500200, kTexels + 0x100000, 0x12, 4100, 4096);
  buffer_copies = 0;
  for (int i = 0; i < 5; ++i) {
    NextFrame();
    stage = Stage();
    // The image and its view exist even though no texels reach them.
    EXPECT_NE(stage.view, VK_NULL_HANDLE);
  }
  EXPECT_EQ(buffer_copies, 0);
  // The hash stays 0 without an upload, so the cache does not take the texture for up to date on
  // the next draw.
  EXPECT_EQ(b.texture_cache.TexturesForTest().at(kTexels + 0x100000).content_hash, 0u);
  // 4100 * 4 * 4096 = 67174400 bytes, just above the 67108864 of 64 MiB. Five tries leave four
  // lines.
  EXPECT_EQ(log_.Count("vulkan: a texture level of 67174400 bytes did not fit the upload ring\n"),
            4u);
  // Submitted before the errors are read, so that those reported at submission count as well.
  b.Submit(true);
  EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(VkTextures, TargetsAsTexturesAndTheDrawsOwnColourTarget) {
  VkBackend& b = *backend_;
  VkTarget* drawn = b.FindTarget(Surface(0x200010, 64, 64), false);
  VkTarget* other = b.FindTarget(Surface(0x300010, 64, 64), false);
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(other, nullptr);
  // The texture has the address of the first target, so the cache has to find the target instead
  // of reading guest memory.
  Texture(0x500000, 0x200010, 0x07, 64, 64);
  // The target being drawn into: copied at every such draw.
  VkStageTexture stage = Stage(drawn);
  ASSERT_NE(stage.view, VK_NULL_HANDLE);
  // Sampling an image while drawing into it would be a feedback loop, so the stage gets the view
  // of a copy.
  EXPECT_EQ(stage.view, drawn->sampling_picture.view);
  EXPECT_TRUE(stage.render_target);
  EXPECT_EQ(stage.bytes.flags & 0x80, 0x80);
  // The same frame and the same target, yet a second copy: the draw before may have changed the
  // picture.
  Stage(drawn);
  EXPECT_EQ(image_copies, 2);
  EXPECT_EQ(b.readbacks.LastSampled(0x200010), b.presented_serial);
  // A target sampled as a texture leaves no entry among the textures from guest memory.
  EXPECT_TRUE(b.texture_cache.TexturesForTest().empty());
  // Another target is sampled as it is.
  stage = Stage(other);
  EXPECT_EQ(stage.view, drawn->attachment_view);
  EXPECT_EQ(drawn->layout, uint32_t{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
  EXPECT_EQ(image_copies, 2);
  // The draw's depth target is not sampled.
  VkTarget* depth = b.FindTarget(Surface(0x380010, 640, 480, true), true);
  ASSERT_NE(depth, nullptr);
  Texture(0x500100, 0x380010, 0x2C, 640, 480);
  // The same texture twice: refused while its target is the draw's depth target, sampled through
  // the depth view once it is not.
  EXPECT_EQ(b.texture_cache.StageTexture(state_, 0, other, depth).view, VK_NULL_HANDLE);
  stage = b.texture_cache.StageTexture(state_, 0, other, nullptr);
  EXPECT_EQ(stage.view, depth->depth_view);
  EXPECT_EQ(stage.bytes.depthKind, 2);
  EXPECT_EQ(stage.format, b.depth_format);
  b.Submit(true);
  EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(VkTextures, PackPicturesReplaceTexturesAndF8SwitchesWithoutAnUpload) {
  VkBackend& b = *backend_;
  const std::vector<uint32_t> pixels = Shades(16);
  PlantSwizzled(kTexels, pixels, 4, 4);
  const SurfaceDesc& desc = Texture(0x500000, kTexels, 0x06, 4, 4);
  // The hash of the guest bytes is part of the file name, so the picture written below matches
  // this texture and no other content.
  const uint64_t hash = desc.Hash(At(kTexels), nullptr);
  std::vector<uint8_t> rgba;
  for (uint32_t i = 0; i < 16; ++i)
    rgba.insert(rgba.end(), {200, 100, static_cast<uint8_t>(i), 255});
  const std::filesystem::path folder = data_ / "textures";
  std::filesystem::create_directories(folder / "pack");
  ASSERT_TRUE(WritePngFile(folder / "pack" / PackFileName(4, 4, hash), 4, 4, rgba));
  // The index has to be filled before the first Stage, which looks for the replacement in it.
  ScanTexturePack(b.pack_index, folder, "dump");
  ASSERT_EQ(b.pack_index.entries.size(), 1u);

  const VkStageTexture replaced = Stage();
  ASSERT_NE(replaced.view, VK_NULL_HANDLE);
  ASSERT_EQ(b.texture_cache.ReplacementsForTest().size(), 1u);
  VkPicture& picture = b.texture_cache.ReplacementsForTest().begin()->second.picture;
  EXPECT_EQ(replaced.view, picture.view);
  const std::vector<uint8_t> read =
      ReadImage(picture.image, &picture.layout, VK_IMAGE_ASPECT_COLOR_BIT, 4, 4, 4);
  ASSERT_EQ(read.size(), 64u);
  EXPECT_EQ(read[0 * 4 + 0], 200);
  // Byte 5 * 4 + 2 is the blue of texel 5, which was written as its index.
  EXPECT_EQ(read[5 * 4 + 2], 5);
  // The first Stage uploaded the texture's own texels along with the picture, so both images are
  // ready and switching copies nothing.
  const int uploads = buffer_copies;
  TexturePacksOff() = true;
  const VkStageTexture own = Stage();
  EXPECT_EQ(own.view, b.texture_cache.TexturesForTest().at(kTexels).image.view);
  TexturePacksOff() = false;
  EXPECT_EQ(Stage().view, picture.view);
  EXPECT_EQ(buffer_copies, uploads);
  EXPECT_EQ(b.texture_cache.TexturesForTest().at(kTexels).upload_count, 1u);
}

TEST_F(VkTextures, APaletteChangeUploadsAgain) {
  VkBackend& b = *backend_;
  Texture(0x500000, kTexels, 0x0B, 8, 8);
  const uint32_t palette_header = kTexels + 0x8000;
  const uint32_t colours = kTexels + 0x9000;
  // The second word of the palette header is the address of the colours.
  const uint32_t words[2] = {0, colours};
  std::memcpy(At(palette_header), words, 8);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t colour = 0xFF000000u | i;
    std::memcpy(At(colours + i * 4), &colour, 4);
  }
  state_.palettes[0] = palette_header;
  ASSERT_NE(Stage().view, VK_NULL_HANDLE);
  // Colours at 0x01009000 and texels at 0x01000000 give the key 0x0100900001000000, so the same
  // texels with another palette address are another entry.
  const uint64_t key = uint64_t{colours} << 32 | kTexels;
  ASSERT_EQ(b.texture_cache.TexturesForTest().count(key), 1u);
  // The texels are all zero from SetUp, so each one shows palette entry 0.
  EXPECT_EQ(ReadTexture(key, 8, 8)[0], 0xFF000000u);
  EXPECT_EQ(buffer_copies, 1);
  const uint32_t red = 0xFFFF0000u;
  // Neither the texels nor a write count change here; the new colour alone has to bring the
  // upload.
  std::memcpy(At(colours), &red, 4);
  NextFrame();
  Stage();
  EXPECT_EQ(buffer_copies, 2);
  EXPECT_EQ(ReadTexture(key, 8, 8)[0], red);
}

TEST_F(VkTextures, UncommittedAndUnsupportedTexturesAreNotSampled) {
  VkBackend& b = *backend_;
  Texture(0x500000, kUncommitted, 0x06, 64, 64);
  EXPECT_EQ(Stage().view, VK_NULL_HANDLE);
  EXPECT_TRUE(
      log_.Has("vulkan: texture 08000000 lies outside committed guest memory; not "
               "sampled\n"))
      << log_.Text();
  // A texture whose end runs into uncommitted memory.
  Texture(0x500000, kTexels + kTexelBytes - 0x1000, 0x06, 64, 64);
  // The first 4096 bytes are committed, but 64 * 64 * 4 = 16384 are needed, so checking the start
  // address alone would not do.
  EXPECT_EQ(Stage().view, VK_NULL_HANDLE);
  EXPECT_TRUE(b.texture_cache.TexturesForTest().empty());

  static PFN_vkGetPhysicalDeviceImageFormatProperties real = nullptr;
  real = Vk().vkGetPhysicalDeviceImageFormatProperties;
  // Refuses each format asked for, so the image cannot be made although the texels lie in
  // committed memory.
  Vk().vkGetPhysicalDeviceImageFormatProperties =
      +[](VkPhysicalDevice, VkFormat, VkImageType, VkImageTiling, VkImageUsageFlags,
          VkImageCreateFlags, VkImageFormatProperties*) { return VK_ERROR_FORMAT_NOT_SUPPORTED; };
  Texture(0x500000, kTexels, 0x0C, 16, 16);
  EXPECT_EQ(Stage().view, VK_NULL_HANDLE);
  // Put back before the remaining checks; the EXPECT above does not leave the test, so this line
  // is reached even when it fails.
  Vk().vkGetPhysicalDeviceImageFormatProperties = real;
  EXPECT_TRUE(log_.Has("vulkan: a 16x16 texture (format C) could not be made\n")) << log_.Text();
  EXPECT_TRUE(b.texture_cache.TexturesForTest().empty());
}

}  // namespace
}  // namespace qv::gpu::textures_test

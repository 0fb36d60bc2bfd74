/*
 * These tests run the Vulkan backend's render targets against simulated guest memory and read the
 * resulting images back. They follow a target from its lookup by address and size, through uploads
 * of pixels the CPU wrote, layout changes, rendering scopes and multisample resolves, to the
 * full-screen pass that copies, blends, grades and sharpens. Much of the expected behaviour shows
 * in state the target carries, such as its snapshot, its drawn mark and its two multisample marks,
 * so several tests set those by hand to reach one path. Drawing is ended before pixels are read,
 * and grading and sharpening are compared with the same formulas worked out on the CPU.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/settings/settings.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/pass_texts.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/spirv_cache.h"
#include "gpu/vulkan/spirv_compiler.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::targets_test {
namespace {

// The function table holds plain C function pointers, so the counting wrapper cannot capture
// anything and keeps its state here. real_barrier has to be filled before the wrapper is
// installed, because each counted call is passed on through it.
int barrier_calls = 0;
PFN_vkCmdPipelineBarrier real_barrier = nullptr;
void CountedBarrier(VkCommandBuffer commands, VkPipelineStageFlags source,
                    VkPipelineStageFlags destination, VkDependencyFlags flags,
                    uint32_t memory_count, const VkMemoryBarrier* memory, uint32_t buffer_count,
                    const VkBufferMemoryBarrier* buffers, uint32_t image_count,
                    const VkImageMemoryBarrier* images) {
  ++barrier_calls;
  real_barrier(commands, source, destination, flags, memory_count, memory, buffer_count, buffers,
               image_count, images);
}

class VkTargets : public testing::VkGuestFixture {};

// Two keys with one text must give two module handles but a single compile, with equal content
// hashes. A text that fails is remembered under its key, so asking again neither compiles nor logs
// a second time.
TEST_F(VkTargets, ShaderModulesCompileOncePerTextAndRememberFailures) {
  VkBackend& b = *backend_;
  const char* text = "float4 psmain() : SV_Target { return float4(0.25, 0.5, 0.75, 1); }\n";
  const uint64_t before = spirv::CompilesForTest();
  const VkShaderModule first = b.ShaderModule(0x7001, text, 1, "psmain");
  const VkShaderModule second = b.ShaderModule(0x7002, text, 1, "psmain");
  ASSERT_NE(first, VK_NULL_HANDLE);
  ASSERT_NE(second, VK_NULL_HANDLE);
  EXPECT_NE(first, second);
  EXPECT_EQ(spirv::CompilesForTest() - before, 1u);
  EXPECT_EQ(b.module_hashes.at(first), b.module_hashes.at(second));
  // The entry point is part of the cache key: the same text and stage under another entry name
  // must not share an entry.
  EXPECT_NE(gpu::SpirvShaderKey(text, "vs", spirv::Stage::kVertex),
            gpu::SpirvShaderKey(text, "psmain", spirv::Stage::kVertex));

  EXPECT_EQ(b.ShaderModule(0x7003, "this is no shader", 1, "psmain"), VK_NULL_HANDLE);
  EXPECT_TRUE(log_.Has("vulkan: a pixel shader did not compile: ")) << log_.Text();
  // Taken after the first failure, so the comparison below covers the repeated request alone.
  const uint64_t compiled = spirv::CompilesForTest();
  EXPECT_EQ(b.ShaderModule(0x7003, "this is no shader", 1, "psmain"), VK_NULL_HANDLE);
  EXPECT_EQ(spirv::CompilesForTest(), compiled);
  EXPECT_EQ(log_.Count("did not compile"), 1u);
}

// Looks targets up by address and size. A colour surface with a new size replaces the target at
// its address, while depth surfaces of different sizes may live side by side.
TEST_F(VkTargets, OneAddressAndSizeGiveOneTargetAndANewSizeRemakesIt) {
  VkBackend& b = *backend_;
  const SurfaceRef colour = Surface(0x200010, 640, 480);
  VkTarget* first = b.FindTarget(colour, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(b.FindTarget(colour, false), first);
  EXPECT_EQ(b.targets.size(), 1u);
  EXPECT_TRUE(log_.Has("vulkan: colour target 00200010 640x480, drawn at 640x480\n"))
      << log_.Text();

  const uint64_t waited = b.waited_submits;
  // The guest's description changes behind the same surface handle, so the unchanged reference now
  // leads to a 320x240 surface and the lookup has to notice that.
  testing::Guest().surfaces[colour.surface] = {320, 240, 0, false};
  VkTarget* second = b.FindTarget(colour, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->width, 320u);
  EXPECT_EQ(b.targets.size(), 1u);
  // Remaking a target costs exactly one waited submit; the lookup that found the existing target
  // is not part of this difference.
  EXPECT_EQ(b.waited_submits, waited + 1);

  // Depth of the device size and of half of it at one address: two keys.
  const SurfaceRef full = Surface(0x300010, 640, 480, true);
  ASSERT_NE(b.FindTarget(full, true), nullptr);
  const SurfaceRef half = Surface(0x300010, 320, 240, true);
  testing::Guest().surfaces[half.surface] = {320, 240, 0, true};
  VkTarget* small = b.FindTarget(half, true);
  ASSERT_NE(small, nullptr);
  // One remade colour target and two depth targets at a single address.
  EXPECT_EQ(b.targets.size(), 3u);
  EXPECT_NE(TargetKey(0x300010, true, 640, 480, 640, 480),
            TargetKey(0x300010, true, 320, 240, 640, 480));
  // A colour key does not depend on the surface size. It is the doubled address, here 0x600020,
  // which is why the resized colour target above left the count at one.
  EXPECT_EQ(TargetKey(0x300010, false, 320, 240, 640, 480), 0x300010u * 2);
  // An empty reference gives no target rather than one at address zero.
  EXPECT_EQ(b.FindTarget({0, 0, 0, 0}, false), nullptr);
}

// Scales guest sizes to drawn sizes: 640x480 at 1.7 becomes 1088x816.
TEST_F(VkTargets, DrawnSizesFollowTheRenderScale) {
  struct Case {
    float scale;
    uint32_t width, height;
  };
  for (const Case& c : {Case{1.5f, 960, 720}, Case{1.7f, 1088, 816}, Case{1.0f, 640, 480}}) {
    EXPECT_EQ(DrawnSize(640, c.scale), c.width) << c.scale;
    EXPECT_EQ(DrawnSize(480, c.scale), c.height) << c.scale;
  }
  // A tenth of a pixel still gives 1, since an image must not have a zero extent.
  EXPECT_EQ(DrawnSize(1, 0.1f), 1u);
  // The scale is set before the lookup, because the drawn size is settled when the target is made.
  backend_->render_scale = 1.5f;
  VkTarget* target = backend_->FindTarget(Surface(0x200010, 640, 480), false);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->drawn_width, 960u);
  EXPECT_EQ(target->drawn_height, 720u);
}

// A new target has defined content before anything is drawn: colour zero, depth at the far value
// 1, stencil zero.
TEST_F(VkTargets, NewTargetsReadBackCleared) {
  VkBackend& b = *backend_;
  VkTarget* colour = b.FindTarget(Surface(0x200010, 64, 32), false);
  VkTarget* depth = b.FindTarget(Surface(0x300010, 64, 32, true), true);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(depth, nullptr);
  for (uint32_t pixel : ReadColour(*colour)) ASSERT_EQ(pixel, 0u);
  EXPECT_FLOAT_EQ(ReadDepth(*depth), 1.0f);
  // Stencil is read as an aspect of its own at one byte per pixel, so 64x32 gives 2048 bytes.
  std::vector<uint8_t> stencil =
      ReadImage(depth->image, &depth->layout, VK_IMAGE_ASPECT_STENCIL_BIT, 64, 32, 1);
  ASSERT_EQ(stencil.size(), 64u * 32);
  for (uint8_t value : stencil) ASSERT_EQ(value, 0);
  // Creation has to leave the target in step with guest memory; otherwise the first check would
  // report a CPU write that did not happen.
  EXPECT_FALSE(depth->CpuWroteMemory());
}

TEST_F(VkTargets, OnlyDeviceSizedSurfacesGetMultisampleImagesAndTheFormatIsAskedOnce) {
  VkBackend& b = *backend_;
  b.samples = 4;
  // Both are static because the replacement below is a lambda without captures, turned into a C
  // function pointer by the leading plus.
  static int asked = 0;
  static PFN_vkGetPhysicalDeviceImageFormatProperties real = nullptr;
  real = Vk().vkGetPhysicalDeviceImageFormatProperties;
  Vk().vkGetPhysicalDeviceImageFormatProperties =
      +[](VkPhysicalDevice device, VkFormat format, VkImageType type, VkImageTiling tiling,
          VkImageUsageFlags usage, VkImageCreateFlags flags, VkImageFormatProperties* out) {
        ++asked;
        return real(device, format, type, tiling, usage, flags, out);
      };
  VkTarget* full = b.FindTarget(Surface(0x200010, 640, 480), false);
  VkTarget* other = b.FindTarget(Surface(0x280010, 640, 480), false);
  VkTarget* small = b.FindTarget(Surface(0x300010, 320, 240), false);
  // The real entry goes back before the first assertion, since a failed ASSERT leaves the test at
  // once and would leave the counting lambda in the shared table.
  Vk().vkGetPhysicalDeviceImageFormatProperties = real;
  ASSERT_TRUE(full != nullptr && other != nullptr && small != nullptr);
  EXPECT_NE(full->msaa_image, VK_NULL_HANDLE);
  EXPECT_NE(other->msaa_image, VK_NULL_HANDLE);
  EXPECT_EQ(small->msaa_image, VK_NULL_HANDLE);
  // Two multisampled targets of one format lead to one query, so the answer is kept per format.
  // The 320x240 target gets no multisample image and adds no query.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(log_.Has("drawn at 640x480 (anti-aliased)\n")) << log_.Text();

  // Without support the format is remembered as such.
  b.multisample_formats[b.depth_format] = false;
  // The remembered answer decides alone here: a device-sized depth surface still comes out without
  // a multisample image.
  VkTarget* depth = b.FindTarget(Surface(0x380010, 640, 480, true), true);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->msaa_image, VK_NULL_HANDLE);
}

// The check goes from cheap to costly: the write count, then a hash of the guest bytes, then the
// rows against the snapshot. Each step below moves one of these and holds the others still.
TEST_F(VkTargets, CpuWritesAreFoundByCountHashAndRows) {
  VkBackend& b = *backend_;
  const uint32_t address = 0x200010;
  VkTarget* target = b.FindTarget(Surface(address, 16, 16), false);
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->CpuWroteMemory());
  // Counted but the same bytes: no.
  testing::Guest().writes[address] = 1;
  EXPECT_FALSE(target->CpuWroteMemory());
  // The hash stays, the rows differ from the snapshot while the GPU has not drawn.
  target->snapshot.assign(16 * 16, 0);
  // Guest memory is untouched, so the hash still matches; the difference at pixel 5 can be found
  // by comparing rows and in no other way.
  target->snapshot[5] = 0x12345678;
  target->drawn = false;
  testing::Guest().writes[address] = 2;
  EXPECT_TRUE(target->CpuWroteMemory());
  // Once the GPU has drawn, the snapshot no longer tells what the target holds, so the same
  // difference at pixel 5 must not count as a CPU write.
  target->drawn = true;
  testing::Guest().writes[address] = 3;
  EXPECT_FALSE(target->CpuWroteMemory());
  // The bytes really change here, but the count is still 3, so the check stops before it hashes
  // them. Raising the count to 4 makes the same change visible.
  testing::GuestPixels(address)[0] = 0xFF00FF00;
  EXPECT_FALSE(target->CpuWroteMemory());  // the count has not moved
  testing::Guest().writes[address] = 4;
  EXPECT_TRUE(target->CpuWroteMemory());
}

TEST_F(VkTargets, LayoutsRecordOnlyChangesAndTransfersFlushBetween) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 16, 16), false);
  ASSERT_NE(target, nullptr);
  // Brings the image to a known layout and flushes what is pending before the counter goes in, so
  // that neither can add to the counts below.
  b.SetImageLayout(target->image, false, &target->layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  b.FlushWrites();
  real_barrier = Vk().vkCmdPipelineBarrier;
  Vk().vkCmdPipelineBarrier = &CountedBarrier;
  barrier_calls = 0;
  // The image is already in this layout and has no transfer to wait for, so nothing is recorded.
  b.SetImageLayout(target->image, false, &target->layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(barrier_calls, 0);
  b.SetImageLayout(target->image, false, &target->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_EQ(barrier_calls, 1);
  // The second transfer into the image waits for the first.
  b.SetImageLayout(target->image, false, &target->layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  // The layout stays the same, yet a barrier is needed: without it two transfer writes to one
  // image would have no order between them.
  EXPECT_EQ(barrier_calls, 2);
  // A scope ends at a transfer layout asked again.
  ASSERT_TRUE(b.BeginRendering(target, nullptr, false));
  // The scope has already put the image in this layout, so the request changes nothing and the
  // scope can stay open.
  b.SetImageLayout(target->image, false, &target->layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  EXPECT_TRUE(b.scope.open);
  // The target has no multisample image, so the handle is null. The call must pass over it without
  // ending the scope.
  b.SetImageLayout(target->msaa_image, false, &target->msaa_layout, 0);
  Vk().vkCmdPipelineBarrier = real_barrier;
  EXPECT_TRUE(b.scope.open);
  b.EndRendering();
  // No multisample image: never resolved or marked.
  target->unresolved_drawing = true;
  b.PrepareTarget(*target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_FALSE(target->single_sample_newer);
  EXPECT_TRUE(target->unresolved_drawing);
}

// Clears the multisample depth image directly and checks that the resolve brings the value to the
// single-sample image. All samples of a pixel are equal after the clear, so the result does not
// depend on how the resolve picks or combines them.
TEST_F(VkTargets, AMultisampledDepthClearedToAValueResolvesToIt) {
  VkBackend& b = *backend_;
  b.samples = 4;
  VkTarget* depth = b.FindTarget(Surface(0x300010, 640, 480, true), true);
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->msaa_image, VK_NULL_HANDLE);
  // The clear below names this layout, so the transition has to be recorded ahead of it. It also
  // takes place outside a rendering scope, as this command requires.
  b.SetImageLayout(depth->msaa_image, true, &depth->msaa_layout,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  const VkClearDepthStencilValue value{0.25f, 7};
  const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1,
                                      0, 1};
  Vk().vkCmdClearDepthStencilImage(b.FrameCommands(), depth->msaa_image,
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
  // The clear went straight to the command buffer, so the target is marked by hand as having
  // multisample content that is still to be resolved.
  depth->unresolved_drawing = true;
  b.ResolveTarget(*depth);
  EXPECT_FALSE(depth->unresolved_drawing);
  EXPECT_NEAR(ReadDepth(*depth), 0.25f, 1e-6f);
}

// Repeating a pair continues the open scope, while a changed attachment or sample mode leads to
// another. A scope needs attachments that agree in size and sample count, and the cases below show
// what gives way when they do not.
TEST_F(VkTargets, ScopesGoOnForOnePairAndFollowTheRules) {
  VkBackend& b = *backend_;
  b.samples = 4;
  VkTarget* colour = b.FindTarget(Surface(0x200010, 640, 480), false);
  VkTarget* depth = b.FindTarget(Surface(0x300010, 640, 480, true), true);
  VkTarget* small_depth = b.FindTarget(Surface(0x380010, 320, 240, true), true);
  ASSERT_TRUE(colour != nullptr && depth != nullptr && small_depth != nullptr);
  ASSERT_TRUE(b.BeginRendering(colour, depth, false));
  // Cleared by hand as a tell-tale: if the next call began a new scope, the mark would be set
  // again.
  b.writes_pending = false;
  ASSERT_TRUE(b.BeginRendering(colour, depth, false));
  EXPECT_FALSE(b.writes_pending);  // nothing recorded: the same scope goes on
  ASSERT_TRUE(b.BeginRendering(colour, small_depth, false));
  // The 320x240 depth does not fit the 640x480 colour, so it is left out and drawing goes on with
  // colour alone.
  EXPECT_EQ(b.scope.depth, nullptr);
  EXPECT_EQ(b.scope.colour, colour);
  // A multisample colour beside a depth without a multisample image: single-sample.
  b.multisample_formats[b.depth_format] = false;
  // The format was marked as unsupported after the first depth target was made. That one keeps its
  // multisample image, while this one, at another address, is made without.
  VkTarget* plain_depth = b.FindTarget(Surface(0x3C0010, 640, 480, true), true);
  ASSERT_NE(plain_depth, nullptr);
  ASSERT_EQ(plain_depth->msaa_image, VK_NULL_HANDLE);
  ASSERT_TRUE(b.BeginRendering(colour, plain_depth, true));
  EXPECT_FALSE(b.scope.multisample);
  EXPECT_EQ(b.scope.depth, plain_depth);
  // The earlier pair still has matching multisample images, so going back to it restores
  // multisampling.
  ASSERT_TRUE(b.BeginRendering(colour, depth, true));
  EXPECT_TRUE(b.scope.multisample);
  EXPECT_TRUE(colour->drawn && depth->drawn);
  b.EndRendering();
  EXPECT_FALSE(b.scope.open);
}

// An upload lands in the single-sample image and makes it the newer of the two. Opening a
// multisample scope must first carry it into the multisample image, which then becomes the one
// awaiting a resolve.
TEST_F(VkTargets, AnUploadBeforeAMultisampleScopeIsCarriedOnceAndResolvesToItself) {
  VkBackend& b = *backend_;
  b.samples = 4;
  const uint32_t address = 0x200010;
  VkTarget* target = b.FindTarget(Surface(address, 640, 480), false);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->msaa_image, VK_NULL_HANDLE);
  uint32_t* pixels = testing::GuestPixels(address);
  // The pitch is in bytes and the pointer steps by 32-bit pixels, hence the division by 4. Rows
  // are addressed by the pitch because it may be wider than 640 pixels.
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) pixels[y * (GuestPitch32(640) / 4) + x] = 0xFF204080;
  // With the drawn mark set, the snapshot cannot serve as a base for comparison, so the upload
  // takes the whole surface instead of the changed pixels.
  target->drawn = true;
  b.DrawCpuPixels(*target, address - 0x10);
  EXPECT_TRUE(target->single_sample_newer);
  EXPECT_TRUE(log_.Has("vulkan: target 00200010 takes what the CPU wrote\n")) << log_.Text();
  ASSERT_TRUE(b.BeginRendering(target, nullptr, true));
  EXPECT_TRUE(b.scope.multisample);
  // The two marks swap: the carry has used up the newer single-sample content, and the multisample
  // image is now ahead.
  EXPECT_FALSE(target->single_sample_newer);
  EXPECT_TRUE(target->unresolved_drawing);
  b.EndRendering();
  // The carried content comes back by the resolve.
  b.ResolveTarget(*target);
  std::vector<uint32_t> read = ReadColour(*target);
  ASSERT_EQ(read.size(), 640u * 480);
  // All samples of a pixel hold the same carried value, so the resolve has to return it exactly,
  // without a tolerance.
  for (uint32_t value : read) ASSERT_EQ(value, 0xFF204080u);
}

TEST_F(VkTargets, TheScreenPassCopiesScaledWithAlphaOne) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  VkTarget* target = b.FindTarget(Surface(0x200010, 4, 4), false);
  ASSERT_NE(target, nullptr);
  std::vector<uint32_t> pattern(16);
  // Adding the row number i / 4 shifts every other row by one, which makes a checkerboard. Neither
  // colour has full alpha, so a copied alpha would show in the result.
  for (uint32_t i = 0; i < 16; ++i) pattern[i] = ((i + i / 4) % 2 != 0 ? 0x10FF8040 : 0x80204060);
  VkPicture source = Source(pattern, 4, 4);
  ScreenPassParams params;
  MakeScreenPassParams(params, 4, 4, false, false);
  // Sharpening is off, because it would alter the edges of the checkerboard and spoil the exact
  // comparison.
  params.sharp[0] = 0;
  params.opts[2] = 0;  // as 1
  ASSERT_TRUE(DrawScreenPass(*target, source, params, false, 1));
  b.EndRendering();
  std::vector<uint32_t> read = ReadColour(*target);
  ASSERT_EQ(read.size(), 64u);
  // Each source pixel fills a 2x2 block. Drawn pixel (5, 2) comes from pattern[1 * 4 + 2], which
  // is 0x10FF8040, and is read as 0xFFFF8040.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      EXPECT_EQ(read[y * 8 + x], (pattern[(y / 2) * 4 + x / 2] | 0xFF000000u)) << x << "," << y;
  testing::ExpectGolden("screen_pass_scaled", read, 8, 8, 0);
  b.ReleasePicture(source);
}

TEST_F(VkTargets, ABlendedPassChangesOnlyOpaquePixelsAndSetsAreShared) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 4, 4), false);
  ASSERT_NE(target, nullptr);
  VkPicture base = Source(std::vector<uint32_t>(16, 0xFF112233), 4, 4);
  // All pixels but one are fully transparent, so the base must show through everywhere except at
  // pixel 5.
  std::vector<uint32_t> overlay(16, 0);
  overlay[5] = 0xFFAABBCC;
  VkPicture top = Source(overlay, 4, 4);
  ScreenPassParams params;
  MakeScreenPassParams(params, 4, 4, false, false);
  params.opts[1] = 1;
  ASSERT_TRUE(DrawScreenPass(*target, base, params, false, 1));
  // Counted after the base pass. Drawing the same picture twice may add one descriptor set, not
  // two.
  const size_t sets = b.slots[b.current_slot].set_cache.size();
  ASSERT_TRUE(DrawScreenPass(*target, top, params, true, 1));
  ASSERT_TRUE(DrawScreenPass(*target, top, params, true, 1));
  EXPECT_EQ(b.slots[b.current_slot].set_cache.size(), sets + 1);
  b.EndRendering();
  std::vector<uint32_t> read = ReadColour(*target);
  ASSERT_EQ(read.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read[i], i == 5 ? 0xFFAABBCCu : 0xFF112233u) << i;
  b.ReleasePicture(base);
  b.ReleasePicture(top);
}

// After a read-back, pixels the CPU changed are drawn over the target and the rest keeps its GPU
// content. The test goes through one changed pixel, a call without changes, and a draw that fails
// and is made good by the next call.
TEST_F(VkTargets, ChangedCpuPixelsAreDrawnOverTheTargetAlone) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  const uint32_t address = 0x200010;
  VkTarget* target = b.FindTarget(Surface(address, 8, 8), false);
  ASSERT_NE(target, nullptr);
  // What the GPU drew before the read-back, which a pass that did not blend would cover.
  const uint32_t drawn_before = 0xFF203040;
  VkPicture base = Source(std::vector<uint32_t>(64, drawn_before), 8, 8);
  ScreenPassParams params;
  MakeScreenPassParams(params, 8, 8, false, false);
  params.opts[1] = 1;
  ASSERT_TRUE(DrawScreenPass(*target, base, params, false, 1));
  b.EndRendering();
  // As a read-back leaves it: the snapshot equals guest memory, the GPU has not drawn since.
  const uint32_t pitch = GuestPitch32(8) / 4;
  uint32_t* pixels = testing::GuestPixels(address);
  // The snapshot is packed at 8 pixels to a row, while guest memory uses its own pitch, so the two
  // need different index formulas.
  target->snapshot.assign(64, 0x00102030);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) pixels[y * pitch + x] = 0x00102030;
  target->drawn = false;
  // This value has zero alpha like the pixels around it, so what marks it for drawing is its
  // difference from the snapshot, not its own alpha.
  pixels[3 * pitch + 3] = 0x00FF0000;
  b.DrawCpuPixels(*target, address - 0x10);
  EXPECT_TRUE(log_.Has("vulkan: CPU pixels drawn over target 00200010\n")) << log_.Text();
  // The snapshot takes over the new value; without that the next call would find the same pixel
  // changed again.
  EXPECT_EQ(target->snapshot[3 * 8 + 3], 0x00FF0000u);
  std::vector<uint32_t> read = ReadColour(*target);
  ASSERT_EQ(read.size(), 256u);
  // Drawn pixels 6 and 7 hold the changed pixel; filtering reaches one pixel further.
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool near = x >= 5 && x <= 8 && y >= 5 && y <= 8;
      if (!near) {
        EXPECT_EQ(read[y * 16 + x], drawn_before) << x << "," << y;
      }
    }
  }
  // Red was 0x20 in the earlier drawing, so more than 0x40 at (6, 6) can come only from the
  // changed pixel.
  EXPECT_GT((read[6 * 16 + 6] >> 16) & 0xFF, 0x40u);
  testing::ExpectGolden("cpu_pixels_changed", read, 16, 16, 2);

  // The same values again: nothing opaque is drawn.
  b.DrawCpuPixels(*target, address - 0x10);
  EXPECT_EQ(ReadColour(*target), read);

  // A pixel written while the upload room cannot be had: the draw fails and forgets the
  // snapshot, so that the next call draws the whole surface and the pixel still arrives.
  pixels[1 * pitch + 1] = 0x0000FF00;
  // Gets the frame's commands going first, so that current_slot names the slot whose upload memory
  // the draw will ask for.
  ASSERT_NE(b.FrameCommands(), VK_NULL_HANDLE);
  VkFrameSlot& slot = b.slots[b.current_slot];
  uint8_t* const mapped = slot.upload_mapped;
  // Without a mapping the upload cannot get room. The pointer is put back right after the draw,
  // before the read-back or a later upload can need it.
  slot.upload_mapped = nullptr;
  b.DrawCpuPixels(*target, address - 0x10);
  slot.upload_mapped = mapped;
  // Both are forgotten on failure. A kept snapshot or hash would make the pixel look already
  // taken, and it would not reach the target later.
  EXPECT_TRUE(target->snapshot.empty());
  EXPECT_EQ(target->hash_seen, 0u);
  EXPECT_EQ(ReadColour(*target), read);
  b.DrawCpuPixels(*target, address - 0x10);
  read = ReadColour(*target);
  ASSERT_EQ(read.size(), 256u);
  EXPECT_GT((read[2 * 16 + 2] >> 8) & 0xFF, 0x40u);
  // Guest pixel (6, 6) did not change, yet its guest value now replaces the earlier 0xFF203040.
  // This shows that the retry took the whole surface.
  EXPECT_EQ(read[12 * 16 + 12], 0x00102030u);
  b.ReleasePicture(base);
}

// Step by step as the pass grades one colour (channels 0..1, r g b).
void LookReference(const ColourLookRow& row, float strength, float* rgb) {
  float i[3], x[3];
  for (int c = 0; c < 3; ++c) {
    i[c] = std::clamp(rgb[c], 0.0f, 1.0f);
    // Raises the channel to the power row[4], then scales its distance from the pivot row[1] by
    // row[0]. There is a floor at zero but no ceiling yet, since the next step handles bright
    // values.
    x[c] = std::max(row[1] + (std::pow(i[c], row[4]) - row[1]) * row[0], 0.0f);
    // Bends values from 0.9 up so that they approach 1 without a hard cut: 1.0 becomes 0.9 + 0.1 *
    // tanh(1), about 0.976. The curve joins at 0.9 with the same slope.
    if (x[c] >= 0.9f) x[c] = 0.9f + 0.1f * std::tanh((x[c] - 0.9f) / 0.1f);
  }
  const float l = x[0] * 0.2126f + x[1] * 0.7152f + x[2] * 0.0722f;
  const float hi = std::max({x[0], x[1], x[2]});
  const float lo = std::min({x[0], x[1], x[2]});
  // Dull colours get more of the row[3] boost than vivid ones. Grey has hi equal to lo and gets
  // row[2] * (1 + row[3]), while a colour with lo at 0 gets nearly row[2]. The small addend keeps
  // black from dividing by zero.
  const float sat = row[2] * (1 + row[3] * (1 - (hi - lo) / (hi + 0.0001f)));
  // The weight for the shadow tint: zero at black, so black stays black, highest at l = 1/6 with
  // about 0.83, then falling to zero at white.
  const float ws = (1 - l) * std::min(6 * l, 1.0f);
  for (int c = 0; c < 3; ++c) {
    // Saturation spreads the channels around the luma. The tint in row[5..7] then follows the
    // shadow weight, and the one in row[8..10] grows with the luma.
    const float v = l + (x[c] - l) * sat + ws * row[5 + c] + l * row[8 + c];
    // Strength blends from the clamped input to the graded colour: 0 leaves the input and 1 gives
    // the full grade.
    rgb[c] = i[c] + (std::clamp(v, 0.0f, 1.0f) - i[c]) * strength;
  }
}

TEST_F(VkTargets, ColourLooksGradeAsTheirFormulasAndLookZeroLeavesThePicture) {
  VkBackend& b = *backend_;
  // Static because the installed services hold its address, which must stay valid after the test
  // body ends.
  static std::atomic<int32_t> look{0};
  VkShellServices services = ShellServices();
  services.colour_look = &look;
  InstallVulkanBackend(services);
  VkTarget* target = b.FindTarget(Surface(0x200010, 4, 1), false);
  ASSERT_NE(target, nullptr);
  // The set spans the saturation formula: 0x808080 has no spread between its channels, while
  // 0xF01008 has (240 - 8) / 240, about 0.97.
  const std::vector<uint32_t> colours = {0xFF204060, 0xFFE0C0A0, 0xFF808080, 0xFFF01008};
  VkPicture source = Source(colours, 4, 1);
  // The setting is a percentage; 100 matches the strength of 1.0 given to the reference.
  settings::Get().graphics_look_strength = 100;
  for (int32_t which = 0; which < 4; ++which) {
    look.store(which);
    ScreenPassParams params;
    MakeScreenPassParams(params, 4, 1, false, true);
    ASSERT_TRUE(DrawScreenPass(*target, source, params, false, 1));
    b.EndRendering();
    const std::vector<uint32_t> read = ReadColour(*target);
    ASSERT_EQ(read.size(), 4u);
    for (size_t p = 0; p < 4; ++p) {
      float rgb[3] = {static_cast<float>((colours[p] >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((colours[p] >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(colours[p] & 0xFF) / 255.0f};
      if (which != 0) LookReference(ColourLookTable[static_cast<size_t>(which)], 1.0f, rgb);
      for (int c = 0; c < 3; ++c) {
        const int expected = static_cast<int>(std::lround(rgb[c] * 255.0f));
        // Red, green and blue sit at shifts 16, 8 and 0, which c = 0, 1, 2 gives in that order.
        const int got = static_cast<int>((read[p] >> (16 - 8 * c)) & 0xFF);
        // Look 0 must return the bytes exactly. The other looks may differ by 2 steps of 255, as
        // shader and CPU arithmetic need not round alike.
        if (which == 0) {
          EXPECT_EQ(got, expected) << "look 0, pixel " << p << ", channel " << c;
        } else {
          EXPECT_NEAR(got, expected, 2) << "look " << which << ", pixel " << p << ", channel " << c;
        }
      }
    }
  }
  settings::Get().graphics_look_strength = 100;
  b.ReleasePicture(source);
}

TEST_F(VkTargets, AnInvertingGammaTableAndSharpeningFollowTheirFormulas) {
  VkBackend& b = *backend_;
  VkTarget* target = b.FindTarget(Surface(0x200010, 4, 4), false);
  ASSERT_NE(target, nullptr);
  std::vector<uint32_t> pattern(16);
  // The channels rise by 15, 11 and 7 per pixel. At i = 15 they reach 225, 165 and 105, so none
  // overflows into its neighbour.
  for (uint32_t i = 0; i < 16; ++i) pattern[i] = 0xFF000000u | (i * 0x0F0B07u);
  VkPicture source = Source(pattern, 4, 4);
  std::vector<uint32_t> ramp(256);
  // Entry k holds 255 - k in all three channels, so the lookup inverts a picture. Pixel 1,
  // 0x0F0B07, must come out as 0xF0F4F8.
  for (uint32_t k = 0; k < 256; ++k) ramp[k] = 0xFF000000u | (255 - k) * 0x010101u;
  b.gamma.TableForTest() = Source(ramp, 256, 1);
  ScreenPassParams params;
  MakeScreenPassParams(params, 4, 4, true, false);
  params.sharp[0] = 0;
  ASSERT_TRUE(DrawScreenPass(*target, source, params, false, 1));
  b.EndRendering();
  std::vector<uint32_t> read = ReadColour(*target);
  ASSERT_EQ(read.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read[i], 0xFF000000u | (~pattern[i] & 0xFFFFFF)) << i;

  // Sharpening 0.5 against the contrast-adaptive formula, edges clamped.
  MakeScreenPassParams(params, 4, 4, false, false);
  params.sharp[0] = 0.5f;
  ASSERT_TRUE(DrawScreenPass(*target, source, params, false, 1));
  b.EndRendering();
  read = ReadColour(*target);
  ASSERT_EQ(read.size(), 16u);
  // Coordinates outside the picture are clamped, so a border pixel stands in for its own missing
  // neighbour: (-1, 0) reads (0, 0).
  const auto channel = [&](int x, int y, int c) {
    x = std::clamp(x, 0, 3);
    y = std::clamp(y, 0, 3);
    return static_cast<float>((pattern[y * 4 + x] >> (16 - 8 * c)) & 0xFF) / 255.0f;
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float centre = channel(x, y, c);
        const float n[4] = {channel(x, y - 1, c), channel(x - 1, y, c), channel(x + 1, y, c),
                            channel(x, y + 1, c)};
        const float mn = std::min({n[0], n[1], n[2], n[3], centre});
        const float mx = std::max({n[0], n[1], n[2], n[3], centre});
        // The amount shrinks as the neighbourhood nears black or white. Flat 0.5 gives min(0.5,
        // 1.5) / 0.5 = 1, while a black pixel among the five gives 0 and leaves the centre as it
        // was. The lower bound on mx avoids dividing by zero.
        const float amp =
            std::sqrt(std::clamp(std::min(mn, 2.0f - mx) / std::max(mx, 0.0001f), 0.0f, 1.0f));
        // At sharpness 0.5 the divisor is 6.5, so w is at most about 0.154 below zero. The later
        // divisor 1 + 4 * w then stays at about 0.38 or more, and dividing by it keeps flat areas
        // unchanged.
        const float w = amp * (-1.0f / (8.0f + (5.0f - 8.0f) * 0.5f));
        const float value =
            std::clamp((centre + (n[0] + n[1] + n[2] + n[3]) * w) / (1 + 4 * w), 0.0f, 1.0f);
        const int got = static_cast<int>((read[y * 4 + x] >> (16 - 8 * c)) & 0xFF);
        EXPECT_NEAR(got, std::lround(value * 255.0f), 2) << x << "," << y << " channel " << c;
      }
    }
  }
  b.ReleasePicture(source);
}

}  // namespace
}  // namespace qv::gpu::targets_test

/*
 * Checks which route CopyRects takes between two guest surfaces: a copy in guest memory, a
 * vkCmdCopyImage between targets of one scale, or a filtered draw when the scales differ. Wrappers
 * swapped into the Vulkan function table note the commands and pass them on, so the pixels can
 * still be read back afterwards. Their counters live at namespace scope, because a plain function
 * pointer carries no state of its own. A test therefore installs a wrapper after its setup and
 * zeroes the counter before the call it measures, and TearDown puts the real entries back.
 */
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_copies_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::copies_test {
namespace {

// Holds the regions of the latest call, since assign replaces what an earlier one left.
std::vector<VkImageCopy> copied_regions;
int copy_calls = 0;
PFN_vkCmdCopyImage real_copy = nullptr;
void NotedCopy(VkCommandBuffer commands, VkImage source, VkImageLayout source_layout,
               VkImage destination, VkImageLayout destination_layout, uint32_t count,
               const VkImageCopy* regions) {
  // The regions are copied out because the array belongs to the caller and need not outlive the
  // call.
  ++copy_calls;
  copied_regions.assign(regions, regions + count);
  real_copy(commands, source, source_layout, destination, destination_layout, count, regions);
}

int barrier_calls = 0;
int memory_barriers = 0;
PFN_vkCmdPipelineBarrier real_barrier = nullptr;
void CountedBarrier(VkCommandBuffer commands, VkPipelineStageFlags source,
                    VkPipelineStageFlags destination, VkDependencyFlags flags,
                    uint32_t memory_count, const VkMemoryBarrier* memory, uint32_t buffer_count,
                    const VkBufferMemoryBarrier* buffers, uint32_t image_count,
                    const VkImageMemoryBarrier* images) {
  // Calls and memory barriers are counted apart: one call may carry several memory barriers, or
  // image barriers and none for memory.
  ++barrier_calls;
  memory_barriers += static_cast<int>(memory_count);
  real_barrier(commands, source, destination, flags, memory_count, memory, buffer_count, buffers,
               image_count, images);
}

// A colour per guest pixel, with alpha, so that scaling mistakes show.
std::vector<uint32_t> Pattern(uint32_t w, uint32_t h) {
  std::vector<uint32_t> pixels(size_t{w} * h);
  // Red steps by 37 a column, green by 53 a row and blue by 11 along both, each wrapped to a byte,
  // under an alpha of 0x80. Pixel (1, 1) is 0x80253516.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      pixels[y * w + x] =
          0x80000000u | ((x * 37) & 0xFF) << 16 | ((y * 53) & 0xFF) << 8 | ((x + y) * 11 & 0xFF);
  return pixels;
}

class VkCopies : public testing::VkCopiesFixture {
 protected:
  // A saved pointer that is not null means its wrapper is installed. The real entries go back
  // before the fixture's own teardown, so nothing after this reaches a wrapper whose saved pointer
  // is null.
  void TearDown() override {
    if (real_copy != nullptr) Vk().vkCmdCopyImage = real_copy;
    if (real_barrier != nullptr) Vk().vkCmdPipelineBarrier = real_barrier;
    real_copy = nullptr;
    real_barrier = nullptr;
    VkCopiesFixture::TearDown();
  }
  // Call it once per test: a second call would save NotedCopy as the real function, and it would
  // then call itself without end.
  void NoteCopies() {
    real_copy = Vk().vkCmdCopyImage;
    Vk().vkCmdCopyImage = &NotedCopy;
    copy_calls = 0;
    copied_regions.clear();
  }
  // Rectangles and points planted in guest memory.
  uint32_t PlantRects(const std::vector<uint32_t>& words) {
    // A rectangle is four words: left, top, right, bottom, with the last two exclusive. Each call
    // writes from the start of the area, so the list planted before is overwritten.
    std::memcpy(testing::GuestPixels(kRects), words.data(), words.size() * 4);
    return kRects;
  }
  // A point is two words, x and y, and gives the place where the rectangle of the same index
  // lands.
  uint32_t PlantPoints(const std::vector<uint32_t>& words) {
    std::memcpy(testing::GuestPixels(kPoints), words.data(), words.size() * 4);
    return kPoints;
  }
  // The two areas lie 0x1000 bytes apart, which leaves room for 256 rectangles of 16 bytes before
  // they would run into the points.
  static constexpr uint32_t kRects = 0x180000;
  static constexpr uint32_t kPoints = 0x181000;
};

TEST_F(VkCopies, ASurfaceOnlyTheCpuWroteIsCopiedInGuestMemoryThenDrawnIntoTheTarget) {
  VkBackend& b = *backend_;
  const SurfaceRef source = Surface(0x200010, 16, 8);
  const SurfaceRef destination = Surface(0x280010, 16, 8);
  const std::vector<uint32_t> pixels = Pattern(16, 8);
  PlantRows(source.data, 16, pixels);
  VkTarget* to = b.FindTarget(destination, false);
  ASSERT_NE(to, nullptr);
  NoteCopies();
  // A count of zero with no lists copies the whole surface.
  b.CopyRects(&source, &destination, 0, 0, 0);
  // CopyCalls lists the copies made in guest memory while copy_calls counts GPU copy commands, so
  // the two together tell which route was taken.
  ASSERT_EQ(testing::CopyCalls().size(), 1u);
  EXPECT_EQ(testing::CopyCalls()[0].source, source.surface);
  EXPECT_EQ(GuestRows(destination.data, 16, 8), pixels);
  EXPECT_EQ(copy_calls, 0);
  // The target shows what guest memory now holds.
  EXPECT_EQ(ReadColour(*to), pixels);

  // An idle source target (never drawn into) is copied in guest memory too.
  VkTarget* idle = b.FindTarget(source, false);
  ASSERT_NE(idle, nullptr);
  // The target exists now but holds no drawing, so guest memory is still the source to copy from.
  ASSERT_FALSE(idle->drawn);
  b.CopyRects(&source, &destination, 0, 0, 0);
  EXPECT_EQ(testing::CopyCalls().size(), 2u);
  EXPECT_EQ(copy_calls, 0);

  // One the guest cannot copy is skipped with its line, eight times at most.
  const SurfaceRef unknown{0x300000, 0x300010, 0, 0};
  // Ten tries, so that two go past the limit and must leave no line.
  for (int i = 0; i < 10; ++i) b.CopyRects(&unknown, &destination, 0, 0, 0);
  EXPECT_TRUE(log_.Has("vulkan: CopyRects 00300010 to 00280010 skipped\n")) << log_.Text();
  EXPECT_EQ(log_.Count("skipped"), 8u);
}

TEST_F(VkCopies, ACopyInGuestMemoryIntoADrawnTargetReplacesOnlyTheCopiedPixels) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  const SurfaceRef source = Surface(0x200010, 8, 8);
  const SurfaceRef destination = Surface(0x280010, 16, 16);
  PlantRows(source.data, 8, std::vector<uint32_t>(64, 0xFF00FF00u));
  VkTarget* to = b.FindTarget(destination, false);
  ASSERT_NE(to, nullptr);
  // Drawn by the GPU; guest memory still holds zeros.
  Paint(*to, std::vector<uint32_t>(256, 0xFF102030u), 16, 16);
  // The 4 x 4 rectangle lands at guest (10, 1), which at scale 2 is target pixels 20..27 by 2..9.
  // The loop below checks 22..25 by 4..7, two pixels in from each edge, and the points after it
  // lie outside the copied area.
  const uint32_t rects = PlantRects({2, 2, 6, 6});
  const uint32_t points = PlantPoints({10, 1});
  b.CopyRects(&source, &destination, 1, rects, points);
  ASSERT_EQ(testing::CopyCalls().size(), 1u);
  // Guest memory has the copied pixels but not the drawing around them, so the target must go on
  // counting as drawn.
  EXPECT_TRUE(to->drawn);
  const std::vector<uint32_t> read = ReadColour(*to);
  ASSERT_EQ(read.size(), 32u * 32);
  // Inside the copied 4 x 4 (guest 10..13, 1..4) away from its filtered edge: the copy.
  for (uint32_t y = 4; y < 8; ++y)
    for (uint32_t x = 22; x < 26; ++x) EXPECT_EQ(read[y * 32 + x], 0xFF00FF00u) << x << "," << y;
  // Beyond it the drawing stays.
  for (const auto& [x, y] : {std::pair{0, 0}, {16, 16}, {30, 2}, {22, 12}, {17, 3}})
    EXPECT_EQ(read[y * 32 + x], 0xFF102030u) << x << "," << y;
}

// Both targets are made at scale 2 and the source has been painted, which is what leads to a plain
// image copy.
TEST_F(VkCopies, PlainCopiesScaleTheirRectanglesAndDropWhatFallsOutside) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  const SurfaceRef source = Surface(0x200010, 64, 64);
  const SurfaceRef destination = Surface(0x280010, 32, 32);
  VkTarget* from = b.FindTarget(source, false);
  VkTarget* to = b.FindTarget(destination, false);
  ASSERT_TRUE(from != nullptr && to != nullptr);
  Paint(*from, Pattern(64, 64), 64, 64);
  NoteCopies();
  // rect and point are in guest pixels, the expected offsets and extent in target pixels, twice as
  // large. An empty point stands for a null list, with which the rectangle keeps its own place.
  struct Case {
    const char* name;
    std::vector<uint32_t> rect, point;
    bool copied;
    int32_t sx, sy, dx, dy;
    uint32_t w, h;
  };
  // In the shortened case a 30 x 30 rectangle goes to (20, 24) of a 32 x 32 surface. 12 x 8 guest
  // pixels fit, so the region starts at (40, 48) and measures 24 x 16.
  const Case cases[] = {
      {"to a point", {10, 10, 20, 20}, {0, 0}, true, 20, 20, 0, 0, 20, 20},
      {"at its own place", {4, 6, 8, 9}, {}, true, 8, 12, 8, 12, 8, 6},
      {"shortened at the destination's edge", {0, 0, 30, 30}, {20, 24}, true, 0, 0, 40, 48, 24, 16},
      {"past the destination", {0, 0, 8, 8}, {32, 0}, false, 0, 0, 0, 0, 0, 0},
      {"empty", {8, 8, 8, 20}, {0, 0}, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    copy_calls = 0;
    const uint32_t rects = PlantRects(c.rect);
    const uint32_t points = c.point.empty() ? 0 : PlantPoints(c.point);
    b.CopyRects(&source, &destination, 1, rects, points);
    ASSERT_EQ(copy_calls, c.copied ? 1 : 0) << c.name;
    // A dropped rectangle records no command, so copied_regions still holds an earlier case and
    // must not be read.
    if (!c.copied) continue;
    ASSERT_EQ(copied_regions.size(), 1u) << c.name;
    const VkImageCopy& region = copied_regions[0];
    EXPECT_EQ(region.srcOffset.x, c.sx) << c.name;
    EXPECT_EQ(region.srcOffset.y, c.sy) << c.name;
    EXPECT_EQ(region.dstOffset.x, c.dx) << c.name;
    EXPECT_EQ(region.dstOffset.y, c.dy) << c.name;
    EXPECT_EQ(region.extent.width, c.w) << c.name;
    EXPECT_EQ(region.extent.height, c.h) << c.name;
  }
  // The source was drawn by the GPU, so none of the cases may fall back to guest memory, and the
  // copies turn the idle destination into a drawn one.
  EXPECT_TRUE(testing::CopyCalls().empty());
  EXPECT_TRUE(to->drawn);

  // Two rectangles in one copy: one command, the pixels where they belong.
  const uint32_t rects = PlantRects({0, 0, 4, 4, 10, 10, 12, 12});
  // The first rectangle ends exactly at the destination's corner, 28 + 4 = 32, and must not be
  // shortened.
  const uint32_t points = PlantPoints({28, 28, 0, 0});
  copy_calls = 0;
  b.CopyRects(&source, &destination, 2, rects, points);
  ASSERT_EQ(copy_calls, 1);
  EXPECT_EQ(copied_regions.size(), 2u);
  const std::vector<uint32_t> read = ReadColour(*to);
  const std::vector<uint32_t> pattern = Pattern(64, 64);
  ASSERT_EQ(read.size(), 64u * 64);
  // Guest (28, 28) is target pixel (56, 56). A guest pixel covers 2 x 2 target pixels, hence the
  // halved coordinates into the pattern.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      EXPECT_EQ(read[(56 + y) * 64 + 56 + x], pattern[(y / 2) * 64 + x / 2]) << x << "," << y;
  EXPECT_EQ(read[0], pattern[10 * 64 + 10]);
}

// A target keeps the scale it was made at. Changing render_scale between the two lookups gives a
// 32 x 32 source and a 16 x 16 destination, which an image copy cannot resize, so the copy has to
// be drawn.
TEST_F(VkCopies, AScaledCopyDrawsWithTapsForTheScaleAndKeepsAlpha) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  const SurfaceRef source = Surface(0x200010, 16, 16);
  VkTarget* from = b.FindTarget(source, false);
  b.render_scale = 1.0f;
  const SurfaceRef destination = Surface(0x280010, 16, 16);
  VkTarget* to = b.FindTarget(destination, false);
  ASSERT_TRUE(from != nullptr && to != nullptr);
  const std::vector<uint32_t> pattern = Pattern(16, 16);
  Paint(*from, pattern, 16, 16);
  NoteCopies();
  b.CopyRects(&source, &destination, 0, 0, 0);
  EXPECT_EQ(copy_calls, 0);
  const VkFrameSlot& slot = b.slots[b.current_slot];
  ScreenPassParams params;
  // The pass parameters are the last thing the copy placed in the upload buffer, so they end at
  // upload_offset. They must be read before anything else is uploaded.
  std::memcpy(&params, slot.upload_mapped + slot.upload_offset - sizeof(params), sizeof(params));
  EXPECT_EQ(params.opts[0], 0.0f);
  EXPECT_EQ(params.opts[1], 1.0f);
  // The taps follow the ratio of the drawn sizes: 32 source pixels onto 16 gives 2.
  EXPECT_EQ(params.opts[2], 2.0f);
  EXPECT_EQ(params.opts[3], 1.0f);
  EXPECT_EQ(params.sharp[0], 0.0f);
  EXPECT_FLOAT_EQ(params.sharp[1], 1.0f / 32);
  // Each guest pixel is 2 x 2 of one colour: the average is that colour, alpha as drawn.
  const std::vector<uint32_t> read = ReadColour(*to);
  ASSERT_EQ(read.size(), 256u);
  for (size_t i = 0; i < read.size(); ++i) {
    // The channels are compared one by one, with a tolerance of 1 for rounding in the filter.
    for (int shift = 0; shift < 32; shift += 8) {
      const int got = static_cast<int>((read[i] >> shift) & 0xFF);
      const int want = static_cast<int>((pattern[i] >> shift) & 0xFF);
      ASSERT_NEAR(got, want, 1) << i << " bits " << shift;
    }
  }
  testing::ExpectGolden("copy_scaled", read, 16, 16, 1);

  // A rectangle into a point: only its place changes.
  const uint32_t rects = PlantRects({0, 0, 4, 4});
  const uint32_t points = PlantPoints({12, 0});
  // Painting the target one colour first gives the pixels outside the rectangle a known value: (0,
  // 0), and (12, 4), which is the first row below the 4 x 4.
  Paint(*to, std::vector<uint32_t>(256, 0xFF000000u), 16, 16);
  b.CopyRects(&source, &destination, 1, rects, points);
  const std::vector<uint32_t> placed = ReadColour(*to);
  ASSERT_EQ(placed.size(), 256u);
  EXPECT_EQ(placed[0], 0xFF000000u);
  EXPECT_NEAR(static_cast<int>((placed[12] >> 16) & 0xFF),
              static_cast<int>(pattern[0] >> 16 & 0xFF), 1);
  EXPECT_EQ(placed[4 * 16 + 12], 0xFF000000u);

  // Just above one to one: a single tap.
  b.render_scale = 1.0005f;
  const SurfaceRef wide = Surface(0x300010, 2000, 2);
  VkTarget* wide_target = b.FindTarget(wide, false);
  ASSERT_NE(wide_target, nullptr);
  // 2000 x 1.0005 comes to 2001 while the height stays 2. The sizes differ, so the copy is still
  // drawn, but a ratio this near to one must not raise the tap count.
  ASSERT_EQ(wide_target->drawn_width, 2001u);
  ASSERT_EQ(wide_target->drawn_height, 2u);
  Paint(*wide_target, std::vector<uint32_t>(4000, 0xFF336699u), 2000, 2);
  b.render_scale = 1.0f;
  const SurfaceRef plain = Surface(0x380010, 2000, 2);
  ASSERT_NE(b.FindTarget(plain, false), nullptr);
  b.CopyRects(&wide, &plain, 0, 0, 0);
  // The slot is looked up again because current_slot can have moved on since the first copy.
  const VkFrameSlot& now = b.slots[b.current_slot];
  std::memcpy(&params, now.upload_mapped + now.upload_offset - sizeof(params), sizeof(params));
  EXPECT_EQ(params.opts[2], 1.0f);
}

TEST_F(VkCopies, TwoScaledCopiesInARowAreSeparatedByOneBarrier) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  const SurfaceRef source = Surface(0x200010, 16, 16);
  VkTarget* from = b.FindTarget(source, false);
  b.render_scale = 1.0f;
  const SurfaceRef destination = Surface(0x280010, 16, 16);
  ASSERT_TRUE(from != nullptr && b.FindTarget(destination, false) != nullptr);
  Paint(*from, Pattern(16, 16), 16, 16);
  b.CopyRects(&source, &destination, 0, 0, 0);
  EXPECT_TRUE(b.writes_pending);
  // The counter goes in after the first copy, so the barriers of the setup and of that copy are
  // not counted.
  real_barrier = Vk().vkCmdPipelineBarrier;
  Vk().vkCmdPipelineBarrier = &CountedBarrier;
  barrier_calls = 0;
  memory_barriers = 0;
  b.CopyRects(&source, &destination, 0, 0, 0);
  // The second copy must wait for the writes of the first. One call with one memory barrier is
  // enough, with no further call for image layouts.
  EXPECT_EQ(barrier_calls, 1);
  EXPECT_EQ(memory_barriers, 1);
}

TEST_F(VkCopies, ExistingColourTargetsAreOnlyThoseOfTheSurfaceSize) {
  VkBackend& b = *backend_;
  const SurfaceRef surface = Surface(0x200010, 32, 16);
  EXPECT_EQ(b.ExistingColourTarget(surface), nullptr);
  // The lookup must not create a target as FindTarget does.
  EXPECT_TRUE(b.targets.empty());
  VkTarget* target = b.FindTarget(surface, false);
  ASSERT_NE(target, nullptr);
  // A serial other than zero shows that the lookup itself records the use, under the surface's
  // data address.
  b.presented_serial = 7;
  EXPECT_EQ(b.ExistingColourTarget(surface), target);
  EXPECT_EQ(b.target_use[0x200010], 7u);
  // The guest now describes the same address as 16 x 16, so the 32 x 16 target no longer fits.
  testing::Guest().surfaces[surface.surface] = {16, 16, 0, false};
  EXPECT_EQ(b.ExistingColourTarget(surface), nullptr);
  EXPECT_EQ(b.ExistingColourTarget({0, 0x200010, 0, 0}), nullptr);
}

}  // namespace
}  // namespace qv::gpu::copies_test

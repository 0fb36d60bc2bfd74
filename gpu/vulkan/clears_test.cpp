/*
 * Checks the backend's clears by what ends up in the images: surfaces are bound, Clear runs, and
 * colour, depth or stencil is read back. The fixture swaps two entries of the Vulkan function
 * table for functions that count a call and forward it, which tells an attachment clear from a
 * channel draw and shows how many rendering scopes were opened. The counters are shared globals
 * set to zero in SetUp; tests also reset them midway to count one Clear alone. Where exact
 * rectangles matter, MakeRects is called directly as well.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/state/device_state.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::clears_test {
namespace {

// Rectangles the test holds, handed over as a caller's copy.
const uint8_t* Bytes(const Rect* rects) {
  return reinterpret_cast<const uint8_t*>(rects);
}

int clear_calls = 0;
int rendering_calls = 0;
// The table's own functions, kept so that the counting ones can forward and TearDown can put them
// back.
PFN_vkCmdClearAttachments real_clear = nullptr;
PFN_vkCmdBeginRenderingKHR real_rendering = nullptr;

// Has the exact signature of the table entry it replaces. Only attachment clears pass here; a
// clear of some channels is a draw, so it leaves clear_calls unchanged.
void CountedClear(VkCommandBuffer commands, uint32_t attachment_count,
                  const VkClearAttachment* attachments, uint32_t rect_count,
                  const VkClearRect* rects) {
  ++clear_calls;
  real_clear(commands, attachment_count, attachments, rect_count, rects);
}

// Counts the renderings that are begun. A clear that goes on in a scope already open adds nothing.
void CountedRendering(VkCommandBuffer commands, const VkRenderingInfo* info) {
  ++rendering_calls;
  real_rendering(commands, info);
}

constexpr uint32_t kColour = 0x200010;
constexpr uint32_t kDepth = 0x300010;

class VkClears : public testing::VkGuestFixture {
 protected:
  void SetUp() override {
    VkGuestFixture::SetUp();
    // The pointers are saved before they are replaced; the other way round the counting functions
    // would forward to themselves without end.
    real_clear = Vk().vkCmdClearAttachments;
    real_rendering = Vk().vkCmdBeginRenderingKHR;
    Vk().vkCmdClearAttachments = &CountedClear;
    Vk().vkCmdBeginRenderingKHR = &CountedRendering;
    clear_calls = 0;
    rendering_calls = 0;
  }
  void TearDown() override {
    if (real_clear != nullptr) Vk().vkCmdClearAttachments = real_clear;
    if (real_rendering != nullptr) Vk().vkCmdBeginRenderingKHR = real_rendering;
    VkGuestFixture::TearDown();
  }

  // Binds surfaces of the sizes (0: none) with the viewport over the colour one.
  void Bind(uint32_t width, uint32_t height, uint32_t depth_width = 0, uint32_t depth_height = 0) {
    // A size of zero leaves the binding as it was. The viewport is in the game's pixels, without
    // the render scale, and takes the colour size even when the depth surface is smaller: Bind(64,
    // 32, 32, 16) gives a 64 by 32 viewport that reaches past the depth target.
    if (width != 0) state_->color_target = Surface(kColour, width, height);
    if (depth_width != 0) state_->depth_target = Surface(kDepth, depth_width, depth_height, true);
    state_->viewport = {
        0, 0, width != 0 ? width : depth_width, width != 0 ? height : depth_height, 0.0f, 1.0f};
  }
  // Also makes the target when it does not exist yet, so settings that shape it, such as
  // render_scale and samples, have to be set before the first call.
  VkTarget* Colour() { return backend_->FindTarget(state_->color_target, false); }
  VkTarget* Depth() { return backend_->FindTarget(state_->depth_target, true); }
  std::vector<uint8_t> ReadStencil(VkTarget& target) {
    return ReadImage(target.image, &target.layout, VK_IMAGE_ASPECT_STENCIL_BIT, target.drawn_width,
                     target.drawn_height, 1);
  }
  // The picture the multisample image holds, through the single-sample one.
  std::vector<uint32_t> ReadResolved(VkTarget& target) {
    // Set by hand, because a clear writes both images and leaves nothing to resolve. The resolve
    // overwrites the single-sample picture, so a test that wants to check that one reads it first.
    target.unresolved_drawing = true;
    backend_->ResolveTarget(target);
    return ReadColour(target);
  }

  std::unique_ptr<DeviceState> state_ = std::make_unique<DeviceState>();
};

// Pixels inside the rectangles have the colour, the rest are 0.
void ExpectOnlyInside(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                      const std::vector<VkRect2D>& rects, uint32_t colour) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(pixels.size(), size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Edges are half open: an offset of 4 with an extent of 8 covers 4 to 11. A pixel in several
      // rectangles counts once.
      bool inside = false;
      for (const VkRect2D& r : rects)
        inside =
            inside || (static_cast<int32_t>(x) >= r.offset.x && x < r.offset.x + r.extent.width &&
                       static_cast<int32_t>(y) >= r.offset.y && y < r.offset.y + r.extent.height);
      // The outside must be exactly 0, so this works only on a target that nothing has filled
      // beyond these rectangles since it was made.
      ASSERT_EQ(pixels[size_t{y} * width + x], inside ? colour : 0u) << x << "," << y;
    }
  }
}

TEST_F(VkClears, AFullColourClearWithoutDepthIsOneAttachmentClearLeftOpen) {
  VkBackend& b = *backend_;
  Bind(64, 32);
  // Bits 4 to 7 of the flags are the channel mask (red 0x10, green 0x20, blue 0x40, alpha 0x80),
  // so 0xF0 is all of colour without depth or stencil.
  b.Clear(state_.get(), {}, 0xF0, 0x80FF4020, 1.0f, 0);
  EXPECT_EQ(clear_calls, 1);
  EXPECT_EQ(rendering_calls, 1);
  EXPECT_TRUE(b.scope.open);
  VkTarget* colour = Colour();
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(b.scope.colour, colour);
  EXPECT_EQ(b.scope.depth, nullptr);
  EXPECT_EQ(b.targets.size(), 1u);
  for (uint32_t pixel : ReadColour(*colour)) ASSERT_EQ(pixel, 0x80FF4020u);

  // A draw's scope on the same target goes on into the next clear.
  ASSERT_TRUE(b.BeginRendering(colour, nullptr, false));
  // Reset after BeginRendering, which may open a scope itself, so that only the clear's own
  // renderings count. The other counter runs on, hence the 2 below.
  rendering_calls = 0;
  b.Clear(state_.get(), {}, 0xF0, 0xFF000000, 1.0f, 0);
  EXPECT_EQ(rendering_calls, 0);
  EXPECT_EQ(clear_calls, 2);
}

TEST_F(VkClears, DepthAndStencilAreClampedCutAndClearedByTheirOwnBits) {
  VkBackend& b = *backend_;
  Bind(64, 32, 64, 32);
  struct Case {
    uint32_t flags;
    float z;
    uint32_t stencil;
    float depth_after;
    uint8_t stencil_after;
  };
  // The order matters, as the cases share one target and an aspect left alone keeps the value of
  // the case before. Depth alone keeps stencil 0x12; stencil alone keeps depth 0.25 although z is
  // 0.75. Depth is clamped to 0 to 1 and stencil keeps its low eight bits, so 0x1A5 is stored as
  // 0xA5.
  const Case cases[] = {
      {0x03, 1.5f, 0x1FF, 1.0f, 0xFF},
      {0x03, -0.5f, 0x12, 0.0f, 0x12},
      // Depth alone with a colour surface bound: the colour target is not even looked up.
      {0x01, 0.25f, 0x77, 0.25f, 0x12},
      {0x02, 0.75f, 0x1A5, 0.25f, 0xA5},
  };
  for (const Case& c : cases) {
    b.Clear(state_.get(), {}, c.flags, 0xFFFFFFFF, c.z, c.stencil);
    VkTarget* depth = b.FindTarget(state_->depth_target, true);
    ASSERT_NE(depth, nullptr);
    EXPECT_NEAR(ReadDepth(*depth), c.depth_after, 1e-6f) << c.flags << " " << c.z;
    const std::vector<uint8_t> stencil = ReadStencil(*depth);
    ASSERT_EQ(stencil.size(), 64u * 32);
    for (uint8_t value : stencil) ASSERT_EQ(value, c.stencil_after) << c.flags << " " << c.z;
  }
  EXPECT_EQ(b.targets.size(), 1u);
  // One call for each of the four cases: depth and stencil cleared together still take a single
  // attachment clear.
  EXPECT_EQ(clear_calls, 4);
}

TEST_F(VkClears, APartialMaskDrawsOnlyItsChannels) {
  VkBackend& b = *backend_;
  Bind(32, 16, 32, 16);
  struct Case {
    uint32_t flags;
    uint32_t expected;
  };
  // Red and alpha (mask 9); red, green and blue (0x70) keeps alpha.
  for (const Case& c : {Case{0x90, 0xAABB3344}, Case{0x70, 0x11BBCCDD}, Case{0x10, 0x11BB3344}}) {
    // Colour and depth are set afresh for each case, so that the results do not build up on one
    // another.
    b.Clear(state_.get(), {}, 0xF0, 0x11223344, 1.0f, 0);
    b.Clear(state_.get(), {}, 0x01, 0xFFFFFFFF, 0.5f, 0);
    clear_calls = 0;
    // With 0x90 the mask is 9: alpha AA and red BB come from the new colour, green 33 and blue 44
    // stay, giving 0xAABB3344. Bit 0 is not set, so z is ignored and depth stays 0.5.
    b.Clear(state_.get(), {}, c.flags, 0xAABBCCDD, 0.0f, 0);
    EXPECT_EQ(clear_calls, 0) << c.flags;
    VkTarget* colour = Colour();
    ASSERT_NE(colour, nullptr);
    for (uint32_t pixel : ReadColour(*colour)) ASSERT_EQ(pixel, c.expected) << c.flags;
    VkTarget* depth = Depth();
    ASSERT_NE(depth, nullptr);
    EXPECT_NEAR(ReadDepth(*depth), 0.5f, 1e-6f) << c.flags;
  }
  // Lines are expected for the first two masks and none for the third, although its channel is
  // drawn like theirs.
  EXPECT_TRUE(log_.Has("vulkan: a clear of colour channels 9 drawn\n")) << log_.Text();
  EXPECT_TRUE(log_.Has("vulkan: a clear of colour channels 7 drawn\n"));
  EXPECT_FALSE(log_.Has("vulkan: a clear of colour channels 1 drawn"));

  // Partial colour with depth: the channels drawn, depth cleared alone.
  clear_calls = 0;
  // The last case left 0x11BB3344. Alpha (0x80) becomes 0, which gives 0x00BB3344, and bit 0
  // clears depth. The single counted call is the depth clear, as alpha is drawn.
  b.Clear(state_.get(), {}, 0x81, 0x00000000, 0.125f, 0);
  EXPECT_EQ(clear_calls, 1);
  EXPECT_NEAR(ReadDepth(*Depth()), 0.125f, 1e-6f);
  for (uint32_t pixel : ReadColour(*Colour())) ASSERT_EQ(pixel, 0x00BB3344u);

  // During a visibility test the clear's scope is closed again, and queries stay allowed.
  b.visibility.SetActiveForTest(true);
  // A scope is open before the clear, so finding none afterwards shows that Clear closed it rather
  // than never having had one.
  ASSERT_TRUE(b.BeginRendering(Colour(), Depth(), false));
  b.Clear(state_.get(), {}, 0x20, 0xFFFFFFFF, 0.0f, 0);
  EXPECT_FALSE(b.scope.open);
  EXPECT_FALSE(b.visibility.suppressed());
  b.visibility.SetActiveForTest(false);
  for (uint32_t pixel : ReadColour(*Colour())) ASSERT_EQ(pixel, 0x00BBFF44u);

  // The channel pipelines and their layout go with the teardown.
  EXPECT_NE(b.clears.layout(), VK_NULL_HANDLE);
  // Slot 9 is the pipeline of channel mask 9 for the single-sample image; the multisample one
  // would be slot 25.
  EXPECT_NE(b.clears.PipelineForTest(9), VK_NULL_HANDLE);
  b.ReleaseAll();
  EXPECT_EQ(b.clears.layout(), VK_NULL_HANDLE);
  for (uint32_t slot = 0; slot < 32; ++slot)
    EXPECT_EQ(b.clears.PipelineForTest(slot), VK_NULL_HANDLE);
}

TEST_F(VkClears, GameRectanglesAreScaledClippedAndEmptyOnesDropped) {
  VkBackend& b = *backend_;
  // Set before Colour() makes the target, which is why the 32 by 16 surface is drawn at 64 by 32.
  b.render_scale = 2.0f;
  Bind(32, 16);
  VkTarget* colour = Colour();
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->drawn_width, 64u);
  const Rect rects[] = {
      {2, 2, 6, 4},      // scaled
      {10, 8, 14, 12},   // scaled
      {40, 0, 50, 10},   // wholly outside: dropped
      {28, -4, 40, 3},   // partly outside: clipped
      {20, 10, 18, 12},  // reversed: dropped
      {-9, 14, 3, 14},   // no height: dropped
  };
  std::vector<VkClearRect> made;
  // The order of the survivors is kept. {28, -4, 40, 3} doubles to x 56 to 80 and y -8 to 6, and
  // clipping to 64 by 32 leaves offset 56, 0 and extent 8 by 6. Placement is asked for but does
  // not touch the game's rectangles.
  b.clears.MakeRects(state_.get(), *colour, 6, Bytes(rects), true, &made);
  const std::vector<VkRect2D> expected = {{{4, 4}, {8, 4}}, {{20, 16}, {8, 8}}, {{56, 0}, {8, 6}}};
  ASSERT_EQ(made.size(), expected.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].rect.offset.x, expected[i].offset.x) << i;
    EXPECT_EQ(made[i].rect.offset.y, expected[i].offset.y) << i;
    EXPECT_EQ(made[i].rect.extent.width, expected[i].extent.width) << i;
    EXPECT_EQ(made[i].rect.extent.height, expected[i].extent.height) << i;
    EXPECT_EQ(made[i].baseArrayLayer, 0u);
    EXPECT_EQ(made[i].layerCount, 1u);
  }
  b.Clear(state_.get(), {6, 0, Bytes(rects)}, 0xF0, 0xFF40C0FF, 1.0f, 0);
  // The three rectangles that remain go into one call.
  EXPECT_EQ(clear_calls, 1);
  const std::vector<uint32_t> read = ReadColour(*colour);
  ExpectOnlyInside(read, 64, 32, expected, 0xFF40C0FFu);
  testing::ExpectGolden("clear_rectangles_scaled", read, 64, 32, 0);

  // The channel clear takes the same rectangles.
  b.Clear(state_.get(), {6, 0, Bytes(rects)}, 0x40, 0x00000080, 1.0f, 0);
  for (const VkRect2D& r : expected)
    EXPECT_EQ(ReadColour(*colour)[size_t{static_cast<uint32_t>(r.offset.y)} * 64 +
                                  static_cast<uint32_t>(r.offset.x)],
              0xFF40C080u);
  // Only dropped rectangles: nothing is cleared, no scope opened.
  b.EndRendering();
  // The scope left by the earlier clears has been closed just above; otherwise the check for an
  // open scope would say nothing about this clear.
  clear_calls = 0;
  rendering_calls = 0;
  // Starts at the third rectangle, whose left edge of 40 doubles to 80, past the drawn width of
  // 64.
  b.Clear(state_.get(), {1, 0, Bytes(&rects[2])}, 0xF0, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(clear_calls, 0);
  EXPECT_EQ(rendering_calls, 0);
  EXPECT_FALSE(b.scope.open);
}

TEST_F(VkClears, WithoutRectanglesTheViewportIsClearedScaled) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  Bind(32, 16);
  state_->viewport = {4, 2, 8, 4, 0.0f, 1.0f};
  b.Clear(state_.get(), {}, 0xF0, 0xFF20FF20, 1.0f, 0);
  VkTarget* colour = Colour();
  ASSERT_NE(colour, nullptr);
  const std::vector<uint32_t> read = ReadColour(*colour);
  ExpectOnlyInside(read, 64, 32, {{{8, 4}, {16, 8}}}, 0xFF20FF20u);
  testing::ExpectGolden("clear_viewport_scaled", read, 64, 32, 0);
  // A partial mask too.
  b.Clear(state_.get(), {}, 0x80, 0x00000000, 1.0f, 0);
  // Alpha goes to 0 inside the viewport only. The outside was never written and is still 0.
  ExpectOnlyInside(ReadColour(*colour), 64, 32, {{{8, 4}, {16, 8}}}, 0x0020FF20u);
  // An empty viewport clears nothing.
  state_->viewport.width = 0;
  clear_calls = 0;
  b.Clear(state_.get(), {}, 0xF0, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(clear_calls, 0);
}

TEST_F(VkClears, TheDrawsPlacementMovesOnlyPartialViewportRectanglesOfAttachmentClears) {
  VkBackend& b = *backend_;
  b.render_scale = 2.0f;
  Bind(640, 480);
  VkTarget* colour = Colour();
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->drawn_width, 1280u);
  // The expected numbers follow from shrinking about the middle of the drawn width, x 640. The
  // left half, 0 to 640, becomes 640 - 640 * 0.75 = 160 to 640, which is 480 wide; the right half
  // becomes 640 to 1120. Heights do not change.
  b.placement_scale = 0.75f;
  b.placement_offset = 0.0f;
  struct Case {
    uint32_t viewport_x, viewport_width;
    uint32_t rect_count;
    bool placement;
    int32_t left;
    uint32_t width;
  };
  const Rect left_half{0, 0, 320, 480};
  const Case cases[] = {
      {0, 320, 0, true, 160, 480},    // the left half, moved
      {0, 640, 0, true, 0, 1280},     // the full width stays
      {0, 320, 1, true, 0, 640},      // game rectangles stay
      {0, 320, 0, false, 0, 640},     // channel clears do not move
      {320, 320, 0, true, 640, 480},  // the right half, moved
  };
  for (const Case& c : cases) {
    state_->viewport = {c.viewport_x, 0, c.viewport_width, 480, 0.0f, 1.0f};
    std::vector<VkClearRect> made;
    // The rectangle is handed over in each case, but a count of 0 makes MakeRects use the viewport
    // instead.
    b.clears.MakeRects(state_.get(), *colour, c.rect_count, Bytes(&left_half), c.placement, &made);
    ASSERT_EQ(made.size(), 1u) << c.viewport_x << " " << c.viewport_width;
    EXPECT_EQ(made[0].rect.offset.x, c.left) << c.viewport_x << " " << c.viewport_width;
    EXPECT_EQ(made[0].rect.extent.width, c.width) << c.viewport_x << " " << c.viewport_width;
    EXPECT_EQ(made[0].rect.extent.height, 960u);
  }
  // An offset that pushes the rectangle off the target drops it.
  b.placement_offset = 4.0f;
  state_->viewport = {0, 0, 320, 480, 0.0f, 1.0f};
  std::vector<VkClearRect> made;
  b.clears.MakeRects(state_.get(), *colour, 0, nullptr, true, &made);
  EXPECT_TRUE(made.empty());

  b.placement_offset = 0.0f;
  b.Clear(state_.get(), {}, 0xF0, 0xFFFFFFFF, 1.0f, 0);
  const std::vector<uint32_t> read = ReadColour(*colour);
  ASSERT_EQ(read.size(), 1280u * 960);
  // The first and last rows are read on both sides of each edge, so an error of one pixel in the
  // placed rectangle, 160 to 640, shows.
  for (uint32_t y : {0u, 959u}) {
    EXPECT_EQ(read[y * 1280 + 159], 0u);
    EXPECT_EQ(read[y * 1280 + 160], 0xFFFFFFFFu);
    EXPECT_EQ(read[y * 1280 + 639], 0xFFFFFFFFu);
    EXPECT_EQ(read[y * 1280 + 640], 0u);
  }
}

TEST_F(VkClears, WithoutDynamicRenderingNothingIsClearedAndOneLineSaysWhy) {
  VkBackend& b = *backend_;
  Bind(32, 16, 32, 16);
  b.dynamic_rendering_on = false;
  // The three calls take the three ways through a clear: everything, depth alone, and some
  // channels. Together they may write just one log line.
  b.Clear(state_.get(), {}, 0xF3, 0xFFFFFFFF, 0.5f, 3);
  b.Clear(state_.get(), {}, 0x01, 0xFFFFFFFF, 0.5f, 3);
  b.Clear(state_.get(), {}, 0x90, 0xFFFFFFFF, 0.5f, 3);
  EXPECT_EQ(clear_calls, 0);
  EXPECT_EQ(log_.Count("vulkan: clears need dynamic rendering (render passes are a later step)\n"),
            1u)
      << log_.Text();
  EXPECT_EQ(b.clears.layout(), VK_NULL_HANDLE);
  b.dynamic_rendering_on = true;
  // Colour 0 and depth 1.0 are what the targets hold when no clear has reached them.
  for (uint32_t pixel : ReadColour(*Colour())) ASSERT_EQ(pixel, 0u);
  EXPECT_NEAR(ReadDepth(*Depth()), 1.0f, 1e-6f);
}

TEST_F(VkClears, CpuPixelsAreDrawnBeforeAPartialClearKeepsThem) {
  VkBackend& b = *backend_;
  Bind(16, 16);
  VkTarget* colour = Colour();
  ASSERT_NE(colour, nullptr);
  uint32_t* pixels = testing::GuestPixels(kColour);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) pixels[y * (GuestPitch32(16) / 4) + x] = 0xFF0000FF;
  // Marks the surface's memory as written by the CPU, so the clear finds newer pixels there than
  // in the target.
  testing::Guest().writes[kColour] = 1;
  const Rect left{0, 0, 8, 16};
  // Only the left half is cleared. The right half then shows whether the CPU's pixels were taken
  // over first; a full clear would have hidden that.
  b.Clear(state_.get(), {1, 0, Bytes(&left)}, 0xF0, 0xFF00FF00, 1.0f, 0);
  EXPECT_TRUE(log_.Has("vulkan: target 00200010 takes what the CPU wrote\n")) << log_.Text();
  const std::vector<uint32_t> read = ReadColour(*colour);
  ASSERT_EQ(read.size(), 256u);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      ASSERT_EQ(read[y * 16 + x], x < 8 ? 0xFF00FF00u : 0xFF0000FFu) << x << "," << y;
}

TEST_F(VkClears, AntiAliasedTargetsOfOneSizeClearInTwoRenderingsAndCloseThem) {
  VkBackend& b = *backend_;
  // Set before the targets are made, as they get their multisample images at that point.
  b.samples = 4;
  Bind(640, 480, 640, 480);
  VkTarget* colour = Colour();
  VkTarget* depth = Depth();
  ASSERT_TRUE(colour != nullptr && depth != nullptr);
  ASSERT_NE(colour->msaa_image, VK_NULL_HANDLE);
  ASSERT_NE(depth->msaa_image, VK_NULL_HANDLE);
  b.Clear(state_.get(), {}, 0xF3, 0xFF336699, 0.5f, 3);
  // One rendering for the single-sample images and one for the multisample images. Colour and
  // depth have the same drawn size, so they share each rendering and its one clear call.
  EXPECT_EQ(rendering_calls, 2);
  EXPECT_EQ(clear_calls, 2);
  EXPECT_FALSE(b.scope.open);
  EXPECT_FALSE(b.clears.clearing_multisample());
  // Neither image was carried into the other or marked as newer.
  EXPECT_FALSE(colour->single_sample_newer);
  EXPECT_FALSE(depth->single_sample_newer);
  for (uint32_t pixel : ReadColour(*colour)) ASSERT_EQ(pixel, 0xFF336699u);
  for (uint32_t pixel : ReadResolved(*colour)) ASSERT_EQ(pixel, 0xFF336699u);
  depth->unresolved_drawing = true;
  b.ResolveTarget(*depth);
  EXPECT_NEAR(ReadDepth(*depth), 0.5f, 1e-6f);

  // A partial mask: the channels in both images, then depth in both.
  rendering_calls = 0;
  clear_calls = 0;
  b.Clear(state_.get(), {}, 0x41, 0xFF0000FF, 0.25f, 0);
  // Blue is drawn into both colour images and depth is cleared in both depth images, which makes
  // four renderings, but only the two depth ones are attachment clears. The colour goes from
  // 0xFF336699 to 0xFF3366FF.
  EXPECT_EQ(rendering_calls, 4);
  EXPECT_EQ(clear_calls, 2);
  EXPECT_FALSE(b.scope.open);
  for (uint32_t pixel : ReadResolved(*colour)) ASSERT_EQ(pixel, 0xFF3366FFu);
  depth->unresolved_drawing = true;
  b.ResolveTarget(*depth);
  EXPECT_NEAR(ReadDepth(*depth), 0.25f, 1e-6f);
}

TEST_F(VkClears, TargetsOfTwoDrawnSizesClearOneAfterTheOther) {
  VkBackend& b = *backend_;
  Bind(64, 32, 32, 16);
  b.Clear(state_.get(), {}, 0xF3, 0xFF102030, 0.5f, 9);
  // Targets of different drawn sizes do not share a rendering here, so each gets its own, colour
  // first.
  EXPECT_EQ(clear_calls, 2);
  EXPECT_EQ(rendering_calls, 2);
  // The depth scope is the open one; the viewport is clipped to the smaller target.
  EXPECT_TRUE(b.scope.open);
  VkTarget* depth = Depth();
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(b.scope.depth, depth);
  EXPECT_NEAR(ReadDepth(*depth), 0.5f, 1e-6f);
  for (uint8_t value : ReadStencil(*depth)) ASSERT_EQ(value, 9);
  for (uint32_t pixel : ReadColour(*Colour())) ASSERT_EQ(pixel, 0xFF102030u);
}

TEST_F(VkClears, AntiAliasedTargetsOfTwoDrawnSizesTakeFourClears) {
  VkBackend& b = *backend_;
  b.samples = 4;
  Bind(640, 480, 320, 240);
  VkTarget* colour = Colour();
  VkTarget* depth = Depth();
  ASSERT_TRUE(colour != nullptr && depth != nullptr);
  // Only device-sized targets get one when made.
  ASSERT_EQ(depth->msaa_image, VK_NULL_HANDLE);
  // The depth target gets its multisample image by hand, so that two sizes and two images per
  // target come together: two by two makes the four clears below.
  ASSERT_TRUE(b.MakeTargetMsaa(*depth));
  b.Clear(state_.get(), {}, 0xF3, 0xFF405060, 0.75f, 1);
  EXPECT_EQ(clear_calls, 4);
  EXPECT_EQ(rendering_calls, 4);
  EXPECT_FALSE(b.scope.open);
  for (uint32_t pixel : ReadResolved(*colour)) ASSERT_EQ(pixel, 0xFF405060u);
  depth->unresolved_drawing = true;
  b.ResolveTarget(*depth);
  EXPECT_NEAR(ReadDepth(*depth), 0.75f, 1e-6f);
}

}  // namespace
}  // namespace qv::gpu::clears_test

/*
 * Pins down the state record's defaults, its copy behaviour and the values derived from it. The
 * default record is compared byte by byte with one built by hand, leaving out the shader
 * references. The depth scale is tested alone over format words, then through
 * UpdateViewportConstants, with and without title-owned constants.
 */
#include "gpu/state/device_state.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace qv::gpu::device_state_test {
namespace {

TEST(DeviceStateTest, DefaultIsZeroButViewportAndDepthScale) {
  // On the heap, since the record takes 46776 bytes.
  auto state = std::make_unique<DeviceState>();
  EXPECT_EQ(state->vertex_shader, nullptr);
  EXPECT_EQ(state->pixel_shader, nullptr);

  // Compare every byte outside the references with a record built by hand.
  auto bytes = std::make_unique<unsigned char[]>(sizeof(DeviceState));
  std::memset(bytes.get(), 0, sizeof(DeviceState));
  const uint32_t viewport[4] = {0, 0, 640, 480};
  const float depth_range[2] = {0.0f, 1.0f};
  // The offsets are the header's own, checked there.
  constexpr size_t kViewport = offsetof(DeviceState, viewport);
  std::memcpy(bytes.get() + kViewport, viewport, sizeof(viewport));
  std::memcpy(bytes.get() + kViewport + offsetof(Viewport, min_z), depth_range,
              sizeof(depth_range));
  const float depth_scale = 16777215.0f;
  std::memcpy(bytes.get() + offsetof(DeviceState, depth_scale), &depth_scale, sizeof(depth_scale));

  const auto* actual = reinterpret_cast<const unsigned char*>(state.get());
  // The two references fill bytes 9544 to 9575, whose content is the standard library's affair;
  // they are checked through their own comparison above. The fields on either side follow each
  // other without gaps, so no padding between them can upset memcmp.
  constexpr size_t kRefs = offsetof(DeviceState, vertex_shader);
  constexpr size_t kAfterRefs = offsetof(DeviceState, vertex_constants);
  EXPECT_EQ(std::memcmp(actual, bytes.get(), kRefs), 0);
  EXPECT_EQ(
      std::memcmp(actual + kAfterRefs, bytes.get() + kAfterRefs, sizeof(DeviceState) - kAfterRefs),
      0);
}

TEST(DeviceStateTest, CopiesHoldTheirOwnShaderReferences) {
  auto state = std::make_unique<DeviceState>();
  state->vertex_shader = std::make_shared<VertexShader>();
  state->pixel_shader = std::make_shared<PixelShader>();
  auto copy = std::make_unique<DeviceState>(*state);
  // Both objects have two owners until these resets. A count of 1 afterwards shows that the copy
  // holds a share of its own and keeps the shader alive.
  state->vertex_shader.reset();
  state->pixel_shader.reset();
  ASSERT_NE(copy->vertex_shader, nullptr);
  EXPECT_EQ(copy->vertex_shader.use_count(), 1);
  EXPECT_EQ(copy->pixel_shader.use_count(), 1);
}

TEST(DeviceStateTest, NewVertexShaderFeedsNoRegister) {
  VertexShader shader;
  for (const VertexAttribute& a : shader.attributes) {
    // -1 rather than 0, because 0 is a real index into `streams`.
    EXPECT_EQ(a.stream, -1);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.format, 0u);
  }
}

TEST(DepthScaleTest, SixteenBitFormatsOnlyWithASurface) {
  struct Case {
    uint32_t surface;
    uint32_t format;
    float scale;
  };
  // 0xFFFF30FF has 0x30 in bits 8..15 and shows that the surrounding bits are ignored; 0x2A and
  // 0x2E lie close to the 16-bit formats without being among them.
  const Case cases[] = {
      {0, 0, kDepthScale24},
      {0, 0x2C00, kDepthScale24},  // no surface: its format word does not count
      {0x80020000, 0x2C00, kDepthScale16},
      {0x80020000, 0xFFFF30FF, kDepthScale16},
      {0x80020000, 0x2A00, kDepthScale24},
      {0x80020000, 0x2E00, kDepthScale24},
      {0x80020000, 0x2C, kDepthScale24},  // the format byte is bits 8..15
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(DepthScaleFor(SurfaceRef{c.surface, 0, c.format, 0}), c.scale);
  }
}

// The origin, both offsets and min_z are all nonzero, and the offsets differ in sign, so a dropped
// or swapped term changes the expected constants.
class ViewportConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state->viewport = {16, 8, 640, 480, 0.25f, 0.75f};
    state->screen_space_offset = {0.5f, -0.5f};
  }
  std::unique_ptr<DeviceState> state = std::make_unique<DeviceState>();
};

TEST_F(ViewportConstantsTest, WithoutDepthTarget) {
  UpdateViewportConstants(*state, false);
  EXPECT_EQ(state->depth_scale, 16777215.0f);
  // Exact comparison works here: halving or quartering 16777215 only changes the float's exponent,
  // so nothing is rounded.
  EXPECT_EQ(state->vertex_constants[58], (Vec4{320.0f, -240.0f, 0.5f * 16777215.0f, 0.0f}));
  EXPECT_EQ(state->vertex_constants[59],
            (Vec4{16.0f + 0.5f + 320.0f, 8.0f - 0.5f + 240.0f, 0.25f * 16777215.0f, 0.0f}));
}

TEST_F(ViewportConstantsTest, WithSixteenBitDepth) {
  // Format byte 0x30 with a bit set above it. The depth terms become 32767.5 and 16383.75.
  state->depth_target = {0x80020000, 0x00400000, 0x00013000, 0};
  UpdateViewportConstants(*state, false);
  EXPECT_EQ(state->depth_scale, 65535.0f);
  EXPECT_EQ(state->vertex_constants[58][2], (0.75f - 0.25f) * 65535.0f);
  EXPECT_EQ(state->vertex_constants[59][2], 0.25f * 65535.0f);
}

TEST_F(ViewportConstantsTest, TitleOwnedConstantsStayButDepthScaleFollows) {
  // Eight distinct values, none of which the viewport would produce, so any write to either
  // constant shows.
  const Vec4 c58 = {1.0f, 2.0f, 3.0f, 4.0f};
  const Vec4 c59 = {5.0f, 6.0f, 7.0f, 8.0f};
  state->vertex_constants[58] = c58;
  state->vertex_constants[59] = c59;
  state->depth_target = {0x80020000, 0x00400000, 0x00012C00, 0};
  UpdateViewportConstants(*state, true);
  // The record starts with the 24-bit scale, so 65535 proves that this call recomputed it.
  EXPECT_EQ(state->depth_scale, 65535.0f);
  EXPECT_EQ(state->vertex_constants[58], c58);
  EXPECT_EQ(state->vertex_constants[59], c59);
}

}  // namespace
}  // namespace qv::gpu::device_state_test

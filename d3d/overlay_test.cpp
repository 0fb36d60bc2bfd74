/*
 * Runs UpdateOverlay against a recording backend and checks both halves of its work: the quad
 * drawn into the back buffer and the single present made by the game's swap. The fixture plants a
 * 640x480 back buffer and a 320x240 overlay, and a hook on the present notes how deep the thread
 * is in Direct3D at that moment. The draw record holds the state the quad was drawn with, while
 * the device state itself shows whether the game's values came back.
 */
#include "d3d/overlay.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/entry.h"
#include "d3d/testing/draw_fixture.h"
#include "d3d/testing/library_words.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d::overlay_test {
namespace {

constexpr auto kUpdateOverlay = Stdcall<hle_D3DDevice_UpdateOverlay, Entry::kRuntime>;

using gpu::testing::Slot;

// The presenting thread's Direct3D depth: 1 when only the swap holds the lock.
int32_t depth_at_present = 0;

class OverlayTest : public testing::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    depth_at_present = 0;
    // Depth has to be sampled inside the present, because the entries have ended by the time the
    // call returns to the test.
    recording->SetHook(Slot::kPresent, [](const gpu::testing::Call&) {
      depth_at_present = kernel::Locals().d3d_depth;
    });
    // The last word packs width - 1 and height - 1, and bits 8 to 15 of the fourth hold the
    // format: 0x12 for the overlay, which the log line prints as 12.
    back = PlantWords({0x40001, 0x00500000, 0, 0x00001E00 | 0x10021, 639 | 479 << 12});
    overlay = PlantWords({0x40001, 0x00600000, 0, 0x00001200 | 0x10021, 319 | 239 << 12});
    // DrawOverlay takes its target from this slot.
    colorBuffers[1] = back;
  }

  // The four vertices of six floats each. With no draw recorded, at() throws instead of reading
  // past the end.
  std::vector<float> Quad() const { return Read<float>(draws.at(0).stream0, 24); }

  uint32_t back = 0;
  uint32_t overlay = 0;
};

TEST_F(OverlayTest, ANullSurfaceDoesNothing) {
  EXPECT_EQ(CallChecked(kUpdateOverlay, {0, 0, 0, 0, 0}).eax, 0u);
  EXPECT_TRUE(draws.empty());
  // An empty call list means no present either: a null surface skips the swap as well as the quad.
  EXPECT_TRUE(recording->Calls().empty());
}

TEST_F(OverlayTest, WithoutRectanglesTheWholeSurfaceCoversTheBackBufferAndOneFrameIsShown) {
  // Gives the state values that the overlay has to replace, so that the draw shows they were
  // replaced and the digest shows they came back.
  gpu::DeviceState& state = *GetDeviceState();
  state.vertex_shader = std::make_shared<gpu::VertexShader>();
  state.pixel_shader = std::make_shared<gpu::PixelShader>();
  state.vertex_shader_handle = 0x41;
  state.render_states[102] = 1;
  // There are 32 states to a stage, so index 76 is state 12 of stage 2; the overlay must turn the
  // 5 into 1 for its draw.
  state.texture_stages[32 * 2 + 12] = 5;
  state.regs[0x304 / 4] = 1;
  state.streams[0] = {0x1234, 8};
  // Held so that the restored pointers can be compared for identity, not just for equal contents.
  const auto shader = state.vertex_shader;
  const auto pixels = state.pixel_shader;
  const uint64_t before = gpu::testing::StateDigest(state);
  const uint64_t count = stateChangeCount.load();
  app::testing::LogCapture log(1);

  // The last two arguments are a colour key, switched on here to show that it changes nothing.
  EXPECT_EQ(CallChecked(kUpdateOverlay, {overlay, 0, 0, 1, 0xFF00FF}).eax, 0u);
  ASSERT_EQ(draws.size(), 1u);
  const testing::SeenDraw& d = draws[0];
  EXPECT_EQ(d.primitive, 8u);
  EXPECT_EQ(d.count, 4u);
  // Each row of six is x, y, z, w, u, v. Positions reach 640x480 and texture coordinates 320x240,
  // one past the 639x479 and 319x239 in the size words.
  EXPECT_EQ(Quad(), (std::vector<float>{0,   0,   0, 1, 0,   0,   640, 0,   0, 1, 320, 0,
                                        640, 480, 0, 1, 320, 240, 0,   480, 0, 1, 0,   240}));
  EXPECT_EQ(d.state.streams[0].stride, 24u);
  EXPECT_EQ(d.state.vertex_shader_handle, 0x104u);
  EXPECT_FALSE(d.state.vertex_shader);
  EXPECT_FALSE(d.state.pixel_shader);
  EXPECT_EQ(d.state.color_target.surface, back);
  EXPECT_EQ(d.state.depth_target.surface, 0u);
  EXPECT_EQ(d.state.viewport.width, 640u);
  EXPECT_EQ(d.state.viewport.height, 480u);
  EXPECT_EQ(d.state.textures[0], overlay);
  EXPECT_EQ(d.state.texture_stages[3], 2u);
  EXPECT_EQ(d.state.texture_stages[12], 2u);
  EXPECT_EQ(d.state.texture_stages[32 * 2 + 12], 1u);
  EXPECT_EQ(d.state.regs[0x304 / 4], 0u);
  EXPECT_EQ(d.state.regs[0x358 / 4], 0x01010101u);
  EXPECT_EQ(d.state.render_states[102], 0u);

  // Taken after the swap has run, so neither the quad nor the present may leave a trace in the
  // state.
  EXPECT_EQ(gpu::testing::StateDigest(state), before);
  EXPECT_EQ(state.vertex_shader, shader);
  EXPECT_EQ(state.pixel_shader, pixels);
  // Once before and once after the quad, and once by the swap's own entry.
  EXPECT_EQ(stateChangeCount.load(), count + 3);
  // The game's swap presented the frame, with the lock it takes itself.
  const std::vector<Slot> slots = recording->Slots();
  EXPECT_EQ(std::count(slots.begin(), slots.end(), Slot::kPresent), 1);
  EXPECT_EQ(Load<uint32_t>(mem, testing::words::kSwapCountWord), 1u);
  // It would be deeper than 1 if UpdateOverlay still held its own entry while calling the swap.
  EXPECT_EQ(depth_at_present, 1);
  EXPECT_TRUE(log.Has("d3d: overlay 320x240 format 12 shown at 0,0 to 640,480"));
}

TEST_F(OverlayTest, TheRectanglesPlaceTheQuad) {
  // A 300x200 part of the overlay is stretched to 640x480 at 100, 50. The right and bottom edges,
  // 740 and 530, lie outside the back buffer and must come through unclipped.
  const uint32_t source = PlantWords({10, 20, 310, 220});
  const uint32_t destination = PlantWords({100, 50, 740, 530});
  CallChecked(kUpdateOverlay, {overlay, source, destination, 0, 0});
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<float> q = Quad();
  // Vertices start 6 floats apart, so these are the x, y pairs of the four corners, clockwise from
  // the top left.
  EXPECT_EQ((std::vector<float>{q[0], q[1], q[6], q[7], q[12], q[13], q[18], q[19]}),
            (std::vector<float>{100, 50, 740, 50, 740, 530, 100, 530}));
  // Texture coordinates of the first and third vertices, which are opposite corners and so fix the
  // whole source rectangle.
  EXPECT_EQ((std::vector<float>{q[4], q[5], q[16], q[17]}), (std::vector<float>{10, 20, 310, 220}));
}

}  // namespace
}  // namespace qv::d3d::overlay_test

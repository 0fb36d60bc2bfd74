/*
 * Drives the target, viewport, scissor, clear and copy replacements through their guest addresses
 * and checks what they leave behind. Results are read from the device state, the guest's own
 * words, the reference events logged by the setter fixture's fakes, and the calls kept by a
 * recording backend. Surfaces and argument lists are planted in guest memory first, and floats
 * travel as bit patterns because stack arguments are 32-bit words.
 */
#include "d3d/targets.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/surface_trace.h"
#include "d3d/testing/library_words.h"
#include "d3d/testing/setter_fixture.h"
#include "gpu/state/testing/recording_backend.h"

namespace qv::d3d::targets_test {
namespace {

using namespace testing::words;

constexpr uint32_t kClear = 0x1F5480;
constexpr uint32_t kCopyRects = 0x1F2B40;
constexpr uint32_t kSetRenderTarget = 0x1F17E0;
constexpr uint32_t kSetRenderTargetEx = 0x1F97E0;
constexpr uint32_t kSetViewport = 0x1F2E50;
constexpr uint32_t kSetScissors = 0x1F3D20;
constexpr uint32_t kSetScreenSpaceOffset = 0x1F4040;
constexpr uint32_t kArgb = 0x06;
constexpr uint32_t kD24S8 = 0x2A;

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

class TargetsTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    // The base must have run, because the backend is built on its guest memory. The recording is
    // fetched before the move empties the local pointer, and shared ownership keeps it readable
    // for the test.
    auto backend = std::make_unique<gpu::testing::RecordingBackend>(mem);
    recording = backend->recording();
    CurrentBackend() = std::move(backend);
  }
  // Makes a new view of guest memory on each call; assignments through it write the guest's words.
  GuestViewport GuestCopy() { return env()[Guest<GuestViewport>{kGuestViewport}]; }

  std::shared_ptr<gpu::testing::Recording> recording;
  // Bound when the fixture is constructed, before SetUp resets the layer, so it relies on
  // GetDeviceState naming the same object throughout.
  gpu::DeviceState& state = *GetDeviceState();
};

TEST_F(TargetsTest, NoColourKeepsTheTargetReleasesTheDepthAndResetsTheViewport) {
  const uint32_t color = PlantSurface(320, 200, kArgb);
  const uint32_t depth = PlantSurface(320, 200, kD24S8);
  env().Store<u32>(kRenderTargetWord, color);
  env().Store<u32>(kDepthWord, depth);
  // Differs from the expected result in every field, so each value checked below must have been
  // rewritten.
  state.viewport = {10, 10, 20, 20, 0.5f, 0.6f};

  EXPECT_EQ(CallAt(kSetRenderTarget, {0, 0}).eax, 0u);

  // The kept target's reference is added again before the old one goes.
  ASSERT_EQ(reference_events.size(), 3u);
  // Three events and not four: depth 0 adds no reference.
  EXPECT_TRUE(reference_events[0].add && reference_events[0].resource == color);
  EXPECT_TRUE(!reference_events[1].add && reference_events[1].resource == color);
  EXPECT_TRUE(!reference_events[2].add && reference_events[2].resource == depth);
  EXPECT_EQ(env().Load<u32>(kRenderTargetWord), color);
  EXPECT_EQ(env().Load<u32>(kDepthWord), 0u);
  EXPECT_EQ(state.color_target.surface, color);
  EXPECT_EQ(state.color_target.format, kArgb << 8 | 0x10021);
  EXPECT_EQ(state.depth_target.surface, 0u);
  EXPECT_EQ(state.viewport.width, 320u);
  EXPECT_EQ(state.viewport.height, 200u);
  EXPECT_EQ(state.viewport.x, 0u);
  EXPECT_EQ(state.viewport.min_z, 0.0f);
  EXPECT_EQ(state.viewport.max_z, 1.0f);
  EXPECT_EQ(u32{GuestCopy().width()}, 320u);
  EXPECT_EQ(f32{GuestCopy().max_z()}, 1.0f);
}

TEST_F(TargetsTest, ANewTargetSetsTheViewportConstantsWithTheOffsetAndKeepsTheScissors) {
  // Set first, so that the later target change has an offset to carry into constant 59.
  CallAt(kSetScreenSpaceOffset, {Bits(0.5f), Bits(-0.25f)});
  state.scissor_count = 2;
  const uint32_t old_color = PlantSurface(640, 480, kArgb);
  env().Store<u32>(kRenderTargetWord, old_color);
  const uint32_t color = PlantSurface(512, 512, kArgb);

  CallAt(kSetRenderTargetEx, {color, 0, 0x1234});

  EXPECT_EQ(reference_events.size(), 2u);
  EXPECT_TRUE(reference_events[0].add && reference_events[0].resource == color);
  EXPECT_TRUE(!reference_events[1].add && reference_events[1].resource == old_color);
  EXPECT_EQ(state.viewport.width, 512u);
  EXPECT_EQ(state.vertex_constants[58], (gpu::Vec4{256.0f, -256.0f, gpu::kDepthScale24, 0.0f}));
  // Half of 512 plus the offset: 256 + 0.5 and 256 - 0.25. Constant 58 above holds the half sizes
  // without the offset, the height negated.
  EXPECT_EQ(state.vertex_constants[59], (gpu::Vec4{256.5f, 255.75f, 0.0f, 0.0f}));
  EXPECT_EQ(state.scissor_count, 2u);
}

TEST_F(TargetsTest, AViewportSwitchesTheScissorsOffAndNullKeepsTheViewport) {
  const uint32_t rects = PlantWords({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  CallAt(kSetScissors, {3, 1, rects});
  EXPECT_EQ(state.scissor_count, 3u);
  // Rectangle 2 starts at word 8, whose value is 9, and ends at word 11, whose value is 12.
  EXPECT_EQ(state.scissors[2].x1, 9);
  EXPECT_EQ(state.scissors[2].y2, 12);

  const uint32_t viewport = PlantWords({8, 16, 100, 50, Bits(0.25f), Bits(0.75f)});
  CallAt(kSetViewport, {viewport});
  EXPECT_EQ(state.scissor_count, 0u);
  EXPECT_EQ(state.scissors[2].x1, 9);  // kept, only switched off
  EXPECT_EQ(state.viewport.x, 8u);
  EXPECT_EQ(state.viewport.min_z, 0.25f);
  EXPECT_EQ(state.vertex_constants[59][0], 58.0f);
  EXPECT_EQ(u32{GuestCopy().y()}, 16u);

  // Null: the viewport stays, the scissors go off, the guest copy is written again.
  CallAt(kSetScissors, {1, 0, rects});
  // Spoils the guest width and constant 58, so that the checks below pass only if the null call
  // writes both again.
  GuestCopy().width() = 1;
  state.vertex_constants[58] = {};
  CallAt(kSetViewport, {0});
  EXPECT_EQ(state.scissor_count, 0u);
  EXPECT_EQ(state.viewport.width, 100u);
  EXPECT_EQ(u32{GuestCopy().width()}, 100u);
  EXPECT_EQ(state.vertex_constants[58][0], 50.0f);
}

TEST_F(TargetsTest, ScissorsKeepAtMostEightAndReadNothingForNone) {
  std::vector<uint32_t> words;
  // Each word holds its own index, so rectangle 7 covers 28 to 31 and its y2 must read 31.
  for (uint32_t i = 0; i < 12 * 4; ++i) words.push_back(i);
  const uint32_t rects = PlantBytes(words.data(), static_cast<uint32_t>(words.size() * 4));
  CallAt(kSetScissors, {12, 0, rects});
  EXPECT_EQ(state.scissor_count, 8u);
  EXPECT_EQ(state.scissors[7].y2, 31);

  CallAt(kSetScissors, {0, 0, 0});  // a null pointer is not read
  EXPECT_EQ(state.scissor_count, 0u);
}

TEST_F(TargetsTest, ClearHandsTheRectanglesOnlyWithACountAndAPointer) {
  // At an odd address: read bytewise.
  const uint32_t rects = Allocate(33) + 1;
  // The words run from 1 to 8, so the second rectangle is 5, 6, 7, 8. The 33 bytes hold two
  // 16-byte rectangles after the one-byte shift.
  for (uint32_t i = 0; i < 8; ++i) env().Store<u32>(rects + 4 * i, i + 1);
  CallAt(kClear, {2, 0, 3, 0xFF00FF00, Bits(1.0f), 7});
  CallAt(kClear, {0, rects, 3, 0, Bits(0.5f), 0});
  CallAt(kClear, {2, rects, 1, 0, Bits(0.5f), 0});
  const auto calls = recording->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{2, 3, 0xFF00FF00, Bits(1.0f), 7}));
  EXPECT_TRUE(calls[0].rects.empty());
  EXPECT_TRUE(calls[1].rects.empty());
  ASSERT_EQ(calls[2].rects.size(), 2u);
  EXPECT_EQ(calls[2].rects[1].x1, 5);
  EXPECT_EQ(calls[2].rects[1].y2, 8);
  EXPECT_EQ(calls[2].rect_address, rects);
}

TEST_F(TargetsTest, AClearWhoseRectanglesRunPastTheSpaceIsLeftOut) {
  const app::testing::LogCapture log;
  // At FFFFFF00 just 256 bytes remain below 4 GiB, room for 16 rectangles.
  CallAt(kClear, {0x10000000, 0xFFFFFF00, 1, 0, 0, 0});
  EXPECT_TRUE(recording->Calls().empty());
  EXPECT_TRUE(
      log.Has("d3d: Clear's 268435456 rectangles at FFFFFF00 run past the guest space; left out"))
      << log.Text();
}

TEST_F(TargetsTest, CopyRectsPassesTheSurfacesAndTheGuestPointersUnchanged) {
  const uint32_t source = PlantSurface(64, 64, kArgb);
  CallAt(kCopyRects, {source, 0x1000, 3, 0, 0x2000});
  const auto calls = recording->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{3, 0x1000, 0x2000}));
  EXPECT_EQ(calls[0].source.surface, source);
  EXPECT_EQ(calls[0].source.size, env().Load<u32>(source + 16));
  EXPECT_EQ(calls[0].destination.surface, 0u);
  EXPECT_EQ(calls[0].destination.format, 0u);
}

TEST_F(TargetsTest, WithTheSurfaceTraceOnClearAndCopyRectsFeedTheFramesLine) {
  const app::testing::LogCapture log;
  ResetSurfaceTraceForTest();
  const uint32_t target = PlantSurface(64, 64, kArgb);
  const uint32_t copy = PlantSurface(64, 64, kArgb);
  // These data words appear in the expected line as 80200000 and 80300000, with the top bit set.
  env()[Guest<SurfaceHeader>{target}].data() = 0x200000;
  env()[Guest<SurfaceHeader>{copy}].data() = 0x300000;
  CallAt(kSetRenderTarget, {target, 0});

  // Off: nothing is gathered.
  CallAt(kClear, {0, 0, 1, 0, 0, 0});
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  // The trace runs until this steady-clock time in milliseconds, here 20 seconds ahead; the store
  // of 0 further down ends it.
  app::SurfaceTraceUntil.store(now + 20000);
  CallAt(kClear, {0, 0, 1, 0, 0, 0});
  CallAt(kCopyRects, {target, 0, 1, copy, 0});
  TraceFrame(0x80100000);
  app::SurfaceTraceUntil.store(0);
  // One clear, not two: the call made before the trace was on must not be counted.
  EXPECT_TRUE(log.Has("| clears: 80200000 x1 | copies: 80200000>80300000(1) | locks: -\n"))
      << log.Text();
}

}  // namespace
}  // namespace qv::d3d::targets_test

/*
 * Feeds hand-built device states, resource headers and copies straight into the trace and checks,
 * through the captured log, the line a frame writes. No swap runs here: the helper Frame raises
 * presentCount and calls TraceFrame itself, so a test gathers first and then ends its frame
 * through Frame. The end time, the frame count and what was gathered live in process-wide state,
 * which SetUp puts back before a test. Data words go in as physical addresses and come out as
 * virtual ones, 0x00200000 as 80200000.
 */
#include "d3d/surface_trace.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "base/testing/log_capture.h"
#include "d3d/resource_waits.h"
#include "d3d/resources.h"
#include "d3d/swap.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::d3d::surface_trace_test {
namespace {

// The virtual form of physical 0x00100000: a target with that data word is the screen, and its
// draws and clears stay out of the lists.
constexpr uint32_t kScreen = 0x80100000;
constexpr uint32_t kTexture = 0x40001;
constexpr uint32_t kVertexBuffer = 0x00001;

// SurfaceTraceUntil holds milliseconds of the steady clock, so the end times the tests store have
// to come from this clock too.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

gpu::SurfaceRef Ref(uint32_t header, uint32_t physical_data) {
  return {header, physical_data, 0, 0};
}

class SurfaceTraceTest : public qv::testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    ResetSurfaceTraceForTest();
    ResetSwapForTest();
    app::SurfaceTraceUntil.store(NowMs() + 20000);
  }
  void TearDown() override {
    app::SurfaceTraceUntil.store(0);
    ResetSurfaceTraceForTest();
  }

  uint32_t Resource(uint32_t common, uint32_t data) {
    const uint32_t header = Allocate(ResourceHeader::kSize);
    const ResourceHeader r = env()[Guest<ResourceHeader>{header}];
    r.common() = common;
    r.data() = data;
    return header;
  }
  gpu::DeviceState State(gpu::SurfaceRef target, uint32_t texture = 0) {
    gpu::DeviceState s;
    s.color_target = target;
    s.textures[0] = texture;
    return s;
  }
  // The frame's line as the swap writes it (after its count), without the time stamp;
  // empty when none was written.
  std::string Frame(const app::testing::LogCapture& log, uint32_t screen = kScreen) {
    // The swap raises the count before it calls TraceFrame, so the first frame after SetUp is
    // number 1, here as there.
    presentCount.fetch_add(1);
    const size_t before = log.Text().size();
    TraceFrame(screen);
    const std::string added = log.Text().substr(before);
    const size_t at = added.find("trace: ");
    return at == std::string::npos ? "" : added.substr(at, added.find('\n', at) - at);
  }
};

TEST_F(SurfaceTraceTest, AFrameDrawingOnlyIntoTheScreenWritesNoLineAndCountsNothing) {
  app::testing::LogCapture log;
  const gpu::DeviceState screen = State(Ref(0x3000, 0x100000));
  TraceDraw(mem, screen);
  TraceClear(screen);
  EXPECT_EQ(Frame(log), "");
  // Not one of the 3000: that many frames drawing elsewhere still each write their line.
  const gpu::DeviceState other = State(Ref(0x3100, 0x200000));
  // Had the screen-only frame used up a line, the 3000th pass would already find the trace off.
  // The count is not raised here, so these lines share one frame number and are counted by their
  // clears part.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(SurfaceTraceOn());
    TraceClear(other);
    TraceFrame(kScreen);
  }
  EXPECT_EQ(log.Count("| clears: 80200000 x1 |"), 3000u);
  EXPECT_FALSE(log.Has("off again"));
  EXPECT_FALSE(SurfaceTraceOn());
  EXPECT_EQ(log.Count("trace: surfaces, off again"), 1u);
  EXPECT_EQ(app::SurfaceTraceUntil.load(), 0);
  EXPECT_FALSE(SurfaceTraceOn());  // said once
  EXPECT_EQ(log.Count("trace: surfaces, off again"), 1u);
}

TEST_F(SurfaceTraceTest, EachPartListsItsSurfacesInAddressOrderAndEmptyPartsShowADash) {
  app::testing::LogCapture log;
  const uint32_t texture = Resource(kTexture, 0x00300000);
  const uint32_t other_texture = Resource(kTexture, 0x00400000);
  const gpu::DeviceState off_screen = State(Ref(0x3000, 0x00200000), texture);
  for (int i = 0; i < 3; ++i) TraceDraw(mem, off_screen);
  EXPECT_EQ(Frame(log),
            "trace: frame 1: screen 80100000 0 draws | into targets: 80200000<-80300000 x3 | "
            "clears: - | copies: - | locks: -");

  // Screen draws are summed; entries go by target, then texture; no texture is 0.
  TraceDraw(mem, State(Ref(0x3000, 0x00200000), other_texture));
  TraceDraw(mem, State(Ref(0x3100, 0x00180000)));
  TraceDraw(mem, off_screen);
  // Data 0x00100000 is the screen, so this draw and the next go into the sum of 2, with a texture
  // bound or without.
  TraceDraw(mem, State(Ref(0x3200, 0x00100000), texture));
  TraceDraw(mem, State(Ref(0x3200, 0x00100000)));
  TraceClear(State(Ref(0x3000, 0x00200000)));
  TraceClear(State(Ref(0x3200, 0x00100000)));
  // No target at all still counts as a clear, listed under address 0, while the screen's clear
  // above is left out.
  TraceClear(State({}));
  TraceCopy(Ref(0x3000, 0x00200000), {}, 2);
  TraceLock(env(), texture);
  TraceLock(env(), texture);
  TraceLock(env(), Resource(kVertexBuffer, 0x00500000));  // not a texture or surface
  TraceLock(env(), 0);
  TraceLock(env(), 0xFFFFFFFC);  // past the space: ignored, not read
  EXPECT_EQ(Frame(log),
            "trace: frame 2: screen 80100000 2 draws | into targets: 80180000<-00000000 x1 "
            "80200000<-80300000 x1 80200000<-80400000 x1 | clears: 00000000 x1 80200000 x1 | "
            "copies: 80200000>00000000(2) | locks: 80300000 x2");

  // The frame started empty.
  EXPECT_EQ(Frame(log), "");
}

TEST_F(SurfaceTraceTest, LongPartsAreCutAndTheCopiesStopGrowing) {
  app::testing::LogCapture log;
  // 40 targets of 22 characters each: 880, cut to 600.
  for (uint32_t i = 0; i < 40; ++i) TraceDraw(mem, State(Ref(0x3000, 0x200000 + i * 0x1000)));
  // 30 locks of 12 characters: 360, cut to 300.
  for (uint32_t i = 0; i < 30; ++i) TraceLock(env(), Resource(kTexture, 0x600000 + i * 0x1000));
  // Each copy adds 21 characters: the 29th starts from 588, the 30th would from 609.
  for (int i = 0; i < 40; ++i) TraceCopy(Ref(0x3000, 0x200000), Ref(0x3100, 0x300000), 7);
  const std::string line = Frame(log);

  // Cuts out the text between a part's name and the next bar, or the line's end for the last part.
  // The blank before the first entry stays in, so sizes come out as whole entries.
  auto part = [&](const std::string& name) {
    const size_t from = line.find(name) + name.size();
    const size_t to = line.find(" |", from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
  };
  const std::string targets = part("into targets:");
  EXPECT_EQ(targets.size(), 604u);
  EXPECT_EQ(targets.substr(600), " ...");
  const std::string locks = part("locks:");
  EXPECT_EQ(locks.size(), 304u);
  EXPECT_EQ(locks.substr(300), " ...");
  const std::string copies = part("copies:");
  // The copies carry no cut mark: 28 entries make 588 characters, below 600, so one more goes in
  // and makes 609, and later ones are dropped whole.
  EXPECT_EQ(copies.size(), 29u * 21u);
  EXPECT_EQ(copies.substr(copies.size() - 21), " 80200000>80300000(7)");
}

TEST_F(SurfaceTraceTest, TheTraceEndsWhenItsTimeHasPassedAndDropsWhatItGathered) {
  app::testing::LogCapture log;
  TraceClear(State(Ref(0x3000, 0x200000)));
  // One millisecond in the past ends the trace at the next question, with the clear above still
  // unwritten; 80200000 must not turn up in the later line.
  app::SurfaceTraceUntil.store(NowMs() - 1);
  EXPECT_FALSE(SurfaceTraceOn());
  EXPECT_EQ(log.Count("trace: surfaces, off again"), 1u);
  EXPECT_EQ(app::SurfaceTraceUntil.load(), 0);

  // Switched on again: the next frame holds only what it gathered itself.
  app::SurfaceTraceUntil.store(NowMs() + 20000);
  ASSERT_TRUE(SurfaceTraceOn());
  TraceClear(State(Ref(0x3100, 0x300000)));
  EXPECT_EQ(Frame(log),
            "trace: frame 1: screen 80100000 0 draws | into targets: - | clears: 80300000 x1 | "
            "copies: - | locks: -");
}

}  // namespace
}  // namespace qv::d3d::surface_trace_test

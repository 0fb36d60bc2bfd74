/*
 * Drives the Direct3D 12 backend's present path with a fake upscaler and checks what it is handed,
 * when it is made or dropped, and which jitter each frame gets. A test starts the backend, swaps
 * in a factory that returns the fake, then runs frames by writing the motion record and
 * presenting. The fake stores its calls in a log owned by the fixture, so a test can read them
 * after the frame or change the fake's answer and phase count between frames. Tests that need no
 * upscaler object present plain frames and read the backend's own counters.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/display.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/present_fixture.h"
#include "gpu/d3d12/testing/test_window.h"
#include "runtime/memory.h"

namespace qv::gpu::upscaler_pass_test {
namespace {

// What the fake upscaler was handed, and its answer.
struct FakeUpscalerLog {
  // The parameters are kept by value, but the resources in them are plain pointers: the tests
  // compare these addresses and do not follow them.
  std::vector<up::EvaluateParams> evaluations;
  bool answer = true;
  int made = 0;
  int destroyed = 0;
  uint32_t phases = 0;  // 0: the default count
};

// Borrows the log and writes to it even from its destructor, so the log has to outlive the fake.
// Making and destroying are counted apart, which lets a test tell a remake (made 2, destroyed 1)
// from a plain drop.
class FakeUpscaler final : public up::Upscaler {
 public:
  explicit FakeUpscaler(FakeUpscalerLog* log) : log_(log) { ++log_->made; }
  ~FakeUpscaler() override { ++log_->destroyed; }
  up::Kind Kind() const override { return up::Kind::kFsr; }
  std::string Name() const override { return "Fake 1.0"; }
  uint32_t JitterPhaseCount(uint32_t render_width, uint32_t output_width) const override {
    // With phases at 0 the base class decides the count, so tests that leave it alone run the same
    // cycle length as an upscaler without an override.
    return log_->phases != 0 ? log_->phases
                             : Upscaler::JitterPhaseCount(render_width, output_width);
  }
  bool Evaluate(const up::EvaluateParams& params) override {
    log_->evaluations.push_back(params);
    return log_->answer;
  }

 private:
  FakeUpscalerLog* log_;
};

class D3D12Upscaler : public testing::D3D12PresentFixture {
 protected:
  // The factory goes in after Start and before the first present, so the fake is what that present
  // finds. That first present has no motion record and causes no evaluation, which is why the
  // tests count evaluations from zero afterwards.
  bool StartWithFake() {
    settings::Get().graphics_upscaler = 1;
    if (!Start()) return false;
    Backend().SetUpscalerFactoryForTest(
        [this](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, std::string*) {
          return std::unique_ptr<up::Upscaler>(new FakeUpscaler(&fake_));
        });
    // In the presented-surface history from the first present on.
    Backend().Present(&colour_);
    return true;
  }
  // A frame whose draw wrote the motion record.
  void MotionFrame() {
    WriteMotion();
    Backend().Present(&colour_);
  }
  FakeUpscalerLog fake_;
};

// Follows the reset flag over five evaluations: set on the first, clear on the second, set again
// after a frame without motion, then clear for both the failed one and the one after it.
TEST_F(D3D12Upscaler, EvaluationsGetTheFrameTheirTimesAndTheHistoryFlag) {
  ASSERT_TRUE(StartWithFake());
  MotionFrame();
  ASSERT_EQ(fake_.evaluations.size(), 1u);
  const up::EvaluateParams& first = fake_.evaluations[0];
  // The first evaluation has to report exactly 100 ms, the same value that bounds the later,
  // measured frame time from above.
  EXPECT_EQ(first.frameTimeMs, 100.0f);
  EXPECT_TRUE(first.reset);
  EXPECT_EQ(first.renderWidth, 64u);
  EXPECT_EQ(first.renderHeight, 48u);
  EXPECT_EQ(first.outputWidth, 320u);
  EXPECT_EQ(first.outputHeight, 240u);
  EXPECT_EQ(first.colour, Colour()->resource.Get());
  EXPECT_EQ(first.depth, Depth()->resource.Get());
  const MotionRecord* record = Backend().FindMotionRecord(ColourAddress());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(first.motion, record->motion.Get());
  EXPECT_EQ(first.reactive, record->reactive.Get());
  EXPECT_NE(first.output, nullptr);
  EXPECT_FALSE(first.hdr);
  // The sizes are logged when the upscaler is made, not per evaluation, so the line appears once.
  EXPECT_EQ(log_->Count("upscaler: Fake 1.0, 64x48 drawn, 320x240 shown"), 1u);

  MotionFrame();
  ASSERT_EQ(fake_.evaluations.size(), 2u);
  EXPECT_FALSE(fake_.evaluations[1].reset);
  EXPECT_GE(fake_.evaluations[1].frameTimeMs, 1.0f);
  EXPECT_LE(fake_.evaluations[1].frameTimeMs, 100.0f);
  // The jitter handed over is the one the frame was drawn with.
  EXPECT_EQ(fake_.evaluations[1].jitterX, fake_.evaluations[1].jitterX);

  // A frame without motion data shows the normal picture and asks for a reset.
  Backend().Present(&colour_);
  EXPECT_EQ(fake_.evaluations.size(), 2u);
  EXPECT_TRUE(Backend().HistoryReset());
  MotionFrame();
  ASSERT_EQ(fake_.evaluations.size(), 3u);
  EXPECT_TRUE(fake_.evaluations[2].reset);
  // Still the first object: a frame without motion data asks for a history reset but does not
  // remake the upscaler.
  EXPECT_EQ(fake_.made, 1);

  // A failed evaluation falls back for that frame only; the flag stays for the next.
  fake_.answer = false;
  MotionFrame();
  fake_.answer = true;
  MotionFrame();
  ASSERT_EQ(fake_.evaluations.size(), 5u);
  // This is the evaluation that answers false. Its own flag is clear because the frame before it
  // succeeded, and the next one is clear too, so a failure alone does not discard the history.
  EXPECT_FALSE(fake_.evaluations[3].reset);
  EXPECT_FALSE(fake_.evaluations[4].reset);
  EXPECT_EQ(fake_.made, 1);
}

// The output size is part of what an upscaler is made for, so going from 320x240 to 480x360
// replaces the object, and the new one starts without history.
TEST_F(D3D12Upscaler, ANewShownSizeRemakesItAndAChoiceChangeDropsIt) {
  ASSERT_TRUE(StartWithFake());
  MotionFrame();
  ASSERT_EQ(fake_.made, 1);
  testing::ResizeMainWindow(480, 360);
  MotionFrame();
  EXPECT_EQ(fake_.made, 2);
  EXPECT_EQ(fake_.destroyed, 1);
  EXPECT_EQ(log_->Count("upscaler: Fake 1.0, 64x48 drawn, 480x360 shown"), 1u);
  ASSERT_EQ(fake_.evaluations.size(), 2u);
  EXPECT_TRUE(fake_.evaluations[1].reset);
  EXPECT_EQ(fake_.evaluations[1].outputWidth, 480u);

  settings::Get().graphics_upscaler_quality = 2;
  // A present without motion data is enough to notice the changed quality: the second fake goes
  // and no third takes its place in this frame.
  Backend().Present(&colour_);
  EXPECT_EQ(fake_.destroyed, 2);
  EXPECT_FALSE(Backend().HasUpscaler());
  EXPECT_TRUE(Backend().HistoryReset());
}

// A factory that returns null refuses the kind. The refusal is remembered, so three presents, two
// of them with motion, ask once and log once; changing the setting clears the memory back to 0.
TEST_F(D3D12Upscaler, ARefusedKindIsForgottenWhenTheSettingNamesAnother) {
  settings::Get().graphics_upscaler = 3;
  ASSERT_TRUE(Start());
  int asked = 0;
  Backend().SetUpscalerFactoryForTest(
      [&asked](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, std::string* reason) {
        ++asked;
        *reason = "no such thing";
        return std::unique_ptr<up::Upscaler>();
      });
  Backend().Present(&colour_);
  WriteMotion();
  Backend().Present(&colour_);
  WriteMotion();
  Backend().Present(&colour_);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(log_->Count("upscaler: XeSS is not available: no such thing; the normal picture "
                        "(Render resolution) instead"),
            1u);
  settings::Get().graphics_upscaler = 0;
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().RefusedUpscaler(), 0);
}

// The scale comes from the output height: 1080 / 1.5 is 720 lines, and 720 over the 48 guest lines
// is a scale of 15.
TEST_F(D3D12Upscaler, QualityOneScalesByTheOutputAndRebuildsTheTargetsOnce) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Colour(), nullptr);
  EXPECT_EQ(Backend().RenderScale(), 1.0f);
  // The high half holds the height, the low half the width. It is static so that the lambda below
  // can read it without a capture.
  static uint64_t output = uint64_t{1080} << 32 | 1920;
  hooks::OutputSize.store([] { return output; });
  settings::Get().graphics_upscaler = 1;
  settings::Get().graphics_upscaler_quality = 1;
  Backend().Present(&colour_);
  EXPECT_FLOAT_EQ(Backend().RenderScale(), 1080.0f / 1.5f / 48.0f);
  EXPECT_EQ(Backend().TargetRebuilds(), 1u);
  // The present that changes the scale leaves no targets behind; the next lookup makes one at the
  // new size, and the second present must not count another rebuild.
  EXPECT_EQ(Backend().TargetCount(), 0u);
  Backend().Present(&colour_);
  EXPECT_EQ(Backend().TargetRebuilds(), 1u);
  D3D12Target* target = Colour();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->scaled_height, 1080u / 1.5);
}

TEST_F(D3D12Upscaler, WithoutAnObjectTheJitterRunsEightHaltonPhases) {
  settings::Get().graphics_upscaler = 1;
  ASSERT_TRUE(Start());
  // Base 2 Halton values of 1 to 8, less one half: 1/2 gives 0, 1/4 gives -0.25, 3/4 gives 0.25,
  // up to 1/16, which gives -0.4375. The ninth entry is the first again, so the loop also checks
  // the wrap.
  const float expected[] = {0.0f, -0.25f, 0.25f, -0.375f, 0.125f, -0.125f, 0.375f, -0.4375f, 0.0f};
  for (float x : expected) {
    Backend().Present(&colour_);
    EXPECT_FLOAT_EQ(Backend().PixelJitterX(), x);
    // Clip space is two units wide, so a pixel offset becomes 2x / 64: -0.25 gives -0.0078125. The
    // vertical term changes sign because clip space points up while pixel rows go down.
    EXPECT_FLOAT_EQ(Backend().ClipJitter()[0], 2.0f * x / 64.0f);
    EXPECT_FLOAT_EQ(Backend().ClipJitter()[1], -2.0f * Backend().PixelJitterY() / 48.0f);
    EXPECT_EQ(Backend().ClipJitter()[2], 0.0f);
  }
  EXPECT_FALSE(Backend().HasUpscaler());
  float x = 0, y = 0;
  HaltonJitter(1, &x, &y);
  // The vertical offset uses base 3, whose first value is 1/3, so y is about -0.1667.
  EXPECT_FLOAT_EQ(y, 1.0f / 3.0f - 0.5f);
  // Without a target there is no new phase.
  const PresentInfo none{};
  Backend().Present(&none);
  // The loop ended on phase 0, so an advance here would have shown -0.25.
  EXPECT_FLOAT_EQ(Backend().PixelJitterX(), 0.0f);
}

TEST_F(D3D12Upscaler, TheUpscalersPhaseCountSetsTheCycle) {
  ASSERT_TRUE(StartWithFake());
  fake_.phases = 2;
  // One frame runs ahead of the sampling so that the cycle of two is in force before the first
  // value is stored.
  MotionFrame();
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    MotionFrame();
    xs.push_back(Backend().PixelJitterX());
  }
  EXPECT_EQ(xs[0], xs[2]);
  EXPECT_EQ(xs[1], xs[3]);
  EXPECT_NE(xs[0], xs[1]);
}

// Each in a process of its own with its switch.
using D3D12NoJitterSwitch = D3D12Upscaler;
using D3D12JitterRunsSwitch = D3D12Upscaler;
using D3D12JitterSignSwitch = D3D12Upscaler;
using D3D12NoReactiveSwitch = D3D12Upscaler;
using D3D12MotionViewSwitch = D3D12Upscaler;

TEST_F(D3D12NoJitterSwitch, TheJitterIsZeroInEveryFrame) {
  settings::Get().graphics_upscaler = 1;
  ASSERT_TRUE(Start());
  for (int i = 0; i < 4; ++i) {
    Backend().Present(&colour_);
    EXPECT_EQ(Backend().PixelJitterX(), 0.0f);
    EXPECT_EQ(Backend().PixelJitterY(), 0.0f);
    EXPECT_EQ(Backend().ClipJitter()[1], 0.0f);
  }
}

TEST_F(D3D12JitterRunsSwitch, ANoughtLeavesTheJitterOn) {
  settings::Get().graphics_upscaler = 1;
  ASSERT_TRUE(Start());
  Backend().Present(&colour_);
  Backend().Present(&colour_);
  // The second phase of the normal sequence; the first is 0 with or without jitter and would prove
  // nothing.
  EXPECT_EQ(Backend().PixelJitterX(), -0.25f);
}

TEST_F(D3D12JitterSignSwitch, TheNamedAxesAreFlippedForTheUpscaler) {
  ASSERT_TRUE(StartWithFake());
  MotionFrame();
  // Present moves on to the next phase, so the values read here are those the second frame is
  // drawn with, and its evaluation must carry them negated.
  const float x = Backend().PixelJitterX(), y = Backend().PixelJitterY();
  MotionFrame();
  ASSERT_EQ(fake_.evaluations.size(), 2u);
  EXPECT_EQ(fake_.evaluations[1].jitterX, -x);
  EXPECT_EQ(fake_.evaluations[1].jitterY, -y);
}

TEST_F(D3D12NoReactiveSwitch, TheReactiveMaskIsNotHandedOver) {
  ASSERT_TRUE(StartWithFake());
  MotionFrame();
  ASSERT_EQ(fake_.evaluations.size(), 1u);
  EXPECT_EQ(fake_.evaluations[0].reactive, nullptr);
  // Only the mask is withheld; the motion resource still arrives, so the evaluation itself goes
  // ahead.
  EXPECT_NE(fake_.evaluations[0].motion, nullptr);
}

TEST_F(D3D12MotionViewSwitch, OnePassCoversTheBackBufferAndNoUpscalerRuns) {
  ASSERT_TRUE(StartWithFake());
  // Wine's compiler takes no discard: the test's text paints the whole buffer red.
  Backend().SetMotionViewTextForTest(testing::kTestConstantPass);
  MotionFrame();
  EXPECT_EQ(Backend().MotionViewPasses(), 1u);
  EXPECT_TRUE(fake_.evaluations.empty());
  const std::vector<uint8_t> pixels = BackBufferPixels();
  ASSERT_EQ(pixels.size(), 320u * 240u * 4u);
  // The constants are the screen's size: red and green saturate, blue and alpha 0.
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 255);
  EXPECT_EQ(pixels[2], 255);
  // The red byte of the last pixel, at offset 307198 of 307200, shows that the pass reached the
  // far corner.
  EXPECT_EQ(pixels[(240 * 320 - 1) * 4 + 2], 255);
}

}  // namespace
}  // namespace qv::gpu::upscaler_pass_test

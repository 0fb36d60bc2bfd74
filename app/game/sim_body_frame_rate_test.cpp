// The simulated bodies with the runtime's hooks in their patch slots: one second of resting,
// fading and growing elements at 60 and at 30 frames a second ends with the same alphas and
// the same scales.

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "app/game/quillby.h"
#include "game/bodies/testing/sim_body_fixture.h"

namespace qv::game::sim_body_frame_rate_test {
namespace {

using testing::kBody;
using testing::kElements;
using testing::kOtherElements;

constexpr u32 kCount = 4;

class SimBodyFrameRate : public testing::SimBodyFixture {
 protected:
  // Runs `frames` frames of `dt` over the elements at `elements`; gives alphas and scales.
  std::vector<std::array<f32, 3>> Run(u32 elements, u32 frames, f32 dt) {
    PlantBody(kCount, elements);
    const SimBody b = Body();
    b.fade_out() = 1;
    b.height_growth() = 1.02f;
    b.width_growth() = 0.99f;
    b.origin_y() = -100.0f;
    b.box_height() = 1000.0f;
    b.emit_cursor() = kCount;
    b.frame_time() = dt;
    for (u32 i = 0; i < kCount; ++i) {
      const SimBodyElement e = Element(i);
      e.alive() = 1;
      e.alpha() = 255;
      e.fade_step() = static_cast<s8>(3 + 4 * i);
      e.scale_x() = 1.0f + i;
      e.scale_y() = 2.0f;
    }
    for (u32 f = 0; f < frames; ++f) {
      for (u32 i = 0; i < kCount; ++i) StepElement(i);
    }
    std::vector<std::array<f32, 3>> out;
    for (u32 i = 0; i < kCount; ++i) {
      const SimBodyElement e = Element(i);
      out.push_back({static_cast<f32>(s16{e.alpha()}), e.scale_x(), e.scale_y()});
    }
    return out;
  }
};

TEST_F(SimBodyFrameRate, SixtyAndThirtyFramesASecondAgree) {
  quillby::InstallGameHooks();
  const auto at60 = Run(kElements, 60, 1.0f / 60.0f);
  const auto at30 = Run(kOtherElements, 30, 1.0f / 30.0f);
  for (u32 i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at60[i][0], at30[i][0]);
    EXPECT_LT(at60[i][0], 255.0f);
    EXPECT_NEAR(at60[i][1], at30[i][1], 1e-5f * at60[i][1]);
    EXPECT_NEAR(at60[i][2], at30[i][2], 1e-5f * at60[i][2]);
    EXPECT_NE(at60[i][2], 2.0f);
  }
}

}  // namespace
}  // namespace qv::game::sim_body_frame_rate_test

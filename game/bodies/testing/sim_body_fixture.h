#pragma once
// The fixture of the simulated bodies' tests: the image's constants of the bodies planted
// at natural values, a body record with its element array and element matrices (identity)
// in guest memory, a scripted rand that logs its draws, and the patch slots empty.

#include <memory>
#include <vector>

#include "game/bodies/sim_body.h"
#include "game/common/patch_hooks.h"
#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/bodies.h"

namespace qv::game::testing {

inline constexpr f32 kZero = 0.0f;
inline constexpr f32 kHalf = 2.0f;
inline constexpr f32 kPercent = 100.0f;
inline constexpr f32 kRadiusMargin = 1.5f;
inline constexpr f32 kElevationJitter = 0.25f;
inline constexpr f32 kMotionTime = 2.0f;
inline constexpr f32 kColourFade = 1.0f;
inline constexpr f32 kGrowthRate = 3.0f;
inline constexpr f32 kGrowthNeutral = 1.0f;
inline constexpr f32 kHalfTurn = 3.14159265f;
inline constexpr f32 kSpinRateA = 1000.0f;
inline constexpr f32 kSpinRateB = 0.05f;
inline constexpr u8 kDefaultColour[4] = {10, 20, 30, 40};

inline constexpr u32 kBody = 0x10800000;
inline constexpr u32 kElements = kBody + 0x400;
inline constexpr u32 kMatrices = kBody + 0x4000;
inline constexpr u32 kOtherElements = kBody + 0x8000;
inline constexpr u32 kMaxElements = 200;

class SimBodyFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  SimBody Body() { return env()[Guest<SimBody>{kBody}]; }
  SimBodyElement Element(u32 index) { return Body().Element(env(), index); }
  // A body of `count` elements at `elements`, each element matrix the identity.
  void PlantBody(u32 count, u32 elements = kElements);

  // The values rand gives in turn (0 once they run out), and the number of draws made.
  std::vector<u32> randoms;
  u32 draws = 0;

  void StepElement(u32 index) {
    CallCdecl<void>(sym::game::SimBodyStepElement.address, kBody, index);
  }
  void Step(u32 index) { CallCdecl<void>(sym::game::SimBodyStep.address, kBody, index); }
  void StepA(u32 index) { CallCdecl<void>(sym::game::SimBodyStepA.address, kBody, index); }
  void StepB(u32 index) { CallCdecl<void>(sym::game::SimBodyStepB.address, kBody, index); }

 private:
  std::unique_ptr<Fake<u32()>> rand_;
};

}  // namespace qv::game::testing

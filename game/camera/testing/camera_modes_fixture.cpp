/*
 * Puts into guest memory the constants and jump tables that the camera's mode routines read, then
 * gives the state a camera and a subject, so a routine can be run straight from its entry. The
 * host oracles pass their intermediate results through P, so they round as the control word asks
 * and can be compared closely with guest results. The look-at stays unreplaced by this fixture
 * until a test calls FakeLookAt.
 */
#include "game/camera/testing/camera_modes_fixture.h"

#include "game/common/image_data.h"
#include "runtime/math/math.h"
#include "symbols/game/camera.h"

namespace qv::game::testing {

void CameraModesFixture::SetUp() {
  CameraFixture::SetUp();
  PlantF32At(kCameraFrameDeltaCap.address, kDeltaCap);
  PlantF32At(kClockDivisor.address, kReferenceTime);
  PlantF32At(kCameraCappedDivisor.address, kCappedDivisor);
  PlantF32At(kFrameReadTolerance.address, kArrival);
  PlantF32At(kCameraTurnDivisor.address, kTurnDivisor);
  PlantF32At(kPatchWeight10.address, kEaseDivisor);
  PlantF32At(kOverlayWidthFraction.address, kSubjectSnap);
  PlantF32At(kCameraOffsetDivisor.address, kOffsetDivisor);
  PlantF32At(kCameraElevationBase.address, kElevationBase);
  PlantF32At(kCameraThreeQuarterTurnDegrees.address, 270.0f);
  PlantF32At(kFloatHalf.address, 0.5f);
  PlantF64At(kCameraNearJump.address, kNearJump);
  PlantF64At(kCameraShakeAtFraction.address, kShakeAtFraction);
  PlantF64At(kCameraShakeAngleScale.address, kShakeAngleScale);
  PlantF64At(kCameraShakeAtCentre.address, kShakeAtCentre);
  PlantF64At(kCameraShakeRightCentre.address, kShakeRightCentre);
  // Six selections share five case blocks: selections 1 and 3 both lead to block 1 at 0x5F6A4, and
  // selection 4 leads to block 3 at 0x5FADE.
  PlantSelections({0, 1, 2, 1, 3, 4});
  PlantJumpTableAt(kCameraModeTable, {kModeBlocks[0], kModeBlocks[1], kModeBlocks[2],
                                      kModeBlocks[3], kModeBlocks[4], kModeBlocks[5]});
  PlantJumpTableAt(kCameraResumeTable,
                   {kResumeBlocks[0], kResumeBlocks[1], kResumeBlocks[2], kResumeBlocks[3]});
  PlantJumpTableAt(
      kCameraModelViewTable,
      {kModelViewBlocks[0], kModelViewBlocks[1], kModelViewBlocks[2], kModelViewBlocks[3],
       kModelViewBlocks[4], kModelViewBlocks[5], kModelViewBlocks[6]});
  PlantJumpTableAt(kCameraBoxViewTable,
                   {kBoxViewBlocks[0], kBoxViewBlocks[1], kBoxViewBlocks[2], kBoxViewBlocks[3],
                    kBoxViewBlocks[4], kBoxViewBlocks[5], kBoxViewBlocks[6]});
  // The starting delta of 16 lies under kDeltaCap's 100, so a test of the cap has to store a
  // larger one.
  env().Store<f32>(kCameraFrameDelta.address, 16.0f);
  MakeCamera({0, 0, 0});
  subject = Allocate(CameraSubject::kSize);
  for (u32 i = 0; i < CameraSubject::kSize; i += 4) env().Store<u32>(subject + i, 0);
  // This follows the clearing loop, which would wipe it, and keeps the subject's direction from
  // having zero length.
  Subject().direction_x() = 1.0f;
  State().subject() = subject;
  State().orbit() = 1;
}

void CameraModesFixture::FakeLookAt() {
  look_at_ = std::make_unique<Fake<u32(u32, u32)>>(
      sym::game::CameraLookAt.address, [this](Env& g, u32 point, u32) {
        const CameraFrame f = g[CameraStateRecord(g).frame()];
        look_ats.push_back({LoadVec(point), f.yaw(), f.pitch(), f.distance()});
        return 1u;
      });
}

// The order of the sum, x and y first and then z, is part of the result, as each step is rounded.
// The vector must not have zero length. For (3, 0, 4) the sum is 25, the length 5 and the inverse
// 0.2, giving about (0.6, 0, 0.8).
Vec CameraModesFixture::Unit(Vec v) const {
  const double len =
      P(math::Sqrt(P(P(P(double{v[0]} * v[0]) + P(double{v[1]} * v[1])) + P(double{v[2]} * v[2]))));
  // Multiplying by a rounded inverse can differ in the last bit from dividing each component, so
  // the two are not interchangeable here.
  const double inv = P(1.0 / len);
  return {static_cast<f32>(P(v[0] * inv)), static_cast<f32>(P(v[1] * inv)),
          static_cast<f32>(P(v[2] * inv))};
}

// From (1, 2, 3) to (1, 5, 7) the running sum is 0, 9 and 25, and the result 5. The root is
// rounded just by the narrowing to a float.
f32 CameraModesFixture::Distance(Vec a, Vec b) const {
  double sum = 0;
  for (u32 i = 0; i < 3; ++i) {
    const double d = P(double{b[i]} - a[i]);
    sum = i == 0 ? P(d * d) : P(sum + P(d * d));
  }
  return static_cast<f32>(math::Sqrt(sum));
}

f32 CameraModesFixture::Wrap(f32 a) const {
  while (!(P(double{a} - 360.0) < 0)) a = static_cast<f32>(P(double{a} - 360.0));
  while (!(P(double{a} + 360.0) > 0)) a = static_cast<f32>(P(double{a} + 360.0));
  // This catches negative angles that the second loop leaves alone: -30 plus 360 is above 0, so
  // the loop does not run and the turn is added here, giving 330. An angle of 725 has already come
  // down through 365 to 5, and 360 to 0.
  if (a < 0) a = static_cast<f32>(P(double{a} + 360.0));
  return a;
}

void CameraModesFixture::SetGoal(f32 yaw, f32 pitch, f32 distance) {
  const CameraFrame goal = Goal();
  goal.yaw() = yaw;
  goal.pitch() = pitch;
  goal.distance() = distance;
}

void CameraModesFixture::PlantSelections(std::initializer_list<u32> blocks) {
  u32 i = 0;
  // The numbers are indices into kSelectionBlocks, so each must be below 5. Entries past the end
  // of a shorter list keep their former values.
  for (const u32 b : blocks) env().Store<u32>(kCameraSelectionTable + 4 * i++, kSelectionBlocks[b]);
}

}  // namespace qv::game::testing

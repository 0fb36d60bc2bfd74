#pragma once
// The fixture of the tests of the camera's modes: the constants of the modes planted at
// natural values, the image's jump tables with the case labels in their routines' order, an
// engine camera held in the state, a subject record, and a fake of the camera's look-at
// that logs the point and orbit it was asked for.

#include <memory>
#include <vector>

#include "game/camera/camera_modes.h"
#include "game/camera/testing/camera_fixture.h"
#include "game/testing/fake.h"
#include "runtime/guest.h"

namespace qv::game::testing {

inline constexpr u32 kSelectionBlocks[] = {0x5F698, 0x5F6A4, 0x5FAC6, 0x5FADE, 0x5FAF6};
inline constexpr u32 kModeBlocks[] = {0x63524, 0x6352B, 0x63532, 0x63539, 0x63540, 0x63547};
inline constexpr u32 kResumeBlocks[] = {0x62513, 0x6251A, 0x62521, 0x62528};
inline constexpr u32 kModelViewBlocks[] = {0x650C0, 0x650D2, 0x6510D, 0x65148,
                                           0x65183, 0x651BB, 0x651F3};
inline constexpr u32 kBoxViewBlocks[] = {0x654BF, 0x654D1, 0x65509, 0x65544,
                                         0x6557F, 0x655B7, 0x655EF};

// The natural values the fixture plants.
inline constexpr f32 kReferenceTime = 1000.0f;
inline constexpr f32 kDeltaCap = 100.0f;
inline constexpr f32 kCappedDivisor = 10.0f;
inline constexpr f32 kArrival = 0.01f;
inline constexpr f32 kTurnDivisor = 10.0f;
inline constexpr f32 kEaseDivisor = 10.0f;
inline constexpr f32 kSubjectSnap = 0.5f;
inline constexpr f32 kOffsetDivisor = 3.0f;
inline constexpr f32 kElevationBase = 10.0f;
inline constexpr f64 kNearJump = 0.1;
inline constexpr f64 kShakeAtFraction = 0.5;
inline constexpr f64 kShakeAngleScale = 2.0;
inline constexpr f64 kShakeAtCentre = 0.25;
inline constexpr f64 kShakeRightCentre = 0.75;

class CameraModesFixture : public CameraFixture {
 protected:
  void SetUp() override;

  struct LookAt {
    Vec point;
    f32 yaw, pitch, distance;
  };
  // Replaces the look-at with a fake that logs what it was asked for.
  void FakeLookAt();
  std::vector<LookAt> look_ats;

  void Run(u32 entry) { CallCdecl<void>(entry); }
  CameraSubject Subject() { return env()[Guest<CameraSubject>{subject}]; }
  CameraFrame Goal() { return env()[CameraStateRecord(env()).goal()]; }
  void SetGoal(f32 yaw, f32 pitch, f32 distance);
  // The selection table: selections 0 to 5 by case block index.
  void PlantSelections(std::initializer_list<u32> blocks);

  // The oracle of the engine's normalisation and of the camera's point distance.
  Vec Unit(Vec v) const;
  f32 Distance(Vec a, Vec b) const;
  // The angle wrap's oracle for angles within a turn or two of the range.
  f32 Wrap(f32 a) const;

  u32 subject = 0;

 private:
  std::unique_ptr<Fake<u32(u32, u32)>> look_at_;
};

}  // namespace qv::game::testing

#pragma once
// The scene of the actor's steps in levels 12, 6 and 30: the places fixture's children and
// image values, with the rails of level 12 (point i of a rail in lane i mod 4 at its
// position along the rail), the step's thresholds, windows and jump tables planted (class
// c picking the table's label c - 1, and a stray word past the labels), the held buttons,
// and the routines the steps call faked into the scene's log; the engine's vector and
// matrix routines run as built.

#include <array>
#include <bit>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/machines/testing/actor_places_fixture.h"
#include "game/testing/fake.h"

namespace qv::game::places_testing {

// The values the image's constants take in these tests.
constexpr u32 kStride = 4;
constexpr f32 kSpacing = 10.0f;  // between two points of a lane
constexpr f32 kFrameDivisor = 8.0f;
constexpr f32 kPlacedDistance = 2.0f;
constexpr f32 kWideBy = 0.5f;        // the box's widening in action 18
constexpr f32 kWideByOther = 0.25f;  // in other actions
constexpr f32 kRaise = 3.0f;         // the box's top raise and first lift
constexpr f32 kLift = 5.0f;          // the second lift
constexpr f64 kFirstWindowEnd = 0.25;
constexpr f64 kSecondWindowEnd = 0.75;
constexpr f32 kCurveNumerator18 = 6.0f;
constexpr f32 kCurveNumerator = 12.0f;
constexpr f64 kJumpCurveNumerator = 9.0;
constexpr f64 kJumpCurveDivisor = 2.0;
// The swing windows: lunge between Fe and Ff, return between Fb and Fa, rewind to Fc past
// Fd; the lunge's length.
constexpr f32 kFe = 0.1f;
constexpr f32 kFf = 0.3f;
constexpr f32 kFb = 0.5f;
constexpr f32 kFa = 0.7f;
constexpr f32 kFc = 0.6f;
constexpr f32 kFd = 0.8f;
constexpr f32 kLunge = 4.0f;
// The pad masks of buttons A and B.
constexpr u32 kButtonA = 0x10;
constexpr u32 kButtonB = 0x20;
constexpr u32 kRidden = 0x7100001;
constexpr u32 kCurveId = 7;
constexpr std::array<f32, 6> kBox = {10, 20, 30, -10, -20, -30};

// A float's bits, as the call log holds them.
inline u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

class ActorLevelsFixture : public ActorPlacesFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The handle of handle-table index i.
  static constexpr u32 HandleOf(u32 i) { return 0x2000200 + i; }
  // A rail child with `points` points from `first` along the rail, kind 3.
  u32 AddRail(u32 id, u32 points, u32 first);
  // A child of levels 6 and 30 with one point and curve entry kCurveId, of the sub-kind (0
  // plain), that the actor stands on with the box kBox, an identity matrix at the origin and
  // its curve parameter at the end.
  u32 StandOnStepChild(u32 id, u32 sub_kind = 0);
  std::vector<f32> Box() { return Floats(actor + 272, 6); }
  void SetClass(u32 action, u32 klass);
  void NameAction(u32 action);
  void SetFrame(u32 ms);
  void Hold(u32 buttons);
  void SetAction(u32 action) { Actor().index() = static_cast<s32>(action); }
  // The animation's progress the handle queries give.
  void SetProgress(f64 r) { animation_time = r * float_value; }
  std::vector<f32> Floats(u32 at, u32 count = 3);
  void StoreVector(u32 at, f32 x, f32 y, f32 z);
  // The actions applied, in order.
  std::vector<u32> Applied() const;
  // The handles HandleSetMatrix was given.
  std::vector<u32> Placed() const;
  u32 Stray() const { return stray_->address(); }

  std::set<u32> flagged;  // the handles whose flag is set
  f64 float_value = 2.0;
  // Whether the faked action switch sets +308.
  bool apply_sets_action = true;
  u32 stray_calls = 0;
  u32 ridden = 0;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
  std::unique_ptr<testing::Fake<u32()>> stray_;
};

}  // namespace qv::game::places_testing

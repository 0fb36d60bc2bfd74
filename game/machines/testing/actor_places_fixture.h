#pragma once
// The scene the tests of where the actor stands run in: walkable children with square quad
// points planted in list order, the motion code's actor words set, the image's thresholds
// planted with values of the tests' choosing, the facing switch's tables mapping selector
// i to the i-th handler, and the routines these functions call of other changes faked and
// recorded in the scene's call log. The engine's vector and matrix routines run as built.

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/testing/scene_fakes.h"

namespace qv::game::places_testing {

constexpr u32 kNone = 0xFFFFFFFF;
// The answers the image's values give in these tests.
constexpr f32 kNoRecordAnswer = 9001.0f;
constexpr f32 kNotOneAnswer = 9002.0f;
constexpr f32 kNoLinkAnswer = 9003.0f;
constexpr f32 kLinkSetAnswer = 9004.0f;
constexpr f32 kTooFarAnswer = 9005.0f;
constexpr f32 kNearLimit = 500.0f;   // a containing point farther is too far
constexpr f32 kBestLimit = 5000.0f;  // the best must lie below it
constexpr f64 kHeightLimit = -5.0;   // a patch less than 5 below the point is ignored
constexpr f32 kRangeLow = -1.0f;     // the range search's bounds
constexpr f32 kRangeHigh = 50.0f;
constexpr f32 kProbeOffset = 2.0f;   // also the path sample's step and a box divisor
constexpr f32 kSampleLimit = 10.0f;  // also the drawn normal's scale
constexpr f32 kCurveScale = 3.0f;
constexpr f64 kQuadWindow = 50.0;
constexpr f32 kObstacleRadius = 100.0f;
constexpr f32 kLowered = 1.0f;
// The respawn facing switch's handlers in the order the routine lists them, and a word
// that is none of them.
constexpr std::array<u32, 26> kFacingLabels = {
    0x109414, 0x1094A6, 0x109588, 0x10967C, 0x1096B7, 0x1096DB, 0x1096FF, 0x109726, 0x10984C,
    0x109937, 0x109AA6, 0x109B75, 0x109C1F, 0x109C84, 0x109CE6, 0x109D48, 0x109DF2, 0x109E57,
    0x109F7F, 0x109FA6, 0x10A0FD, 0x10A1E8, 0x10A2BA, 0x10A31F, 0x10A381, 0x10A477};
constexpr u32 kStrayFacing = 0x10A4F0;
// An inner table of a handler: its address and its labels, in the order the routine lists.
struct InnerPlan {
  u32 table;
  std::vector<u32> labels;
};
inline const std::vector<InnerPlan> kInnerPlans = {
    {kFacingInner4, {0x1096B7, 0x1096DB, 0x1096FF}},
    {kFacingInner9, {0x1099EC, 0x109A13, 0x109A37, 0x109A7F}},
    {kFacingInner10, {0x109AE2, 0x109B06, 0x109B2A, 0x109B4E}},
    {kFacingInner11, {0x109BB0, 0x109BD4, 0x109BF8}},
    {kFacingInner15, {0x109D83, 0x109DA7, 0x109DCB}},
    {kFacingInner21, {0x10A227, 0x10A24B, 0x10A26F, 0x10A293}},
    {kFacingInner25, {0x10A3C0, 0x10A3E7, 0x10A40B, 0x10A42F, 0x10A453}},
};

// A square quad point: its centre at (x, y, z), half its side.
struct Quad {
  f32 x, y, z, half;
};

class ActorPlacesFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A child of the kind (1 walkable) in list order, its table of the sub-kind holding the
  // quads; `handle` -1 keeps its points as stored, else its matrix (identity) places them.
  u32 AddWalkable(u32 id, u32 handle, const std::vector<Quad>& quads, u32 kind = 1,
                  u32 sub_kind = 1);
  // A child in list order without an attribute record.
  u32 AddBare(u32 id, u32 kind = 1);
  ChildListNode Node(u32 node) { return env()[Guest<ChildListNode>{node}]; }
  ChildMotion Attr(u32 node) { return env()[Guest<ChildMotion>{Node(node).motion()}]; }
  ChildKey Element(u32 node, u32 i);
  void Translate(u32 node, f32 x, f32 y, f32 z);
  u32 Vector(f32 x, f32 y, f32 z);
  void SetLevel(u32 level);
  void StandOn(u32 id, u32 spot);
  // The names of the logged calls, without the child list's lookups and walks.
  std::vector<std::string> CallNames() const;

  // What the faked routines answer.
  std::map<u32, u32> refresh_answer;  // by handle; 1 when not listed
  u32 look_ahead_answer = 0;
  f32 look_ahead_point[3] = {0, 0, 0};
  f64 curve_length = 0.0;
  // The curve's point at t is (t x curve_step[0], curve_y, t x curve_step[2]).
  f32 curve_step[3] = {1.0f, 0.0f, 0.0f};
  f32 curve_y = 0.0f;
  u32 boxes_answer = 0;
  u32 crosses_answer = 0;
  u32 test_mode_answer = 0;
  u32 select_answer = 0;
  f32 move_direction[3] = {0, 0, 1};

  std::vector<u32> order;

 private:
  template <class Sig, Convention C, class F>
  void On(u32 entry, F body);
  std::deque<std::shared_ptr<void>> fakes_;
};

}  // namespace qv::game::places_testing

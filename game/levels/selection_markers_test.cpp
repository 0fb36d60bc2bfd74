// The selection screen's helpers: the angle between two directions, an item's marker in and
// out of the world (a level without the node included), and the markers of items 0 to 8
// with their cues, on a screen record S beside the global world.

#include "game/levels/selection_markers.h"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/records/shell.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"

namespace qv::game::selection_markers_test {
namespace {

using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

class AngleDifferenceTest : public testing::GameFixture {};

// Plants the constants that the routine reads from memory, then compares signed angles. A
// threshold of 0.001 makes the vector (0.0005, -0.0005) count as null, so its case expects 0
// rather than a turn from 45 degrees.
TEST_F(AngleDifferenceTest, AngleDifferenceDegreesFollowsTheQuadrantRules) {
  PlantF32At(kFloatZero.address, 0.0f);
  PlantF32At(kPvsVisibleArea.address, 0.001f);
  PlantF32At(kCameraHalfTurn.address, 180.0f);
  PlantF64At(kCameraRadiansDivisor.address, 3.141592653589793);
  PlantF64At(kCameraDegreesFactor.address, 180.0);
  struct Case {
    f32 x1, y1, x2, y2;
    f32 degrees;
  };
  // The case ending at (-1, 1) takes the second quadrant: the slope -1 gives 45, and 180 - 45 =
  // 135. The one ending at (0, -1) skips the division, starts from 90 and is negated.
  for (const Case& c : std::vector<Case>{{1, 0, 0, 1, 90},
                                         {0, 1, 1, 0, -90},
                                         {0, 0, 1, 1, 0},
                                         {1, 1, 0.0005f, -0.0005f, 0},
                                         {1, 0, 0, -1, -90},
                                         {1, 0, -1, 0, 180},
                                         {1, 0, -1, 1, 135},
                                         {1, 1, 1, 0, -45}}) {
    EXPECT_NEAR(CallCdecl<f64>(sym::game::AngleDifferenceDegrees.address, c.x1, c.y1, c.x2, c.y2),
                c.degrees, 1e-4)
        << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  }
  // The quotient 1 / 3 is rounded to single precision before its arc tangent.
  EXPECT_EQ(static_cast<f32>(
                CallCdecl<f64>(sym::game::AngleDifferenceDegrees.address, 1.0f, 0.0f, 3.0f, 1.0f)),
            static_cast<f32>(std::atan(static_cast<f64>(1.0f / 3.0f)) / 3.141592653589793 * 180.0));
}

// Item i's marker pair for flag slot j has the ids 0x4000100 + 16 i + 2 j and one more, on
// objects 0x2000100 + 16 i + 2 j and one more; item 7's pair is 0x4000180 and 0x4000181.
class SelectionMarkersTest : public testing::LevelsFixture {
 protected:
  // Gives S and the global world different tables and engine worlds, so that a call made with the
  // wrong record shows up in the log as a wrong word.
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    Env g = env();
    // The holder's second word is the engine world: 0x5000 for the global world, and 0x5002 for S
    // below.
    World().world_holder() = Guest<WorldHolder>{PlantWords({0, 0x5000})};
    s = PlantRecord<WorldRoot>().address;
    S().object_table() = Guest<ObjectTable>{0x6100};
    S().child_list_owner() = Guest<ChildListOwner>{0x6200};
    S().world_holder() = Guest<WorldHolder>{PlantWords({0, 0x5002})};
    for (u32 i = 0; i < 7; ++i) {
      for (u32 j = 0; j < 4; ++j) {
        for (u32 b = 0; b < 2; ++b) {
          // Item 1, slot 3, first marker gives 16 + 6 = 22, hence id 0x4000116 on object
          // 0x2000116.
          const u32 n = 16 * i + 2 * j + b;
          // Writes the layout that the routine reads: 32 bytes an item, 8 a flag slot, 4 a marker
          // id.
          g.Store<u32>(kMarkerPairs + 32 * i + 8 * j + 4 * b, 0x4000100 + n);
          AddChild(0x4000100 + n, 0x2000100 + n);
        }
      }
    }
    g.Store<u32>(kLastItemMarkerA, 0x4000180);
    g.Store<u32>(kLastItemMarkerB, 0x4000181);
    AddChild(0x4000180, 0x2000180);
    AddChild(0x4000181, 0x2000181);
    // The labels are planted in item order, so item i reaches case i, and the flags and cues
    // expected below rely on that.
    PlantCases(kMarkSelectedTable, kSelectedLabels);
    PlantCases(kMarkDeselectedTable, kDeselectedLabels);
    Logged<kThis, u32, u32, u32, u32, u32, u32>(sym::game::HandleSetTimedMode.address,
                                                [](Env&, u32, u32, u32, u32, u32) { return 0u; });
    Heard<kThis, u32, u32>(sym::game::HandlePauseAnimation.address);
    Heard<kPlain, u32, u32>(sym::game::BodyBurstSpawn.address);
    Heard<kPlain, u32>(sym::game::ForEachSlotOfTen.address);
  }
  // Returns an accessor by value; assignments through it still land in the planted record.
  WorldRoot S() { return env()[Guest<WorldRoot>{s}]; }
  void SetFlags(const std::vector<u32>& flags) {
    // Clears flags 2 to 30, the whole span used by items 0 to 7, so that nothing carries over from
    // the previous case.
    for (u32 k = 2; k <= 30; ++k) env()[CurrentShell(env())].state().stage_flags()[k] = 0;
    for (const u32 k : flags) env()[CurrentShell(env())].state().stage_flags()[k] = 1;
  }
  // Collects one argument word from each logged call of that name, in call order. Word 1 is the
  // handle in calls that take an object table first; word 0 is the cue of PlaySoundCue.
  std::vector<u32> Handles(const char* name, u32 word) {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[word]);
    return out;
  }

  // Copies of the labels in the implementation's unnamed namespace, which cannot be reached from
  // here; both sets must change together.
  static constexpr std::array<u32, 7> kSelectedLabels = {0xAACD2, 0xAACEC, 0xAAD03, 0xAAD1A,
                                                         0xAAD31, 0xAAD48, 0xAAD5F};
  static constexpr std::array<u32, 7> kDeselectedLabels = {0xAAF11, 0xAAF21, 0xAAF31, 0xAAF41,
                                                           0xAAF51, 0xAAF61, 0xAAF71};
  u32 s = 0;
};

// Compares the entire log, so the order of calls and the absence of extra ones are checked as well
// as the arguments.
TEST_F(SelectionMarkersTest, HighlightMarkerUsesTheGlobalTableAndSsPosition) {
  // The marker's object has a frame, so that its position is an address of its own.
  AddObject(0x2000102);
  // The expected burst position is the address of the position inside the modelling matrix of the
  // object's frame.
  const u32 position = FrameOf(0x2000102) + Frame::kModelling + Matrix::kPosition;
  CallCdecl<void>(sym::game::HighlightMarker.address, s, 0x4000102u);
  const u32 table_word = World().object_table().Get().address;
  EXPECT_EQ(log, (std::vector<SceneCall>{
                     {"ChildListFindById", {0x6200, 0x4000102}},
                     {"HandleSetTimedMode", {table_word, 0x2000102, 0, 2, 1}},
                     {"HandlePauseAnimation", {table_word, 0x2000102}},
                     {"HandleGetPosition", {0x6100, 0x2000102}},
                     {"BodyBurstSpawn", {0x5000, position}},
                 }));
  ClearLog();
  CallCdecl<void>(sym::game::UnhighlightMarker.address, s, 0x4000102u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ChildListFindById", {0x6200, 0x4000102}},
                                         {"HandleResumeAnimation", {table_word, 0x2000102, 1}},
                                         {"ForEachSlotOfTen", {0x5002}}}));
  // The first id is the no-marker value and the second belongs to no planted child, so both ways
  // of finding no node are covered.
  for (const u32 id : {0x4000000u, 0x4000999u}) {
    ClearLog();
    CallCdecl<void>(sym::game::HighlightMarker.address, s, id);
    CallCdecl<void>(sym::game::UnhighlightMarker.address, s, id);
    // A sum of 0 means that neither routine went past its lookup for this id.
    EXPECT_EQ(CallsOf("HandleSetTimedMode").size() + CallsOf("HandleResumeAnimation").size(), 0u);
  }
}

// Runs selection and then deselection on the same flags and expects both to touch the same handles
// in the same order.
TEST_F(SelectionMarkersTest, MarkItemSelectedAndDeselectedOverItemsZeroToEight) {
  struct Case {
    u32 item;
    std::vector<u32> flags;
    std::vector<u32> handles;  // the markers touched, in order
    std::vector<u32> cues;
  };
  // Item 2 owns flags 22 to 25, so 18 and 26 test both sides of its group. Item 6 ignores flag 30,
  // which belongs to item 7. Item 0x108 is cut to its low byte, 8, and is rejected like item 8
  // even with flags set.
  const std::vector<Case> cases = {
      {0, {15}, {0x2000102, 0x2000103}, {0x2000006}},
      {1, {18, 21}, {0x2000110, 0x2000111, 0x2000116, 0x2000117}, {0x2000007}},
      {2, {18, 26}, {}, {}},  // none of its own: no cue
      {3,
       {6, 7, 8, 9},
       {0x2000130, 0x2000131, 0x2000132, 0x2000133, 0x2000134, 0x2000135, 0x2000136, 0x2000137},
       {0x2000009}},
      {4, {13}, {0x2000146, 0x2000147}, {0x200000A}},
      {5, {26}, {0x2000150, 0x2000151}, {0x200000B}},
      {6, {2, 30}, {0x2000160, 0x2000161}, {0x200000C}},
      {7, {30}, {0x2000180, 0x2000181}, {0x200000D}},
      {7, {29}, {}, {}},
      {8, {2, 6, 10, 14, 18, 22, 26, 30}, {}, {}},
      {0x108, {2, 30}, {}, {}},
  };
  for (const Case& c : cases) {
    SetFlags(c.flags);
    ClearLog();
    CallCdecl<void>(sym::game::MarkItemSelected.address, s, c.item);
    // HandlePauseAnimation runs once for each highlighted marker, so its handles serve as the list
    // of markers touched.
    EXPECT_EQ(Handles("HandlePauseAnimation", 1), c.handles) << "selected " << c.item;
    EXPECT_EQ(Handles("PlaySoundCue", 0), c.cues) << "selected " << c.item;
    // Only item 7 sounds its cue ahead of its markers, so the order is checked for it alone.
    if (c.item == 7 && !c.cues.empty()) {
      EXPECT_EQ(log.front(), (SceneCall{"PlaySoundCue", {0x200000D, 0}})) << "the cue first";
    }
    ClearLog();
    CallCdecl<void>(sym::game::MarkItemDeselected.address, s, c.item);
    EXPECT_EQ(Handles("HandleResumeAnimation", 1), c.handles) << "deselected " << c.item;
    EXPECT_TRUE(CallsOf("PlaySoundCue").empty());
  }
}

TEST_F(SelectionMarkersTest, SetItemMarkerInWorldSkipsAnItemWithoutANode) {
  Env g = env();
  // Entry 2 borrows an id that SetUp planted for item 1, slot 1 (16 + 2 = 0x12), so it resolves to
  // object 0x2000112.
  g.Store<u32>(kItemMarkerIds + 4 * 2, 0x4000112);
  g.Store<u32>(kItemMarkerIds + 4 * 3, 0x4000999);
  // The high bytes are set on purpose: only the low byte, 2, may choose the entry.
  CallCdecl<void>(sym::game::SetItemMarkerInWorld.address, s, 0xFFFFFF02u, 1u);
  EXPECT_EQ(log, (std::vector<SceneCall>{
                     {"ChildListFindById", {0x6200, 0x4000112}},
                     {"HandleSetInWorld", {World().object_table().Get().address, 0x2000112, 1, 0}},
                 }));
  ClearLog();
  CallCdecl<void>(sym::game::SetItemMarkerInWorld.address, s, 3u, 0u);
  // The failed lookup is the only call logged, so no handle reached HandleSetInWorld.
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ChildListFindById", {0x6200, 0x4000999}}}));
}

}  // namespace
}  // namespace qv::game::selection_markers_test

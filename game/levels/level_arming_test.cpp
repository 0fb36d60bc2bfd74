// The arming series with and without the stop and for a handle of no object, the animation
// restart by handle, and the box touch test: the corners by their bits, the rows in order,
// the first hit ending it, the boxes' roles, and the two null boxes.

#include "game/levels/level_arming.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/level_record_fixture.h"

namespace qv::game::level_arming_test {
namespace {

using testing::GuestAssertion;
using testing::SceneCall;

class LevelArmingTest : public testing::LevelRecordFixture {
 protected:
  void SetUp() override {
    LevelRecordFixture::SetUp();
    // Row r names corners r mod 8, r + 3 mod 8 and 7 - r mod 8.
    for (u32 r = 0; r < 12; ++r) {
      env().Store<u16>(kBoxSurfaceTriangleTable + 6 * r, static_cast<u16>(r % 8));
      env().Store<u16>(kBoxSurfaceTriangleTable + 6 * r + 2, static_cast<u16>((r + 3) % 8));
      env().Store<u16>(kBoxSurfaceTriangleTable + 6 * r + 4, static_cast<u16>(7 - r % 8));
    }
    one = PlantBox(1.0f);
    two = PlantBox(100.0f);
  }
  // A box whose A corner is (base, base + 1, base + 2) and B corner (base + 10, ...).
  u32 PlantBox(f32 base) {
    const u32 box = Allocate(24);
    for (u32 i = 0; i < 3; ++i) {
      env().Store<f32>(box + 4 * i, base + static_cast<f32>(i));
      env().Store<f32>(box + 12 + 4 * i, base + 10.0f + static_cast<f32>(i));
    }
    return box;
  }
  // The triangle test's words for row r of the box: the other box, then the three corners.
  static std::vector<u32> Row(u32 r, f32 base, u32 other) {
    std::vector<u32> words = {other};
    for (const u32 c : {r % 8, (r + 3) % 8, 7 - r % 8}) {
      for (u32 axis = 0; axis < 3; ++axis) {
        const f32 from_b = ((c >> axis) & 1) != 0 ? 0.0f : 10.0f;
        words.push_back(Bits(base + from_b + static_cast<f32>(axis)));
      }
    }
    return words;
  }
  u32 one = 0;
  u32 two = 0;
};

TEST_F(LevelArmingTest, LevelArmHandleObjectRunsItsSeriesInOrderAndStopsOnlyWhenAsked) {
  AddObject(0x2A0);
  for (const u32 handle : {0x2A0u, 0x2A4u}) {
    for (const u32 stop : {0u, 1u}) {
      SCOPED_TRACE(stop);
      ClearLog();
      CallThiscall<void>(sym::game::LevelArmHandleObject.address, record, handle, 2.5f, 1u, stop,
                         7u);
      std::vector<SceneCall> expected = {{"HandleSetAnimationModes", {table, handle, 1}},
                                         {"HandleSetTimedMode", {table, handle, 0, 1, 1}},
                                         {"HandleSetFlag4", {table, handle, 1}},
                                         {"HandleSetLinkedValue", {table, handle, 7, Bits(2.5f)}},
                                         {"HandleSetInWorld", {table, handle, 1, 0}}};
      if (stop != 0) expected.push_back({"HandleStopAnimation", {table, handle}});
      EXPECT_EQ(log, expected);
    }
  }
}

TEST_F(LevelArmingTest, HandleRestartAnimationRestartsOnlyAnObjectFound) {
  const u32 object = AddObject(0x2A0);
  CallThiscall<void>(sym::game::HandleRestartAnimation.address, table, 0x2A4u);
  EXPECT_TRUE(log.empty());
  CallThiscall<void>(sym::game::HandleRestartAnimation.address, table, 0x2A0u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ObjectRestartAnimation", {object}}}));
}

TEST_F(LevelArmingTest, BoxSurfaceHitsBoxTestsTheFirstBoxsTwelveTrianglesAgainstTheSecond) {
  struct Case {
    u32 first, second;
    f32 base;
    u32 hit_row;
    u32 result, rows;
  } cases[] = {{one, two, 1.0f, ~0u, 0, 12},
               {one, two, 1.0f, 4, 1, 5},
               {two, one, 100.0f, 0, 1, 1},
               {two, one, 100.0f, 11, 1, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit_row);
    ClearLog();
    triangles = 0;
    hit_row = c.hit_row;
    EXPECT_EQ(CallStdcall(sym::game::BoxSurfaceHitsBox.address, c.first, c.second), c.result);
    std::vector<SceneCall> expected;
    for (u32 r = 0; r < c.rows; ++r)
      expected.push_back({"TriangleBoxTest", Row(r, c.base, c.second)});
    EXPECT_EQ(log, expected);
  }
}

TEST_F(LevelArmingTest, BoxSurfaceHitsBoxReportsANullBoxWithItsLine) {
  PlantTextAt(kBoxOneAssertText, "b1");
  PlantTextAt(kBoxTwoAssertText, "b2");
  PlantTextAt(kBoxAssertFile, "box.cpp");
  env().Store<u32>(kBoxAssertLine, 200);
  struct Case {
    u32 first, second;
    const char* expression;
    u32 line;
  } cases[] = {{0, two, "b1", 201}, {one, 0, "b2", 202}, {0, 0, "b1", 201}};
  for (const Case& c : cases) {
    try {
      CallStdcall(sym::game::BoxSurfaceHitsBox.address, c.first, c.second);
      ADD_FAILURE() << "no assertion";
    } catch (const GuestAssertion& a) {
      EXPECT_EQ(a.expression, c.expression);
      EXPECT_EQ(a.file, "box.cpp");
      EXPECT_EQ(a.line, c.line);
    }
  }
  EXPECT_TRUE(CallsOf("TriangleBoxTest").empty());
}

}  // namespace
}  // namespace qv::game::level_arming_test

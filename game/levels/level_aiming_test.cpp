// The orientation helpers: the up row between two points, the turns toward a point in x
// and z that keep at.y (so a tilted matrix stays tilted), the display turned toward the
// actor and scaled in place, and the actor's one turn per start flag.

#include "game/levels/level_aiming.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/levels/testing/level_record_fixture.h"

namespace qv::game::level_aiming_test {
namespace {

using testing::SceneCall;

// Plants points and matrices in guest memory, so that the routines run through their symbol
// addresses and calling conventions.
class LevelAimingTest : public testing::LevelRecordFixture {
 protected:
  u32 PlantPoint(f32 x, f32 y, f32 z) {
    const u32 p = Allocate(12);
    env().Store<f32>(p, x);
    env().Store<f32>(p + 4, y);
    env().Store<f32>(p + 8, z);
    return p;
  }
  u32 PlantMatrix(f32 fill) {
    const u32 m = Allocate(64);
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, fill);
    // Overwrites the fourth word of the right row after the fill. The nonzero value lets a test
    // see that the call brought this word to 0.
    env().Store<u32>(m + 12, 0x20003);
    return m;
  }
  // Offsets 0, 16, 32 and 48 give the right, up, at and position rows, without the fourth word of
  // each.
  std::vector<f32> Row(u32 m, u32 offset) {
    return {env().Load<f32>(m + offset), env().Load<f32>(m + offset + 4),
            env().Load<f32>(m + offset + 8)};
  }
  // The size check guards the indexing below. When it fails it leaves this helper only, and the
  // calling test goes on.
  static void Near(const std::vector<f32>& got, const std::vector<f32>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
  }
};

TEST_F(LevelAimingTest, MatrixAlignUpBetweenBuildsTheRowsFromTheUpDirection) {
  // Filling with 7 shows that the three direction rows are fully replaced, while the position row
  // must still hold 7 afterwards.
  const u32 m = PlantMatrix(7.0f);
  CallStdcall<void>(sym::game::MatrixAlignUpBetween.address, PlantPoint(1.0f, 1.0f, 1.0f),
                    PlantPoint(4.0f, 5.0f, 1.0f), m);
  Near(Row(m, 16), {0.6f, 0.8f, 0.0f});
  Near(Row(m, 0), {0.0f, 0.0f, -1.0f});
  Near(Row(m, 32), {-0.8f, 0.6f, 0.0f});
  EXPECT_EQ(Row(m, 48), (std::vector<f32>{7.0f, 7.0f, 7.0f})) << "the position stays";
  EXPECT_EQ(env().Load<u32>(m + 12), 0u);
}

TEST_F(LevelAimingTest, MatrixFaceTowardXZKeepsAtYSoATiltedMatrixStaysTilted) {
  for (const f32 tilt : {0.0f, 0.75f}) {
    SCOPED_TRACE(tilt);
    const u32 m = PlantMatrix(0.0f);
    // Offset 36 is at.y, 4 is right.y and 16 is up.x. The turn must keep 0.25 in right.y and
    // shorten the up row from 2 to 1.
    env().Store<f32>(m + 36, tilt);
    env().Store<f32>(m + 4, 0.25f);
    env().Store<f32>(m + 16, 2.0f);
    // The points' heights, 9 and -9, differ widely to show that they play no part.
    CallStdcall<void>(sym::game::MatrixFaceTowardXZ.address, PlantPoint(1.0f, 9.0f, 1.0f),
                      PlantPoint(4.0f, -9.0f, 5.0f), m);
    // The length includes the tilt: 5 for tilt 0, and about 5.056 for 0.75.
    const f32 n = std::sqrt(9.0f + tilt * tilt + 16.0f);
    Near(Row(m, 32), {3.0f / n, tilt / n, 4.0f / n});
    Near(Row(m, 16), {1.0f, 0.0f, 0.0f});
    Near(Row(m, 0), {4.0f / n, 0.25f, -3.0f / n});
    EXPECT_EQ(env().Load<u32>(m + 12), 0u);
  }
}

TEST_F(LevelAimingTest, MatrixFaceActorScaledTurnsTheDisplayTowardTheActorAndScalesInPlace) {
  const u32 m = R().display_matrix();
  // Zeroing comes before the position is planted, since the position row is part of this matrix.
  for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, 0.0f);
  env().Store<f32>(m + 20, 1.0f);
  for (u32 k = 0; k < 3; ++k) R().display_position()[k] = 1.0f + static_cast<f32>(k);
  // From (1, 3) to (4, -1) in x and z the step is (3, -4), so at is (0.6, 0, -0.8) before the
  // display scale of 8 is applied.
  Actor().position()[0] = 4.0f;
  Actor().position()[2] = -1.0f;
  CallThiscall<void>(sym::game::MatrixFaceActorScaled.address, record, m);
  Near(Row(m, 32), {0.6f * 8.0f, 0.0f, -0.8f * 8.0f});
  Near(Row(m, 0), {-0.8f * 8.0f, 0.0f, -0.6f * 8.0f});
  Near(Row(m, 16), {0.0f, 8.0f, 0.0f});
  // The scale must leave the position row alone.
  EXPECT_EQ(Row(m, 48), (std::vector<f32>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(env().Load<u32>(m + 12), 0u);
}

TEST_F(LevelAimingTest, ActorFaceMoveDirectionTurnsOncePerStartFlag) {
  for (u32 k = 0; k < 3; ++k) Actor().direction()[k] = 0.5f * static_cast<f32>(k);
  env()[kFaceMoveStartFlag] = 1;
  // The second call finds the flag cleared, so the log holds two entries and not four.
  for (u32 call = 0; call < 2; ++call) {
    CallCdecl<void>(sym::game::ActorFaceMoveDirection.address);
  }
  EXPECT_EQ(env()[kFaceMoveStartFlag], 0u);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].name, "GetMoveDirection");
  EXPECT_EQ(log[0].words[0], actor);
  EXPECT_EQ(log[0].words[2], 2u);
  // The move direction (0.5, 0, -0.5) comes before the actor's own direction (0, 0.5, 1).
  EXPECT_EQ(log[1], (SceneCall{"OrientActorMatrix",
                               {actor, Bits(0.5f), Bits(0.0f), Bits(-0.5f), Bits(0.0f), Bits(0.5f),
                                Bits(1.0f)}}));
}

}  // namespace
}  // namespace qv::game::level_aiming_test

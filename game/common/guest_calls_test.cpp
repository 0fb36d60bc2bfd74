#include "game/common/guest_calls.h"

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"

namespace qv::game::guest_calls_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// The case labels a routine lists, in its order.
constexpr u32 kLabels[] = {0x12020, 0x12000, 0x12010};

TEST_F(GameFixture, JumpTableWordSelectsItsListedCase) {
  const u32 table = PlantJumpTable({0x12000, 0x12010, 0x12020, 0x12000});
  Env g = env();
  EXPECT_EQ(JumpTableCase(g, table, 0, kLabels), 1u);
  EXPECT_EQ(JumpTableCase(g, table, 1, kLabels), 2u);
  EXPECT_EQ(JumpTableCase(g, table, 2, kLabels), 0u);
  EXPECT_EQ(JumpTableCase(g, table, 3, kLabels), 1u);
}

TEST_F(GameFixture, JumpTableWordMatchingNoneReachesCallIndirect) {
  u32 jumped = 0;
  Fake<void()> elsewhere([&] { ++jumped; });
  const u32 table = PlantJumpTable({0x12000, elsewhere.address()});
  Env g = env();
  EXPECT_EQ(JumpTableCase(g, table, 1, kLabels), kJumpedAway);
  EXPECT_EQ(jumped, 1u);
  // Where the routine states the case for an unmatched word, nothing is called.
  EXPECT_EQ(JumpTableCase(g, table, 1, kLabels, 2), 2u);
  EXPECT_EQ(jumped, 1u);
}

using GameFixtureDeathTest = GameFixture;

TEST_F(GameFixtureDeathTest, JumpTableWordOfUntranslatedCodeTraps) {
  const u32 table = PlantJumpTable({0x12003});  // no routine starts there
  Env g = env();
  EXPECT_DEATH(JumpTableCase(g, table, 0, kLabels), "indirect call to unknown code");
}

}  // namespace
}  // namespace qv::game::guest_calls_test

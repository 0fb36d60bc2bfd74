// The focus predicates over the actor's index, marker, id and spot.

#include "game/components/focus.h"

#include <gtest/gtest.h>

#include "game/records/actor_record.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/components.h"

namespace qv::game::focus_test {
namespace {

using testing::GameFixture;

class FocusTests : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    actor = Allocate(ActorRecord::kSize);
    env().Store<u32>(kActorPointer.address, actor);
  }
  ActorRecord A() { return env()[Guest<ActorRecord>{actor}]; }
  // Only the low byte of the returned register is the answer, so the rest is masked off before
  // comparing.
  u32 Ask(u32 entry) { return CallCdecl(entry) & 0xFF; }
  u32 actor = 0;
};

TEST_F(FocusTests, FocusIndexInRangeMarkerClearedAndEither) {
  struct Case {
    s32 index;
    s32 marker;
    u32 in_range, cleared, either;
  };
  // Indices 18 and 33 lie just outside the range and 19 and 32 are its ends. A marker of 0xFFFF is
  // 65535 in the 32-bit field and must not pass for -1, which a 16-bit comparison would let
  // through.
  for (const Case c :
       {Case{19, 0, 1, 0, 1}, Case{32, -1, 1, 1, 1}, Case{18, 0, 0, 0, 0}, Case{33, -1, 0, 1, 1},
        Case{-1, 0xFFFF, 0, 0, 0}, Case{17, -1, 0, 1, 1}, Case{25, 0xFFFF, 1, 0, 1}}) {
    A().index() = c.index;
    A().marker() = c.marker;
    EXPECT_EQ(Ask(sym::game::FocusIndexInRange.address), c.in_range) << c.index;
    EXPECT_EQ(Ask(sym::game::FocusMarkerCleared.address), c.cleared) << c.marker;
    EXPECT_EQ(Ask(sym::game::FocusIndexInRangeOrCleared.address), c.either)
        << c.index << " " << c.marker;
  }
}

TEST_F(FocusTests, FocusOnSpotOnlyInTheFirstAreasSpots) {
  A().id() = 0x4000001;
  for (const u32 spot : {116u, 289u, 400u, 407u, 420u, 427u}) {
    A().spot() = spot;
    EXPECT_EQ(Ask(sym::game::FocusOnSpot.address), 1u) << spot;
  }
  // The direct neighbours of the listed spots, plus 0, to catch a range that is off by one.
  for (const u32 spot : {0u, 115u, 288u, 399u, 408u, 419u, 428u}) {
    A().spot() = spot;
    EXPECT_EQ(Ask(sym::game::FocusOnSpot.address), 0u) << spot;
  }
  // Spot 400 passed above, so only the changed id can turn the answer to 0.
  A().spot() = 400;
  A().id() = 0x4000002;
  EXPECT_EQ(Ask(sym::game::FocusOnSpot.address), 0u);
}

}  // namespace
}  // namespace qv::game::focus_test

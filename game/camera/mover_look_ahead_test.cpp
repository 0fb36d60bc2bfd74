// The mover look-ahead over a faked path list: the end and stop rules of its one advance,
// the mover left untouched, and agreement with where the movers place the target.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_motion.h"
#include "game/commands/testing/motion_fixture.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"

namespace qv::game::mover_look_ahead_test {
namespace {

using testing::At;
using testing::FloatText;
using testing::MotionFixture;
using testing::Point;

constexpr u32 kHandle = 0x2000060;
// With the clock step 8 and the divisor 4: n = ((a / 4) / 8) / 4.
constexpr f32 kOneStep = 128.0f;

class LookAhead : public MotionFixture {
 protected:
  void SetUp() override {
    MotionFixture::SetUp();
    out = Allocate(12);
    // A marker in all three words shows whether a refused call wrote the point.
    Write(out, {99, 99, 99});
    Clock(8, 0);
  }
  u32 Mover(u32 end, f32 time, s32 direction = 1, f32 stop = kNoStop) {
    const u32 c = AddChild(0x4000001, kHandle);
    AddMover(c, kMoverRunning, end);
    M(c).time() = time;
    // Stored as an unsigned word: -1 becomes 0xFFFFFFFF, which the look-ahead casts back to
    // signed.
    M(c).direction() = static_cast<u32>(direction);
    M(c).stop_phase() = stop;
    return c;
  }
  u32 Ahead(u32 child, f32 a = kOneStep) {
    return CallThiscall(sym::game::ChildMoverLookAhead.address, paths, child, a, out);
  }
  std::string Out() { return At(Read(out)); }
  u32 out = 0;
};

TEST_F(LookAhead, ChildMoverLookAheadNeedsARunningMover) {
  const u32 c = Mover(0, 3.0f);
  // Two other flags are set and kMoverRunning is not, so a check for just any nonzero flags would
  // fail here.
  M(c).flags() = kMoverFirstPlacement | kMoverEndReached;
  EXPECT_EQ(Ahead(c), 0u);
  const u32 none = AddChild(0x4000002, kHandle);
  EXPECT_EQ(Ahead(none), 0u);
  EXPECT_EQ(Out(), "99,99,99");
}

// Each advance is 8 / 4 = 2 time units at the fixture's speed, over a path of length 10. From 9
// forward that is 11, phase 1.1, which the first case shows unclamped because a = 0 gives no walk;
// backward from 9 it is 7, phase 0.7, already past the stop at 0.75 and so pulled back to it.
TEST_F(LookAhead, ChildMoverLookAheadAppliesTheRulesToItsOneAdvance) {
  const struct {
    const char* what;
    u32 end;
    f32 time;
    s32 direction;
    f32 stop, a, phase;
  } kCases[] = {
      {"no step of the rules", 0, 9.0f, 1, kNoStop, 0.0f, 1.1f},
      {"forward, end 0", 0, 9.0f, 1, kNoStop, kOneStep, 1.0f},
      {"forward, end 1, past the end", 1, 9.0f, 1, kNoStop, kOneStep, 0.9f},
      {"forward, end 1, at the end", 1, 8.0f, 1, kNoStop, kOneStep, 1.0f},
      {"forward, loop", 2, 9.0f, 1, kNoStop, kOneStep, 0.0f},
      {"forward, loop once", 2, 9.0f, 1, kRunOnce, kOneStep, 0.0f},
      {"backward below the floor", 0, 1.0f, -1, kNoStop, kOneStep, 0.1f},
      {"backward at the floor", 0, 2.0f, -1, kNoStop, kOneStep, 0.0f},
      {"forward to a stop phase", 0, 4.0f, 1, 0.5f, kOneStep, 0.5f},
      {"forward before a stop phase", 0, 2.0f, 1, 0.5f, kOneStep, 0.4f},
      {"backward to a stop phase", 0, 9.0f, -1, 0.75f, kOneStep, 0.75f},
      {"several steps", 1, 9.0f, 1, kNoStop, 4 * kOneStep, 0.9f},
  };
  ForEachPrecision([&] {
    for (const auto& k : kCases) {
      const u32 c = Mover(k.end, k.time, k.direction, k.stop);
      // Snapshot of the mover's raw bytes, compared after the call so that a change to any field
      // is caught, not just to time, segment and direction.
      const std::vector<u8> before = [&] {
        std::vector<u8> bytes(ChildMover::kSize);
        for (u32 i = 0; i < bytes.size(); ++i) bytes[i] = env().Load<u8>(N(c).mover() + i);
        return bytes;
      }();
      ClearLog();
      EXPECT_EQ(Ahead(c, k.a), 1u) << k.what;
      // The whole log is compared, so a second point query fails the case.
      EXPECT_EQ(log, std::vector<std::string>{"Point 8000001 " + FloatText(k.phase)}) << k.what;
      EXPECT_EQ(Out(), At(PathPoint(k.phase))) << k.what;
      for (u32 i = 0; i < before.size(); ++i) {
        ASSERT_EQ(env().Load<u8>(N(c).mover() + i), before[i]) << k.what;
      }
      N(c).has_mover() = 0;
    }
  });
}

TEST_F(LookAhead, ChildMoverLookAheadReadsAnIndexPastTheSegmentsAsTheFirst) {
  const u32 c = Mover(2, 1.0f);
  M(c).segment() = 40;
  // Segment 0 gets speed 2, so reaching 1 + 2 * 2 = 5 of 10, phase 0.5, shows that index 40 took
  // its speed from there.
  Segment(c, 0, 0.0f, 0.1f, 2.0f, 0);
  EXPECT_EQ(Ahead(c), 1u);
  EXPECT_EQ(Out(), At(PathPoint(0.5f)));
}

TEST_F(LookAhead, ChildMoverLookAheadPointIsWhereTheMoversPlaceTheTargetNext) {
  const struct {
    u32 end;
    f32 time, speed;
    u32 now;
  } kCases[] = {{2, 3.0f, 1.0f, 8}, {0, 9.0f, 1.0f, 8}, {2, 1.3f, 0.3f, 7}, {1, 2.7f, 0.9f, 5}};
  ForEachPrecision([&] {
    for (const auto& k : kCases) {
      const u32 c = Mover(k.end, k.time);
      // All three segments get the same speed, so the result does not hinge on which index is
      // current.
      for (u32 s = 0; s < 3; ++s) Segment(c, s, 0.0f, 1.0f, k.speed, 0);
      Clock(k.now, 0);
      // One step of the rules: a = 4 x 4 x the clock step.
      ASSERT_EQ(Ahead(c, 16.0f * static_cast<f32>(k.now)), 1u);
      const std::string ahead = Out();
      ClearLog();
      // The second update is the one that places the look-ahead's point; what this first one logs
      // is cleared.
      CallThiscall(sym::game::UpdateChildMovers.address, owner);
      ClearLog();
      CallThiscall(sym::game::UpdateChildMovers.address, owner);
      EXPECT_EQ(Lines("SetMatrix"), std::vector<std::string>{"SetMatrix 2000060 " + ahead})
          << k.time;
      // Leaves this child without a mover, so that it adds no SetMatrix line to the next case's
      // single expected one.
      N(c).has_mover() = 0;
    }
  });
}

}  // namespace
}  // namespace qv::game::mover_look_ahead_test

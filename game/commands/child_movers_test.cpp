// The movers frame by frame over a faked path, camera and handle commands: placement and
// its first frame, the advance with its segments, end behaviours and stop phases both ways,
// the view test, the target kinds, the turns, the keyed children, the sound step and the
// reset.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_motion.h"
#include "game/commands/testing/motion_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/commands.h"

namespace qv::game::child_movers_test {
namespace {

using testing::At;
using testing::FloatText;
using testing::MotionFixture;
using testing::Point;
using Texts = std::vector<std::string>;

constexpr u32 kHandle = 0x2000010;
constexpr u32 kRunning = kMoverRunning;

class Movers : public MotionFixture {
 protected:
  void Run() {
    ClearLog();
    EXPECT_EQ(Call("game::UpdateChildMovers"), 1u);
  }
  u8 Counter() { return env().Load<u8>(kMoverPlacementCounter); }
  // A running object mover past its first placement, at a time, with the clock giving a
  // step of `step` path units a frame.
  u32 Running(u32 target, u32 end, f32 time, f32 step = 2.0f) {
    const u32 c = AddChild(0x4000001, target);
    AddMover(c, kRunning, end);
    M(c).time() = time;
    Clock(static_cast<u32>(step * kClockDivisor), 0);
    return c;
  }
};

TEST_F(Movers, IsObjectHandleTakesTopByteTwo) {
  const struct {
    u32 id, expected;
  } kCases[] = {{0x2000000, 1}, {0x2FFFFFF, 1}, {0x4000000, 0}, {0x7000005, 0}, {0xFFFFFFFF, 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(CallThiscall(sym::game::IsObjectHandle.address, 0u, c.id), c.expected);
  }
}

TEST_F(Movers, UpdateChildMoversPlacesFirstWithoutAdvancingThenAdvancesFrameByFrame) {
  ForEachPrecision([&] {
    const u32 c = AddChild(0x4000001, kHandle);
    AddMover(c, kRunning | kMoverFirstPlacement, 2);
    Segment(c, 0, 0.0f, 1.0f, 1.0f, 2);
    M(c).time() = 1.0f;
    Clock(8, 0);
    Run();
    EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000010 4"});
    EXPECT_EQ(Lines("Stop"), Texts{"Stop 2000010"});
    EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000010 " + At(PathPoint(0.1f))});
    EXPECT_EQ(f32{M(c).time()}, 1.0f);
    EXPECT_EQ(M(c).flags() & kMoverFirstPlacement, 0u);
    EXPECT_EQ(Counter(), 1);
    // Each later frame places at the time reached and then advances by 8 / 4 x 1 x 1.
    for (f32 t : {1.0f, 3.0f, 5.0f}) {
      Run();
      EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000010 " + At(PathPoint(t / 10.0f))});
      EXPECT_EQ(f32{M(c).time()}, t + 2.0f);
      EXPECT_TRUE(Lines("Modes").empty());
    }
    EXPECT_EQ(Counter(), 0);
    const Point placed = Read(c + 128);
    EXPECT_EQ(At(placed), At(PathPoint(0.5f)));
    EXPECT_EQ(At(Read(N(c).mover() + 100)), At(PathPoint(0.5f)));
    N(c).has_mover() = 0;
  });
}

TEST_F(Movers, UpdateChildMoversCountsThePlacementCounterDown) {
  const struct { u8 before, after; } kCases[] = {{2, 1}, {1, 0}, {0, 0}, {3, 0}, {255, 0}};
  for (const auto& c : kCases) {
    env().Store<u8>(kMoverPlacementCounter, c.before);
    Run();
    EXPECT_EQ(Counter(), c.after) << int{c.before};
  }
}

TEST_F(Movers, UpdateChildMoversSkipsAPathThatCannotBeSampled) {
  const u32 c = Running(kHandle, 0, 3.0f);
  M(c).flags() |= kMoverFirstPlacement;
  path_samples = false;
  Run();
  EXPECT_EQ(Lines("Frame").size(), 1u);
  EXPECT_TRUE(Lines("SetMatrix").empty());
  EXPECT_EQ(f32{M(c).time()}, 3.0f);
  EXPECT_NE(M(c).flags() & kMoverFirstPlacement, 0u);
  EXPECT_EQ(Counter(), 0);
}

TEST_F(Movers, UpdateChildMoversLeavesIdleMoversAndChildrenWithoutOne) {
  const u32 idle = Running(kHandle, 0, 3.0f);
  M(idle).flags() = kMoverFirstPlacement | kMoverInView | kMoverTurned;
  const u32 flagged_off = Running(kHandle, 0, 3.0f);
  N(flagged_off).has_mover() = 0;
  Run();
  EXPECT_TRUE(Lines("Frame").empty());
  EXPECT_EQ(f32{M(idle).time()}, 3.0f);
}

TEST_F(Movers, UpdateChildMoversStepsOneSegmentAFrame) {
  const u32 c = Running(kHandle, 2, 0.0f);
  Segment(c, 0, 0.0f, 0.1f, 1.0f, 0);
  Segment(c, 1, 0.1f, 0.15f, 1.0f, 5);
  Segment(c, 2, 0.15f, 1.0f, 1.0f, 11);
  Run();  // time 2, phase 0.2: segment 1 only
  EXPECT_EQ(u32{M(c).segment()}, 1u);
  EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000010 21"});
  EXPECT_EQ(Lines("Stop"), Texts{"Stop 2000010"});
  Run();
  EXPECT_EQ(u32{M(c).segment()}, 2u);
  EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000010 2D"});
  Run();  // the last segment's end not reached
  EXPECT_EQ(u32{M(c).segment()}, 2u);
  // Backward: down when the phase falls to the segment's start.
  M(c).direction() = static_cast<u32>(-1);
  Segment(c, 2, 0.5f, 1.0f, 1.0f, 11);
  Run();
  EXPECT_EQ(u32{M(c).segment()}, 1u);
  EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000010 21"});
}

TEST_F(Movers, UpdateChildMoversKeepsTheSegmentIndexOnTheThreeSegments) {
  // An index past the three reads segment 0 and is not stepped; a mode index past the
  // table sends no mode bits.
  const u32 c = Running(kHandle, 2, 0.0f);
  M(c).flags() |= kMoverFirstPlacement;
  M(c).segment() = 9;
  Segment(c, 0, 0.0f, 0.0f, 3.0f, 20);
  Run();
  EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000010 0"});
  EXPECT_EQ(Lines("Stop"), Texts{"Stop 2000010"});
  Run();
  EXPECT_EQ(f32{M(c).time()}, 6.0f);  // speed of segment 0
  EXPECT_EQ(u32{M(c).segment()}, 9u);
  EXPECT_TRUE(Lines("Modes").empty());
  // Segment 2 with its end reached: no step to a fourth.
  M(c).segment() = 2;
  Segment(c, 2, 0.0f, 0.0f, 1.0f, 1);
  Run();
  EXPECT_EQ(u32{M(c).segment()}, 2u);
  EXPECT_TRUE(Lines("Modes").empty());
  // Segment 0 going back: no step below it.
  M(c).segment() = 0;
  M(c).direction() = static_cast<u32>(-1);
  Segment(c, 0, 1.0f, 1.0f, 1.0f, 1);
  Run();
  EXPECT_EQ(u32{M(c).segment()}, 0u);
  EXPECT_TRUE(Lines("Modes").empty());
}

TEST_F(Movers, UpdateChildMoversEndBehaviours) {
  // End 0 stops at the end with the sound stopped; end 1 turns back; another loops.
  const u32 stop = Running(0x2000011, 0, 9.0f);
  V(stop).voice() = 5;
  V(stop).start_delay() = 3;
  const u32 back = Running(0x2000012, 1, 9.0f);
  const u32 loop = Running(0x2000013, 2, 9.0f);
  M(loop).segment() = 2;
  Segment(loop, 0, 0.0f, 1.0f, 1.0f, 3);
  const u32 once = Running(0x2000014, 7, 9.0f);
  M(once).stop_phase() = kRunOnce;
  Run();
  EXPECT_EQ(f32{M(stop).time()}, 10.0f);
  EXPECT_EQ(M(stop).flags() & (kRunning | kMoverEndReached), kMoverEndReached);
  EXPECT_EQ(Lines("StopSound"), Texts{"StopSound 1"});
  EXPECT_EQ(u32{V(stop).voice()}, 0xFFFFFFFFu);
  EXPECT_EQ(u8{V(stop).start_delay()}, 0);
  EXPECT_EQ(s32{static_cast<s32>(u32{M(back).direction()})}, -1);
  EXPECT_EQ(f32{M(back).time()}, 10.0f);
  EXPECT_NE(M(back).flags() & kRunning, 0u);
  EXPECT_EQ(f32{M(loop).time()}, 0.0f);
  EXPECT_EQ(u32{M(loop).segment()}, 0u);
  EXPECT_NE(M(loop).flags() & kRunning, 0u);
  EXPECT_EQ(Lines("Modes"), (Texts{"Modes 2000013 10", "Modes 2000014 0"}));
  EXPECT_EQ(M(once).flags() & kRunning, 0u);
  // The ended mover keeps being placed at its end pose.
  Run();
  EXPECT_EQ(Lines("SetMatrix").front(), "SetMatrix 2000011 " + At(PathPoint(1.0f)));
  EXPECT_NE(M(stop).flags() & kMoverEndReached, 0u);
  // Turned back: runs down to the floor, then forward from 0.
  M(back).time() = 1.0f;
  Run();
  EXPECT_EQ(u32{M(back).direction()}, 1u);
  EXPECT_EQ(f32{M(back).time()}, 0.0f);
}

TEST_F(Movers, UpdateChildMoversStopPhasesBothWays) {
  const u32 c = Running(kHandle, 0, 1.0f);
  M(c).stop_phase() = 0.5f;
  V(c).voice() = 5;
  Run();  // time 3: not yet
  EXPECT_NE(M(c).flags() & kRunning, 0u);
  Run();  // time 5, phase 0.5: stopped there
  EXPECT_EQ(f32{M(c).time()}, 5.0f);
  EXPECT_EQ(M(c).flags() & (kRunning | kMoverStopReached), kMoverStopReached);
  EXPECT_EQ(Lines("StopSound"), Texts{"StopSound 1"});
  // The next frame places the stop pose once and runs the child again, its sound step too.
  V(c).has_sound() = 1;
  V(c).voice() = 5;
  voice_given = 5;
  Run();
  EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000010 " + At(PathPoint(0.5f))});
  EXPECT_EQ(M(c).flags() & kMoverStopReached, 0u);
  EXPECT_EQ(f32{M(c).time()}, 5.0f);
  EXPECT_EQ(Lines("Frame").size(), 1u);
  EXPECT_EQ(Lines("Sound").size(), 2u);
  Run();
  EXPECT_TRUE(Lines("Frame").empty());

  // Backward: stops at or below the phase, the sound left running.
  const u32 b = Running(0x2000020, 0, 8.0f);
  N(c).has_mover() = 0;
  M(b).direction() = static_cast<u32>(-1);
  M(b).stop_phase() = 0.5f;
  V(b).voice() = 5;
  Run();
  EXPECT_NE(M(b).flags() & kRunning, 0u);
  Run();  // time 4
  EXPECT_EQ(f32{M(b).time()}, 5.0f);
  EXPECT_EQ(M(b).flags() & (kRunning | kMoverStopReached), kMoverStopReached);
  EXPECT_TRUE(Lines("StopSound").empty());
  EXPECT_EQ(u32{V(b).voice()}, 5u);
}

TEST_F(Movers, UpdateChildMoversOutOfViewPlacesOnceThenOnlyAdvances) {
  const u32 c = Running(kHandle, 2, 0.0f);
  M(c).flags() |= kMoverInView;
  in_view = [](Point) { return 0u; };
  Run();  // the last placement as it leaves the view
  EXPECT_EQ(Lines("View").size(), 1u);
  EXPECT_EQ(Lines("SetMatrix").size(), 1u);
  EXPECT_EQ(M(c).flags() & (kMoverInView | kMoverOutOfView), kMoverOutOfView);
  Run();  // both tests fail: no placement, the time still advances
  EXPECT_EQ(Lines("View").size(), 2u);
  EXPECT_TRUE(Lines("SetMatrix").empty());
  EXPECT_EQ(f32{M(c).time()}, 4.0f);
  // The child's placed position in view: placed again.
  in_view = [](Point p) { return p.x == 0.2f * 10.0f ? 1u : 0u; };
  Write(c + 128, PathPoint(0.2f));
  Run();
  EXPECT_EQ(Lines("SetMatrix").size(), 1u);
  // Back in view: flags cleared and set.
  in_view = [](Point) { return 2u; };
  M(c).flags() |= kMoverEndReached;
  Run();
  EXPECT_EQ(M(c).flags() & (kMoverInView | kMoverOutOfView | kMoverEndReached), kMoverInView);
  // The first placement is made out of view too.
  const u32 d = Running(0x2000021, 2, 0.0f);
  N(c).has_mover() = 0;
  M(d).flags() |= kMoverFirstPlacement;
  in_view = [](Point) { return 0u; };
  Run();
  EXPECT_EQ(Lines("SetMatrix").size(), 1u);
}

TEST_F(Movers, UpdateChildMoversTurnsAsFlagged) {
  const struct {
    u32 flags, end;
    s32 direction;
    Texts turns;
  } kCases[] = {
      {kMoverTurnWithDirection, 1, 1, {"Rotate 010 0 1"}},
      {kMoverTurnWithDirection | kMoverTurned, 1, 1, {"Rotate 010 180 1"}},
      {kMoverTurnWithDirection, 1, -1, {"Rotate 010 180 1"}},
      {kMoverTurnWithDirection | kMoverTurned, 1, -1, {"Rotate 010 0 1"}},
      {kMoverTurnWithDirection, 0, 1, {}},
      {kMoverTurned, 0, 1, {"Rotate 010 180 1"}},
      {kMoverTurned | kMoverTurnX | kMoverTurnY | kMoverTurnZ,
       2,
       1,
       {"Rotate 010 180 1", "Rotate 100 90 1", "Rotate 010 90 1", "Rotate 001 90 1"}},
      {kMoverTurnZ, 2, 1, {"Rotate 001 90 1"}},
  };
  for (const auto& k : kCases) {
    const u32 c = Running(kHandle, k.end, 5.0f, 0.0f);
    M(c).flags() |= k.flags;
    M(c).direction() = static_cast<u32>(k.direction);
    Run();
    EXPECT_EQ(Lines("Rotate"), k.turns) << k.flags;
    N(c).has_mover() = 0;
  }
  // Position only: no turn, whatever the flags.
  const u32 c = Running(kHandle, 0, 5.0f, 0.0f);
  M(c).flags() |= kMoverPositionOnly | kMoverTurned | kMoverTurnX;
  Run();
  EXPECT_TRUE(Lines("Rotate").empty());
}

TEST_F(Movers, UpdateChildMoversPlacesEachTargetKind) {
  ForEachPrecision([&] {
    for (u32 position_only : {0u, kMoverPositionOnly}) {
      // An object: the whole frame, or its own matrix with the position replaced.
      const u32 held = ObjectMatrix(kHandle);
      env().Store<f32>(held, 3.0f);
      const u32 o = Running(kHandle, 2, 5.0f, 0.0f);
      M(o).flags() |= position_only;
      // A box re-centred on the point: max (4, 4, 4), min (2, 2, 2), centre 3.
      const u32 b = Running(kNoTarget, 2, 5.0f, 0.0f);
      M(b).flags() |= position_only;
      Write(b + 164, {4, 4, 4});
      Write(b + 176, {2, 2, 2});
      // A level object stepped from the last placed position.
      const u32 l = Running(0x7000005, 2, 5.0f, 0.0f);
      M(l).flags() |= position_only;
      Write(N(l).mover() + 100, {1, 1, 1});
      Run();
      const Point p = PathPoint(0.5f);
      EXPECT_EQ(Lines("SetMatrix"), Texts{"SetMatrix 2000010 " + At(p)});
      if (position_only != 0) {
        EXPECT_EQ(env().Load<f32>(o + 80), 3.0f);  // the object's own rotation copied
        EXPECT_EQ(At(Read(held + 48)), At(p));
      } else {
        EXPECT_EQ(env().Load<f32>(o + 80), 1.0f);
      }
      EXPECT_EQ(At(Read(o + 128)), At(p));
      EXPECT_EQ(At(Read(b + 176)), At({p.x - 1, p.y - 1, p.z - 1}));
      EXPECT_EQ(At(Read(b + 164)), At({p.x + 1, p.y + 1, p.z + 1}));
      EXPECT_EQ(At(Read(b + 128)), At(p));
      EXPECT_EQ(Lines("LevelMove"), Texts{"LevelMove 9000 " + At({p.x - 1, p.y - 1, p.z - 1})});
      EXPECT_EQ(At(Read(l + 128)), At(p));
      // The first placement steps from the level object's own position.
      Write(level_position, {2, 2, 2});
      M(l).flags() |= kMoverFirstPlacement;
      N(o).has_mover() = 0;
      N(b).has_mover() = 0;
      Run();
      EXPECT_EQ(Lines("LevelMove"), Texts{"LevelMove 9000 " + At({p.x - 2, p.y - 2, p.z - 2})});
      N(l).has_mover() = 0;
      object_matrices.clear();
    }
  });
}

TEST_F(Movers, UpdateChildMoversLeavesUnknownTargetsButKeepsTheChildsCopy) {
  // A level object the manager does not know and an object handle with no matrix.
  const u32 l = Running(0x7000009, 2, 5.0f, 0.0f);
  const u32 o = Running(0x2000077, 2, 5.0f, 0.0f);
  M(o).flags() |= kMoverPositionOnly;
  Run();
  EXPECT_TRUE(Lines("LevelMove").empty());
  EXPECT_TRUE(Lines("SetMatrix").empty());
  EXPECT_EQ(At(Read(l + 128)), At(PathPoint(0.5f)));
  EXPECT_EQ(At(Read(o + 128)), At(PathPoint(0.5f)));
  EXPECT_EQ(At(Read(N(o).mover() + 100)), At(PathPoint(0.5f)));
}

class KeyedChildren : public Movers {
 protected:
  // A leader with keyed children of the three kinds and one id naming no child.
  void SetUp() override {
    Movers::SetUp();
    leader = Running(kHandle, 2, 5.0f, 0.0f);
    object = AddChild(0x400024E, 0x2000030);
    box = AddChild(0x4000031, kNoTarget);
    level = AddChild(0x4000032, 0x7000006);
    Write(box + 164, {3, 4, 5});
    Write(box + 176, {1, 1, 1});
    Write(object + 128, {0, 9, 0});
    const u32 keys = Allocate(ChildKeyTable::kSize);
    const u32 entries = Allocate(16 * 4);
    const u32 ids[] = {0x400024E, 0x4000031, 0x4000032, 0x4000099};
    for (u32 i = 0; i < 4; ++i) {
      env().Store<u32>(entries + 16 * i, ids[i]);
      Write(entries + 16 * i + 4, {1.0f * static_cast<f32>(i + 1), 0.5f, -1.0f});
    }
    const ChildKeyTable t = env()[Guest<ChildKeyTable>{keys}];
    t.count() = 4;
    t.entries() = entries;
    N(leader).keys_followed() = 1;
    N(leader).key_table() = keys;
    Write(leader + 80 + 48, {1, 1, 1});
  }
  u32 leader = 0, object = 0, box = 0, level = 0;
};

TEST_F(KeyedChildren, MoveKeyedChildrenDragsEachKind) {
  Run();
  const Point p = PathPoint(0.5f);
  EXPECT_EQ(At(Read(object + 128)), At({p.x + 1, p.y + 0.5f, p.z - 1}));
  EXPECT_EQ(Lines("SetMatrix"), (Texts{"SetMatrix 2000030 " + At({p.x + 1, p.y + 0.5f, p.z - 1}),
                                       "SetMatrix 2000010 " + At(p)}));
  EXPECT_EQ(At(Read(box + 176)), At({p.x + 2, p.y + 0.5f, p.z - 1}));
  EXPECT_EQ(At(Read(box + 164)), At({p.x + 4, p.y + 3.5f, p.z + 3}));
  // Not a first placement: the level object moves by the leader's step.
  EXPECT_EQ(Lines("LevelMove"), Texts{"LevelMove 9000 " + At({p.x - 1, p.y - 1, p.z - 1})});
  // A first placement sets the level object where its key puts it.
  M(leader).flags() |= kMoverFirstPlacement;
  Run();
  const Point q{p.x + 3, p.y + 0.5f, p.z - 1};
  EXPECT_EQ(Lines("ZeroVector"), Texts{"ZeroVector 9000"});
  EXPECT_EQ(Lines("LevelSet"), Texts{"LevelSet 9000 " + At(q)});
  EXPECT_EQ(At(Read(level + 128)), At(q));
  EXPECT_TRUE(Lines("LevelMove").empty());
}

TEST_F(KeyedChildren, MoveKeyedChildrenKeepsYOfTheFourInLevel22) {
  env().Store<u32>(kCurrentLevelNumber, 22);
  Run();
  const Point p = PathPoint(0.5f);
  EXPECT_EQ(At(Read(object + 128)), At({p.x + 1, 9, p.z - 1}));
  // Another child in level 22 follows in y too.
  N(object).id() = 0x400024F;
  const u32 entries = env()[Guest<ChildKeyTable>{N(leader).key_table()}].entries();
  env().Store<u32>(entries, 0x400024F);
  Run();
  EXPECT_EQ(At(Read(object + 128)), At({p.x + 1, p.y + 0.5f, p.z - 1}));
}

TEST_F(KeyedChildren, MoveKeyedChildrenNeedsTheFollowFlagAndTable) {
  N(leader).keys_followed() = 0;
  Run();
  EXPECT_EQ(At(Read(object + 128)), At({0, 9, 0}));
  EXPECT_EQ(Lines("SetMatrix").size(), 1u);
}

TEST_F(Movers, UpdateChildMoversSoundTriggerWindowFiresOncePerCrossing) {
  // v = animation time x 2 against the window (10, 18).
  const u32 c = AddChild(0x4000001, kHandle);
  V(c).has_sound() = 1;
  V(c).trigger_value() = 10;
  voice_given = 0xFFFFFFFF;
  const struct {
    f32 time;
    size_t sounds;
    u8 fired;
  } kFrames[] = {{4.0f, 0, 0}, {6.0f, 1, 1}, {7.0f, 0, 1}, {5.0f, 0, 0},
                 {8.5f, 1, 1}, {9.0f, 0, 0}, {6.0f, 1, 1}};
  for (const auto& f : kFrames) {
    animation_time = f.time;
    Run();
    EXPECT_EQ(Lines("Sound").size(), f.sounds) << f.time;
    EXPECT_EQ(u8{V(c).trigger_fired()}, f.fired) << f.time;
  }
  // A running voice is kept following the child and clears the fired byte.
  V(c).voice() = 4;
  Run();
  EXPECT_EQ(Lines("Sound"), Texts{"Sound FFFFFF8C"});
  EXPECT_EQ(u8{V(c).trigger_fired()}, 0);
}

TEST_F(Movers, UpdateChildMoversStartsTheSoundAfterTheDelayWithItsCue) {
  const u32 c = Running(kHandle, 2, 0.0f, 0.0f);
  V(c).has_sound() = 1;
  V(c).sound_start() = 0;
  V(c).start_cue() = 0x2000019;
  voice_given = 0xFFFFFFFF;
  for (u8 delay = 1; delay <= 3; ++delay) {
    Run();
    EXPECT_TRUE(Lines("Sound").empty());
    EXPECT_EQ(u8{V(c).start_delay()}, delay);
  }
  Run();
  EXPECT_EQ(Lines("Sound").size(), 1u);
  EXPECT_TRUE(Lines("Cue").empty());  // no voice came back
  voice_given = 3;
  Run();
  EXPECT_EQ(Lines("Cue"), Texts{"Cue 2000019 0"});
  // Not running: nothing; no mover: the sound starts at once.
  V(c).voice() = 0xFFFFFFFF;
  M(c).flags() = 0;
  Run();
  EXPECT_TRUE(Lines("Sound").empty());
  N(c).mover() = 0;
  Run();
  EXPECT_EQ(Lines("Sound").size(), 1u);
}

TEST_F(Movers, ResetChildMoversRestoresTheInitialState) {
  const u32 a = Running(kHandle, 2, 7.0f);
  M(a).flags() = kMoverStartWhenReset | kMoverEndReached;
  M(a).initial_direction() = static_cast<u32>(-1);
  M(a).direction() = 1;
  M(a).initial_segment() = 2;
  M(a).segment() = 0;
  M(a).start_phase() = 0.25f;
  const u32 b = Running(kHandle, 2, 7.0f);
  M(b).flags() = kRunning | kMoverTurned;
  const u32 none = AddChild(0x4000003, kHandle);
  CallThiscall<void>(sym::game::ResetChildMovers.address, owner);
  EXPECT_EQ(u32{M(a).direction()}, 0xFFFFFFFFu);
  EXPECT_EQ(u32{M(a).segment()}, 2u);
  EXPECT_EQ(f32{M(a).time()}, 2.5f);
  EXPECT_EQ(u32{M(a).flags()},
            kMoverStartWhenReset | kMoverEndReached | kRunning | kMoverFirstPlacement);
  EXPECT_EQ(u32{M(b).flags()}, kMoverTurned | kMoverFirstPlacement);
  EXPECT_EQ(N(none).mover(), 0u);
  EXPECT_EQ(Call("game::WalkChildren"), 1u);
}

}  // namespace
}  // namespace qv::game::child_movers_test

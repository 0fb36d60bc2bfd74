// The reference component's operations in their thunk order, bound, unbound and with null
// positions; the shake component's decay, hold and model timer against the scene's clock,
// camera and pads; and the deleting destructors of both.

#include "game/components/components.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "game/components/component_records.h"
#include "game/records/actor_record.h"
#include "game/testing/scene_fakes.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/image.h"

namespace qv::game::components_test {
namespace {

using testing::Fake;
using testing::SceneCall;
using testing::SceneFixture;

constexpr u32 kId = 0x7100004;
// The value the clone test expects at +4 of the node after the first copy.
constexpr u32 kFirstClone = 0x7F00100;

u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

// Calls the methods by symbol address, with arguments as raw 32-bit words, so floats go in as
// their bits. The fixture's log takes the faked scene calls in order, and most expectations here
// compare its names, words or length.
class ReferenceComponents : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    ref = Allocate(ComponentRef::kSize);
    source = AddLevelObject(kId);
    point = PlantWords({Bits(1.0f), Bits(2.0f), Bits(3.0f)});
  }
  ComponentRef R() { return env()[Guest<ComponentRef>{ref}]; }
  // The entries are thiscall: self travels in ecx and only the remaining arguments are in the
  // list, so ecx must be set before each call.
  void Method(u32 entry, std::vector<u32> args) {
    ctx.ecx = ref;
    CallAtTableShape(Convention::kThiscall, entry, args);
  }
  // The component bound to a node of its own, its position (7, 8, 9), the log cleared.
  u32 Bind() {
    // The node belongs to an id other than kId, so a method that looked the object up again
    // instead of using the stored node would log a different address than the tests expect.
    const u32 node = AddLevelObject(0x7100009);
    R().id() = kId;
    R().node() = node;
    for (u32 i = 0; i < 3; ++i) R().position()[i] = 7.0f + static_cast<f32>(i);
    ClearLog();
    return node;
  }

  u32 ref = 0;
  u32 source = 0;
  u32 point = 0;
};

TEST_F(ReferenceComponents, ComponentRefCreateBindsAndRestartsOnTheFlagByte) {
  const u32 entry = sym::game::ComponentRefCreate.address;
  // Only the low byte of the restart word counts: 0x100 has a zero low byte and so binds without a
  // restart, while the 1 passed below restarts.
  Method(entry, {kId, 0x100});
  EXPECT_EQ(R().id(), kId);
  EXPECT_EQ(R().node(), source);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelObjectFindById", {level_objects, kId}}}));
  ClearLog();
  Method(entry, {kId, 1});
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelObjectFindById", {level_objects, kId}},
                                         {"SimBodyRestartThunk", {source}}}));
  // No node for the id: the restart is skipped.
  ClearLog();
  Method(entry, {0x7100077, 1});
  EXPECT_EQ(R().node(), 0u);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ReferenceComponents, ComponentRefCreateFromIdAndCreateAtCopyTheLevelObject) {
  Method(sym::game::ComponentRefCreateFromId.address, {kId});
  EXPECT_EQ(R().id(), kId);
  const u32 copy = R().node();
  // Unlike ComponentRefCreate, which binds the object found under the id, this binds a copy of it.
  // The stored id stays that of the source, so a later copy can be made from it.
  EXPECT_NE(copy, source);
  EXPECT_EQ(env().Load<u32>(copy + 4), kFirstClone);

  // Clear, zero the vector, then place at the copied position.
  ClearLog();
  Method(sym::game::ComponentRefCreateAt.address, {point, 1});
  // The node is read again after the call because ComponentRefCreateAt makes another copy from the
  // stored id and replaces the old node with it.
  const u32 node = R().node();
  const std::vector<u32> at{Bits(1.0f), Bits(2.0f), Bits(3.0f)};
  // The transform is logged with the address it was given and the three floats behind it. The
  // address is ref + 80, the component's own position field and not the caller's point, which
  // shows that the point was copied first.
  std::vector<u32> translate{node, ref + 80};
  translate.insert(translate.end(), at.begin(), at.end());
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelObjectCloneById", {level_objects, kId}},
                                         {"SimBodyClearThunk", {node}},
                                         {"SimBodyZeroVectorThunk", {node}},
                                         {"TransformThunk", translate}}));

  // A null position leaves the stored one and the body's frame alone.
  for (u32 i = 0; i < 3; ++i) R().position()[i] = 5.0f;
  ClearLog();
  Method(sym::game::ComponentRefCreateAt.address, {0, 0});
  EXPECT_EQ(log.size(), 1u) << "the copy only";
  EXPECT_EQ(f32{R().position()[0]}, 5.0f);

  ClearLog();
  // With the clear flag zero the clear thunk drops out, leaving the copy, the zeroed vector and
  // the transform, in that order.
  Method(sym::game::ComponentRefCreateAtXyz.address, {at[0], at[1], at[2], 0});
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].name, "SimBodyZeroVectorThunk");
  EXPECT_EQ(log[2].name, "TransformThunk");
  EXPECT_EQ(f32{R().position()[2]}, 3.0f);
}

// Each case runs twice, bound and then with node 0. The order of thunks is part of what is checked
// and differs between methods: ComponentRefSetPosition zeroes the vector after the transform,
// ComponentRefPlace before it, and ComponentRefSetPositionXyz does not zero it.
TEST_F(ReferenceComponents, ComponentRefOperationsThunksInOrderBoundAndUnbound) {
  struct Case {
    const char* name;
    u32 entry;
    std::vector<u32> args;
    std::vector<const char*> thunks;
  };
  const std::vector<Case> cases = {
      {"SetPosition",
       sym::game::ComponentRefSetPosition.address,
       {point, 1},
       {"SimBodyClearThunk", "SimBodyClearIfRunningThunk", "TransformThunk",
        "SimBodyZeroVectorThunk"}},
      {"SetPosition null",
       sym::game::ComponentRefSetPosition.address,
       {0, 1},
       {"SimBodyClearThunk", "SimBodyClearIfRunningThunk"}},
      {"MoveTo",
       sym::game::ComponentRefMoveTo.address,
       {Bits(1.0f), Bits(2.0f), Bits(3.0f), 0},
       {"SimBodyClearThunk", "SimBodyClearIfRunningThunk", "TransformThunk",
        "SimBodyZeroVectorThunk"}},
      {"Reset",
       sym::game::ComponentRefReset.address,
       {0x101},
       {"SimBodyClearThunk", "SimBodyClearIfRunningThunk"}},
      {"Place", sym::game::ComponentRefPlace.address, {point, 0}, {}},
      {"Place null applied",
       sym::game::ComponentRefPlace.address,
       {0, 1},
       {"SimBodyZeroVectorThunk", "TransformThunk"}},
      {"SetPositionXyz",
       sym::game::ComponentRefSetPositionXyz.address,
       {Bits(1.0f), Bits(2.0f), Bits(3.0f), 1},
       {"TransformThunk"}},
      {"SetMatrix",
       sym::game::ComponentRefSetMatrix.address,
       {0, 1},
       {"SimBodyZeroVectorThunk", "SimBodySetFrameMatrixThunk"}},
      {"ClearElements",
       sym::game::ComponentRefClearElements.address,
       {},
       {"SimBodyClearElementsThunk"}},
      {"Detach", sym::game::ComponentRefDetach.address, {}, {"SimBodyRestartThunk"}},
      {"Release", sym::game::ComponentRefRelease.address, {}, {"SimBodyRestartThunk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 node = Bind();
    Method(c.entry, c.args);
    // This has to stop the test on a mismatch, since the loop below indexes the expected names by
    // the length of the log.
    ASSERT_EQ(log.size(), c.thunks.size());
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].name, c.thunks[i]);
      EXPECT_EQ(log[i].words[0], node);
    }
    // Unbound: no thunk, the copies still made.
    R().node() = 0;
    // The bound run filled the log, so without this the check for an empty log would fail whatever
    // the unbound run did.
    ClearLog();
    Method(c.entry, c.args);
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(ReferenceComponents, ComponentRefSetPositionPlaceAndSetMatrixCopiesAndApplies) {
  Bind();
  Method(sym::game::ComponentRefSetPosition.address, {point, 0x100});
  // Entry 1 is SimBodyClearIfRunningThunk. It receives the flag cut to its low byte, so 0x100
  // arrives as 0.
  EXPECT_EQ(log[1].words, (std::vector<u32>{R().node(), 0})) << "the running flag's byte";
  // The transform's words are the node, the address and then x, y and z, so word 2 is x. It must
  // be the new 1.0 and not the 7.0 that Bind stored.
  EXPECT_EQ(log[2].words[2], Bits(1.0f)) << "copied before it is applied";

  // Place with no position re-applies the stored one.
  Bind();
  Method(sym::game::ComponentRefPlace.address, {0, 1});
  EXPECT_EQ(log[1].words,
            (std::vector<u32>{R().node(), ref + 80, Bits(7.0f), Bits(8.0f), Bits(9.0f)}));
  // Placed without the flag: stored only.
  Bind();
  Method(sym::game::ComponentRefPlace.address, {point, 0});
  EXPECT_EQ(f32{R().position()[1]}, 2.0f);

  // The matrix is copied whole and handed over from +32.
  Bind();
  std::vector<u32> words(16);
  // Sixteen different values, 0x100 to 0x10F, so that a swapped or skipped word shows.
  for (u32 i = 0; i < 16; ++i) words[i] = 0x100 + i;
  const u32 matrix = PlantBytes(words.data(), 64);
  Method(sym::game::ComponentRefSetMatrix.address, {matrix, 1});
  // The matrix fills +32 to +95, and the position sits at +80, which is 32 + 4 * 12. Setting a
  // matrix therefore also replaces the stored position with words 12 to 14.
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(env().Load<u32>(ref + 32 + 4 * i), 0x100 + i);
  EXPECT_EQ(log[1].words, (std::vector<u32>{R().node(), ref + 32}));
}

// The move to a point: the body moved by the point less the stored position (single
// precision), then the point stored; unbound, only the point stored.
TEST_F(ReferenceComponents, ComponentRefBodyToPointMovesByTheDifference) {
  std::vector<std::vector<u32>> moved;
  // The fake reads the three floats during the call, because only the values at that moment matter
  // and the memory behind the pointer may be reused afterwards.
  Fake<u32(u32, u32)> apply(
      sym::game::SimBodyApplyMotionThunk.address, [&](Env& g, u32 node, u32 by) {
        moved.push_back({node, g.Load<u32>(by), g.Load<u32>(by + 4), g.Load<u32>(by + 8)});
        return 0u;
      });
  const u32 node = Bind();
  const u32 at = PlantWords({Bits(7.5f), Bits(6.0f), Bits(9.0f)});
  Method(sym::game::ComponentRefBodyToPoint.address, {at});
  ASSERT_EQ(moved.size(), 1u);
  // From the stored (7, 8, 9) to (7.5, 6, 9) the difference is (0.5, -2, 0). An axis that does not
  // change still gets its zero.
  EXPECT_EQ(moved[0], (std::vector<u32>{node, Bits(0.5f), Bits(-2.0f), Bits(0.0f)}));
  EXPECT_EQ((std::vector<f32>{R().position()[0], R().position()[1], R().position()[2]}),
            (std::vector<f32>{7.5f, 6.0f, 9.0f}));
  R().node() = 0;
  Method(sym::game::ComponentRefBodyToPoint.address, {point});
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_EQ(f32{R().position()[2]}, 3.0f);
}

// Twice to one point: the second move is a zero vector, under either precision setting.
TEST_F(ReferenceComponents, ComponentRefBodyToPointTwiceMovesOnce) {
  // The two control words differ only in bit 9, which belongs to the x87 precision field, so the
  // same subtraction is run at two working precisions and must give the same single-precision
  // bits.
  for (const u16 control : {u16{0x027F}, u16{0x007F}}) {
    SCOPED_TRACE(control);
    std::vector<std::vector<u32>> moved;
    Fake<u32(u32, u32)> apply(sym::game::SimBodyApplyMotionThunk.address, [&](Env& g, u32, u32 by) {
      moved.push_back({g.Load<u32>(by), g.Load<u32>(by + 4), g.Load<u32>(by + 8)});
      return 0u;
    });
    Bind();
    R().position()[0] = 1.0f;
    R().position()[1] = 2.0f;
    R().position()[2] = 0.1f;
    ctx.fpu_control = control;
    const u32 at = PlantWords({Bits(1.25f), Bits(1.0f), Bits(0.35f)});
    Method(sym::game::ComponentRefBodyToPoint.address, {at});
    Method(sym::game::ComponentRefBodyToPoint.address, {at});
    ASSERT_EQ(moved.size(), 2u);
    // 0.1 and 0.35 have no exact binary form, so the third axis would expose a difference left
    // unrounded. The second move is exactly zero because the point itself is stored, not the old
    // position plus the difference, which could be off by a rounding step. A zero move is still
    // sent to the body.
    EXPECT_EQ(moved[0], (std::vector<u32>{Bits(0.25f), Bits(-1.0f), Bits(0.35f - 0.1f)}));
    EXPECT_EQ(moved[1], (std::vector<u32>{Bits(0.0f), Bits(0.0f), Bits(0.0f)}));
    EXPECT_EQ(f32{R().position()[2]}, 0.35f);
  }
}

// Flag 2 has bit 0 clear, so the destructor stores its table but nothing is freed; flag 1 frees
// the block once. Both calls return self. The faked free leaves the memory in place, so the
// component can be used again for the second call.
TEST_F(ReferenceComponents, ComponentRefDeleteRunsTheBaseDestructorAndFreesOnBit0) {
  Fake<void(u32)> free_block(sym::game::CrtOperatorDelete.address, [](u32) {});
  const u32 entry = sym::game::ComponentRefDelete.address;
  R().node() = 0x1234;
  EXPECT_EQ(CallThiscall(entry, ref, 2u), ref);
  EXPECT_EQ(R().vtable(), 0x2BBA28u);
  EXPECT_EQ(R().node(), 0x1234u) << "the level object is not released";
  EXPECT_TRUE(free_block.calls().empty());
  EXPECT_EQ(CallThiscall(entry, ref, 1u), ref);
  ASSERT_EQ(free_block.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(free_block.calls()[0].args), ref);
}

class ShakeComponents : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    shake = Allocate(ComponentShake::kSize);
    // Filled with a nonzero pattern before construction, so a field the constructor failed to
    // write would not read as zero.
    for (u32 i = 0; i < ComponentShake::kSize; ++i) mem[shake + i] = 0xCD;
    CallThiscall(sym::game::ComponentShakeCtor.address, shake);
  }
  ComponentShake S() { return env()[Guest<ComponentShake>{shake}]; }
  void Update() { CallThiscall<void>(sym::game::ComponentShakeUpdate.address, shake); }
  void SetMode(u32 mode) {
    CallThiscall<void>(sym::game::ComponentShakeSetMode.address, shake, mode);
  }
  void SetTimer(u32 ms) {
    CallThiscall<void>(sym::game::ComponentShakeSetTimer.address, shake, ms);
  }
  // The values the channel's camera routine was given.
  std::vector<f32> Nudges(const char* name) {
    // Word 1 of a logged camera call holds the value as float bits; the order of the log is kept,
    // so the result reads as the nudges over time.
    std::vector<f32> values;
    for (const SceneCall& call : CallsOf(name)) values.push_back(std::bit_cast<f32>(call.words[1]));
    return values;
  }

  u32 shake = 0;
};

TEST_F(ShakeComponents, ComponentShakeCtorClearsAndTheDestructorsStoreTheTable) {
  EXPECT_EQ(S().vtable(), 0x2BBA1Cu);
  // The five words after the table pointer, +4 to +20, hold the mode, the three amplitudes and the
  // deadline. ComponentShakeClear must zero the same range, checked at the end.
  for (u32 i = 4; i < 24; i += 4) EXPECT_EQ(env().Load<u32>(shake + i), 0u) << i;
  Fake<void(u32)> free_block(sym::game::CrtOperatorDelete.address, [](u32) {});
  // Wiped before each destructor so that the table address found afterwards can only have come
  // from that call.
  S().vtable() = 0;
  EXPECT_EQ(CallThiscall(sym::game::ComponentShakeDtor.address, shake), shake);
  EXPECT_EQ(S().vtable(), 0x2BBA1Cu);
  S().vtable() = 0;
  EXPECT_EQ(CallThiscall(sym::game::ComponentShakeDelete.address, shake, 0u), shake);
  EXPECT_EQ(S().vtable(), 0x2BBA1Cu);
  EXPECT_TRUE(free_block.calls().empty());
  CallThiscall(sym::game::ComponentShakeDelete.address, shake, 3u);
  EXPECT_EQ(free_block.calls().size(), 1u);
  S().amplitudes()[1] = 4;
  S().deadline() = 9;
  CallThiscall<void>(sym::game::ComponentShakeClear.address, shake);
  for (u32 i = 4; i < 24; i += 4) EXPECT_EQ(env().Load<u32>(shake + i), 0u) << i;
}

// A step sends the current amplitude and then changes it: a positive value flips its sign, a
// negative one flips and loses 1. So 3 gives 3, -3, 2, -2, 1, -1 in six updates and the last two
// of the eight are silent, while -1 is sent once and ends at 0.
TEST_F(ShakeComponents, ComponentShakeStepDecaysEachChannelAndSkipsZero) {
  S().amplitudes()[0] = 3;
  S().amplitudes()[2] = -1;
  for (int i = 0; i < 8; ++i) Update();
  EXPECT_EQ(Nudges("CameraControllerZoom"), (std::vector<f32>{3, -3, 2, -2, 1, -1}));
  EXPECT_TRUE(CallsOf("CameraApplyValueB").empty());
  EXPECT_EQ(Nudges("CameraApplyValueA"), (std::vector<f32>{-1}));
  // Channel 1 then channel 3, each rumble before its nudge.
  ASSERT_GE(log.size(), 4u);
  // The rumble is the amplitude times 80 and times 50: 3 gives 240 and 150. The sign is kept, so
  // -1 gives -80 and -50, written here as unsigned words.
  EXPECT_EQ(log[0], (SceneCall{"StartRumble", {240, 150, 0}}));
  EXPECT_EQ(log[1].name, "CameraControllerZoom");
  EXPECT_EQ(log[2], (SceneCall{"StartRumble", {0u - 80, 0u - 50, 0}}));
  EXPECT_EQ(log[3].name, "CameraApplyValueA");
  EXPECT_EQ(S().amplitudes()[0], 0);
  EXPECT_EQ(S().amplitudes()[2], 0);
}

// The products wrap at 32 bits: 0x7FFFFFFF * 80 leaves 0xFFFFFFB0, which is -80, and times 50
// leaves -50. Losing the camera drops only the nudge; the pads still rumble and the amplitude
// still flips.
TEST_F(ShakeComponents, ComponentShakeStepRumbleProductsWrapAndNoCameraSkipsTheNudge) {
  RemoveCamera();
  S().amplitudes()[1] = 0x7FFFFFFF;
  Update();
  EXPECT_EQ(log,
            (std::vector<SceneCall>{{"StartRumble", {0x7FFFFFFFu * 80u, 0x7FFFFFFFu * 50u, 0}}}));
  EXPECT_EQ(S().amplitudes()[1], -0x7FFFFFFF);
}

TEST_F(ShakeComponents, ComponentShakeHoldMovesTheCameraAtOnceAndBackAfterTheDeadline) {
  time_ms = 1000;
  CallThiscall(sym::game::SetMember1.address, shake, 150u);
  // The deadline becomes 1000 + 3000 = 4000, and the hold ends only once the clock is past it.
  SetTimer(3000);
  // Entering mode 2 sends the nudge itself, without an update, so the amplitude must already be
  // set. The end of the hold sends the negated amplitude, and the two cancel out.
  SetMode(2);
  EXPECT_EQ(camera_moved[0], 150.0);
  time_ms = 4000;
  Update();
  EXPECT_EQ(camera_moved[0], 150.0) << "the deadline's own millisecond does not end it";
  time_ms = 4001;
  Update();
  EXPECT_EQ(camera_moved[0], 0.0);
  EXPECT_EQ(Nudges("CameraControllerZoom"), (std::vector<f32>{150, -150}));
  EXPECT_EQ(CallsOf("StopAllRumble").size(), 1u);
  EXPECT_EQ(S().mode(), 0u);
  EXPECT_EQ(S().deadline(), 0u);
  EXPECT_EQ(S().amplitudes()[0], 0);
  // Back in mode 0 with nothing left to shake.
  ClearLog();
  Update();
  EXPECT_TRUE(log.empty());
}

TEST_F(ShakeComponents, ComponentShakeHoldWithZerosCallsNothingButStillStopsTheRumble) {
  SetMode(2);
  EXPECT_TRUE(log.empty());
  // The deadline is still 0 and the clock is now 1, so the hold ends on this update. In mode 2 a
  // zero deadline is simply a time already past, whereas in mode 1 it means that no timer runs.
  time_ms = 1;
  Update();
  EXPECT_EQ(log, (std::vector<SceneCall>{{"StopAllRumble", {}}}));
  // Without a camera the hold still ends and stops the pads.
  RemoveCamera();
  S().amplitudes()[2] = 5;
  SetMode(2);
  time_ms = 2;
  Update();
  // The log was not cleared in between, so the count covers this hold and the one before.
  EXPECT_EQ(CallsOf("StopAllRumble").size(), 2u);
  EXPECT_TRUE(CallsOf("CameraApplyValueA").empty());
}

TEST_F(ShakeComponents, ComponentShakeModelTimerAppliesTheActorsHandleOnceAndKeepsMode1) {
  time_ms = 500;
  CallThiscall<void>(sym::game::ComponentShakeStartModelTimer.address, shake, 0x2000044u, 100u);
  EXPECT_EQ(S().mode(), 1u);
  EXPECT_EQ(S().deadline(), 600u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"HandleApplyToModel", {table, 0x2000044}}}));
  Actor().index() = 3;
  // The handle is read from a table of words at actor + 1444, picked by the actor's index: index 3
  // gives 3 * 4 = 12 bytes in. It differs from the handle given at the start, so the log shows
  // which one was applied.
  env().Store<u32>(actor + 1444 + 12, 0x2000066);
  ClearLog();
  time_ms = 600;
  Update();
  EXPECT_TRUE(log.empty());
  time_ms = 601;
  Update();
  EXPECT_EQ(log, (std::vector<SceneCall>{{"HandleApplyToModel", {table, 0x2000066}}}));
  EXPECT_EQ(S().mode(), 1u);
  EXPECT_EQ(S().deadline(), 0u);
  ClearLog();
  time_ms = 9000;
  Update();
  EXPECT_TRUE(log.empty()) << "no deadline, nothing";
  // Without an actor record the deadline still ends, and nothing is applied.
  env().Store<u32>(kActorPointer.address, 0);
  // Mode 1 is still set and the clock still reads 9000, so a deadline of 10 is already past and
  // the next update must end it.
  S().deadline() = 10;
  Update();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(S().deadline(), 0u);
}

// Mode 3 neither nudges on entry nor steps on update, and the amplitude of 3 is left undecayed.
TEST_F(ShakeComponents, ComponentShakeUpdateDoesNothingInOtherModes) {
  S().amplitudes()[0] = 3;
  SetMode(3);
  time_ms = 100;
  Update();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(S().amplitudes()[0], 3);
}

}  // namespace
}  // namespace qv::game::components_test

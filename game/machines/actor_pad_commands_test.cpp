// The pad command step on the actor of a scene: the mask priority, the move directions, the
// launch's scan for a target with its generator draws, and the ribbon's start.

#include "game/machines/actor_pad_commands.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game::testing::actor_pad_commands_test {
namespace {

using CallList = std::vector<std::string>;
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Each test plants its nodes, runs one step by address through Step, then reads back the call log,
// the actor and the ribbon. The fakes read step_a, has_action and box_size at the time of the
// call, so a test can change these between steps without installing a fake again.
class PadCommands : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    PlantControlMasks();
    LogActionSwitch();
    WalkChildOrder();
    // One address for each of the selectors 0 to 4, in that order; selector 5 has none. The
    // singles planted below fix the distances of the launch, so its expected results can be worked
    // out by hand.
    PlantJumpTableAt(kMoveDirectionTable, {0xFD7D9, 0xFD7F1, 0xFD80D, 0xFD826, 0xFD83B});
    PlantF32At(kPatchWeight10.address, 4.0f);
    PlantF32At(kPatchWeight5.address, 1.0f);
    PlantF32At(kCameraFrameDeltaCap.address, 5.0f);
    PlantF32At(kAssemblyFrameExtent.address, 2.0f);
    PlantF32At(kPatchFactorThree.address, 3.0f);
    {
      FakeBatch batch(*this);
      // The actor core's tests fake it; here it runs as built.
      InstallFakeOver(sym::game::GetMoveDirection.address, Thiscall<GetMoveDirection>);
      Log<kThis, u32, u32, f32, f32, f32, u32>(
          sym::game::ActorPathStepA.address,
          [this](Env&, u32, f32, f32, f32, u32) { return step_a; });
      Log<kThis, void, u32, f32, f32, f32, u32>(sym::game::ActorPathStepB.address,
                                                [](Env&, u32, f32, f32, f32, u32) {});
      // The height 9, here and in the right vector, must not reach a result: the directions are
      // flattened but keep their length, so (1, 9, 2) gives (1, 0, 2).
      Log<kThis, u32, u32, u32>(sym::game::CameraGetAtVector.address, [this](Env&, u32, u32 out) {
        StoreVector(out, 1, 9, 2);
        return out;
      });
      Log<kThis, u32, u32, u32>(sym::game::CameraGetRightVector.address,
                                [this](Env&, u32, u32 out) {
                                  StoreVector(out, 3, 9, 4);
                                  return out;
                                });
      Log<kPlain, void, u32, u32>(sym::game::PlaySoundCue.address, [](Env&, u32, u32) {});
      Log<kPlain, u32>(sym::game::CrtRand.address, [](Env&) { return 5u; });
      // A constant draw fixes the jitter: 13 mod 10 is 3, less 1 is 2, added to x and z of an aim
      // point. Each aim point costs two draws, so the calls of Random count the aim points.
      Log<kPlain, u32>(sym::game::Random.address, [](Env&) { return 13u; });
      Log<kThis, u32, u32, u32>(sym::game::HandleFindChildAction.address,
                                [this](Env&, u32, u32) { return has_action; });
      Log<kThis, u32, u32, u32, u32, u32>(sym::game::ChildGetBox.address,
                                          [this](Env& e, u32, u32, u32 box, u32) {
                                            for (u32 k = 0; k < 6; ++k) {
                                              // The first three floats are box_size and the last
                                              // three are 0, so the box measures box_size along
                                              // each axis.
                                              e.Store<f32>(box + 4 * k, k < 3 ? box_size : 0.0f);
                                            }
                                            return 1u;
                                          });
    }
    // Facing z through an unturned base matrix, at (1, 2, 3).
    for (u32 k = 0; k < 4; ++k) env().Store<f32>(actor + 1152 + 20 * k, 1.0f);
    // The facing has length 2, while selector 4 and the ribbon are expected to give (0, 0, 1):
    // this direction is made unit, unlike those of the camera.
    StoreVector(actor + 176, 0, 0, 2);
    StoreVector(actor + 192, 1, 2, 3);
    ribbon = Allocate(132);
    World().ribbon() = Guest<Ribbon>{ribbon};
    World().time() = 4321;
  }
  // A node of the kind at (x, y, z), active, with an attribute record of the first word.
  u32 AddNode(u32 id, u32 kind, f32 x, f32 y, f32 z, u32 word = 1, u32 handle = 0x2000011) {
    const u32 node = AddChild(id, handle, 0);
    const ChildListNode c = env()[Guest<ChildListNode>{node}];
    c.motion_flag() = 1;
    c.motion_kind() = kind;
    env()[Guest<ChildMotion>{c.motion()}].type() = word;
    c.position()[0] = x;
    c.position()[1] = y;
    c.position()[2] = z;
    // The scan meets the nodes in the order they are pushed, which decides the target when several
    // are in reach. Clearing the list between cases takes the earlier nodes out of the walk.
    order.push_back(node);
    return node;
  }
  void Step(u32 a) {
    log.clear();
    CallThiscall<void>(sym::game::ActorPadCommandStep.address, actor, a);
  }
  Ribbon R() { return env()[Guest<Ribbon>{ribbon}]; }
  u32 step_a = 1;
  u32 has_action = 1;
  f32 box_size = 10.0f;
  u32 ribbon = 0;
};

// The directions follow from the fixture's camera: 0x1 gives the forward vector (1, 0, 2), 0x2 its
// reverse, 0x4 the right vector (3, 0, 4) and 0x8 its reverse. The word 0x11 holds both 0x1 and
// 0x10 and must yield the move alone.
TEST_F(PadCommands, ActorPadCommandStepDecodesByTheMaskPriority) {
  struct Case {
    const char* name;
    u32 a, step_a;
    std::vector<SceneCall> want;  // the path steps, action and cue
  };
  const u32 s = 0;
  const Case cases[] = {
      {"a direction before action 16", 0x11, 1, {{"ActorPathStepA", {s, Bits(1), 0, Bits(2), 0}}}},
      {"left", 0x2, 1, {{"ActorPathStepA", {s, Bits(-1), 0, Bits(-2), 0}}}},
      {"down", 0x4, 1, {{"ActorPathStepA", {s, Bits(3), 0, Bits(4), 0}}}},
      {"up, step A failing",
       0x8,
       0,
       {{"ActorPathStepA", {s, Bits(-3), 0, Bits(-4), 0}},
        {"ActorPathStepB", {s, Bits(-3), 0, Bits(-4), 0}}}},
      {"action 16", 0x10, 1, {{"ApplyObjectAction", {s, 16}}, {"PlaySoundCue", {0x1000003, 0}}}},
      {"action 2 ahead", 0x20, 1, {{"ActorPathStepA", {s, 0, 0, Bits(1), 2}}}},
      {"action 33: step B only", 0x100, 1, {{"ActorPathStepB", {s, 0, 0, Bits(1), 33}}}},
      {"action 34: step B only", 0x200, 0, {{"ActorPathStepB", {s, 0, 0, Bits(1), 34}}}},
      {"no mask", 0x1000, 1, {}},
  };
  for (const Case& c : cases) {
    step_a = c.step_a;
    Actor().flags() = 0;
    Step(c.a);
    std::vector<SceneCall> got;
    // The camera queries behind a direction are logged too, so the comparison keeps only the four
    // calls that a command can end in.
    for (const SceneCall& call : log) {
      if (call.name == "ActorPathStepA" || call.name == "ActorPathStepB" ||
          call.name == "ApplyObjectAction" || call.name == "PlaySoundCue") {
        got.push_back(call);
      }
    }
    std::vector<SceneCall> want = c.want;
    for (SceneCall& call : want) {
      // The receiver is filled in here. A cue has no receiver: its first word is the cue itself
      // and must stay.
      if (call.name != "PlaySoundCue") call.words[0] = actor;
    }
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(u32{Actor().flags()}, c.a == 0x10 ? 1u : 0u) << c.name;
  }
}

TEST_F(PadCommands, GetMoveDirectionGivesTheCameraFlatDirectionsOrTheActorsOwn) {
  const std::vector<std::vector<f32>> want = {{1, 0, 2}, {-3, 0, -4}, {-1, 0, -2},
                                              {3, 0, 4}, {0, 0, 1},   {0, 0, 0}};
  const u32 out = Allocate(12);
  for (u32 selector = 0; selector <= 5; ++selector) {
    // The sevens show that all three components are written, also the zeros of selector 5.
    StoreVector(out, 7, 7, 7);
    EXPECT_EQ(CallThiscall<u32>(sym::game::GetMoveDirection.address, actor, out, selector), out);
    EXPECT_EQ(Floats(out), want[selector]) << selector;
  }
  // With a stray word as the first entry, selector 0 has to end in the stray handler, which shows
  // that the choice goes through the planted table.
  PlantJumpTableAt(kMoveDirectionTable, {Stray()});
  CallThiscall<u32>(sym::game::GetMoveDirection.address, actor, out, 0u);
  EXPECT_EQ(stray_calls, 1u);
}

TEST_F(PadCommands, ActorPadCommandStepLaunchesAtTheLastNodeInReach) {
  // The aim point: (1, 2, 3) + 4 ahead, jittered by 13 mod 10 less 1 in x and z.
  AddNode(0x4000001, 0, 1, 2, 5);     // in reach
  AddNode(0x4000002, 0, 50, 2, 3);    // out of reach: a new aim point
  AddNode(0x4000003, 0, 1, 2, 6, 0);  // not a target: passed over
  // Without an attribute record: passed over as well.
  env()[Guest<ChildListNode>{AddNode(0x4000009, 0, 1, 2, 6)}].motion() = 0;
  AddNode(0x4000004, 0, 2, 2, 3);  // in reach: replaces the first
  AddNode(0x4000005, 2, 1, 2, 4);  // a second kind, not enabled
  Step(0x40);
  EXPECT_EQ(CallsOf("ApplyObjectAction")[0].words[1], 9u);
  EXPECT_EQ(u32{Actor().contact_child()}, 0x4000004u);
  EXPECT_EQ(u32{Actor().contact_flag()}, 1u);
  // Two draws for the first aim point and two for the new one after node 0x4000002. The nodes
  // passed over draw nothing.
  EXPECT_EQ(CallsOf("Random").size(), 4u);
  std::vector<u32> cues;
  for (const SceneCall& c : CallsOf("PlaySoundCue")) cues.push_back(c.words[0]);
  EXPECT_EQ(cues, (std::vector<u32>{0x100000F, 0x1000010}));
  // The ribbon from the raised position, led 3 along the facing, towards the raised aim.
  const Ribbon r = R();
  EXPECT_EQ(u32{r.state()}, 1u);
  EXPECT_EQ(u32{r.time_base()}, 4321u);
  EXPECT_EQ(Floats(r.model_position().Address()), (std::vector<f32>{1, 4, 6}));
  EXPECT_EQ(Floats(r.start_direction().Address()), (std::vector<f32>{0, 0, 1}));
  // The start (1, 4, 6) is the position (1, 2, 3) raised by 2 and led 3 along z. The aim is x = 1
  // + 2 and z = 3 + 4 + 2, raised to (3, 4, 9); the offset is the difference.
  EXPECT_EQ(Floats(r.end_offset().Address()), (std::vector<f32>{2, 0, 3}));
  EXPECT_EQ(Floats(r.start_point().Address()), (std::vector<f32>{0, 0, 0}));
}

TEST_F(PadCommands, ActorPadCommandStepLaunchEndsAtANearObjectNodeOfTheSecondKind) {
  Actor().effect_mode() = 3;
  struct Case {
    const char* name;
    u32 handle, has_action;
    f32 box;
    u32 target, randoms;
  };
  // Node 0x4000006 comes first. Once taken it ends the scan, although 0x4000007 behind it is in
  // reach. If its box, action or handle fails, the scan goes on with the same aim point, hence two
  // draws in each case. The box limit admits 19.5 and excludes 20.
  const Case cases[] = {
      {"taken, the scan ends", 0x2000011, 1, 19.5f, 0x4000006, 2},
      {"a box too large", 0x2000011, 1, 20.0f, 0x4000007, 2},
      {"no action", 0x2000011, 0, 10.0f, 0x4000007, 2},
      {"no object", 0xFFFFFFFF, 1, 10.0f, 0x4000007, 2},
  };
  for (const Case& c : cases) {
    order.clear();
    Actor().contact_child() = 0;
    Actor().contact_flag() = 0;
    // Each launch leaves the ribbon in state 1, and only an idle ribbon can be started again.
    R().state() = 0;
    has_action = c.has_action;
    box_size = c.box;
    AddNode(0x4000006, 2, 1, 2, 4, 1, c.handle);
    AddNode(0x4000007, 0, 1, 2, 5);
    Step(0x40);
    EXPECT_EQ(u32{Actor().contact_child()}, c.target) << c.name;
    EXPECT_EQ(CallsOf("Random").size(), c.randoms) << c.name;
  }
  // Out of reach: a new aim point.
  order.clear();
  AddNode(0x4000008, 2, 30, 2, 4);
  R().state() = 0;
  Step(0x40);
  EXPECT_EQ(CallsOf("Random").size(), 4u);
}

TEST_F(PadCommands, ActorPadCommandStepLaunchFiltersObjectNodesByLevel) {
  Actor().effect_mode() = 3;
  // Levels 3, 4 and 5 reach the first handler, a stray word past the tables and the fifth
  // handler; the first handler's inner table clears 0x4000046 and keeps 0x4000047.
  PlantJumpTableAt(kLaunchFilterTable, {0xFC289, 0xFC2EC, 0xFC332, 0xFC378, 0xFC405, 0xFC427,
                                        0xFC449, 0xFC477, 0xFC4CE});
  // Levels 3, 4 and 5 read the bytes 0, 200 and 4 in turn. Level 4 therefore takes word 200 of the
  // table, 800 bytes on and far past its nine addresses.
  PlantJumpTableAt(kLaunchFilterTable + 4 * 200, {Stray()});
  PlantByteTableAt(kLaunchFilterBytes, {0, 200, 4});
  PlantJumpTableAt(kLaunchFilterATable, {0xFC2C3, 0xFC2CA});
  PlantByteTableAt(kLaunchFilterABytes, {1, 0, 1});
  struct Case {
    const char* name;
    u32 level;
    std::vector<u32> ids;
    u32 target, randoms;
  };
  // A cleared node costs a new aim point before the scan moves on, so a cleared and a kept node
  // make four draws and a kept one alone makes two. Level 31 keeps 0x40000A5, which level 5
  // clears.
  const Case cases[] = {
      {"the inner table clears, then keeps", 3, {0x4000046, 0x4000047}, 0x4000047, 4},
      {"a cleared range", 3, {0x4000195, 0x4000047}, 0x4000047, 4},
      {"the fifth handler's range", 5, {0x40000A5, 0x40000B0}, 0x40000B0, 4},
      {"a level past the table keeps", 31, {0x40000A5}, 0x40000A5, 2},
  };
  for (const Case& c : cases) {
    order.clear();
    Actor().contact_child() = 0;
    env().Store<u32>(kCurrentLevelNumber, c.level);
    for (const u32 id : c.ids) AddNode(id, 2, 1, 2, 4);
    Step(0x40);
    EXPECT_EQ(u32{Actor().contact_child()}, c.target) << c.name;
    EXPECT_EQ(CallsOf("Random").size(), c.randoms) << c.name;
  }
  // A stray word ends the step before the ribbon starts.
  order.clear();
  // The launches above left the ribbon busy. Only from idle does a state of 0 after the step prove
  // that it ended before the start.
  R().state() = 0;
  env().Store<u32>(kCurrentLevelNumber, 4);
  AddNode(0x4000001, 2, 1, 2, 4);
  Step(0x40);
  EXPECT_EQ(stray_calls, 1u);
  EXPECT_EQ(u32{R().state()}, 0u);
}

TEST_F(PadCommands, ActorPadCommandStepLaunchWithTheRibbonBusyChangesNoRibbon) {
  AddNode(0x4000001, 0, 1, 2, 5);
  // Any state but idle makes the start return before it writes. The target and the action do not
  // depend on the ribbon, so the launch still sets both.
  R().state() = 2;
  Step(0x40);
  EXPECT_EQ(u32{R().state()}, 2u);
  EXPECT_EQ(u32{R().time_base()}, 0u);
  EXPECT_EQ(Floats(R().model_position().Address()), (std::vector<f32>{0, 0, 0}));
  EXPECT_EQ(u32{Actor().contact_child()}, 0x4000001u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").size(), 1u);
}

}  // namespace
}  // namespace qv::game::testing::actor_pad_commands_test

// The actor's main update: the frame's order and box, the companion of action 18, the model
// placed beside the actor and the class switches that pick it, the tumble, the effect modes,
// the contact with the ribbon, and the ribbon helpers.

#include "game/machines/actor_main_update.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "game/bodies/body_rings.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_main_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::testing::actor_main_update_test {
namespace {

using Strings = std::vector<std::string>;

// Tests drive one frame through Run() and then read two things: the calls it logged and the
// actor's memory. The log covers the latest Run() alone, so tests that count over several frames
// gather their calls inside the loop. Actor, world and globals persist between the rows of a test,
// so each loop sets again what its rows depend on.
class ActorMain : public ActorMainFixture {
 protected:
  // The names of the logged calls among `names`, in order.
  Strings Seen(std::initializer_list<const char*> names) const {
    Strings out;
    // A logged call reads as its name, a space, then its arguments, so the cut keeps the name.
    // Without a space, find gives npos and the whole text stays.
    for (const std::string& c : Calls(names)) out.push_back(c.substr(0, c.find(' ')));
    return out;
  }
  // The handle the frame's model placement gave its matrix, or 0.
  u32 PlacedHandle() const {
    // The last HandleSetMatrix of the frame counts as the placement. Its second word is the
    // handle, and 0 stands for a frame that placed nothing.
    const auto calls = CallsOf("HandleSetMatrix");
    return calls.empty() ? 0 : calls.back().words[1];
  }
  // Reads the same six words that Actor().box() writes, as two corners of three floats.
  std::vector<f32> Box() { return Floats(actor + 272, 6); }
};

TEST_F(ActorMain, ActorMainStateMachineWithoutObjectTableOrWorldDoesNothing) {
  // A box full of 9 serves as a marker: a frame that got as far as updating the box would
  // overwrite it.
  for (u32 k = 0; k < 6; ++k) Actor().box()[k] = 9.0f;
  World().object_table() = Guest<ObjectTable>{};
  EXPECT_EQ(Run(), 0u);
  // A missing world ends the frame the same way.
  World().object_table() = Guest<ObjectTable>{table};
  // The object table is back in place by now, so the zero world pointer alone has to stop this
  // second frame.
  env().Store<u32>(kWorldRootPointer.address, 0);
  EXPECT_EQ(Run(), 0u);
  EXPECT_TRUE(log.empty());
  // Nothing resets the box between the two runs, so this one check covers both early exits.
  EXPECT_EQ(Box(), std::vector<f32>(6, 9.0f));
}

TEST_F(ActorMain, ActorMainStateMachineLiftsTheBoxAndPlacesTheModelBesideTheActor) {
  struct Case {
    f32 x, y, z;
  };
  // The second position is off the origin, which shows that box and model follow the actor and are
  // not fixed in the world.
  for (const Case c : {Case{0, 0, 0}, Case{1, 2, 3}}) {
    StoreVector(actor + 192, c.x, c.y, c.z);
    EXPECT_EQ(Run(), 1u);
    // For x = 1 the corners are 1 + 2 = 3 and 1 - 2 = -1. Height differs: the first corner takes
    // one lift plus 4, the second takes two lifts minus 4.
    EXPECT_EQ(Box(), (std::vector<f32>{c.x + 2, c.y + kLift + 4, c.z + 2, c.x - 2,
                                       c.y + 2 * kLift - 4, c.z - 2}));
    // The at row (0, 0, 1) scaled to the distance and turned a quarter about the vertical.
    const std::vector<f32> want{c.x + kModelDistance, c.y, c.z};
    // Turning (0, 0, 1) by 90 degrees about the vertical gives (1, 0, 0), so the distance shows up
    // in x alone. The model keeps the actor's own height, without the lift that the box gets.
    EXPECT_EQ(ModelPosition(), want);
    // An assertion, because the next line uses this handle to find a frame in memory.
    ASSERT_EQ(PlacedHandle(), HandleFor(10));
    // The fourth row of a matrix of four-float rows starts at byte 48 and holds the position. It
    // must match the position checked above.
    EXPECT_EQ(Floats(FrameOf(HandleFor(10)) + Frame::kModelling + 48), want);
    // The turn is a quarter about (0, 1, 0), combined after.
    const auto turn = CallsOf("MatrixRotate");
    ASSERT_EQ(turn.size(), 1u);
    // Logged arguments are raw 32-bit words, so a float has to be cast back from its bits before
    // it is compared.
    EXPECT_EQ(std::bit_cast<f32>(turn[0].words[2]), 90.0f);
    EXPECT_EQ(turn[0].words[3], 2u);
    EXPECT_EQ((std::vector<u32>(turn[0].words.begin() + 4, turn[0].words.end())),
              (std::vector<u32>{Bits(0), Bits(1), Bits(0)}));
  }
  // The actor's matrix stays as it was; the placed matrix has a unit at row.
  EXPECT_EQ(Floats(actor + 176), (std::vector<f32>{0, 0, 1}));
}

TEST_F(ActorMain, ActorMainStateMachinePicksThePlacedModelByTextOrClass) {
  struct Case {
    const char* name;
    u32 action_class;
    bool named;
    u32 handle;  // 0: no placement
    u32 result;
  };
  // The named row has to stay last. All rows share action 20 and nothing takes its text away
  // again, so a class row placed after it would no longer be chosen by class. Classes 0 and 7 lie
  // on either side of the table and end normally with no placement.
  const Case cases[] = {
      {"class 1: the standing model", 1, false, HandleFor(10), 1},
      {"class 2: the turning model", 2, false, HandleFor(35), 1},
      {"class 3: the start model", 3, false, HandleFor(3), 1},
      {"class 4: none", 4, false, 0, 1},
      {"class 5: a stray word", 5, false, 0, kStrayResult},
      {"class 6: the standing model again", 6, false, HandleFor(10), 1},
      {"class 7: outside the table", 7, false, 0, 1},
      {"class 0: outside the table", 0, false, 0, 1},
      {"a text of its own, whatever the class", 4, true, HandleFor(20), 1},
  };
  for (const Case& c : cases) {
    Actor().index() = 20;
    SetClass(20, c.action_class);
    if (c.named) NameAction(20);
    // Class 4 keeps the actor still; the placement alone is under test.
    stray_calls = 0;
    EXPECT_EQ(Run(), c.result) << c.name;
    EXPECT_EQ(PlacedHandle(), c.handle) << c.name;
    // Class 5 hands back whatever the stray call returns, so the count must be 1 there. In the
    // other rows it must be 0, which shows that they did not reach that call.
    EXPECT_EQ(stray_calls, c.result == kStrayResult ? 1u : 0u) << c.name;
  }
}

TEST_F(ActorMain, ActorMainStateMachineKeepsTheCompanionOfAction18) {
  const u32 manager = level_objects;
  struct Case {
    const char* name;
    s32 action;
    u32 previous;
    bool held;
    bool creatable;
    Strings calls;
    bool body_after;
    u32 previous_after;
  };
  // Level objects stay made: the case that cannot make one comes first.
  const Case cases[] = {
      {"the first frame when it cannot be made",
       18,
       10,
       false,
       false,
       {"LevelObjectCloneById", "AudioCommandScript"},
       false,
       18},
      {"following frames move it", 18, 18, true, true, {"LevelObjectMove"}, true, 18},
      {"following frames without one", 18, 18, false, true, {}, false, 18},
      {"the first frame replaces the old one",
       18,
       10,
       true,
       true,
       {"SimBodyClearElementsThunk", "LevelObjectCloneById", "LevelObjectSetTransform",
        "SimBodySetEmittingThunk", "AudioCommandScript"},
       true,
       18},
      {"the frame after",
       10,
       18,
       true,
       true,
       {"SimBodyClearElementsThunk", "AudioCommandScript"},
       false,
       10},
      {"other actions", 10, 3, true, true, {}, true, 3},
  };
  for (const Case& c : cases) {
    Env g = env();
    if (c.creatable) AddLevelObject(0x7F00001);
    // The held body has a different id from the one made creatable above, so holding a body and
    // being able to clone one are set up separately.
    const u32 old = c.held ? AddLevelObject(0x7F00099) : 0;
    g[kActorBody] = old;
    StoreVector(kCompanionLastPosition, 0.5f, 1.5f, 2.0f);
    Actor().index() = c.action;
    Actor().previous_action() = c.previous;
    SetClass(18, 1);
    Run();
    EXPECT_EQ(Seen({"LevelObjectMove", "SimBodyClearElementsThunk", "LevelObjectCloneById",
                    "LevelObjectSetTransform", "SimBodySetEmittingThunk", "AudioCommandScript"}),
              c.calls)
        << c.name;
    EXPECT_EQ(g[kActorBody] != 0, c.body_after) << c.name;
    EXPECT_EQ(u32{Actor().previous_action()}, c.previous_after) << c.name;
    // The remembered position is refreshed in all rows with action 18, even those with no
    // companion, so a later move starts from the latest place.
    if (c.action == 18) {
      EXPECT_EQ(Floats(kCompanionLastPosition), Floats(actor + 192)) << c.name;
    }
    const auto move = CallsOf("LevelObjectMove");
    if (!move.empty()) {
      EXPECT_EQ(move[0].words[0], manager);
      EXPECT_EQ(move[0].words[1], old);
      // The companion moves by a difference, not to a position: from the remembered (0.5, 1.5,
      // 2.0) to an actor at (1, 2, 3) is (0.5, 0.5, 1.0).
      EXPECT_EQ((std::vector<u32>(move[0].words.begin() + 3, move[0].words.end())),
                (std::vector<u32>{Bits(0.5f), Bits(0.5f), Bits(1.0f)}));
    }
    const auto scripts = CallsOf("AudioCommandScript");
    if (!scripts.empty()) {
      // Script 12 goes with entering action 18 and script 13 with leaving it.
      EXPECT_EQ(scripts[0].words[0], c.action == 18 ? 12u : 13u) << c.name;
    }
    const auto emitting = CallsOf("SimBodySetEmittingThunk");
    if (!emitting.empty()) {
      EXPECT_EQ(emitting[0].words[1], 1u);
    }
  }
}

TEST_F(ActorMain, ActorMainStateMachineTumblesOnItsSchedule) {
  struct Case {
    const char* name;
    u32 time;
    u32 level;
    u32 flag_a, flag_b;
    u32 time_after;
    f32 angle;  // 0: no turn
    std::vector<f32> position;
    bool placed;
    Strings calls;
  };
  const std::vector<f32> still{1, 2, 3};
  const std::vector<f32> drifted{17, 18, 19};  // (4, 4, 4) x 16 / 4 from (1, 2, 3)
  // A frame adds 16 to the time before the limits are tested, so 84 becomes 100 and already turns,
  // while 1184 becomes 1200 and takes the faster turn without drift. Level 1 is decided before the
  // body flags: its row has flag A set, yet no models are removed. With flag B the models go first
  // and then the fade starts.
  const Case cases[] = {
      {"below 100: still, the flags cleared", 0, 2, 0, 0, 16, 0, still, true, {"SetSelectionWord"}},
      {"at 100: a turn of 3 and a drift", 84, 2, 0, 0, 100, 3, drifted, true, {}},
      {"at 1199", 1183, 2, 0, 0, 1199, 3, drifted, true, {}},
      {"at 1200: a turn of 32", 1184, 2, 0, 0, 1200, 32, still, true, {}},
      {"at 3199", 3183, 2, 0, 0, 3199, 32, still, true, {}},
      {"at 3200: still", 3184, 2, 0, 0, 3200, 0, still, true, {}},
      {"level 1 ends it", 500, 1, 1, 0, 0, 0, still, false, {"StartActorFade"}},
      {"flag A removes the models", 500, 2, 1, 0, 516, 3, drifted, true, {"ActorRemoveAllModels"}},
      {"flag B ends it",
       500,
       2,
       1,
       1,
       0,
       0,
       still,
       false,
       {"ActorRemoveAllModels", "StartActorFade"}},
  };
  for (const Case& c : cases) {
    Env g = env();
    g.Store<u32>(kCurrentLevelNumber, c.level);
    g.Store<u32>(kRingALow, c.flag_a);
    g.Store<u32>(kRingAEnded, c.flag_b);
    StoreVector(actor + 192, 1, 2, 3);
    StoreVector(actor + 128, 1, 2, 3);
    // Less the (1, 2, 3) stored above, this leaves the (4, 4, 4) behind the drift. Times 16 and
    // divided by 4 that is 16 on each axis, so 1 becomes 17.
    StoreVector(actor + 256, 5, 6, 7);
    Actor().tumble() = 1;
    Actor().tumble_time() = c.time;
    // All four low bits start set, so that clearing them is visible.
    Actor().flags() = 0xF;
    EXPECT_EQ(Run(), 1u) << c.name;
    EXPECT_EQ(u32{Actor().tumble_time()}, c.time_after) << c.name;
    EXPECT_EQ(u32{Actor().tumble()}, c.placed ? 1u : 0u) << c.name;
    EXPECT_EQ(Floats(actor + 192), c.position) << c.name;
    EXPECT_EQ(Seen({"SetSelectionWord", "ActorRemoveAllModels", "StartActorFade"}), c.calls)
        << c.name;
    // The time alone does not decide this. Rows that end the tumble also finish with time 0, but
    // their flags stay at 0xF, hence the extra test on placement.
    EXPECT_EQ(u32{Actor().flags()}, c.time_after < 100 && c.placed ? 0u : 0xFu) << c.name;
    const auto turns = CallsOf("MatrixRotate");
    // The placement's quarter turn comes last.
    ASSERT_EQ(turns.size(), (c.angle != 0 ? 1u : 0u) + (c.placed ? 1u : 0u)) << c.name;
    if (c.angle != 0) {
      EXPECT_EQ(std::bit_cast<f32>(turns[0].words[2]), c.angle) << c.name;
      // The tumble turn is given actor + 160, which lies 16 bytes, one row, before the at row at
      // actor + 176. It therefore turns about the actor's own axis and not a fixed one.
      EXPECT_EQ(turns[0].words[1], actor + 160) << c.name;
    }
    // A frame that ends the tumble places no model at all.
    EXPECT_EQ(PlacedHandle(), c.placed ? HandleFor(10) : 0u) << c.name;
  }
}

TEST_F(ActorMain, ActorMainStateMachineCountsEffectModeOneDownAndEndsIt) {
  Actor().effect_mode() = 1;
  Actor().effect_time() = 1000;
  u32 frames = 0;
  Strings first;
  Strings last;
  // The limit of 100 frames keeps the loop finite if the mode does not end, and the count below
  // then fails.
  while (Actor().effect_mode() != 0 && frames < 100) {
    Run();
    ++frames;
    const Strings seen = Calls({"SetMember4", "ComponentRefCreateAt", "ComponentRefDetach",
                                "ComponentRefBodyToPoint", "SetLoopSoundState"});
    if (frames == 1) first = seen;
    last = seen;
  }
  // At 16 a frame, 62 frames use 992 of the 1000 and leave 8. The 63rd frame ends the mode, and
  // the time finishes at 0 instead of wrapping below it.
  EXPECT_EQ(frames, 63u);
  const u32 component = actor + 848;
  const std::string at = std::to_string(actor + 192);
  // Order matters here: the component gets its id, is created at the actor's position and only
  // then is moved to that point. The log prints decimal, so 133169162 is 0x7F0000A.
  EXPECT_EQ(first, (Strings{"SetMember4 " + std::to_string(component) + " 133169162",
                            "ComponentRefCreateAt " + std::to_string(component) + " " + at + " 1",
                            "SetLoopSoundState 3",
                            "ComponentRefBodyToPoint " + std::to_string(component) + " " + at}));
  // The last frame detaches the component and does not move it again, then sets the loop sound
  // back to 0.
  EXPECT_EQ(last,
            (Strings{"ComponentRefDetach " + std::to_string(component), "SetLoopSoundState 0"}));
  EXPECT_EQ(u32{Actor().effect_time()}, 0u);
  EXPECT_EQ(env()[kPreviousEffectMode], 0u);
}

TEST_F(ActorMain, ActorMainStateMachineFadesEffectModeThreeThroughItsLastFrame) {
  Env g = env();
  // Four different bytes show which ones the fade rewrites: the middle two change together, while
  // 0x11 and 0x44 are kept.
  g.Store<u32>(kEffectColour, 0x11223344);
  Actor().effect_mode() = 3;
  // A time of 40 lasts three frames: 24 is left after the first, 8 after the second, and the third
  // ends the mode.
  Actor().effect_time() = 40;
  std::vector<u32> colours;
  for (u32 frame = 0; frame < 3; ++frame) {
    Run();
    for (const SceneCall& c : CallsOf("HandleSetPartValue")) colours.push_back(c.words[2]);
  }
  // Started at 0 with the fade, then 16 a frame; the last frame fades, then sets 255.
  EXPECT_EQ(colours, (std::vector<u32>{0x11000044, 0x11101044, 0x11101044, 0x11202044, 0x11202044,
                                       0x11303044, 0x11FFFF44}));
  EXPECT_EQ(u32{Actor().effect_mode()}, 0u);
  // The log now holds the third frame alone, so the part flags are set once, with value 1, in the
  // frame that ends the fade.
  EXPECT_EQ(Calls({"HandleSetPartFlags"}).size(), 1u);
  EXPECT_EQ(CallsOf("HandleSetPartFlags")[0].words[3], 1u);
  EXPECT_EQ(Calls({"SetLoopSoundState"}), Strings{"SetLoopSoundState 0"});
}

TEST_F(ActorMain, ActorMainStateMachineTintsInEffectModeTwo) {
  struct Case {
    const char* name;
    u32 previous;
    u32 time;
    u8 tint;
    u32 action_class;
    std::vector<u32> bytes;  // the byte each part visit saw
    u8 tint_after;
    u32 time_after, mode_after;
    Strings sounds;
  };
  // A running fade adds 16 to the stored byte: 250 + 16 = 266, which a byte keeps as 10. In the
  // last row 7 becomes 23 and is shown once before 255 replaces it. A class 4 action leaves the
  // byte alone and sets the time to 0 but keeps the mode, so the ending falls to the next frame.
  const Case cases[] = {
      {"the start", 0, 5000, 0, 1, {105, 105}, 105, 4984, 2, {"SetLoopSoundState 2"}},
      {"the fade wraps past 255", 2, 1000, 250, 1, {10, 10}, 10, 984, 2, {}},
      {"a still action ends it next frame", 2, 5000, 7, 4, {7}, 7, 0, 2, {}},
      {"the end", 2, 16, 7, 1, {23, 255}, 255, 0, 0, {"SetLoopSoundState 0"}},
  };
  for (const Case& c : cases) {
    Env g = env();
    // A previous mode different from 2 makes this frame a start, with its sound call. With 2
    // stored, the frame continues a fade that is already running.
    g[kPreviousEffectMode] = c.previous;
    g.Store<u8>(kEffectTint, c.tint);
    // The actor stands on action 10 here, so this class decides whether the row counts as a still
    // action.
    SetClass(10, c.action_class);
    Actor().effect_mode() = 2;
    Actor().effect_time() = c.time;
    Run();
    std::vector<u32> bytes;
    for (const SceneCall& call : CallsOf("ObjectForAllParts")) bytes.push_back(call.words[3]);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(g.Load<u8>(kEffectTint), c.tint_after) << c.name;
    EXPECT_EQ(u32{Actor().effect_time()}, c.time_after) << c.name;
    EXPECT_EQ(u32{Actor().effect_mode()}, c.mode_after) << c.name;
    // The remembered mode follows the mode after the frame, so once it ends at 0 a later effect
    // counts as a new start.
    EXPECT_EQ(g[kPreviousEffectMode], c.mode_after) << c.name;
    EXPECT_EQ(Calls({"SetLoopSoundState"}), c.sounds) << c.name;
  }
}

TEST_F(ActorMain, ActorMainStateMachineFollowsTheRibbonOnContact) {
  constexpr u32 kTouched = 0x4000020;
  constexpr u32 kLinked = 0x4000021;
  struct Case {
    const char* name;
    u32 state;
    u32 counter;
    bool found;
    bool with_attribute;
    u32 kind;
    bool linked;
    Strings calls;
    u16 collected, restarts;
    u32 flag_after;
  };
  const Strings finish{"ObjectTableRemove", "ChildListRemoveById"};
  // States run 0 idle, 1 starting, 2 growing, 3 finished. The contact flag survives starting and
  // growing, and is cleared by idle and finished even when no node is found. The counter matters
  // while growing: 29 is early, 30 is late.
  const Case cases[] = {
      {"growing, early", 2, 29, true, true, 2, false, {}, 5, 3, 1},
      {"growing, late: the node rides the curve",
       2,
       30,
       true,
       true,
       2,
       false,
       {"RibbonCurvePoint", "HandleGetMatrix"},
       5,
       3,
       1},
      {"growing, late, no node", 2, 30, false, true, 2, false, {}, 5, 3, 1},
      {"finished: collected", 3, 0, true, true, 2, false, finish, 12, 3, 0},
      {"finished: restarts", 3, 0, true, true, 1, false,
       Strings{"PlaySoundCue", "ObjectTableRemove", "ChildListRemoveById"}, 5, 10, 0},
      {"finished with a linked child",
       3,
       0,
       true,
       true,
       2,
       true,
       {"LevelObjectRemoveById", "ChildListRemoveById", "ObjectTableRemove", "ChildListRemoveById"},
       12,
       3,
       0},
      {"finished without an attribute record", 3, 0, true, false, 2, false, finish, 5, 3, 0},
      {"finished with a link flag but no link record", 3, 0, true, true, 2, false, finish, 12, 3,
       0},
      {"finished, no node", 3, 0, false, true, 2, false, {}, 5, 3, 0},
      {"idle ends it", 0, 0, true, true, 2, false, {}, 5, 3, 0},
      {"starting does nothing", 1, 0, true, true, 2, false, {}, 5, 3, 1},
  };
  u32 n = 0;
  for (const Case& c : cases) {
    // A new id for each row keeps children left over from earlier rows from being found in its
    // place.
    const u32 id = kTouched + 0x100 * n++;
    const u32 node = c.found ? AddChild(id, 0x2000300) : 0;
    // A zero at +236 takes away the attribute record. The finished ribbon then still removes the
    // child but adds nothing to either counter.
    if (c.found && !c.with_attribute) env().Store<u32>(node + 236, 0);
    if (node != 0 && c.with_attribute) {
      AttributeOf(node).type() = c.kind;
      // The 7 goes to one of two counters by kind: kind 2 raises collected from 5 to 12, kind 1
      // raises word326 from 3 to 10.
      AttributeOf(node).count() = 7;
    }
    if (node != 0) AddObject(0x2000300);
    // A link flag with no link record at +28.
    if (node != 0) env().Store<u32>(node + 20, 1);
    if (c.linked) {
      AddChild(kLinked, 0x2000301);
      const u32 record = Plant<u32>(kLinked).address;
      const u32 links = Allocate(20);
      // The linked id is two steps away: +28 of the node leads to this block, and +16 of the block
      // holds the address of a word containing the id.
      env().Store<u32>(links + 16, record);
      env().Store<u32>(node + 20, 1);
      env().Store<u32>(node + 28, links);
    }
    AddLevelObject(0x7F00006);
    RibbonRecord().state() = c.state;
    RibbonRecord().frame_counter() = c.counter;
    Actor().contact_child() = id;
    Actor().contact_flag() = 1;
    Actor().collected() = 5;
    Actor().word326() = 3;
    EXPECT_EQ(Run(), 1u) << c.name;
    EXPECT_EQ(Seen({"RibbonCurvePoint", "HandleGetMatrix", "PlaySoundCue", "LevelObjectRemoveById",
                    "ChildListRemoveById", "ObjectTableRemove"}),
              c.calls)
        << c.name;
    EXPECT_EQ(u32{Actor().collected()}, c.collected) << c.name;
    EXPECT_EQ(u32{Actor().word326()}, c.restarts) << c.name;
    EXPECT_EQ(u32{Actor().contact_flag()}, c.flag_after) << c.name;
    if (c.state == 2 && c.counter == 30 && c.found) {
      const u32 matrix = FrameOf(0x2000300) + Frame::kModelling;
      // The late ribbon writes its curve point to both the object's matrix and the node's own
      // position at +128, and the two must agree.
      EXPECT_EQ(Floats(matrix + 48), (std::vector<f32>{4, 5, 6})) << c.name;
      EXPECT_EQ(Floats(node + 128), (std::vector<f32>{4, 5, 6})) << c.name;
    }
    if (c.state == 3 && c.found) {
      const auto removed = CallsOf("ChildListRemoveById");
      // The touched child is removed last. With a link, the linked child goes first, while the
      // node that leads to it is still there.
      EXPECT_EQ(removed.back().words[1], id) << c.name;
      // A link flag with no link record at +28.
      if (node != 0) env().Store<u32>(node + 20, 1);
      if (c.linked) {
        EXPECT_EQ(removed.front().words[1], kLinked) << c.name;
      }
      // One level object is placed for each finished ribbon whose node was found, with or without
      // an attribute record.
      EXPECT_EQ(CallsOf("LevelObjectSetTransform").size(), 1u) << c.name;
    }
  }
}

TEST_F(ActorMain, RibbonIsLatePhaseCountsFromThirtyInCyclesOf74) {
  struct Case {
    u32 state, counter, want;
  };
  // The counter is taken modulo 74: 74 gives 0 and is early again, 104 gives 30 and is late.
  // Outside state 2 the answer is 0 whatever the counter says.
  const Case cases[] = {{2, 29, 0},  {2, 30, 1}, {2, 73, 1}, {2, 74, 0},
                        {2, 104, 1}, {1, 30, 0}, {3, 50, 0}, {0, 50, 0}};
  for (const Case& c : cases) {
    RibbonRecord().state() = c.state;
    RibbonRecord().frame_counter() = c.counter;
    EXPECT_EQ(CallThiscall<u32>(sym::game::RibbonIsLatePhase.address, ribbon), c.want)
        << c.state << " " << c.counter;
  }
}

TEST_F(ActorMain, RibbonPlaceAtMovesAStartingOrGrowingRibbon) {
  for (const u32 state : {0u, 1u, 2u, 3u}) {
    const Ribbon r = RibbonRecord();
    r.state() = state;
    for (u32 k = 0; k < 3; ++k) {
      // The 9s mark the ribbon's vectors as untouched, so states 0 and 3 can be shown to write
      // nothing.
      r.start_direction()[k] = 9;
      r.start_point()[k] = 9;
      r.model_position()[k] = 9;
    }
    const u32 position = Allocate(12);
    const u32 ahead = Allocate(12);
    const u32 point = Allocate(12);
    StoreVector(position, 1, 2, 3);
    StoreVector(ahead, 1, 0, -1);
    StoreVector(point, 4, 5, 6);
    CallThiscall<void>(sym::game::RibbonPlaceAt.address, ribbon, position, ahead, point);
    const bool moves = state == 1 || state == 2;
    // The lift is written back into the caller's own vectors, so a caller that reuses them sees
    // the raised heights. States 0 and 3 leave them alone.
    EXPECT_EQ(Floats(position), (std::vector<f32>{1, moves ? 2 + kRibbonLift : 2, 3})) << state;
    EXPECT_EQ(Floats(point), (std::vector<f32>{4, moves ? 5 + kRibbonLift : 5, 6})) << state;
    // The model sits ahead of the lifted position by the direction times the lead: (1, 0, -1) adds
    // the lead to x, subtracts it from z and leaves the height at 2 plus the lift.
    EXPECT_EQ(Floats(r.model_position().Address()),
              moves ? (std::vector<f32>{1 + kRibbonLead, 2 + kRibbonLift, 3 - kRibbonLead})
                    : std::vector<f32>(3, 9))
        << state;
    // The start point becomes zero and does not take the (4, 5, 6) passed in as the point.
    EXPECT_EQ(Floats(r.start_point().Address()),
              moves ? std::vector<f32>(3, 0) : std::vector<f32>(3, 9))
        << state;
    EXPECT_EQ(Floats(r.start_direction().Address()),
              moves ? (std::vector<f32>{1, 0, -1}) : std::vector<f32>(3, 9))
        << state;
  }
}

TEST_F(ActorMain, GetBodyFlagsAndGetMember128ReadTheirWords) {
  Env g = env();
  // Three different values show a getter reading the wrong word, and values above 1 show that the
  // flags come back as stored, not reduced to 0 or 1.
  g.Store<u32>(kRingALow, 5);
  g.Store<u32>(kRingAEnded, 6);
  RibbonRecord().state() = 7;
  EXPECT_EQ(CallCdecl<u32>(sym::game::GetBodyFlagA.address), 5u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::GetBodyFlagB.address), 6u);
  EXPECT_EQ(CallThiscall<u32>(sym::game::GetMember128.address, ribbon), 7u);
}

}  // namespace
}  // namespace qv::game::testing::actor_main_update_test

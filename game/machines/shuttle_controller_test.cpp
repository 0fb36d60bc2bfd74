// The shuttle controller: construction, reset and destruction order, initialisation and
// set-up against the scene, the update's gate on the focus marker, the body's ticks,
// bounds and bounce, the box test and the hit test.

#include <bit>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/shuttle_fixture.h"
#include "game/records/shell.h"
#include "game/testing/guest_throw.h"

namespace qv::game::shuttle_testing::shuttle_controller_test {
namespace {

// Construction: every handle -1, every child record and the table 0, the reset values;
// then a reset that keeps the handles and records.
TEST_F(ShuttleFixture, ShuttleControllerCtorClearsHandlesAndResetKeepsThem) {
  self = PlantRecord<ShuttleController>().address;
  Env g = env();
  // A nonzero pattern goes into each word first, so that a field the constructor fails to set
  // shows up instead of passing as zero.
  for (u32 i = 0; i < ShuttleController::kSize / 4; ++i) g.Store<u32>(self + 4 * i, 0x5A5A5A5A);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ShuttleControllerCtor"), self), self);
  const ShuttleController c = C();
  EXPECT_EQ(u32{c.vtable()}, kShuttleVtable);
  for (u32 f = 0; f < 3; ++f) {
    EXPECT_EQ(u32{c.form_handles()[f]}, kNoHandle);
    EXPECT_EQ(u32{c.form_children()[f]}, 0u);
  }
  for (u32 k = 0; k < 2; ++k) {
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(u32{S(k).children()[j]}, 0u);
    EXPECT_EQ(u32{S(k).state()}, 0u);
    EXPECT_EQ(s32{S(k).kind()}, 0);
    EXPECT_EQ(u32{S(k).stamp()}, 0u);
    EXPECT_EQ(u32{c.a_handles()[k]}, kNoHandle);
    EXPECT_EQ(u32{c.a_children()[k]}, 0u);
  }
  for (u32 d = 0; d < 6; ++d) {
    EXPECT_EQ(u32{c.b_shells()[d]}, kNoHandle);
    EXPECT_EQ(u32{c.b_fragments()[d]}, kNoHandle);
    EXPECT_EQ(u32{c.b_shell_children()[d]}, 0u);
    EXPECT_EQ(u32{c.b_fragment_children()[d]}, 0u);
  }
  EXPECT_EQ(u32{c.table()}, 0u);
  EXPECT_EQ(u32{c.form()}, 0u);
  EXPECT_EQ(u32{c.mode()}, 1u);
  EXPECT_EQ(f32{c.z_speed()}, 1.0f);
  EXPECT_EQ(s32{c.bounce()}, 0);
  EXPECT_EQ(u32{c.follow()}, 0u);
  // Elements 3, 7, 11 and 15 are left out of the check; of the others, the diagonal 0, 5 and 10
  // must be 1.
  for (u32 i = 0; i < 16; ++i) {
    if (i % 4 == 3) continue;
    EXPECT_EQ(f32{c.a_matrix()[i]}, (i == 0 || i == 5 || i == 10) ? 1.0f : 0.0f) << i;
  }
  // These flags are ORed in and not assigned, so the pattern survives and the word reads
  // 0x5A5A5A5B.
  EXPECT_EQ(u32{c.a_flags()}, 0x5A5A5A5Au | 0x20003u);
  // Fourteen components in construction order: body, stations, launcher A, launcher B.
  std::vector<u32> built;
  // Offsets from the controller are compared, which keeps the expected list independent of where
  // the record was planted.
  for (const auto& call : CallsOf("ComponentRefBaseCtor")) built.push_back(call.words[0] - self);
  const std::vector<u32> expected = {80,   176,  272,  368,  480,  576,  704,  800, 2992,
                                     3088, 3424, 3520, 3616, 3712, 3808, 3904, 4000};
  EXPECT_EQ(built, expected);
  // The shake has a constructor of its own, so it is missing from the list above and is looked up
  // separately.
  EXPECT_EQ(CallsOf("ComponentShakeCtor").at(0).words[0], self + 4144);

  // Each value differs from what construction left, so the checks after the reset can tell a kept
  // field from a cleared one.
  c.form_handles()[1] = 0x123;
  c.a_children()[0] = 0x456;
  c.form() = 2;
  c.a_state() = 3;
  S(1).kind() = 5;
  Method("game::ShuttleControllerReset");
  EXPECT_EQ(u32{c.form_handles()[1]}, 0x123u);
  EXPECT_EQ(u32{c.a_children()[0]}, 0x456u);
  EXPECT_EQ(u32{c.form()}, 0u);
  EXPECT_EQ(u32{c.a_state()}, 0u);
  EXPECT_EQ(s32{S(1).kind()}, 0);
}

TEST_F(ShuttleFixture, ShuttleControllerDeleteDestroysInReverseOrder) {
  Create(false);
  // Cleared so that the check after the call proves the destructor stores the table address again.
  C().vtable() = 0;
  EXPECT_EQ(Method("game::ShuttleControllerDelete", 0u), self);
  EXPECT_EQ(u32{C().vtable()}, kShuttleVtable);
  std::vector<u32> order;
  // The log is walked directly because CallsOf returns one name at a time and would lose the order
  // between the two kinds of destructor.
  for (const auto& call : log) {
    if (call.name == "ComponentShakeDtor" || call.name == "ComponentRefBaseDtor") {
      order.push_back(call.words[0] - self);
    }
  }
  // The construction offsets backwards, with the shake at 4144 first because it was built last.
  const std::vector<u32> expected = {4144, 4000, 3904, 3808, 3712, 3616, 3520, 3424, 3088,
                                     2992, 800,  704,  576,  480,  368,  272,  176,  80};
  EXPECT_EQ(order, expected);

  // With bit 0 the block goes back to the heap.
  self = CallCdecl(testing::SymbolNamed("game::CrtOperatorNew"), 4172u);
  ASSERT_NE(self, 0u);
  CallThiscall(testing::SymbolNamed("game::ShuttleControllerCtor"), self);
  EXPECT_EQ(Method("game::ShuttleControllerDelete", 1u), self);
}

// One unwinding case, with offsets counted from the start of the controller.
struct Raising {
  u32 at;                   // the component whose constructor raises
  std::vector<u32> undone;  // the components destroyed, in order
};
class ShuttleRaising : public ShuttleFixture, public ::testing::WithParamInterface<Raising> {};

// A guest exception in a member's construction destroys what was built, last first, and
// goes on.
TEST_P(ShuttleRaising, ShuttleControllerCtorUnwindsTheBuiltMembersLastFirst) {
  const Raising& param = GetParam();
  Env g = env();
  self = PlantRecord<ShuttleController>().address;
  // Stands in for the component constructor: it raises at the chosen offset and otherwise returns
  // its address. The component that raises was never completed, so it must not appear among those
  // undone.
  Fake<u32(u32), kThis> ctor(testing::SymbolNamed("game::ComponentRefBaseCtor"),
                             [&](Env& inner, u32 at) {
                               if (at == self + param.at) testing::RaiseGameThrow(inner);
                               return at;
                             });
  // The catching frame has to be in place before the constructor runs, since the guest exception
  // travels up to it.
  testing::CatchFrame catching(g);
  EXPECT_TRUE(catching.Catches(
      [&] { CallThiscall(testing::SymbolNamed("game::ShuttleControllerCtor"), self); }));
  std::vector<u32> undone;
  for (const auto& call : CallsOf("ComponentRefBaseDtor")) undone.push_back(call.words[0] - self);
  EXPECT_EQ(undone, param.undone);
}

// The cases stop in the body, in the second station and in launcher B. Raising at 800 undoes 704
// from the same station, then 576 and 480 from the first, then the body's four, so both the inner
// and the outer cleanup take part.
INSTANTIATE_TEST_SUITE_P(
    Members, ShuttleRaising,
    ::testing::Values(Raising{176, {80}}, Raising{800, {704, 576, 480, 368, 272, 176, 80}},
                      Raising{3616,
                              {3520, 3424, 3088, 2992, 800, 704, 576, 480, 368, 272, 176, 80}}));

TEST_F(ShuttleFixture, ShuttleControllerInitWithoutObjectTableDoesNothing) {
  Create(false);
  const ShuttleController c = C();
  // Neither 2 nor 7 is a reset value, so an initialisation that went ahead would be noticed.
  c.form() = 2;
  c.mode() = 7;
  World().object_table() = Guest<ObjectTable>{};
  Method("game::ShuttleControllerInit");
  EXPECT_EQ(u32{c.table()}, 0u);
  EXPECT_EQ(u32{c.form()}, 2u);
  EXPECT_EQ(u32{c.mode()}, 7u);
  EXPECT_TRUE(log.empty());
  // Nor does the update on a controller left without its table.
  Method("game::ShuttleControllerUpdate");
  EXPECT_TRUE(log.empty());
}

TEST_F(ShuttleFixture, ShuttleControllerSetupBindsPositionsAndRelativeMatrices) {
  // The stored matrices hold differences between these positions. Entry 3 less entry 2 gives 15 -
  // 10, 26 - 20 and 37 - 30, so launcher A gets 5, 6, 7. Entry 5 less entry 1 gives 4 + 1, 5 + 2
  // and 6 + 3, so launcher B gets 5, 7, 9.
  SetPosition(BindHandle(2), {10.0f, 20.0f, 30.0f});
  SetPosition(BindHandle(1), {-1.0f, -2.0f, -3.0f});
  SetPosition(BindHandle(3), {15.0f, 26.0f, 37.0f});
  SetPosition(BindHandle(5), {4.0f, 5.0f, 6.0f});
  Create();
  const ShuttleController c = C();
  EXPECT_EQ(u32{c.table()}, table);
  EXPECT_EQ(f32{c.body_position()[0]}, 1.0f);
  EXPECT_EQ(f32{c.body_position()[1]}, 2.0f);
  EXPECT_EQ(f32{c.body_position()[2]}, -400.0f);
  for (u32 f = 0; f < 3; ++f) {
    EXPECT_EQ(u32{c.form_handles()[f]}, BindHandle(f));
    EXPECT_EQ(u32{c.form_children()[f]}, children[BindId(f)]);
  }
  // Form 0 shown: its child's word +224 is 1, the others' 0.
  EXPECT_EQ(env().Load<u32>(children[BindId(0)] + 224), 1u);
  EXPECT_EQ(env().Load<u32>(children[BindId(1)] + 224), 0u);
  EXPECT_EQ(u32{c.spare()}, BindHandle(17));
  EXPECT_EQ(ObjectOf(BindHandle(17)).play_flags() & 8u, 8u);
  // The first mover, one from the middle and the last of the 48. Mover 13 must stand at x 13 and z
  // 50, since 13 % 8 is 5.
  for (const u32 i : {0u, 13u, 47u}) {
    EXPECT_EQ(u32{M(i).handle()}, MoverHandle(i));
    EXPECT_EQ(u32{M(i).child()}, children[MoverChildId(i)]);
    EXPECT_EQ(f32{M(i).start()[0]}, static_cast<f32>(i));
    EXPECT_EQ(f32{M(i).current()[0]}, static_cast<f32>(i));
    EXPECT_EQ(f32{M(i).current()[2]}, 10.0f * static_cast<f32>(i % 8));
  }
  EXPECT_EQ(f32{c.a_stored()[12]}, 5.0f);
  EXPECT_EQ(f32{c.a_stored()[13]}, 6.0f);
  EXPECT_EQ(f32{c.a_stored()[14]}, 7.0f);
  EXPECT_EQ(f32{c.b_stored()[12]}, 5.0f);
  EXPECT_EQ(f32{c.b_stored()[13]}, 7.0f);
  EXPECT_EQ(f32{c.b_stored()[14]}, 9.0f);
  // Shells and fragments alternate in the entries: shell 0 is entry 5, fragment 0 entry 6, and the
  // last pair is 15 and 16.
  for (u32 b = 0; b < 6; ++b) {
    EXPECT_EQ(u32{c.b_shells()[b]}, BindHandle(5 + 2 * b));
    EXPECT_EQ(u32{c.b_fragments()[b]}, BindHandle(6 + 2 * b));
  }
  // Station children are numbered three to a station, so child 2 of station 1 has index 3 + 2.
  EXPECT_EQ(u32{S(1).children()[2]}, children[StationChildId(5)]);
}

// The clip values by entry; the spare object gets none.
TEST_F(ShuttleFixture, ShuttleBindChildClipValuesAndMissingChild) {
  Create();
  std::map<u32, f32> values;
  for (u32 index = 0; index < 18; ++index) {
    const u32 word = Plant<u32>(0).address;
    EXPECT_EQ(Method("game::ShuttleBindChild", index, word), children[BindId(index)]);
    EXPECT_EQ(env().Load<u32>(word), BindHandle(index));
  }
  // The log also holds calls made during set-up; keying by handle keeps one value for each, the
  // latest.
  for (const auto& call : CallsOf("HandleSetLinkedValue"))
    values[call.words[1]] = Float(call.words[3]);
  // Entries 0 to 16 have a clip value, and entry 17, the spare, has none.
  EXPECT_EQ(values.size(), 17u);
  const std::vector<std::pair<u32, f32>> expected = {{0, 1.0f},  {3, 1.0f}, {4, 6.0f}, {5, 1.0f},
                                                     {6, 12.0f}, {7, 1.0f}, {8, 6.0f}, {16, 6.0f}};
  for (const auto& [index, value] : expected) EXPECT_EQ(values[BindHandle(index)], value) << index;
  EXPECT_EQ(values.count(BindHandle(17)), 0u);

  // A child the level lacks: record 0, handle -1, no command.
  ClearLog();
  missing.insert(BindId(2));
  // Starts at 7 so that the -1 found later must have been written by the call.
  const u32 word = Plant<u32>(7).address;
  EXPECT_EQ(Method("game::ShuttleBindChild", 2u, word), 0u);
  EXPECT_EQ(env().Load<u32>(word), kNoHandle);
  EXPECT_EQ(CountOf("HandleSetFlag4"), 0u);
}

TEST_F(ShuttleFixture, ShuttleControllerUpdateMarkerClearedRunsOnlyTheBounce) {
  Create();
  C().bounce() = 3;
  Actor().marker() = -1;
  // The same time serves both halves. The second half does move the carrier, so its absence in the
  // first comes from the marker and not from the tick timer.
  SetTime(1000);
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(CountOf("LauncherBStep"), 0u);
  EXPECT_EQ(CountOf("ComponentRefSetPositionXyz"), 0u);
  // A positive offset just changes sign; the size shrinks on the following step.
  EXPECT_EQ(s32{C().bounce()}, -3);
  EXPECT_EQ(u32{C().follow()}, 1u);

  ClearLog();
  Actor().marker() = 0;
  Method("game::ShuttleControllerUpdate");
  EXPECT_EQ(CountOf("LauncherBStep"), 1u);
  EXPECT_EQ(CountOf("ComponentRefSetPositionXyz"), 1u);
  EXPECT_EQ(CountOf("ComponentShakeUpdate"), 1u);
}

// Ticks of 30 ms; the bounds -345.0 and -420.0 reached exactly reverse the speed.
TEST_F(ShuttleFixture, ShuttleMoveStepTicksAndBounds) {
  Create();
  const ShuttleController c = C();
  // The stamp is a global outside the controller record, so creating a controller is not relied on
  // to set it.
  env()[kShuttleMoveStamp] = 1000;
  // 29 ms after the stamp, one short of a tick; at 1030 the difference is 30 and the body moves by
  // its speed of 1.
  SetTime(1029);
  Method("game::ShuttleMoveStep");
  EXPECT_EQ(f32{c.body_position()[2]}, -400.0f);
  EXPECT_EQ(CountOf("ComponentRefSetPositionXyz"), 0u);
  SetTime(1030);
  Method("game::ShuttleMoveStep");
  EXPECT_EQ(f32{c.body_position()[2]}, -399.0f);
  EXPECT_EQ(u32{env()[kShuttleMoveStamp]}, 1030u);
  const auto carrier = CallsOf("ComponentRefSetPositionXyz");
  ASSERT_EQ(carrier.size(), 1u);
  EXPECT_EQ(carrier[0].words[0], self + 80);
  // The carrier sits off the body, 2 higher and 3 further along z: 2 + 2 is 4 and -399 + 3 is
  // -396.
  EXPECT_EQ(Float(carrier[0].words[2]), 4.0f);
  EXPECT_EQ(Float(carrier[0].words[3]), -396.0f);

  struct Case {
    f32 z, speed, z_after, speed_after;
  };
  // The third case starts beyond the far bound: -421 + 0.5 is -420.5, which is clamped to -420,
  // and the speed changes sign although it already pointed inwards. The last case stays between
  // the bounds and keeps its speed.
  const Case cases[] = {{-346.0f, 1.0f, -345.0f, -1.0f},
                        {-419.0f, -1.0f, -420.0f, 1.0f},
                        {-421.0f, 0.5f, -420.0f, -0.5f},
                        {-380.0f, 1.0f, -379.0f, 1.0f}};
  u32 now = 2000;
  for (const Case& k : cases) {
    c.body_position()[2] = k.z;
    c.z_speed() = k.speed;
    // 100 ms apart, so each case gets its tick.
    SetTime(now += 100);
    Method("game::ShuttleMoveStep");
    EXPECT_EQ(f32{c.body_position()[2]}, k.z_after) << k.z;
    EXPECT_EQ(f32{c.z_speed()}, k.speed_after) << k.z;
  }
}

TEST_F(ShuttleFixture, ShuttleMoveStepOnSpotTakesTwoSteps) {
  Create();
  const ShuttleController c = C();
  // The id and the spot together put the focus record on the spot, which the double step below
  // depends on.
  Actor().id() = 0x4000001;
  Actor().spot() = 400;
  Actor().position()[2] = -390.0f;
  SetTime(5000);
  Method("game::ShuttleMoveStep");
  // dz = 10 > 5 with the speed not below 0: no turn, two steps.
  EXPECT_EQ(f32{c.body_position()[2]}, -398.0f);
  // Now dz is -420 + 398, or -22, so the positive speed turns before the steps are taken and both
  // lead back, from -398 to -400.
  Actor().position()[2] = -420.0f;
  SetTime(6000);
  Method("game::ShuttleMoveStep");
  EXPECT_EQ(f32{c.z_speed()}, -1.0f);
  EXPECT_EQ(f32{c.body_position()[2]}, -400.0f);
}

TEST_F(ShuttleFixture, ShuttleBounceStepFromZeroAndItsEnd) {
  Create();
  const ShuttleController c = C();
  // An offset of 0 still sets follow and places the spare at the body's own height of 2, but there
  // is no bounce to end, hence no texture call.
  Method("game::ShuttleBounceStep");
  EXPECT_EQ(s32{c.bounce()}, 0);
  EXPECT_EQ(u32{c.follow()}, 1u);
  auto placed = CallsOf("HandleSetModelPosition");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].words[1], BindHandle(17));
  EXPECT_EQ(Float(placed[0].words[4]), 2.0f);
  EXPECT_EQ(CountOf("HandleApplyEffectTexture"), 0u);

  ClearLog();
  // The last step of a bounce: -1 becomes 0, which frees the marker and changes the spare's
  // texture.
  c.bounce() = -1;
  Actor().marker() = -1;
  Method("game::ShuttleBounceStep");
  EXPECT_EQ(s32{c.bounce()}, 0);
  EXPECT_EQ(s32{Actor().marker()}, 0);
  EXPECT_EQ(CallsOf("HandleApplyEffectTexture").at(0).words[2], 0x1000007u);
  // -4 becomes 3, because the size drops by one as the sign turns positive, and the spare stands
  // at 2 + 3.
  c.bounce() = -4;
  Method("game::ShuttleBounceStep");
  EXPECT_EQ(s32{c.bounce()}, 3);
  EXPECT_EQ(Float(CallsOf("HandleSetModelPosition").back().words[4]), 5.0f);
}

TEST_F(ShuttleFixture, BoxHitsBoxNullBoxesAndTheFocusBox) {
  Create();
  SetFocusBox({5, 5, 5, -5, -5, -5});
  const u32 p = Allocate(24);
  const u32 q = Allocate(24);
  // Boxes are written with the upper corner first and the lower corner after it.
  const f32 inside[] = {1, 1, 1, -1, -1, -1};
  const f32 away[] = {101, 101, 101, 99, 99, 99};
  for (u32 k = 0; k < 6; ++k) {
    env().Store<f32>(p + 4 * k, inside[k]);
    env().Store<f32>(q + 4 * k, away[k]);
  }
  EXPECT_EQ(Method("game::BoxHitsBox", 0u, q), 0u);
  // A zero Q selects the focus record's box, which encloses P here. The next check passes the
  // distant box and must miss, which shows that a given Q takes the place of the focus box.
  EXPECT_EQ(Method("game::BoxHitsBox", p, 0u), 1u);
  EXPECT_EQ(Method("game::BoxHitsBox", p, q), 0u);
  const u32 r = Allocate(24);
  const f32 near_q[] = {100.5f, 100.5f, 100.5f, 99.5f, 99.5f, 99.5f};
  for (u32 k = 0; k < 6; ++k) env().Store<f32>(r + 4 * k, near_q[k]);
  EXPECT_EQ(Method("game::BoxHitsBox", r, q), 1u);
}

TEST_F(ShuttleFixture, ShuttleHitTestFormThreeAndHits) {
  Create();
  const ShuttleController c = C();
  c.form() = 3;
  // The answer is taken from the low byte alone.
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  // Form 3 returns before a box is read.
  EXPECT_EQ(CountOf("ChildGetBox"), 0u);

  // Without launcher A's box nothing is hit.
  c.form() = 0;
  SetFocusBox({5, 5, 5, -5, -5, -5});
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 0u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);

  // Launcher A's object meets the focus record: its position reset, action 19.
  SetBox(BindId(3), {1, 1, 1, -1, -1, -1});
  Actor().position()[0] = 3.0f;
  // Starts at 4 so that the later value of 1 shows that bit 2 was cleared as well as bit 0 set.
  Actor().flags() = 4;
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 19u);
  EXPECT_EQ(u32{Actor().flags()}, 1u);
  EXPECT_EQ(env().Load<f32>(actor + 256), 3.0f);
  EXPECT_EQ(env().Load<f32>(actor + 128), 3.0f);

  // The word 0x32FE28 at 2 spares the focus record; the hit stands.
  ClearLog();
  env()[CurrentShell(env())].mode() = 2;
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CountOf("ApplyObjectAction"), 0u);

  // The shown form hit while the spare is not carried: action 17, no form.
  env()[CurrentShell(env())].mode() = 0;
  // The focus box moves far from launcher A's, which leaves the shown form as the one thing that
  // can be hit.
  SetFocusBox({105, 105, 105, 95, 95, 95});
  SetBox(BindId(0), {2, 2, 2, -2, -2, -2});
  ClearLog();
  EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
  EXPECT_EQ(CallsOf("ApplyObjectAction").at(0).words[1], 17u);
  EXPECT_EQ(u32{c.form()}, 3u);
  EXPECT_EQ(CallsOf("ComponentRefCreateAt").at(0).words[0], self + 368);
  EXPECT_EQ(CallsOf("ComponentRefDetach").at(0).words[0], self + 80);
}

TEST_F(ShuttleFixture, ShuttleHitTestStationRaisesKind) {
  Create();
  // Keeps the focus record out of reach, so the reported hit must come from the station.
  SetFocusBox({105, 105, 105, 95, 95, 95});
  SetBox(BindId(3), {1, 1, 1, -1, -1, -1});
  SetBox(StationChildId(1), {2, 2, 2, -2, -2, -2});
  env().Store<f32>(children[StationChildId(1)] + 132, 10.0f);
  struct Case {
    s32 kind;
    u32 state_after;
    bool shaken;
  };
  // Kind 0 becomes 1 and the station is deactivated into state 3; kind 2 becomes 3 and turns final
  // in state 4; kind 3 becomes 4, which returns early, so state 2 stays and nothing shakes.
  const Case cases[] = {{0, 3, true}, {2, 4, true}, {3, 2, false}};
  for (const Case& k : cases) {
    // A new controller for each case, so neither kinds nor call counts carry over from the one
    // before.
    Create();
    S(0).state() = 2;
    S(0).kind() = k.kind;
    // Reset here because the preceding case may have left it at -1, which would hide a missing
    // store.
    Actor().marker() = 0;
    EXPECT_EQ(Method("game::ShuttleHitTest") & 0xFF, 1u);
    EXPECT_EQ(s32{S(0).kind()}, k.kind + 1);
    EXPECT_EQ(u32{S(0).state()}, k.state_after) << k.kind;
    EXPECT_EQ(CountOf("ComponentShakeSetTimer"), k.shaken ? 1u : 0u);
    const auto at = CallsOf("ComponentRefCreateAtXyz");
    ASSERT_FALSE(at.empty());
    // The first call is the one to check, since a station turning final places a second component.
    EXPECT_EQ(at[0].words[0], S(0).Address() + 16);
    // One below the object's height of 10.
    EXPECT_EQ(Float(at[0].words[2]), 9.0f);
    if (k.shaken) {
      EXPECT_EQ(s32{C().bounce()}, 20);
      EXPECT_EQ(s32{Actor().marker()}, -1);
      EXPECT_EQ(CallsOf("SetMember1").at(0).words[1], 150u);
      EXPECT_EQ(CallsOf("ComponentShakeSetTimer").at(0).words[1], 3000u);
    }
  }
}

}  // namespace
}  // namespace qv::game::shuttle_testing::shuttle_controller_test

// The global manager: construction, reset and destruction, set-up binding its items,
// stations and variants, the modes and pairs, the stations and variants, and the opening
// run end to end.

#include <bit>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/testing/manager_fixture.h"

namespace qv::game::manager_testing::manager_test {
namespace {

// Construction and reset: the members in order, the sounds loaded, every handle -1 and
// record 0; the reset's values, and a second reset that changes nothing.
TEST_F(ManagerFixture, GlobalManagerCtorAndResetTwiceEqualsOnce) {
  Construct();
  Env g = env();
  for (u32 i = 0; i < 3280 / 4; ++i) g.Store<u32>(self + 4 * i, 0x5A5A5A5A);
  EXPECT_EQ(Method("game::GlobalManagerCtor"), self);
  const GlobalManager m = M();
  EXPECT_EQ(u32{m.vtable()}, kManagerVtable);
  EXPECT_EQ(u32{m.first()}, kNoHandle);
  EXPECT_EQ(u32{m.second()}, kNoHandle);
  for (u32 k = 0; k < 6; ++k) {
    EXPECT_EQ(u32{m.firsts()[k]}, 0u);
    EXPECT_EQ(u32{m.b_shells()[k]}, kNoHandle);
    EXPECT_EQ(u32{m.b_fragment_children()[k]}, 0u);
  }
  for (u32 e = 0; e < 4; ++e) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(u32{S(e).children()[k]}, 0u);
      EXPECT_EQ(u32{V(e).records()[k]}, 0u);
    }
  }
  EXPECT_EQ(u32{m.a_handles()[1]}, kNoHandle);
  EXPECT_EQ(u32{m.table()}, 0u);
  std::vector<u32> built;
  for (const auto& call : CallsOf("ComponentRefBaseCtor")) built.push_back(call.words[0] - self);
  const std::vector<u32> expected = {272,  368,  464,  560,  656,  768,  864,  992,
                                     1088, 1216, 1312, 1440, 1536, 2064, 2160, 2496,
                                     2592, 2688, 2784, 2880, 2976, 3072};
  EXPECT_EQ(built, expected);
  const std::vector<testing::SceneCall> loads = {
      {"AudioLoadRequest", {kManagerSoundName1, kManagerSound1}},
      {"AudioLoadRequest", {kManagerSoundName2, kManagerSound2}},
      {"AudioLoadRequest", {kManagerSoundName3, kManagerSound3}}};
  EXPECT_EQ(CallsOf("AudioLoadRequest"), loads);

  Method("game::GlobalManagerReset");
  EXPECT_EQ(u32{m.mode()}, 99u);
  EXPECT_EQ(s32{m.sequence()}, -1);
  EXPECT_EQ(u32{m.a_state()}, 0u);
  EXPECT_EQ(s32{m.b_state()}, 0);
  for (u32 e = 0; e < 4; ++e) {
    EXPECT_EQ(u32{S(e).state()}, 0u);
    EXPECT_EQ(u32{V(e).chosen()}, 0u);
  }
  EXPECT_EQ(u32{m.anchor_flags()}, 0x5A5A5A5Au | 0x20003u);
  EXPECT_EQ(f32{m.base()[10]}, 1.0f);
  EXPECT_EQ(u32{m.a_handles()[1]}, kNoHandle);
  std::vector<u32> once(3280 / 4);
  for (u32 i = 0; i < once.size(); ++i) once[i] = g.Load<u32>(self + 4 * i);
  Method("game::GlobalManagerReset");
  for (u32 i = 0; i < once.size(); ++i) EXPECT_EQ(g.Load<u32>(self + 4 * i), once[i]) << 4 * i;
}

// The destructor stops the three sounds and destroys the members last first; the level's
// objects stay where they are.
TEST_F(ManagerFixture, GlobalManagerDeleteStopsOnlyTheSounds) {
  Create();
  ASSERT_NE(self, 0u);
  ClearLog();
  CallCdecl(testing::SymbolNamed("game::GlobalManagerDestroy"));
  EXPECT_EQ(env().Load<u32>(Guest<u32>{kTrackFreeObject}.address), 0u);
  std::vector<u32> stopped;
  for (const auto& call : CallsOf("StopSoundHandle")) stopped.push_back(call.words[0]);
  EXPECT_EQ(stopped, (std::vector<u32>{kManagerSound1, kManagerSound2, kManagerSound3}));
  EXPECT_EQ(env().Load<u32>(kManagerSound3), kNoHandle);
  EXPECT_EQ(CountOf("HandleSetInWorld"), 0u);
  std::vector<u32> order;
  for (const auto& call : log) {
    if (call.name == "ComponentShakeDtor" || call.name == "ComponentRefBaseDtor") {
      order.push_back(call.words[0] - self);
    }
  }
  ASSERT_EQ(order.size(), 23u);
  EXPECT_EQ(order.front(), 3216u);
  EXPECT_EQ(order[1], 3072u);
  EXPECT_EQ(order.back(), 272u);

  // With no manager nothing happens.
  ClearLog();
  CallCdecl(testing::SymbolNamed("game::GlobalManagerDestroy"));
  EXPECT_TRUE(log.empty());
}

TEST_F(ManagerFixture, GlobalManagerCreateRefusedAllocationRunsNoSetup) {
  auto refuse = std::make_shared<Fake<u32(u32)>>(testing::SymbolNamed("game::CrtOperatorNew"),
                                                 [](Env&, u32) { return 0u; });
  env().Store<u32>(Guest<u32>{kTrackFreeObject}.address, 0x1234);
  EXPECT_EQ(Create(), 0u);
  EXPECT_EQ(CountOf("ChildListFindById"), 0u);
  EXPECT_EQ(CountOf("ComponentRefBaseCtor"), 0u);
}

// Set-up through the entry point binds all 39 items: timed mode 2 for items 3 and 9, the
// clip values of the table, station e's records items 12 + e, 16 + e, 20 + e.
TEST_F(ManagerFixture, GlobalManagerSetupBindsItemsStationsAndVariants) {
  {
    const u32 at = FrameOf(ItemHandle(0)) + Frame::kModelling + Matrix::kPosition;
    env().Store<f32>(at, 11.0f);
  }
  SetStage(7);
  Create();
  const GlobalManager m = M();
  EXPECT_EQ(u32{m.table()}, table);
  EXPECT_EQ(u32{m.level()}, child_owner);
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(u32{m.mode()}, 99u);
  std::set<u32> bound;
  for (const auto& call : CallsOf("HandleSetTimedMode")) {
    const u32 item = (call.words[1] - 0x2000400) / 2;
    bound.insert(item);
    EXPECT_EQ(call.words[3], item == 3 || item == 9 ? 2u : 1u) << item;
  }
  EXPECT_EQ(bound.size(), 39u);
  for (const auto& call : CallsOf("HandleSetLinkedValue")) {
    const u32 item = (call.words[1] - 0x2000400) / 2;
    f32 want = 1.0f;
    if (item == 25 || (item >= 26 && item <= 37 && item % 2 == 1)) want = 6.0f;
    if (item == 27) want = 12.0f;
    if (item == 38) want = 5.0f;
    EXPECT_EQ(std::bit_cast<f32>(call.words[3]), want) << item;
  }
  for (u32 e = 0; e < 4; ++e) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(HandleOfRecord(m.station_records()[3 * e + k]), ItemHandle(12 + e + 4 * k));
      EXPECT_EQ(u32{S(e).children()[k]}, children[StationChildId(4 * k + e)]);
      EXPECT_EQ(u32{V(e).records()[k]}, children[VariantChildId(4 * k + e)]);
    }
  }
  EXPECT_EQ(HandleOfRecord(m.firsts()[3]), ItemHandle(3));
  EXPECT_EQ(HandleOfRecord(m.seconds()[3]), ItemHandle(9));
  EXPECT_EQ(u32{m.a_handles()[1]}, ItemHandle(25));
  EXPECT_EQ(u32{m.b_shells()[5]}, ItemHandle(36));
  EXPECT_EQ(u32{m.b_fragments()[5]}, ItemHandle(37));
  EXPECT_EQ(f32{m.base()[12]}, 11.0f);
  EXPECT_EQ(f32{m.a_speed()}, 1.0f);
  // Station records +212 into the world, +216 out.
  EXPECT_EQ(CallsOf("HandleAddChildToWorld").at(0).words[1], StationHandle(4));
  EXPECT_EQ(ObjectOf(StationHandle(8)).in_world(), 0u);
}

TEST_F(ManagerFixture, GlobalManagerBindItemMissingIdOutAndResetZero) {
  Construct();
  Method("game::GlobalManagerCtor");
  M().level() = child_owner;
  M().table() = table;
  const u32 out = Allocate(4);
  env().Store<u32>(out, 0xABCD);
  missing.insert(ItemId(5));
  ClearLog();
  EXPECT_EQ(Method("game::GlobalManagerBindItem", 5u, out, 1u), 0u);
  EXPECT_EQ(env().Load<u32>(out), 0xABCDu);
  EXPECT_EQ(CountOf("HandleSetAnimation"), 0u);
  // Out 0 writes nothing; reset 0 leaves the object.
  EXPECT_EQ(Method("game::GlobalManagerBindItem", 6u, 0u, 0u), children[ItemId(6)]);
  EXPECT_EQ(Method("game::GlobalManagerBindItem", 7u, out, 0u), children[ItemId(7)]);
  EXPECT_EQ(env().Load<u32>(out), ItemHandle(7));
  EXPECT_EQ(CountOf("HandleSetInWorld"), 0u);
  // No object table: the manager stays unbound.
  World().object_table() = Guest<ObjectTable>{};
  ClearLog();
  Construct();
  Method("game::GlobalManagerCtor");
  Method("game::GlobalManagerSetup");
  EXPECT_EQ(u32{M().table()}, 0u);
  EXPECT_EQ(CountOf("ChildListFindById"), 0u);
}

// Zone codes, first line first: bounds inclusive.
TEST_F(ManagerFixture, GlobalManagerZoneCodeLines) {
  Create();
  EXPECT_EQ(Method("game::GlobalManagerZoneCode"), static_cast<u32>(-1));
  M().sequence() = 0;
  struct Case {
    u32 id;
    f32 x, z;
    u32 in_range;
    u32 busy;
    s32 code;
  };
  const Case cases[] = {
      {0x4000001, 0.0f, 0.0f, 1, 0, -2},   {0x4000002, 0.0f, 0.0f, 0, 0, -4},
      {0x4000001, 10.0f, -20.0f, 0, 0, 1}, {0x4000001, 10.5f, 0.0f, 0, 0, -5},
      {0x4000001, 0.0f, 20.5f, 0, 0, -5},  {0x4000001, -10.0f, 20.0f, 0, 1, 0},
      {0x400013C, 0.0f, 0.0f, 0, 1, 1},
  };
  for (const Case& c : cases) {
    PlaceFocus(c.id, c.x, c.z);
    index_in_range = c.in_range;
    S(0).state() = c.busy;
    EXPECT_EQ(static_cast<s32>(Method("game::GlobalManagerZoneCode")), c.code) << c.x << " " << c.z;
  }
}

// Choose: zone 1 with four free stations picks none; with one to three it picks and cues;
// before the opening ends only the turn enable.
TEST_F(ManagerFixture, GlobalManagerModeStepChoose) {
  Create();
  Method("game::GlobalManagerSetMode", 0u);
  ended.insert(ItemHandle(0));
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_EQ(u32{M().turn()}, 1u);

  M().sequence() = 0;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  ClearLog();
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 2u);
  EXPECT_EQ(u32{M().first()}, ItemHandle(2));
  for (u32 e = 0; e < 4; ++e) EXPECT_EQ(u32{V(e).chosen()}, 0u);
  EXPECT_EQ(CountOf("PlaySoundCue"), 0u);

  Method("game::GlobalManagerSetMode", 0u);
  S(1).state() = 2;
  PlaceFocus(0x400013C, 0.0f, 0.0f);
  ScriptRandom({4, 2, 0, 1});
  ClearLog();
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 2u);
  EXPECT_EQ(u32{V(0).chosen()}, 2u);
  EXPECT_EQ(u32{V(1).chosen()}, 3u);
  EXPECT_EQ(u32{V(2).chosen()}, 1u);
  EXPECT_EQ(u32{V(3).chosen()}, 2u);
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000025u);

  // Zone 0 and launcher B idle: mode 1; launcher B busy: the turn enable.
  S(1).state() = 0;
  Method("game::GlobalManagerSetMode", 0u);
  S(2).state() = 1;
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 1u);
  Method("game::GlobalManagerSetMode", 0u);
  M().b_state() = 1;
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_EQ(u32{M().turn()}, 1u);
}

// The fire routine is called on each frame past its threshold before the clip event.
TEST_F(ManagerFixture, GlobalManagerModeStepFiresPastThreshold) {
  Create();
  Method("game::GlobalManagerSetMode", 2u);
  ClearLog();
  for (const f64 t : {0.5, 0.75, 0.76, 0.9}) {
    animation_time = t;
    Method("game::GlobalManagerModeStep");
  }
  EXPECT_EQ(CountOf("ManagerLauncherAFire"), 2u);
  Method("game::GlobalManagerSetMode", 1u);
  ClearLog();
  for (const f64 t : {0.74, 0.7413, 0.8}) {
    animation_time = t;
    Method("game::GlobalManagerModeStep");
  }
  EXPECT_EQ(CountOf("ManagerLauncherBFire"), 2u);
  EXPECT_EQ(CountOf("ManagerLauncherAFire"), 0u);
}

// SetMode(99) hides all twelve and shows none; a pair's records are marked; the cut keeps
// the mode and moves stage 9 to 10 also when the shot record is refused.
TEST_F(ManagerFixture, GlobalManagerSetModeHidesAllAndCut) {
  Create();
  Method("game::GlobalManagerSetMode", 3u);
  EXPECT_EQ(env().Load<u32>(M().firsts()[3] + 224), 1u);
  EXPECT_EQ(ObjectOf(ItemHandle(9)).in_world(), 1u);
  ClearLog();
  Method("game::GlobalManagerSetMode", 99u);
  EXPECT_EQ(CountOf("HandleSetInWorld"), 12u);
  EXPECT_EQ(ObjectOf(ItemHandle(9)).in_world(), 0u);
  EXPECT_EQ(env().Load<u32>(M().firsts()[3] + 224), 0u);
  EXPECT_EQ(u32{M().mode()}, 99u);
  Method("game::GlobalManagerSetMode", 150u);
  EXPECT_EQ(u32{M().mode()}, 150u);
  EXPECT_EQ(u32{M().first()}, ItemHandle(0));

  Method("game::GlobalManagerSetMode", 3u);
  ended.insert(ItemHandle(3));
  SetStage(9);
  refuse_shot = true;
  ClearLog();
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 3u);
  EXPECT_EQ(ObjectOf(ItemHandle(3)).in_world(), 0u);
  EXPECT_EQ(Stage(), 10);
  EXPECT_EQ(CountOf("AddCameraZone"), 0u);
  EXPECT_EQ(CountOf("Shot"), 1u);
}

// Two turns in one direction face the at row back; turn-1 and turn-0 go back to mode 0.
TEST_F(ManagerFixture, GlobalManagerTurnAnchorTwiceFacesBack) {
  Create();
  M().anchor()[8] = 0.6f;
  M().anchor()[9] = 0.0f;
  M().anchor()[10] = 0.8f;
  const u32 flags = M().anchor_flags();
  Method("game::GlobalManagerTurnAnchor", 1u);
  EXPECT_NEAR(f32{M().anchor()[8]}, -0.8f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[10]}, 0.6f, 1e-6);
  Method("game::GlobalManagerTurnAnchor", 1u);
  EXPECT_NEAR(f32{M().anchor()[8]}, -0.6f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[10]}, -0.8f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[0]}, -0.8f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[2]}, 0.6f, 1e-6);
  EXPECT_NEAR(f32{M().anchor()[5]}, 1.0f, 1e-6);
  EXPECT_EQ(u32{M().anchor_flags()}, flags);

  Method("game::GlobalManagerSetMode", 4u);
  ended.insert(ItemHandle(4));
  Method("game::GlobalManagerModeStep");
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_NEAR(f32{M().anchor()[8]}, 0.8f, 1e-6);
}

// The aim: at row towards the point, right and up squared to it; the position and flag word
// kept; a point at the position changes nothing; 0 aims at the focus record.
TEST_F(ManagerFixture, MatrixAimAtPointFocusAndSamePoint) {
  Env g = env();
  const u32 m = Allocate(64);
  const u32 point = Allocate(12);
  const auto plant = [&](std::vector<f32> position) {
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, 9.0f);
    g.Store<u32>(m + 12, 0x20003);
    for (u32 k = 0; k < 3; ++k) g.Store<f32>(m + 48 + 4 * k, position[k]);
  };
  const auto row = [&](u32 offset) {
    return std::vector<f32>{g.Load<f32>(m + offset), g.Load<f32>(m + offset + 4),
                            g.Load<f32>(m + offset + 8)};
  };
  plant({1.0f, 2.0f, 3.0f});
  const f32 ahead[] = {1.0f, 2.0f, 7.0f};
  for (u32 k = 0; k < 3; ++k) g.Store<f32>(point + 4 * k, ahead[k]);
  CallStdcall(testing::SymbolNamed("game::MatrixAimAt"), m, point);
  EXPECT_EQ(row(32), (std::vector<f32>{0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(row(0), (std::vector<f32>{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(row(16), (std::vector<f32>{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(row(48), (std::vector<f32>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(g.Load<u32>(m + 12), 0x20003u);

  plant({1.0f, 2.0f, 7.0f});
  CallStdcall(testing::SymbolNamed("game::MatrixAimAt"), m, point);
  EXPECT_EQ(row(32), (std::vector<f32>{9.0f, 9.0f, 9.0f}));
  EXPECT_EQ(row(0), (std::vector<f32>{9.0f, 9.0f, 9.0f}));

  plant({1.0f, 2.0f, 3.0f});
  PlaceFocus(0x4000001, 4.0f, 3.0f);
  Actor().position()[1] = 2.0f;
  CallStdcall(testing::SymbolNamed("game::MatrixAimAt"), m, 0u);
  EXPECT_EQ(row(32), (std::vector<f32>{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(row(0), (std::vector<f32>{0.0f, 0.0f, -1.0f}));
  EXPECT_EQ(row(16), (std::vector<f32>{0.0f, 1.0f, 0.0f}));
}

// The stations step: the last station to finish closes all; sound 3 follows the anchor only
// while a station is free; states 0, 2 and 3 are not looked at; item 38 sets the body flag.
TEST_F(ManagerFixture, ManagerStationsStepLastStationClosesAll) {
  Create();
  const u32 states[] = {0, 2, 3, 1};
  for (u32 e = 0; e < 4; ++e) S(e).state() = states[e];
  for (u32 e = 0; e < 4; ++e) ended.insert(ItemHandle(20 + e));
  ClearLog();
  Method("game::ManagerStationsStep");
  EXPECT_EQ(u32{S(3).state()}, 2u);
  EXPECT_EQ(CallsOn("HandleSetInWorld", ItemHandle(20)), 0u);
  EXPECT_EQ(CallsOn("HandleSetInWorld", ItemHandle(21)), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(23)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(19)).in_world(), 1u);
  EXPECT_EQ(CountOf("UpdateSoundSource"), 1u);

  S(0).state() = 1;
  S(3).state() = 1;
  ClearLog();
  Method("game::ManagerStationsStep");
  // Station 0 sees station 3 occupied: no station is free, so all close (state 3, their
  // items out of the world, item 38 shown) and station 3 is no longer looked at.
  for (u32 e = 0; e < 4; ++e) EXPECT_EQ(u32{S(e).state()}, 3u);
  EXPECT_EQ(CountOf("PlaySoundCue"), 1u);
  EXPECT_EQ(CallsOf("PlaySoundCue").at(0).words[0], 0x2000028u);
  EXPECT_EQ(CountOf("StopSoundHandle"), 1u);
  EXPECT_EQ(CallsOf("StopSoundHandle").at(0).words[0], kManagerSound3);
  EXPECT_EQ(CountOf("UpdateSoundSource"), 0u);
  for (u32 item = 12; item < 24; ++item) EXPECT_EQ(ObjectOf(ItemHandle(item)).in_world(), 0u);
  EXPECT_EQ(ObjectOf(ItemHandle(38)).in_world(), 1u);
  EXPECT_EQ(CallsOn("HandleStopAnimation", ItemHandle(38)), 1u);

  // Item 38's clip event: variants restarted and cleared, the body flag, then the patrol.
  V(1).chosen() = 2;
  ended.insert(ItemHandle(38));
  ClearLog();
  Method("game::ManagerStationsStep");
  EXPECT_EQ(u32{M().body_flag()}, 1u);
  EXPECT_EQ(u32{V(1).chosen()}, 0u);
  EXPECT_EQ(CallsOf("HandleResumeAnimation").at(0).words[1], VariantHandle(5));
  EXPECT_EQ(CountOf("GlobalManagerPatrol"), 1u);
  const auto place = CallsOf("ComponentRefSetPositionXyz").at(0);
  EXPECT_EQ(place.words[0], self + 272);
  EXPECT_EQ(std::bit_cast<f32>(place.words[2]), 2.0f);
  EXPECT_EQ(std::bit_cast<f32>(place.words[3]), 3.0f);
}

// The opening: a wrong id or a place outside 67..87 never starts it; a place the table
// marks starts it; pairs re-hidden each frame below Ka; the closing waits for the clock.
TEST_F(ManagerFixture, GlobalManagerSequenceWrongIdAndPlaces) {
  Create();
  Actor().id() = 0x4000002;
  Actor().spot() = 70;
  EXPECT_EQ(Method("game::GlobalManagerSequence"), 0u);
  Actor().id() = 0x4000001;
  for (const u32 place : {66u, 88u, 71u}) {
    Actor().spot() = place;
    EXPECT_EQ(Method("game::GlobalManagerSequence"), 0u);
  }
  EXPECT_EQ(s32{M().sequence()}, -1);
  Actor().spot() = 87;
  EXPECT_EQ(Method("game::GlobalManagerSequence"), 0u);
  EXPECT_EQ(s32{M().sequence()}, 1);
}

TEST_F(ManagerFixture, GlobalManagerSequenceWithoutCamera) {
  Create();
  RemoveCamera();
  Actor().id() = 0x4000001;
  Actor().spot() = 70;
  Method("game::GlobalManagerSequence");
  EXPECT_EQ(s32{M().sequence()}, 1);
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(ObjectOf(kO1).in_world(), 1u);
  EXPECT_EQ(env().Load<u32>(children[0x4000134] + 224), 0u);
  ended.insert(kO1);
  Method("game::GlobalManagerSequence");
  ended.insert(kO2);
  Method("game::GlobalManagerSequence");
  Method("game::GlobalManagerSequence");
  EXPECT_EQ(Stage(), 0);
  EXPECT_EQ(s32{M().sequence()}, 0);
  EXPECT_EQ(CountOf("AddCameraZone"), 0u);
  EXPECT_EQ(CountOf("ScreenFadeStartMode1"), 0u);
  EXPECT_EQ(CountOf("CameraControllerUpdate"), 0u);
}

// The scene run: create binds all, the focus on a trigger place plays the opening through
// states -1, 1, 2, 0 and stages 1 to 4, then pair 0's clip event sets mode 2 or 1.
TEST_F(ManagerFixture, GlobalManagerSequenceRunsTheOpening) {
  Create();
  Actor().id() = 0x4000001;
  Actor().spot() = 70;
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(s32{M().sequence()}, 1);
  EXPECT_EQ(Stage(), 1);
  EXPECT_EQ(s32{Actor().marker()}, 0xFFFF);
  EXPECT_EQ(CountOf("ViewRecordB"), 1u);
  EXPECT_EQ(CountOf("UpdateAudioState"), 1u);
  EXPECT_EQ(CountOf("ComponentShakeUpdate"), 0u);
  const auto move = CallsOf("ComponentRefMoveTo").at(0);
  EXPECT_EQ(std::bit_cast<f32>(move.words[2]), -7.0f);

  // Below Ka the pairs are re-hidden and pair 0 shown each frame, the anchor dropped by Kb.
  animation_time = 0.1;
  ClearLog();
  Method("game::GlobalManagerUpdate");
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(CountOf("HandleSetInWorld"), 2u * 14u);
  EXPECT_EQ(u32{M().mode()}, 0u);
  EXPECT_EQ(f32{M().anchor()[13]}, -8.0f);
  // Between Ka and Kc the drop shrinks.
  animation_time = 0.5;
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(f32{M().anchor()[13]}, -4.0f);

  ended.insert(kO1);
  ClearLog();
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(s32{M().sequence()}, 2);
  EXPECT_EQ(Stage(), 2);
  EXPECT_EQ(CountOf("ViewRecordB"), 0u);
  EXPECT_EQ(CountOf("AddCameraZone"), 1u);
  EXPECT_EQ(ObjectOf(kO3).in_world(), 1u);
  ended.insert(kO2);
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(s32{M().sequence()}, 0);
  EXPECT_EQ(Stage(), 3);
  EXPECT_EQ(CallsOf("ScreenFadeStartMode1").at(0).words[0], 500u);
  EXPECT_EQ(ObjectOf(kO3).in_world(), 0u);

  clock_word = 1;
  Method("game::GlobalManagerUpdate");
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(Stage(), 3);
  clock_word = 0;
  ClearLog();
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(Stage(), 4);
  EXPECT_EQ(s32{Actor().marker()}, 0);
  EXPECT_EQ(CallsOf("CopyTransformState").at(0).words[1], 68u);
  EXPECT_EQ(CallsOf("UpdateAudioState").at(0).words[0], 17u);
  EXPECT_EQ(CountOf("ComponentShakeUpdate"), 1u);
  EXPECT_EQ(CountOf("GlobalManagerFollow"), 1u);

  ended.clear();
  ended.insert(ItemHandle(0));
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(u32{M().mode()}, 2u);
  Method("game::GlobalManagerSetMode", 0u);
  PlaceFocus(0x4000001, 0.0f, 0.0f);
  S(0).state() = 1;
  Method("game::GlobalManagerUpdate");
  EXPECT_EQ(u32{M().mode()}, 1u);
}

}  // namespace
}  // namespace qv::game::manager_testing::manager_test
